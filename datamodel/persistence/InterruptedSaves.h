// Finishing or undoing what a killed save left in a project folder. A commit record in place
// (CommitRecord) is a commit that had begun: its steps are made, and synced before the record goes. A
// record that is not whole (a record's own temporary) is a commit that never began: the temporaries it
// names are removed, and so is every other temporary of the library's own naming (TemporaryFiles) in
// the folder. A file under a record's name that is no whole record (the commit writes and syncs its
// record before it is in place, so none of its records is torn) is refused the same way, and named to
// the caller; so is whatever stands under a record's name that is no regular file (a FIFO, a socket,
// a device, a link, a folder), which is never opened or followed but removed (a folder only when it
// is empty). Records are read a piece at a time, whatever their size. Nothing else is renamed or
// deleted, no link is followed, and a record can only name files inside its folder. A folder that a
// live save holds (FolderLock) is left alone. Any thread may call these; one clean-up per folder runs
// at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TrevalonDataModel {

class FolderLock;

enum class SaveRecovery {
  Clean,       // nothing was left, or it is finished or removed now
  Busy,        // a save is writing into the folder right now, or holds it too long; nothing was touched
  Unfinished,  // a record in place could not be carried out (or not read, or is another user's in a
               // shared folder): the folder may hold parts of two saves
  Blocked,     // something that is no regular file stands under a record's name and cannot be removed
               // (a folder that is not empty): it is left, and the folder is not used until it goes
};

// Whether the folder's entries (names, or paths whose part after the last '/' or '\' is the name)
// hold anything a killed save left.
bool holdsInterruptedSave(const std::vector<std::string>& entries);
// Whether one entry (a name, or a path whose part after the last '/' or '\' is the name) is of what a
// killed save left.
bool isInterruptedSaveEntry(const std::string& entry);

// Finishes or undoes the interrupted saves in folder, whose entries are given as for
// holdsInterruptedSave, taking the folder's lock exclusively without waiting. Costs nothing beyond a
// look at the names when that is false. The paths of refused and removed entries under record names
// are appended to refused when given.
SaveRecovery finishInterruptedSaves(const std::string& folder, const std::vector<std::string>& entries,
                                    std::vector<std::string>* refused = nullptr);
// The same, listing the folder first.
SaveRecovery finishInterruptedSaves(const std::string& folder);
// The same for a folder whose lock the caller holds exclusively (a save's StagedFiles), listing it
// first; never Busy.
SaveRecovery finishInterruptedSavesHeld(const std::string& folder, std::vector<std::string>* refused);

// Brings folder to a state it can be read in and holds it so for a reader: lock holds the folder
// shared afterwards (until released), and entries is the folder's listing made under that hold. What
// a killed save left is finished or undone first, under the lock held exclusively for that (waiting
// as FolderLock does); lone temporaries that others' live writes may own are left while someone holds
// the folder. Clean when the folder can be read; Busy (nothing held) when the lock could not be had
// in time; Unfinished or Blocked (nothing held) when a record in place could not be carried out or
// what stands under a record's name could not be removed.
SaveRecovery holdFolderForReading(const std::string& folder, FolderLock& lock,
                                  std::vector<std::string>& entries, std::vector<std::string>* refused);

// The text of the error (RenamingFile) for a folder whose interrupted save could not be finished.
std::string unfinishedSaveText(const std::string& folder);
// The code and text of a folder that holdFolderForReading could not make readable.
std::pair<int32_t, std::string> unreadableFolderMessage(SaveRecovery recovery, const std::string& folder);
// The text of the warning for a refused file under a record's name, at path, or for what stood there
// that was no file.
std::string refusedRecordText(const std::string& path);
// The text of the error (CannotDeleteFile) for what stands under a record's name at path, is no
// regular file and could not be removed.
std::string blockedRecordText(const std::string& path);

}  // namespace TrevalonDataModel
