// The host's request for one solve: folders and files, the study, solver variables, callback objects
// and flags. A handle: the settings live in a private record that the host never sees.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "api/Export.h"

namespace ORVELKASTOSolver {

class TRUVOEvents;
class TRUVOProgressReport;

// Every text with two forms is stored as UTF-8 and as wide text: a narrow setter converts its argument
// to wide, a wide setter to UTF-8; text that cannot be converted is carried with U+FFFD in place of
// each bad sequence. A path is never changed: its bytes are kept, a byte that is not UTF-8 is carried in
// the wide form as U+DC00 + the byte (which the wide setter turns back into that byte), and a wide
// character that no bytes spell leaves the UTF-8 form empty; `execute` refuses such a path. Setters
// return the setup so that calls chain. Returned text pointers stay valid
// until that field is set again or the setup is destroyed. Not locked: do not change a setup while a
// solve runs with it. A moved-from setup may only be destroyed or move-assigned to.
class ORVELKASTO_API ExecutionSetup {
 public:
  // Empty texts, false flags, 0 seconds, null listeners, no 7-Zip override, no solver variables.
  ExecutionSetup();
  // Copies every text and the solver variables; command lines and listeners stay borrowed.
  ExecutionSetup(const ExecutionSetup& other);
  // Takes over the source's record; the source is left without one.
  ExecutionSetup(ExecutionSetup&& other) noexcept;
  ExecutionSetup& operator=(const ExecutionSetup& other);
  // Exchanges the two records.
  ExecutionSetup& operator=(ExecutionSetup&& other) noexcept;
  ~ExecutionSetup();

  // Folder of the solver program and the finalizer program. Not null.
  ExecutionSetup& executableRootFolder(const char* path);
  ExecutionSetup& executableRootFolder(const wchar_t* path);
  const char* executableRootFolder() const;
  const wchar_t* executableRootFolderW() const;

  // Package to unpack when no solve folder is given. Not null.
  ExecutionSetup& orvelkastoFile(const char* path);
  ExecutionSetup& orvelkastoFile(const wchar_t* path);
  const char* orvelkastoFile() const;
  const wchar_t* orvelkastoFileW() const;

  // Folder that receives the log, the message file and every output. Not null.
  ExecutionSetup& solveFolder(const char* path);
  ExecutionSetup& solveFolder(const wchar_t* path);
  const char* solveFolder() const;
  const wchar_t* solveFolderW() const;

  // Study to solve; empty or the nil UUID asks for the only study. Not null.
  ExecutionSetup& studyUuid(const char* uuid);
  const char* studyUuid() const;

  // Analytics ids. Not null. A non-empty family id makes the run experimental.
  ExecutionSetup& analyticsGroupID(const char* id);
  ExecutionSetup& analyticsGroupID(const wchar_t* id);
  const char* analyticsGroupID() const;
  const wchar_t* analyticsGroupIDW() const;
  ExecutionSetup& analyticsFamilyID(const char* id);
  ExecutionSetup& analyticsFamilyID(const wchar_t* id);
  const char* analyticsFamilyID() const;
  const wchar_t* analyticsFamilyIDW() const;

  // 7-Zip program to use instead of the one beside the host; null clears the override. The getters
  // return null while no override is set.
  ExecutionSetup& sevenZipPathOverride(const char* path);
  ExecutionSetup& sevenZipPathOverride(const wchar_t* path);
  const char* sevenZipPathOverride() const;
  const wchar_t* sevenZipPathOverrideW() const;

  // Drive the registered job manager during the run.
  ExecutionSetup& useSCM(bool value);
  bool useSCM() const;
  // Run the finalizer program at the end.
  ExecutionSetup& finalize(bool value);
  bool finalize() const;
  // Echo each message-file entry to standard output.
  ExecutionSetup& useStdoutEcho(bool value);
  bool useStdoutEcho() const;
  // The run takes place on a cloud compute worker.
  ExecutionSetup& cloud(bool value);
  bool cloud() const;
  // Pack the result files into archives.
  ExecutionSetup& zipOutput(bool value);
  bool zipOutput() const;
  // Cancel the job this many seconds after its start; 0 means never.
  ExecutionSetup& automaticCancellationS(unsigned seconds);
  unsigned automaticCancellationS() const;

  // Host callback objects, borrowed; they must outlive every run that uses them. Null for none.
  ExecutionSetup& truvoEvents(TRUVOEvents* events);
  TRUVOEvents* truvoEvents() const;
  ExecutionSetup& truvoProgressReport(TRUVOProgressReport* progress);
  TRUVOProgressReport* truvoProgressReport() const;

  // The host's own command line, for the log header; the arrays are borrowed, not copied.
  ExecutionSetup& argcArgv(int argc, char** argv);
  ExecutionSetup& argcArgv(int argc, wchar_t** argv);
  std::pair<int, char**> argcArgv() const;
  std::pair<int, wchar_t**> argcArgvW() const;

  // Appends a solver variable "name=value"; text without an equals sign (or empty, or null) is ignored.
  ExecutionSetup& addTRUVOEnvironmentVariable(const char* text);
  ExecutionSetup& addTRUVOEnvironmentVariable(const wchar_t* text);
  // The solver variables in the order given: their count and the address of the first text pointer,
  // or 0 and null without variables. Valid until the list changes or the setup is destroyed.
  std::pair<std::size_t, const char**> truvoEnvironmentVariables() const;

 private:
  struct Settings;
  std::unique_ptr<Settings> settings_;
};

}  // namespace ORVELKASTOSolver
