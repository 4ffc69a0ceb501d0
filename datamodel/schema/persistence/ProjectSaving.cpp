// Saving a root object and everything it holds into a project folder: the entry point of
// TrevalonUniqueObject.
#include <memory>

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
#include "datamodel/schema/persistence/BinaryTextCopies.h"
#include "datamodel/schema/studies/ProjectBase.h"

namespace TrevalonDataModel {

bool TrevalonUniqueObject::saveProject(const std::string& folder, TrevalonMessages& messages, int32_t mode,
                                       const SaveOptions* options) {
  messages.clear();
  const std::string target = normalizePath(folder);
  if (target.empty()) {
    addMessage(messages, MessageCode::EmptyName, "Folder name cannot be empty.");
    return false;
  }
  if (!ensureDirectory(target)) {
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
               "Error during save to \"" + serializer->folder() + "\" directory");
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
