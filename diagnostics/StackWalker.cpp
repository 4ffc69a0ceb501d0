// The frame loop and the frame line layout. Lookups go through the platform's symbol resolver.
#include "diagnostics/StackWalker.h"

#include <cstdio>
#include <vector>

#include "diagnostics/CrashPlatform.h"

namespace ORVELKASTOSolver {

namespace {

constexpr std::size_t NameLimit = 1023;
// snprintf counts the terminating zero in this size, so a report line holds at most 1023
// characters, however long its names are.
constexpr std::size_t LineBufferSize = 1024;

std::string cut(std::string text) {
  if (text.size() > NameLimit) text.resize(NameLimit);
  return text;
}

// Without parameters: the demangled name up to its outermost parameter list.
std::string withoutParameters(const std::string& name) {
  // Parentheses inside template arguments do not end the name: in f<void (int)>(char) the first
  // '(' is at depth 1 and the second at 0, which gives f<void (int)>.
  int depth = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<') ++depth;
    // Without the guard, operator>(A, B) would take the depth to -1 and its '(' would be missed.
    if (c == '>' && depth > 0) --depth;
    if (c == '(' && depth == 0 && i > 0 && name.compare(0, 9, "operator(") != 0) return name.substr(0, i);
  }
  return name;
}

}  // namespace

StackWalker::StackWalker() : resolver_(std::make_unique<CrashPlatform::SymbolResolver>()) {}

// Defined here because the header only forward-declares SymbolResolver, and unique_ptr needs the
// complete type to delete it.
StackWalker::~StackWalker() = default;

bool StackWalker::prepareModules() {
  if (modulesLoaded_) return true;
  auto notice = [](void* user, const std::string& imagePath, const std::string& moduleName,
                   std::uint64_t base, std::uint64_t size, int resultCode) {
    static_cast<StackWalker*>(user)->moduleLoaded(imagePath, moduleName, base, size, resultCode);
  };
  if (!resolver_->prepare(notice, this)) {
    libraryError("Error while initializing the symbol library", 0, 0);
    return false;
  }
  // Set only on success, so a failed start is tried again by the next call.
  modulesLoaded_ = true;
  return true;
}

bool StackWalker::walkThread(void* const* frames, std::size_t count) {
  if (!prepareModules() || !resolver_->ready()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    auto address = reinterpret_cast<std::uint64_t>(frames[i]);
    // Checked before the frame is reported: for A, B, B, C only A reaches frameFound, and the walk
    // returns true without a LastEntry.
    if (i + 1 < count && frames[i + 1] == frames[i]) {
      libraryError("Endless-Callstack!", 0, address);
      return true;
    }
    StackFrameEntry entry;
    entry.address = address;
    if (address != 0) {
      CrashPlatform::ResolvedFrame resolved;
      // The flag is true for return addresses, which point past the call and may already belong to
      // the next source line.
      resolver_->resolve(address, i > 0, resolved);
      entry.name = cut(resolved.functionName);
      entry.fullyUndecoratedName = entry.name;
      entry.undecoratedName = cut(withoutParameters(entry.name));
      entry.lineFileName = cut(resolved.fileName);
      entry.lineNumber = resolved.line;
      entry.moduleName = cut(resolved.moduleName);
      entry.moduleBase = resolved.moduleBase;
      entry.loadedImageName = cut(resolved.imagePath);
    }
    // A zero address still arrives here, with empty names, so an override must expect it.
    frameFound(i == 0 ? FirstEntry : NextEntry, entry);
  }
  frameFound(LastEntry, StackFrameEntry());
  return true;
}

void StackWalker::moduleLoaded(const std::string&, const std::string&, std::uint64_t, std::uint64_t, int) {}

void StackWalker::libraryError(const std::string&, int, std::uint64_t) {}

// Frame lines are dropped unless a derived class overrides this.
void StackWalker::writeText(const std::string&) {}

void StackWalker::frameFound(int kind, const StackFrameEntry& entry) {
  if (kind == LastEntry || entry.address == 0) return;
  // The last choice is a temporary, so the whole conditional yields a string of its own, which the
  // reference keeps alive until the function returns.
  const std::string& function = !entry.fullyUndecoratedName.empty() ? entry.fullyUndecoratedName
                                : !entry.undecoratedName.empty()    ? entry.undecoratedName
                                : !entry.name.empty()               ? entry.name
                                                      : std::string("(function-name not available)");
  std::vector<char> buffer(LineBufferSize);
  if (!entry.lineFileName.empty()) {
    std::snprintf(buffer.data(), buffer.size(), "(module:%s) File: %s (line: %d): %s\n",
                  entry.moduleName.c_str(), entry.lineFileName.c_str(), entry.lineNumber, function.c_str());
  } else {
    const char* module = entry.moduleName.empty() ? "(module-name not available)" : entry.moduleName.c_str();
    std::snprintf(buffer.data(), buffer.size(), "(module:%s) File: %s: %s\n", module,
                  "(filename not available)", function.c_str());
  }
  writeText(buffer.data());
}

}  // namespace ORVELKASTOSolver
