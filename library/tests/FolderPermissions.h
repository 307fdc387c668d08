#pragma once
// Makes folder permissions count for this thread even when the tests run as root: root passes every
// permission check through the capabilities CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER,
// so they are taken out of this thread's effective set (they stay permitted and come back at the end).
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace librarytests {

class PermissionsApplyToRoot {
public:
    PermissionsApplyToRoot()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~PermissionsApplyToRoot()
    {
        if (active_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionsApplyToRoot(const PermissionsApplyToRoot&) = delete;
    PermissionsApplyToRoot& operator=(const PermissionsApplyToRoot&) = delete;

    // Whether permission checks now apply (also true when the process never had the capabilities).
    bool active() const { return active_; }

private:
    __user_cap_header_struct header_ {};
    __user_cap_data_struct saved_[2] {};
    bool active_ = false;
};

} // namespace librarytests
