#include "pointer_registry.h"

#include <gtest/gtest.h>

namespace {

// The shared registry lives for the whole process and other tests may use it, so handles are
// checked relative to the first one handed out here.
TEST(PointerRegistryTest, HandlesCountUpAndAreForgottenOnRemove)
{
    PointerRegistry registry;
    int first = 1;
    int second = 2;

    EXPECT_EQ(registry.store(nullptr), 0);
    EXPECT_EQ(registry.store(&first), 1);
    EXPECT_EQ(registry.store(&second), 2);

    EXPECT_EQ(registry.fetch(1), &first);
    EXPECT_EQ(registry.fetch(1, false), &first);
    EXPECT_EQ(registry.fetch(2, true), &second);
    EXPECT_EQ(registry.fetch(2), nullptr);
    EXPECT_EQ(registry.fetch(0), nullptr);
    EXPECT_EQ(registry.fetch(99), nullptr);

    // Handles are never reused, even for a pointer stored again.
    EXPECT_EQ(registry.store(&second), 3);
}

TEST(PointerRegistryTest, SharedRegistryBehindTheFreeFunctions)
{
    int value = 7;
    EXPECT_EQ(ptrToInt(nullptr), 0);
    int ref = ptrToInt(&value);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(PointerRegistry::shared(), PointerRegistry::shared());
    EXPECT_EQ(PointerRegistry::shared()->fetch(ref), &value);
    EXPECT_EQ(intToPtr(ref, false), &value);
    EXPECT_EQ(intToPtr(ref, true), &value);
    EXPECT_EQ(intToPtr(ref, false), nullptr);
    EXPECT_GT(ptrToInt(&value), ref);
}

}  // namespace
