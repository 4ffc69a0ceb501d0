// Child program of the process tests: one behaviour per command, chosen by argv[1].
//   exit N            exit with status N
//   raise SIG         end by signal SIG (default action)
//   print             "out1" to stdout, "err1" to stderr, "out2" to stdout, "err2" to stderr, in order
//   env NAME...       one line per name: NAME=value, or NAME unset
//   cwd               the working folder
//   fd N TEXT         write TEXT to descriptor N; exit 0 when that worked, else 9
//   ready-exit-on-int exit 5 on SIGINT; prints "ready", then waits up to 30 s
//   ready-ignore SIGS ignore the listed signals (INT, TERM), print "ready", then wait up to 30 s
//   ready-wait        print "ready", then wait up to 30 s (default signal actions)
//   stdin             read standard input to its end and print how many bytes came
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void say(int fd, const std::string& text) {
  const std::string line = text + "\n";
  if (::write(fd, line.data(), line.size()) < 0) std::_Exit(8);
}

void onInterrupt(int) { std::_Exit(5); }

int waitForSignal() {
  say(1, "ready");
  for (int i = 0; i < 300; ++i) ::usleep(100000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const std::string command = argv[1];
  if (command == "exit" && argc > 2) return std::atoi(argv[2]);
  if (command == "raise" && argc > 2) {
    const int sig = std::atoi(argv[2]);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return 65;
  }
  if (command == "print") {
    say(1, "out1");
    say(2, "err1");
    say(1, "out2");
    say(2, "err2");
    return 0;
  }
  if (command == "env") {
    for (int i = 2; i < argc; ++i) {
      const char* value = std::getenv(argv[i]);
      say(1, value ? std::string(argv[i]) + "=" + value : std::string(argv[i]) + " unset");
    }
    return 0;
  }
  if (command == "cwd") {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return 66;
    say(1, buffer);
    return 0;
  }
  if (command == "fd" && argc > 3) {
    const std::string text = argv[3];
    return ::write(std::atoi(argv[2]), text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 9;
  }
  if (command == "ready-exit-on-int") {
    ::signal(SIGINT, onInterrupt);
    return waitForSignal();
  }
  if (command == "ready-ignore") {
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "INT") == 0) ::signal(SIGINT, SIG_IGN);
      if (std::strcmp(argv[i], "TERM") == 0) ::signal(SIGTERM, SIG_IGN);
    }
    return waitForSignal();
  }
  if (command == "ready-wait") return waitForSignal();
  if (command == "stdin") {
    char buffer[4096];
    long total = 0;
    for (ssize_t n; (n = ::read(0, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno != EINTR) return 67;
      if (n > 0) total += n;
    }
    say(1, std::to_string(total));
    return 0;
  }
  return 64;
}
