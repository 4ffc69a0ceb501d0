// Saving a root object and everything it holds into a project folder: the entry point of
// TrevalonUniqueObject.
#include <memory>
#include <string>
#include <vector>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PropertyDescriptor.h"
#include "datamodel/core/SaveFlags.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/FolderLock.h"
#include "datamodel/persistence/InterruptedSaves.h"
#include "datamodel/persistence/JsonWriting.h"
#include "datamodel/persistence/OneJsonFileSerializer.h"
#include "datamodel/persistence/ProjectPaths.h"
#include "datamodel/persistence/SeparatedJsonFilesSerializer.h"
#include "datamodel/persistence/StagedFiles.h"
#include "datamodel/schema/persistence/BinaryTextCopies.h"
#include "datamodel/schema/studies/ProjectBase.h"

namespace TrevalonDataModel {

namespace {

// What the failed save's message adds about the folder when its commit had begun to replace files:
// the old project cannot come back, and the next open finds the new one.
std::string failedCommitNote(StagedFiles::Failure failure) {
  switch (failure) {
    case StagedFiles::Failure::Replaced:
      return ": the new project is already in place, but the folder could not be synced to disk after it";
    case StagedFiles::Failure::Unfinished:
      return ": it stopped after it had begun to replace the files, and the next open or save of the folder "
             "finishes it";
    case StagedFiles::Failure::Unchanged:
      break;
  }
  return std::string();
}

// The folders that the folders in made lie in.
std::vector<std::string> parentsOf(const std::vector<std::string>& made) {
  std::vector<std::string> parents;
  for (const std::string& folder : made) {
    const size_t slash = folder.rfind('/');
    parents.push_back(slash == std::string::npos ? std::string() : folder.substr(0, slash == 0 ? 1 : slash));
  }
  return parents;
}

}  // namespace

bool TrevalonUniqueObject::saveProject(const std::string& folder, TrevalonMessages& messages, int32_t mode,
                                       const SaveOptions* options) {
  messages.clear();
  const std::string target = normalizePath(folder);
  if (target.empty()) {
    addMessage(messages, MessageCode::EmptyName, "Folder name cannot be empty.");
    return false;
  }
  std::vector<std::string> made;
  if (!ensureDirectory(target, &made)) {
    addMessage(messages, MessageCode::CannotCreateDir, "Cannot create directory " + target);
    return false;
  }
  const std::string source = folderWithSeparator();
  int32_t flags = isSameFile(source, target) ? SaveFlags::SameFolder : SaveFlags::Full;
  std::unique_ptr<FileTrevalonSerializer> serializer;
  if (mode == StorageMode::SingleFile) {
    serializer = std::make_unique<OneJsonFileSerializer>(target, source);
    flags |= SaveFlags::Full;
  } else if (mode == StorageMode::Separated) {
    serializer = std::make_unique<SeparatedJsonFilesSerializer>(target, source);
    if (storageMode() == StorageMode::SingleFile) flags |= SaveFlags::Full;
    const bool incremental = options != nullptr && options->incremental;
    if (dynamic_cast<const ProjectBase*>(this) == nullptr && incremental && flags == SaveFlags::SameFolder) {
      flags = SaveFlags::Incremental;
    }
  } else {
    addMessage(messages, MessageCode::WritingFile, "Error while saving");
    return false;
  }
  // The folder is this save's alone until its commit is through: no open reads it half written and
  // no clean-up takes the save's files for a killed one's.
  if (!serializer->holdFolder()) {
    addMessage(messages, MessageCode::WritingFile, folderInUseText(target));
    return false;
  }
  // The folders made for the save are as durable as its files once its commit is through.
  serializer->stagedFiles().syncWithSteps(parentsOf(made));
  // A save killed in this folder is finished or undone first: this save's merges read its files.
  std::vector<std::string> refused;
  if (const SaveRecovery recovery = finishInterruptedSavesHeld(target, &refused);
      recovery != SaveRecovery::Clean) {
    const auto [code, text] = unreadableFolderMessage(recovery, target);
    addMessage(messages, code, text);
    return false;
  }
  for (const std::string& path : refused)
    addMessage(messages, MessageCode::ExternalFileNotFound, refusedRecordText(path));

  static constexpr PropertyDescriptor root{
      "", "", "", nullptr, PropertyKind::EmbeddedObject, MemberType::Object, 0, nullptr};
  const int32_t code = save(root, *serializer, messages, 0, flags, std::string(), options);
  // A save that failed on the way writes nothing: a partial tree must not replace the stored one.
  if (code < 0) {
    serializer->rollback();
    return false;
  }
  if (!serializer->flush()) {
    serializer->rollback();
    addMessage(messages, MessageCode::WritingFile,
               "Error during save to \"" + serializer->folder() + "\" directory" +
                   failedCommitNote(serializer->stagedFiles().failure()));
    return false;
  }
  addMessage(messages, MessageCode::OperationSuccessful,
             std::string(messages.warnings().empty() ? "Save successful" : "Save successful with warnings") +
                 " for path: " + folder);
  // The text copies of every binary file now in the folder, also of those copied rather than written.
  if (options != nullptr && options->writeTextCopies && saveSavedFolderTextCopies(target) != 0) {
    addMessage(messages, MessageCode::TrvTextFileNotSaved,
               "One or more trv binary files failed to be saved as text files. for path: " + folder);
  }
  return true;
}

}  // namespace TrevalonDataModel
