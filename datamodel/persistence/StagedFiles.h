// A set of files that replace their targets together: each file's bytes first go into a temporary
// file in its target's folder, and only when every one of them is written does commit() rename them
// onto their targets. A set that is dropped, or whose writing failed, removes its temporary files
// and leaves every target as it was. Symbolic links at the targets are replaced, never written
// through. One thread uses a set.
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
  // Renames every staged file onto its target, in staging order; false at the first rename that
  // fails (the temporary files not yet renamed are removed). An empty set commits trivially.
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
  };
  std::vector<Staged> staged_;
  bool failed_ = false;
};

}  // namespace TrevalonDataModel
