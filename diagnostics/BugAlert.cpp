// The text of an alert is composed first and written with one insertion, so that lines of other threads
// cannot fall inside it.
#include "diagnostics/BugAlert.h"

#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

#include "diagnostics/AlertSettings.h"

namespace ORVELKASTOSolver {

namespace {

// A count with its own lock, so alerts raised on several threads at once are not lost and a read
// never sees a half-made change.
struct Counter {
  std::mutex lock;
  int value = 0;

  void increment() {
    std::lock_guard<std::mutex> hold(lock);
    ++value;
  }
  int read() {
    std::lock_guard<std::mutex> hold(lock);
    return value;
  }
  // Reading and resetting take the lock separately, so an increment that falls between a read()
  // and the reset() after it is dropped without being seen.
  void reset() {
    std::lock_guard<std::mutex> hold(lock);
    value = 0;
  }
};

// The local static is built on first use, so an alert raised while other globals are still being
// constructed finds a ready counter.
Counter& bugAlertCounter() {
  static Counter counter;
  return counter;
}

Counter& assertCounter() {
  static Counter counter;
  return counter;
}

// Building a std::string from a null pointer is undefined, as is streaming one, so each text
// passes through here first.
const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

std::string bugAlertDetail(const char* function, const char* file, int line) {
  std::ostringstream detail;
  detail << "Function: " << orEmpty(function) << '\n'
         << "File: " << orEmpty(file) << '\n'
         << "Line: " << line << '\n'
         << '\n'
         << "Bug Alerts are usually indicative of subtle problems with the program or with data. "
         << "Please log a defect if you can reproduce this work flow. "
         << "Please mention BugAlert in the defect's description." << '\n'
         << '\n'
         << "[Abort] - Show call stack information."
         << " [Retry] - Launches Velmo Dialog."
         << " [Ignore] - Continues program." << '\n'
         << '\n'
         << "[Ctrl+Ignore] - Always ignores this alert in this session." << '\n'
         << "[Ctrl + Shift + Ignore] - Ignores all alerts in this session";
  return detail.str();
}

}  // namespace

// The stream pointer is read without a lock, which relies on setOutputStream not being called
// while alerts can be raised. The detail text ends without a line break: the block adds one and
// std::endl the second, which makes the closing empty line and flushes it. Counting stands after
// the try block, so it happens with or without a stream.
void bugAlert(const char* message, const char* function, const char* /*signature*/, const char* file,
              int line) {
  try {
    if (std::ostream* out = AlertSettings::instance().outputStream()) {
      const std::string block =
          std::string(orEmpty(message)) + '\n' + bugAlertDetail(function, file, line) + '\n';
      *out << block << std::endl;
    }
  } catch (...) {
    // An alert never fails its caller; the text is lost, the count is not.
  }
  bugAlertCounter().increment();
}

void assertFailed(bool condition, const char* /*expression*/, const char* /*function*/,
                  const char* /*signature*/, const char* /*file*/, int /*line*/) {
  if (condition) return;
  assertCounter().increment();
}

int bugAlertCount() { return bugAlertCounter().read(); }

void resetBugAlertCount() { bugAlertCounter().reset(); }

int assertCount() { return assertCounter().read(); }

void resetAssertCount() { assertCounter().reset(); }

}  // namespace ORVELKASTOSolver
