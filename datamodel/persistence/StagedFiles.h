// A set of files that replace their targets together: each file's bytes first go into a temporary
// file in its target's folder, and only when every one of them is written does commit() rename them
// onto their targets (or remove a target whose temporary its writer removed). A set that is dropped,
// or whose writing failed, removes its temporary files and leaves every target as it was. Symbolic
// links at the targets are replaced, never written through.
//
// A commit of more than one step is all or nothing also when the process is killed: before the first
// rename it writes a commit record into the set's folder (CommitRecord), and removes it after the
// last step; the next open or save into the folder (finishInterruptedSaves) finishes a commit whose
// record is in place and throws away the temporaries of one that had not got so far. It holds when
// the machine loses power too: the staged bytes are synced before the record is in place, the record
// before the first step, the folders the steps touch (and those that folders made for the set lie in)
// after the last, and only then is the record removed and the commit done (CommitFileSystem makes
// these calls). The sync before the record finds
// most of a large set on disk already: the file system's writeback runs while the set is staged
// (BackgroundWriteback).
//
// From its first temporary to the end of its commit the set holds its folder's lock exclusively
// (FolderLock), so that no clean-up takes its temporaries for a killed save's and no open reads the
// folder half committed; a set that cannot have the lock in time fails. One thread uses a set.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "datamodel/persistence/BackgroundWriteback.h"
#include "datamodel/persistence/FolderLock.h"

namespace TrevalonDataModel {

class CommitFileSystem;

class StagedFiles {
 public:
  // The set's folder is that of its first target.
  StagedFiles() = default;
  // folder: the set's folder (a UTF-8 path, '\' read as '/'), where the commit record goes.
  explicit StagedFiles(const std::string& folder);
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // Writes text into a new temporary file for target (a UTF-8 path inside the set's folder, '\' read
  // as '/'); false, and the set failed for good, when target is not inside the folder or its
  // temporary cannot be created or written.
  bool stage(const std::string& target, const std::string& text);
  // Creates an empty temporary file for target and lets write fill it through its path (write may
  // also replace or remove it); true when write returns true. A temporary that write removed makes
  // commit() remove the target. False, and the set failed for good, as for stage or when write
  // returns false (the temporary is then removed).
  bool stageWith(const std::string& target, const std::function<bool(const std::string& temporary)>& write);
  // Renames every staged file onto its target (or removes the target), in staging order, then
  // removes each file of removals (UTF-8 paths) that exists and is no folder, except a target of the
  // set. Removals outside the set's folder are made last and are not part of the record. A rename
  // that fails before anything changed undoes the commit: every target stays as it was and the
  // temporaries go. One that fails later cannot be undone: the other steps are made, and the record
  // and the failed step's temporary stay, so that the next open or save into the folder finishes the
  // commit (or refuses the folder while it cannot). True only once the steps are on disk. False when
  // a rename failed, when the staged files or the record could not be written or synced (nothing
  // changed then), or when the folders could not be synced after the steps (the record then stays
  // for the next open or save). An empty set commits trivially.
  bool commit(const std::vector<std::string>& removals = {});
  // How the last commit that returned false left the targets: Unchanged (as they were), Replaced
  // (every step was made, but a sync after them failed: the new files are in place, not known to be on
  // disk), or Unfinished (a step failed after others were made: the record stays for the next open or
  // save into the folder to finish the commit). Unchanged before any commit.
  enum class Failure { Unchanged, Replaced, Unfinished };
  Failure failure() const { return failure_; }
  // Folders (UTF-8 paths) whose entries changed for the set before anything was staged, such as the
  // folders that folders made for it lie in: a commit syncs them with the folders its steps touch.
  void syncWithSteps(const std::vector<std::string>& folders);
  // Removes the temporary files; the targets stay as they were.
  void discard();

  // Holds the set's folder exclusively until the commit or discard, waiting as FolderLock does; false,
  // and the set failed for good, when another process or set holds it for longer. Staging and a
  // commit that has steps take the hold themselves; a caller that reads the folder before it stages
  // takes it first.
  bool holdFolder();

  bool failed() const { return failed_; }
  size_t size() const { return staged_.size(); }

  // Test hook: called with each target before it is staged; false makes the staging fail as a full
  // disk would. Process-wide; empty by default.
  using StageHook = std::function<bool(const std::string& target)>;
  static void setStageHook(StageHook hook);

  // Test hook: called at each moment of a commit (with the number of steps made so far for
  // StepDone), so that a test can end the process there. Process-wide; empty by default.
  enum class CommitMoment { BeforeRecord, WritingRecord, RecordInPlace, StepDone, RecordRemoved };
  using CommitHook = std::function<void(CommitMoment moment, size_t steps)>;
  static void setCommitHook(CommitHook hook);

 private:
  struct Staged {
    std::string target;     // native path
    std::string relative;   // inside folder_
    std::string temporary;  // native path
    bool removesTarget = false;
  };
  // The path of native relative to the set's folder (which the first target sets when none was
  // given); false when native is not inside it.
  bool locate(const std::string& native, std::string& relative);
  // A new empty temporary file beside native (the hook asked first), open as fd; its path, or
  // empty on failure.
  std::string createTemporary(const std::string& native, int& fd);
  // The entry of target with its temporary made, open as fd; false (the set failed) when the set
  // had failed already or no temporary could be made.
  bool begin(const std::string& target, Staged& staged, int& fd);
  // Drops staged's temporary, which could not be filled; the set fails for good. Always false.
  bool abandon(const Staged& staged);

  // A commit runs in three phases: plan lists its steps, record makes what they put in place and
  // the record naming them durable, apply makes the steps and then removes the record.
  struct Step;
  struct Plan;
  // The steps of the staged files and of those removals that exist, in record order.
  Plan planSteps(const std::vector<std::string>& removals);
  // Syncs what the steps put in place, then writes the record when there is more than one step (its
  // path into recordPath); false (nothing changed, nothing left) on failure.
  bool recordSteps(CommitFileSystem& calls, const Plan& plan, std::string& recordPath);
  // Makes the steps, syncs the folders they touch and removes the record; false as commit() is.
  bool applySteps(CommitFileSystem& calls, Plan& plan, const std::string& recordPath);
  // Puts the bytes of the files that the plan's renames move into place on disk: a sync of the one
  // file, or of the file systems that hold several. False when a sync fails.
  static bool syncStaged(CommitFileSystem& calls, const Plan& plan);
  // Syncs each folder (native paths; empty: the current folder); false when any fails.
  static bool syncFolders(CommitFileSystem& calls, const std::vector<std::string>& folders);
  // Writes the record's text, on disk, as the file recordPath receives, its name on disk too; false
  // (nothing left) on failure.
  bool writeRecord(CommitFileSystem& calls, const std::string& text, std::string& recordPath);

  std::string folder_;  // native, without a trailing '/'; empty: the current folder
  bool folderSet_ = false;
  FolderLock lock_;
  std::vector<Staged> staged_;
  std::vector<std::string> syncedWithSteps_;  // native
  BackgroundWriteback writeback_;
  std::string lastId_;  // of the last temporary, which the next one's counts up from
  bool failed_ = false;
  Failure failure_ = Failure::Unchanged;
};

}  // namespace TrevalonDataModel
