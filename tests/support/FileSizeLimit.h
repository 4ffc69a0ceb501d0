// A write that fails for every user, the superuser included: while a FileSizeLimit lives, no regular
// file of the process grows past its bound, and a write beyond it fails with EFBIG (SIGXFSZ is
// ignored meanwhile). Permissions cannot make that happen for the superuser, who runs CI.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace orvtest {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  // Puts the earlier limit and signal disposition back.
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit saved_ {};
  void (*savedHandler_)(int) = SIG_DFL;
};

}  // namespace orvtest
