/*
 * Checks rectangle intersection and union against fixed cases, and the clipping of a linked
 * rectangle list against fixed and random ones. The fixture builds the list from _rect_malloc
 * nodes and passes the address of its head to _rect_clip_list, which can replace or empty it. The
 * tests then copy the rectangles out in list order and compare them by value. After each test the
 * remaining nodes go back through _rect_free before _VEK_rect_exit runs.
 */
#include "geometry.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

// At global scope so that lookup from inside the test framework finds them.
static bool operator==(const Rect &a, const Rect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// GoogleTest calls this when a comparison fails, so the message shows the four edges instead of
// raw bytes.
static void PrintTo(const Rect &rect, std::ostream *os)
{
    *os << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}

namespace {

class RectListTest : public testing::Test {
protected:
    void TearDown() override
    {
        freeList(list);
        _VEK_rect_exit();
    }

    void append(const Rect &rect)
    {
        RectListNode *node = _rect_malloc();
        // A failed ASSERT here leaves append only; the calling test carries on with the shorter
        // list.
        ASSERT_NE(node, nullptr);
        node->rect = rect;
        node->next = nullptr;
        // link addresses the pointer to fill in, so an empty list, where that is the head itself,
        // needs no special case.
        RectListNode **link = &list;
        while (*link != nullptr) {
            link = &((*link)->next);
        }
        *link = node;
    }

    std::vector<Rect> rects() const
    {
        std::vector<Rect> result;
        for (RectListNode *node = list; node != nullptr; node = node->next) {
            result.push_back(node->rect);
        }
        return result;
    }

    // Takes the head by reference and leaves it null, so the list can be filled again at once. The
    // next pointer is read before its node is given up.
    static void freeList(RectListNode *&head)
    {
        while (head != nullptr) {
            RectListNode *next = head->next;
            _rect_free(head);
            head = next;
        }
    }

    RectListNode *list = nullptr;
};

TEST(RectTest, IntersectionAndUnion)
{
    struct Case {
        Rect a;
        Rect b;
        int result;
        Rect intersection;
        Rect unionRect;
    };

    // In the third case the intersection takes the larger left and top (5, 10) and the smaller
    // right and bottom (30, 12); the union does the reverse, giving 0, 5, 40, 30.
    const Case cases[] = {
        // Side by side: no common pixel, out keeps a.
        { { 0, 0, 9, 9 }, { 10, 0, 19, 9 }, -1, { 0, 0, 9, 9 }, { 0, 0, 19, 9 } },
        // Corners touching share one pixel: edges are inclusive.
        { { 0, 0, 9, 9 }, { 9, 9, 20, 20 }, 0, { 9, 9, 9, 9 }, { 0, 0, 20, 20 } },
        { { 5, 5, 30, 30 }, { 0, 10, 40, 12 }, 0, { 5, 10, 30, 12 }, { 0, 5, 40, 30 } },
        { { 0, 0, 9, 9 }, { 2, 3, 4, 5 }, 0, { 2, 3, 4, 5 }, { 0, 0, 9, 9 } },
        { { 0, 20, 9, 29 }, { 0, 0, 9, 19 }, -1, { 0, 20, 9, 29 }, { 0, 0, 9, 29 } },
    };

    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << "a.left " << test.a.left << " b.left " << test.b.left);
        // No case expects -7, so a call that leaves out unwritten fails even where the result is
        // -1.
        Rect out = { -7, -7, -7, -7 };
        EXPECT_EQ(rectIntersection(&test.a, &test.b, &out), test.result);
        EXPECT_EQ(out, test.intersection);

        // The result may be written over either argument.
        Rect b = test.b;
        EXPECT_EQ(rectIntersection(&test.a, &b, &b), test.result);
        EXPECT_EQ(b, test.intersection);

        Rect a = test.a;
        rectUnion(&a, &test.b, &a);
        EXPECT_EQ(a, test.unionRect);
    }
}

TEST_F(RectListTest, ClippingAHoleGivesFourBandsInOrder)
{
    append({ 0, 0, 99, 99 });
    Rect clip = { 10, 10, 19, 19 };
    _rect_clip_list(&list, &clip);

    // The bands above and below keep the full width; the side pieces span only the clip's rows, 10
    // to 19. Inclusive edges put the neighbours at 9 and 20.
    std::vector<Rect> expected = {
        { 0, 0, 99, 9 },
        { 0, 20, 99, 99 },
        { 0, 10, 9, 19 },
        { 20, 10, 99, 19 },
    };
    EXPECT_EQ(rects(), expected);
}

TEST_F(RectListTest, UntouchedNodesKeepTheirPlaceAndCoveredNodesGo)
{
    append({ 0, 0, 4, 4 });      // untouched
    append({ 10, 10, 12, 12 });  // covered
    append({ 8, 0, 30, 11 });    // cut: band above, right piece
    append({ 50, 50, 60, 60 });  // untouched
    Rect clip = { 5, 5, 20, 20 };
    _rect_clip_list(&list, &clip);

    // The cut node starts at 8, right of the clip's left edge 5, and ends at row 11, above its
    // bottom 20, so no left or lower piece remains. Its two pieces stand where it stood, before
    // the last node.
    std::vector<Rect> expected = {
        { 0, 0, 4, 4 },
        { 8, 0, 30, 4 },
        { 21, 5, 30, 11 },
        { 50, 50, 60, 60 },
    };
    EXPECT_EQ(rects(), expected);

    // Clipping by everything empties the list.
    Rect all = { -1000, -1000, 1000, 1000 };
    _rect_clip_list(&list, &all);
    EXPECT_EQ(list, nullptr);
}

TEST_F(RectListTest, NodesAreRecycled)
{
    RectListNode *first = _rect_malloc();
    ASSERT_NE(first, nullptr);
    _rect_free(first);
    // This takes the node out again, hence the second free: it never joins the list, so TearDown
    // would not return it.
    EXPECT_EQ(_rect_malloc(), first);
    _rect_free(first);

    // A hole cut out of one node reuses that node for its first piece.
    append({ 0, 0, 9, 9 });
    RectListNode *node = list;
    Rect clip = { 3, 3, 5, 5 };
    _rect_clip_list(&list, &clip);
    EXPECT_EQ(list, node);
}

// Random lists and clips: the pieces cover each pixel exactly as often as the list did,
// minus the clip, so no piece overlaps another piece of the same rectangle.
TEST_F(RectListTest, PiecesCoverTheListMinusTheClip)
{
    static constexpr int SIZE = 24;
    // The fixed seed lets a failing round be repeated.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> coordinate(0, SIZE - 1);
    auto randomRect = [&]() {
        int x1 = coordinate(random);
        int x2 = coordinate(random);
        int y1 = coordinate(random);
        int y2 = coordinate(random);
        // Sorting the coordinates rules out inverted rectangles; equal ones give a single row or
        // column.
        return Rect { std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2) };
    };
    // Counts per pixel instead of marking it, so list rectangles that overlap each other are told
    // apart from a single one.
    auto coverage = [](const std::vector<Rect> &list) {
        std::vector<int> counts(SIZE * SIZE, 0);
        for (const Rect &rect : list) {
            for (int y = rect.top; y <= rect.bottom; y++) {
                for (int x = rect.left; x <= rect.right; x++) {
                    counts[y * SIZE + x]++;
                }
            }
        }
        return counts;
    };

    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        freeList(list);
        int count = 1 + round % 5;
        for (int index = 0; index < count; index++) {
            append(randomRect());
        }
        Rect clip = randomRect();
        std::vector<int> expected = coverage(rects());
        for (int y = clip.top; y <= clip.bottom; y++) {
            for (int x = clip.left; x <= clip.right; x++) {
                // Zero, not one less: the clip is cut from every rectangle in the list.
                expected[y * SIZE + x] = 0;
            }
        }

        _rect_clip_list(&list, &clip);

        std::vector<Rect> pieces = rects();
        for (const Rect &piece : pieces) {
            // An inverted piece would add nothing to the coverage and go unnoticed there.
            ASSERT_LE(piece.left, piece.right);
            ASSERT_LE(piece.top, piece.bottom);
            Rect overlap;
            ASSERT_EQ(rectIntersection(&piece, &clip, &overlap), -1);
        }
        ASSERT_EQ(coverage(pieces), expected);
    }
}

}  // namespace
