/*
 * Checks how a StackWalker turns call-stack addresses into text, one line for a frame. A subclass
 * overrides the output hooks, so lines, error names and module names land in memory. The tests
 * either hand made-up entries straight to frameFound, to pin down the layout, or pass addresses to
 * walkThread, to test lookup and stopping. The lookup test expects its own binary to be named
 * orv_crash_tests and the C library libc.so.6.
 */
#include "diagnostics/StackWalker.h"

#include <execinfo.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tests/support/ElfSections.h"

namespace ORVELKASTOSolver {
namespace {

// Collects the lines and errors instead of writing them.
class RecordingWalker : public StackWalker {
 public:
  using StackWalker::frameFound;
  std::string text;
  std::vector<std::string> errors;
  std::vector<std::string> modules;

 protected:
  // The expected lines carry their own newline, so plain appending keeps them apart and the walk
  // tests can count frames by counting newlines.
  void writeText(const std::string& line) override { text += line; }
  // Keeps the first argument alone. For a repeated frame it is the text "Endless-Callstack!"
  // rather than the name of a function.
  void libraryError(const std::string& function, int, std::uint64_t) override { errors.push_back(function); }
  void moduleLoaded(const std::string&, const std::string& moduleName, std::uint64_t, std::uint64_t,
                    int) override {
    modules.push_back(moduleName);
  }
};

TEST(StackWalkerTest, FrameLineLayouts) {
  struct Case {
    const char* what;
    StackWalker::StackFrameEntry entry;
    // First argument of frameFound: with a nonzero address, 0 and 1 print a line here, while 2
    // marks the end of the stack and prints nothing.
    int kind;
    std::string line;
  };
  // The three names are tried in parameter order: full, then bare, then the raw name. With all
  // three filled in, "ns::f(int)" wins; with only the last, "_Z1fv" is printed as it stands.
  auto entry = [](std::string full, std::string bare, std::string name, std::string file, int line,
                  std::string module) {
    StackWalker::StackFrameEntry e;
    e.address = 0x1234;
    e.fullyUndecoratedName = std::move(full);
    e.undecoratedName = std::move(bare);
    e.name = std::move(name);
    e.lineFileName = std::move(file);
    e.lineNumber = line;
    e.moduleName = std::move(module);
    return e;
  };
  // All other fields are usable, so only the zero address can be what suppresses the line.
  StackWalker::StackFrameEntry zero = entry("f", "f", "f", "a.cpp", 1, "m");
  zero.address = 0;
  std::vector<Case> cases = {
      {"with line", entry("ns::f(int)", "ns::f", "_ZN2ns1fEi", "/src/a.cpp", 42, "mylib"), 0,
       "(module:mylib) File: /src/a.cpp (line: 42): ns::f(int)\n"},
      {"with line, empty module", entry("f", "", "", "/src/a.cpp", 3, ""), 1,
       "(module:) File: /src/a.cpp (line: 3): f\n"},
      {"no line", entry("", "f", "", "", 0, "mylib"), 1,
       "(module:mylib) File: (filename not available): f\n"},
      {"no line, no module", entry("", "", "_Z1fv", "", 0, ""), 1,
       "(module:(module-name not available)) File: (filename not available): _Z1fv\n"},
      {"no name", entry("", "", "", "", 0, "mylib"), 1,
       "(module:mylib) File: (filename not available): (function-name not available)\n"},
      {"after the last frame", entry("f", "f", "f", "a.cpp", 1, "m"), 2, ""},
      {"zero address", zero, 0, ""},
  };
  for (const Case& c : cases) {
    // A new walker for each case, because text only grows.
    RecordingWalker walker;
    walker.frameFound(c.kind, c.entry);
    EXPECT_EQ(walker.text, c.line) << c.what;
  }
}

TEST(StackWalkerTest, OverlongLineIsCutToItsBuffer) {
  RecordingWalker walker;
  StackWalker::StackFrameEntry e;
  e.address = 1;
  e.fullyUndecoratedName = std::string(2000, 'x');
  e.moduleName = "m";
  walker.frameFound(0, e);
  // The name alone has 2000 characters, so the line cannot fit; 1023 is what a 1024-byte buffer
  // holds beside its terminating nul.
  EXPECT_EQ(walker.text.size(), 1023u);
}

// Must stay out of line: inlined, it would have no frame of its own and the callers' expectations
// about the first two frames would shift.
[[gnu::noinline]] int recordHere(std::vector<void*>& frames) {
  frames.resize(32);
  int n = backtrace(frames.data(), static_cast<int>(frames.size()));
  // backtrace returns how many entries it filled, at most 32, so the unused tail is dropped and
  // size() becomes the frame count.
  frames.resize(static_cast<std::size_t>(n));
  return n;
}

TEST(StackWalkerTest, RecordedFramesResolveToFunctionFileAndLine) {
  std::vector<void*> frames;
  // Holds the line of the recordHere call, so that call must stay on the very next line; even a
  // blank line between them breaks the check of the second frame.
  const int callLine = __LINE__ + 1;
  ASSERT_GT(recordHere(frames), 2);
  RecordingWalker walker;
  ASSERT_TRUE(walker.walkThread(frames.data(), frames.size()));
  // The first frame is the exact counter inside recordHere (its file may be a header inlined there); the
  // next one is the call in this test body, looked up at the call rather than after it.
  // A checked build records the checker's backtrace wrapper first.
  std::size_t firstStart = walker.text.find("(module:orv_crash_tests)");
  ASSERT_NE(firstStart, std::string::npos) << walker.text;
  std::size_t firstEnd = walker.text.find('\n', firstStart);
  std::string first = walker.text.substr(firstStart, firstEnd - firstStart);
  // Takes the text between the first newline and the next one, leaving out both.
  std::string second = walker.text.substr(firstEnd + 1, walker.text.find('\n', firstEnd + 1) - firstEnd - 1);
  EXPECT_NE(first.find("recordHere(std::vector<void*, std::allocator<void*> >&)"), std::string::npos)
      << walker.text;
  // Sources are named from the source folder ("./..."), headers by their installed path. A build without
  // debug information (Release) has no source lines: its frames name the function only.
  EXPECT_EQ(first.rfind("(module:orv_crash_tests) File: ", 0), 0u) << walker.text;
  if (orvtest::hasLineInformation("/proc/self/exe")) {
    EXPECT_EQ(first.find("(filename not available)"), std::string::npos) << walker.text;
    EXPECT_NE(second.find("StackWalkerTest.cpp (line: " + std::to_string(callLine) + "): "),
              std::string::npos)
        << walker.text;
  } else {
    EXPECT_NE(first.find(" File: (filename not available): "), std::string::npos) << walker.text;
    EXPECT_NE(second.find(" File: (filename not available): "), std::string::npos) << walker.text;
  }
  EXPECT_NE(second.find("StackWalkerTest_RecordedFramesResolveToFunctionFileAndLine_Test::TestBody()"),
            std::string::npos)
      << walker.text;
  // The C library starts main, so the outer end of the recorded stack runs through it.
  EXPECT_NE(walker.text.find("(module:libc.so.6)"), std::string::npos) << walker.text;
  // Each recorded address gives exactly one line, also where no name or file was found.
  EXPECT_EQ(std::count(walker.text.begin(), walker.text.end(), '\n'), static_cast<long>(frames.size()));
  EXPECT_NE(std::find(walker.modules.begin(), walker.modules.end(), "libc.so.6"), walker.modules.end());
}

TEST(StackWalkerTest, RepeatedFrameStopsTheWalk) {
  std::vector<void*> frames;
  recordHere(frames);
  ASSERT_GE(frames.size(), 2u);
  // The second address follows itself, as in a damaged stack whose unwinding makes no progress.
  std::vector<void*> looping = {frames[0], frames[1], frames[1], frames[1]};
  RecordingWalker walker;
  EXPECT_TRUE(walker.walkThread(looping.data(), looping.size()));
  // Four addresses give one line, so the repeated address prints nothing, not even for its first
  // occurrence. The walk still returns true and reports the repeat through libraryError.
  EXPECT_EQ(std::count(walker.text.begin(), walker.text.end(), '\n'), 1) << walker.text;
  EXPECT_EQ(walker.errors, std::vector<std::string>{"Endless-Callstack!"});
}

TEST(StackWalkerTest, UnknownAddressesGetTheFallbackTexts) {
  // 0x10 belongs to no loaded module, so all three fallback texts appear. The null entry adds no
  // line, which is why two entries give only one.
  std::vector<void*> frames = {reinterpret_cast<void*>(0x10), nullptr};
  RecordingWalker walker;
  EXPECT_TRUE(walker.walkThread(frames.data(), frames.size()));
  EXPECT_EQ(walker.text,
            "(module:(module-name not available)) File: (filename not available): "
            "(function-name not available)\n");
}

}  // namespace
}  // namespace ORVELKASTOSolver
