// The host's request for one solve: folders and files, the study, solver variables, callback objects
// and flags. A handle: the settings live in a private record that the host never sees.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "Export.h"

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

  // Folder that holds the solver program "TRUVOCommandLine.exe" and the finalizer program
  // "VoviruRazoraz.exe". Not null.
  ExecutionSetup& executableRootFolder(const char* path);
  ExecutionSetup& executableRootFolder(const wchar_t* path);
  const char* executableRootFolder() const;
  const wchar_t* executableRootFolderW() const;

  // Package to unpack and solve; used only while `solveFolder` is empty (the crash report still goes
  // beside it). Not null.
  ExecutionSetup& orvelkastoFile(const char* path);
  ExecutionSetup& orvelkastoFile(const wchar_t* path);
  const char* orvelkastoFile() const;
  const wchar_t* orvelkastoFileW() const;

  // Folder that receives the log, the message file and every output. When not empty it must hold the
  // study project (its "project.json"): it is opened as the project and solved in place, and
  // `orvelkastoFile` is not unpacked; a folder without a project fails the solve, with the reason in the
  // log only (for example "Cannot find object of type: projectsimulation (-9972)"). Empty: the package's
  // folder serves. Not null.
  ExecutionSetup& solveFolder(const char* path);
  ExecutionSetup& solveFolder(const wchar_t* path);
  const char* solveFolder() const;
  const wchar_t* solveFolderW() const;

  // Study to solve; empty or the nil UUID asks for the only study. Not null.
  ExecutionSetup& studyUuid(const char* uuid);
  const char* studyUuid() const;

  // Analytics ids. Not null. A non-empty family id makes the run experimental: the log is then
  // "ORVELKASTOSolver-experimental.out" and the solver's console output
  // "TRUVO-stdoutstderr-experimental.out".
  ExecutionSetup& analyticsGroupID(const char* id);
  ExecutionSetup& analyticsGroupID(const wchar_t* id);
  const char* analyticsGroupID() const;
  const wchar_t* analyticsGroupIDW() const;
  ExecutionSetup& analyticsFamilyID(const char* id);
  ExecutionSetup& analyticsFamilyID(const wchar_t* id);
  const char* analyticsFamilyID() const;
  const wchar_t* analyticsFamilyIDW() const;

  // 7-Zip console program for packages whose models are .7z archives. Without an override the library
  // looks for "7za" beside the host's executable (the folder of /proc/self/exe), not on PATH; a package
  // that needs 7-Zip fails when there is none. Null clears the override; the getters return null while
  // none is set.
  ExecutionSetup& sevenZipPathOverride(const char* path);
  ExecutionSetup& sevenZipPathOverride(const wchar_t* path);
  const char* sevenZipPathOverride() const;
  const wchar_t* sevenZipPathOverrideW() const;

  // Drive the job manager registered with `simulationComputeManagerImplementation` during the run.
  ExecutionSetup& useSCM(bool value);
  bool useSCM() const;
  // Run the finalizer program at the end, when the solve folder holds "project.json".
  ExecutionSetup& finalize(bool value);
  bool finalize() const;
  // Echo each message-file entry (and the solve's begin and end lines) to standard output.
  ExecutionSetup& useStdoutEcho(bool value);
  bool useStdoutEcho() const;
  // The run takes place on a cloud compute worker: the solver gets its cloud settings and temporary
  // folder.
  ExecutionSetup& cloud(bool value);
  bool cloud() const;
  // Pack the result files into "volume.zip" and "geometry.zip" in the solve folder.
  ExecutionSetup& zipOutput(bool value);
  bool zipOutput() const;
  // Cancel the job this many seconds after its start (the job manager's start time when one is in use,
  // else the call of `execute`); 0 means never. A cancelled solve counts as successful.
  ExecutionSetup& automaticCancellationS(unsigned seconds);
  unsigned automaticCancellationS() const;

  // Host callback objects, borrowed; they must outlive every run that uses them. Null for none. Their
  // headers say which threads call them and what an exception from them does.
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
  // The solver program receives each as the environment variable "TRUVO_name"; the library itself reads
  // KeepSolutionFolder (1 keeps the package's working folder and the solver's temporary folder).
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
