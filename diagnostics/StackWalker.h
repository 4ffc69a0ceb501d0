// Turns a thread's recorded return addresses into report lines, one per frame: module, source file,
// line and function name. Symbols, lines and modules are looked up in the loaded modules of this
// process; each line goes to the virtual `writeText`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ORVELKASTOSolver {

namespace CrashPlatform {
class SymbolResolver;
}

class StackWalker {
 public:
  // One frame, filled anew for each frame.
  struct StackFrameEntry {
    std::uint64_t address = 0;
    std::string name;                  // the symbol as stored in the module
    std::string undecoratedName;       // without parameters
    std::string fullyUndecoratedName;  // with parameters
    std::string lineFileName;
    int lineNumber = 0;
    std::string moduleName;
    std::uint64_t moduleBase = 0;
    std::string loadedImageName;
  };

  // Entry kinds of frameFound.
  static constexpr int FirstEntry = 0;
  static constexpr int NextEntry = 1;
  static constexpr int LastEntry = 2;

  StackWalker();
  virtual ~StackWalker();
  StackWalker(const StackWalker&) = delete;
  StackWalker& operator=(const StackWalker&) = delete;

  // Starts the symbol library and registers the modules; done by the first walkThread and remembered.
  // False when no module could be registered.
  bool prepareModules();

  // Reports `count` recorded addresses (innermost first; the first one is the exact program counter, the
  // others return addresses) through frameFound. False, with nothing written, when the symbol library is
  // not available. Stops at a frame that repeats as its own caller.
  bool walkThread(void* const* frames, std::size_t count);

 protected:
  virtual void moduleLoaded(const std::string& imagePath, const std::string& moduleName, std::uint64_t base,
                            std::uint64_t size, int resultCode);
  // Formats the frame line and passes it to writeText; nothing for LastEntry or a zero address.
  virtual void frameFound(int kind, const StackFrameEntry& entry);
  virtual void libraryError(const std::string& function, int errorCode, std::uint64_t address);
  virtual void writeText(const std::string& text);

 private:
  std::unique_ptr<CrashPlatform::SymbolResolver> resolver_;
  bool modulesLoaded_ = false;
};

}  // namespace ORVELKASTOSolver
