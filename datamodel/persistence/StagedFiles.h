// A set of files that replace their targets together: each file's bytes first go into a temporary
// file in its target's folder, and only when every one of them is written does commit() rename them
// onto their targets (or remove a target whose temporary its writer removed). A set that is dropped,
// or whose writing failed, removes its temporary files and leaves every target as it was. Symbolic
// links at the targets are replaced, never written through. One thread uses a set.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace TrevalonDataModel {

class StagedFiles {
 public:
  StagedFiles() = default;
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // Writes text into a new temporary file for target (a UTF-8 path, '\' read as '/'); false, and
  // the set failed for good, when it cannot be created or written.
  bool stage(const std::string& target, const std::string& text);
  // Creates an empty temporary file for target and lets write fill it through its path (write may
  // also replace or remove it); true when write returns true. A temporary that write removed makes
  // commit() remove the target. False, and the set failed for good, when the temporary cannot be
  // created or write returns false (the temporary is then removed).
  bool stageWith(const std::string& target, const std::function<bool(const std::string& temporary)>& write);
  // Renames every staged file onto its target (or removes the target), in staging order; false at
  // the first rename that fails (the temporary files not yet renamed are removed). An empty set
  // commits trivially.
  bool commit();
  // Removes the temporary files; the targets stay as they were.
  void discard();

  bool failed() const { return failed_; }
  size_t size() const { return staged_.size(); }

  // Test hook: called with each target before it is staged; false makes the staging fail as a full
  // disk would. Process-wide; empty by default.
  using StageHook = std::function<bool(const std::string& target)>;
  static void setStageHook(StageHook hook);

 private:
  struct Staged {
    std::string target;
    std::string temporary;
    bool removesTarget = false;
  };
  // A new empty temporary file beside native (the hook asked first), open as fd; its path, or
  // empty on failure.
  std::string createTemporary(const std::string& native, int& fd);
  std::vector<Staged> staged_;
  bool failed_ = false;
};

}  // namespace TrevalonDataModel
