// Finishing or undoing what a killed save left in a project folder. A commit record in place
// (CommitRecord) is a commit that had begun: its steps are made. A record that is not whole (a
// record's own temporary, a truncated or malformed record) is a commit that never began: the
// temporaries it names are removed, and so is every other temporary of the library's own naming
// (TemporaryFiles) in the folder. Nothing else is renamed or deleted, no link is followed, and a
// record can only name files inside its folder. A folder that a live save holds (FolderLock) is left
// alone. Any thread may call these; one clean-up per folder runs at a time.
#pragma once

#include <string>
#include <vector>

namespace TrevalonDataModel {

enum class SaveRecovery {
  Clean,       // nothing was left, or it is finished or removed now
  Busy,        // a save is writing into the folder right now; nothing was touched
  Unfinished,  // a record in place could not be carried out (or not read, or is another user's in a
               // shared folder): the folder may hold parts of two saves
};

// Whether the folder's entries (names, or paths whose part after the last '/' or '\' is the name)
// hold anything a killed save left.
bool holdsInterruptedSave(const std::vector<std::string>& entries);

// Finishes or undoes the interrupted saves in folder, whose entries are given as for
// holdsInterruptedSave. Costs nothing beyond a look at the names when that is false.
SaveRecovery finishInterruptedSaves(const std::string& folder, const std::vector<std::string>& entries);
// The same, listing the folder first.
SaveRecovery finishInterruptedSaves(const std::string& folder);

// The text of the error (RenamingFile) for a folder whose interrupted save could not be finished.
std::string unfinishedSaveText(const std::string& folder);

}  // namespace TrevalonDataModel
