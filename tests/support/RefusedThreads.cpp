// Through the process's default thread attributes, which std::thread starts with.
#include "tests/support/RefusedThreads.h"

#include <cstddef>

namespace orvtest {

RefusedThreads::RefusedThreads() {
  if (::pthread_getattr_default_np(&before_) != 0) return;
  pthread_attr_t huge;
  if (::pthread_attr_init(&huge) != 0) {
    ::pthread_attr_destroy(&before_);
    return;
  }
  // 128 TiB: all the address space a process has on x86-64 without asking for more.
  held_ = ::pthread_attr_setstacksize(&huge, std::size_t{1} << 47) == 0 &&
          ::pthread_setattr_default_np(&huge) == 0;
  ::pthread_attr_destroy(&huge);
  if (!held_) ::pthread_attr_destroy(&before_);
}

RefusedThreads::~RefusedThreads() {
  if (!held_) return;
  ::pthread_setattr_default_np(&before_);
  ::pthread_attr_destroy(&before_);
}

}  // namespace orvtest
