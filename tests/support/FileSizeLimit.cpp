/*
 * Lowers the process's file size limit for an object's lifetime, with the signal ignored before
 * the limit drops.
 */
#include "tests/support/FileSizeLimit.h"

#include <system_error>

namespace orvtest {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0)
    throw std::system_error(errno, std::system_category(), "getrlimit");
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved_;
  // Only the soft limit changes; the kept hard limit lets the destructor raise it again without
  // privileges.
  limited.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
    std::signal(SIGXFSZ, savedHandler_);
    throw std::system_error(errno, std::system_category(), "setrlimit");
  }
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_);
  std::signal(SIGXFSZ, savedHandler_);
}

}  // namespace orvtest
