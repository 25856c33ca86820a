#pragma once
// Root opens and writes any file whatever its permissions: while this lives, the calling thread
// drops the two capabilities that let it, so permissions hold for it as for anyone else.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class ScopedPermissionsHoldForRoot {
public:
    ScopedPermissionsHoldForRoot()
    {
        if (syscall(SYS_capget, &mHeader, mSaved) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = { mSaved[0], mSaved[1] };
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        mHeld = syscall(SYS_capset, &mHeader, lowered) == 0;
    }

    ~ScopedPermissionsHoldForRoot()
    {
        if (mHeld) {
            syscall(SYS_capset, &mHeader, mSaved);
        }
    }

    ScopedPermissionsHoldForRoot(const ScopedPermissionsHoldForRoot &) = delete;
    ScopedPermissionsHoldForRoot &operator=(const ScopedPermissionsHoldForRoot &) = delete;

    bool held() const
    {
        return mHeld;
    }

private:
    __user_cap_header_struct mHeader = { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct mSaved[2] = {};
    bool mHeld = false;
};
