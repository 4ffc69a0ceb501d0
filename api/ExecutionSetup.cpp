// The setup's private record and its accessors.
#include "api/ExecutionSetup.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/TextConversion.h"

namespace ORVELKASTOSolver {

namespace {

// One text in both forms.
struct DualText {
  std::string utf8;
  std::wstring wide;

  // A bad sequence becomes U+FFFD in both forms, so that the two always say the same.
  void set(const char* text) {
    wide = toWide(text != nullptr ? text : "", InvalidText::replace);
    utf8 = toUtf8(wide);
  }
  void set(const wchar_t* text) {
    utf8 = toUtf8(text != nullptr ? text : L"", InvalidText::replace);
    wide = toWide(utf8);
  }
};

// A path in both forms. A path is never changed: another spelling may name another file. Its bytes are
// kept as given, and bytes that are not UTF-8 are carried in the wide form as escapes, which convert
// back to the very same bytes. A wide path with a character that no bytes spell (a surrogate outside
// the escapes, a value beyond U+10FFFF) is kept as given, with an empty UTF-8 form that names nothing.
// `execute` refuses a path that is not valid text in both forms.
struct PathText {
  std::string utf8;
  std::wstring wide;

  void set(const char* text) {
    utf8 = text != nullptr ? text : "";
    wide = toWide(utf8, InvalidText::escape);
  }
  void set(const wchar_t* text) {
    const std::wstring given = text != nullptr ? text : L"";
    try {
      utf8 = toUtf8(given, InvalidText::escape);
      // Escapes of bytes that together are valid UTF-8 become the characters they spell.
      wide = toWide(utf8, InvalidText::escape);
    } catch (const std::range_error&) {
      utf8.clear();
      wide = given;
    }
  }
};

}  // namespace

struct ExecutionSetup::Settings {
  PathText executableRootFolder;
  bool useSCM = false;
  int argc = 0;
  char** argv = nullptr;
  int argcW = 0;
  wchar_t** argvW = nullptr;
  PathText orvelkastoFile;
  PathText solveFolder;
  std::string studyUuid;
  std::vector<std::string> truvoVariables;
  // Pointers into truvoVariables, built on demand; emptied whenever the list changes.
  mutable std::vector<const char*> truvoVariablePointers;
  bool finalize = false;
  bool useStdoutEcho = false;
  bool cloud = false;
  bool zipOutput = false;
  TRUVOEvents* truvoEvents = nullptr;
  TRUVOProgressReport* truvoProgressReport = nullptr;
  std::optional<PathText> sevenZipPathOverride;
  DualText analyticsGroupID;
  DualText analyticsFamilyID;
  unsigned automaticCancellationS = 0;

  Settings() = default;
  // The pointer array refers to the list it was built from, so a copy starts without one.
  Settings(const Settings& other)
      : executableRootFolder(other.executableRootFolder),
        useSCM(other.useSCM),
        argc(other.argc),
        argv(other.argv),
        argcW(other.argcW),
        argvW(other.argvW),
        orvelkastoFile(other.orvelkastoFile),
        solveFolder(other.solveFolder),
        studyUuid(other.studyUuid),
        truvoVariables(other.truvoVariables),
        finalize(other.finalize),
        useStdoutEcho(other.useStdoutEcho),
        cloud(other.cloud),
        zipOutput(other.zipOutput),
        truvoEvents(other.truvoEvents),
        truvoProgressReport(other.truvoProgressReport),
        sevenZipPathOverride(other.sevenZipPathOverride),
        analyticsGroupID(other.analyticsGroupID),
        analyticsFamilyID(other.analyticsFamilyID),
        automaticCancellationS(other.automaticCancellationS) {}
  Settings& operator=(const Settings&) = delete;

  void addVariable(std::string text) {
    if (text.find('=') == std::string::npos) return;
    truvoVariables.push_back(std::move(text));
    truvoVariablePointers.clear();
  }
};

ExecutionSetup::ExecutionSetup() : settings_(std::make_unique<Settings>()) {}

ExecutionSetup::ExecutionSetup(const ExecutionSetup& other)
    : settings_(other.settings_ ? std::make_unique<Settings>(*other.settings_) : nullptr) {}

ExecutionSetup::ExecutionSetup(ExecutionSetup&& other) noexcept : settings_(std::move(other.settings_)) {}

ExecutionSetup& ExecutionSetup::operator=(const ExecutionSetup& other) {
  if (this != &other) {
    settings_ = other.settings_ ? std::make_unique<Settings>(*other.settings_) : nullptr;
  }
  return *this;
}

ExecutionSetup& ExecutionSetup::operator=(ExecutionSetup&& other) noexcept {
  settings_.swap(other.settings_);
  return *this;
}

ExecutionSetup::~ExecutionSetup() = default;

#define ORV_DUAL_TEXT_FIELD(name)                                                   \
  ExecutionSetup& ExecutionSetup::name(const char* text) {                          \
    settings_->name.set(text);                                                      \
    return *this;                                                                   \
  }                                                                                 \
  ExecutionSetup& ExecutionSetup::name(const wchar_t* text) {                       \
    settings_->name.set(text);                                                      \
    return *this;                                                                   \
  }                                                                                 \
  const char* ExecutionSetup::name() const { return settings_->name.utf8.c_str(); } \
  const wchar_t* ExecutionSetup::name##W() const { return settings_->name.wide.c_str(); }

ORV_DUAL_TEXT_FIELD(executableRootFolder)
ORV_DUAL_TEXT_FIELD(orvelkastoFile)
ORV_DUAL_TEXT_FIELD(solveFolder)
ORV_DUAL_TEXT_FIELD(analyticsGroupID)
ORV_DUAL_TEXT_FIELD(analyticsFamilyID)

#undef ORV_DUAL_TEXT_FIELD

ExecutionSetup& ExecutionSetup::studyUuid(const char* uuid) {
  settings_->studyUuid = uuid != nullptr ? uuid : "";
  return *this;
}

const char* ExecutionSetup::studyUuid() const { return settings_->studyUuid.c_str(); }

ExecutionSetup& ExecutionSetup::sevenZipPathOverride(const char* path) {
  if (path == nullptr) {
    settings_->sevenZipPathOverride.reset();
  } else {
    settings_->sevenZipPathOverride.emplace().set(path);
  }
  return *this;
}

ExecutionSetup& ExecutionSetup::sevenZipPathOverride(const wchar_t* path) {
  if (path == nullptr) {
    settings_->sevenZipPathOverride.reset();
  } else {
    settings_->sevenZipPathOverride.emplace().set(path);
  }
  return *this;
}

const char* ExecutionSetup::sevenZipPathOverride() const {
  return settings_->sevenZipPathOverride ? settings_->sevenZipPathOverride->utf8.c_str() : nullptr;
}

const wchar_t* ExecutionSetup::sevenZipPathOverrideW() const {
  return settings_->sevenZipPathOverride ? settings_->sevenZipPathOverride->wide.c_str() : nullptr;
}

#define ORV_VALUE_FIELD(type, name)                  \
  ExecutionSetup& ExecutionSetup::name(type value) { \
    settings_->name = value;                         \
    return *this;                                    \
  }                                                  \
  type ExecutionSetup::name() const { return settings_->name; }

ORV_VALUE_FIELD(bool, useSCM)
ORV_VALUE_FIELD(bool, finalize)
ORV_VALUE_FIELD(bool, useStdoutEcho)
ORV_VALUE_FIELD(bool, cloud)
ORV_VALUE_FIELD(bool, zipOutput)
ORV_VALUE_FIELD(unsigned, automaticCancellationS)
ORV_VALUE_FIELD(TRUVOEvents*, truvoEvents)
ORV_VALUE_FIELD(TRUVOProgressReport*, truvoProgressReport)

#undef ORV_VALUE_FIELD

ExecutionSetup& ExecutionSetup::argcArgv(int argc, char** argv) {
  settings_->argc = argc;
  settings_->argv = argv;
  return *this;
}

ExecutionSetup& ExecutionSetup::argcArgv(int argc, wchar_t** argv) {
  settings_->argcW = argc;
  settings_->argvW = argv;
  return *this;
}

std::pair<int, char**> ExecutionSetup::argcArgv() const { return {settings_->argc, settings_->argv}; }

std::pair<int, wchar_t**> ExecutionSetup::argcArgvW() const { return {settings_->argcW, settings_->argvW}; }

ExecutionSetup& ExecutionSetup::addTRUVOEnvironmentVariable(const char* text) {
  if (text != nullptr) settings_->addVariable(text);
  return *this;
}

ExecutionSetup& ExecutionSetup::addTRUVOEnvironmentVariable(const wchar_t* text) {
  if (text != nullptr) settings_->addVariable(toUtf8(text, InvalidText::replace));
  return *this;
}

std::pair<std::size_t, const char**> ExecutionSetup::truvoEnvironmentVariables() const {
  const Settings& s = *settings_;
  if (s.truvoVariables.empty()) return {0, nullptr};
  if (s.truvoVariablePointers.empty()) {
    s.truvoVariablePointers.reserve(s.truvoVariables.size());
    for (const std::string& entry : s.truvoVariables) s.truvoVariablePointers.push_back(entry.c_str());
  }
  return {s.truvoVariablePointers.size(), s.truvoVariablePointers.data()};
}

}  // namespace ORVELKASTOSolver
