// Every identifier is drawn afresh from the kernel's generator: no state is kept in the process, so
// threads need no lock, and a child forked without exec draws ids of its own instead of repeating its
// parent's sequence.
#include "diagnostics/Uuid.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace ORVELKASTOSolver {

namespace {

// Fills `buffer` from getrandom, or from /dev/urandom on a kernel without it. Throws std::system_error
// when neither gives bytes.
void randomBytes(unsigned char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::getrandom(buffer + done, size - done, 0);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == ENOSYS) {
      break;
    } else if (got < 0 && errno != EINTR) {
      throw std::system_error(errno, std::system_category(), "getrandom");
    }
  }
  if (done == size) return;
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::system_category(), "/dev/urandom");
  while (done < size) {
    const ssize_t got = ::read(fd, buffer + done, size - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      const int error = got == 0 ? EIO : errno;
      ::close(fd);
      throw std::system_error(error, std::system_category(), "/dev/urandom");
    }
  }
  ::close(fd);
}

}  // namespace

std::string generateUuid() {
  unsigned char bytes[16];
  randomBytes(bytes, sizeof bytes);
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant: 8, 9, a or b
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

const std::string& nilUuid() {
  static const std::string nil = "00000000-0000-0000-0000-000000000000";
  return nil;
}

}  // namespace ORVELKASTOSolver
