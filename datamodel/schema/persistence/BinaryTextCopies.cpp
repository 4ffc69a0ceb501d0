// Text copies of mesh fields' binary arrays.
#include "datamodel/schema/persistence/BinaryTextCopies.h"

#include <memory>
#include <vector>

#include "datamodel/core/DeterministicMode.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/persistence/BinaryVariableType.h"
#include "datamodel/persistence/JsonWriting.h"
#include "datamodel/persistence/ProjectPaths.h"
#include "datamodel/schema/geometry/MeshEncodingType.h"
#include "datamodel/schema/geometry/MeshField.h"
#include "datamodel/schema/geometry/MeshRunLengthEncoding.h"
#include "datamodel/schema/geometry/MeshSparseEncoding.h"
#include "datamodel/schema/persistence/MeshFieldObjectVisitor.h"
#include "datamodel/schema/studies/Project.h"
#include "datamodel/schema/studies/ProjectBase.h"
#include "datamodel/schema/studies/ProjectSimulation.h"

namespace TrevalonDataModel {

namespace {

// 0 when folder is a folder or could be made one.
int32_t prepareFolder(const std::string& folder) {
  // A path that exists is judged as it stands, so a plain file of that name gives PathNotDirectory
  // and no creation is tried.
  if (fileExists(folder, "")) return isDirectory(folder) ? MessageCode::Ok : MessageCode::PathNotDirectory;
  return ensureDirectory(folder) ? MessageCode::Ok : MessageCode::CannotCreateDir;
}

// The member's values as T; a failed read gives none.
template <typename T>
int32_t copyOf(BinarySerializer& data, const std::string& ownerId, const std::string& folder,
               int64_t components) {
  // getData hands back a pointer to the values, so no second copy of the array is made here.
  const std::vector<T>* values = nullptr;
  // A failed read and an empty array give the same code, which writeBinaryTextCopy takes as the
  // sign to stop before the encoding.
  if (!data.getData(values) || values == nullptr || values->empty()) return MessageCode::EmptyVector;
  return data.saveTextCopy(*values, ownerId, folder, components);
}

// Counterpart of copyOf for the arrays read with appendTo: the values are gathered in a local
// vector that lives until the text is written.
template <typename T>
int32_t appendedCopyOf(BinarySerializer& data, const std::string& ownerId, const std::string& folder,
                       int64_t components) {
  std::vector<T> values;
  if (!data.appendTo(values) || values.empty()) return MessageCode::EmptyVector;
  return data.saveTextCopy(values, ownerId, folder, components);
}

}  // namespace

// Writes the field's own values first, then those of its encoding if it has one. Both copies are
// saved under the field's id, not the encoding's.
int32_t writeBinaryTextCopy(MeshField& field, const std::string& folder) {
  // An empty folder is accepted only when the field has a folder of its own.
  if (folder.empty() && field.folderWithSeparator().empty()) return MessageCode::EmptyPath;
  BinarySerializer& data = field.getData();
  // For a field in state Saved, a .txt already beside the binary file counts as its copy. This
  // returns before any folder is created or values are read.
  if (field.state() == Saved && fileExists(data.filePath() + ".txt", "")) return MessageCode::Ok;
  if (!folder.empty()) {
    const int32_t code = prepareFolder(folder);
    if (code != MessageCode::Ok) return code;
  }
  // A component count of 0 is passed on as 1.
  const int64_t components = field.getComponents() != 0 ? field.getComponents() : 1;
  const std::string& id = field.id().str();
  int32_t result = MessageCode::Ok;
  switch (field.getDataType()) {
    case BinaryVariableType::Int32:
      result = copyOf<int32_t>(data, id, folder, components);
      break;
    case BinaryVariableType::Float64:
      result = copyOf<double>(data, id, folder, components);
      break;
    case BinaryVariableType::UInt64:
      result = appendedCopyOf<uint64_t>(data, id, folder, components);
      break;
    case BinaryVariableType::Float32:
      result = copyOf<float>(data, id, folder, components);
      break;
    case BinaryVariableType::TrevalonUniqueId:
      result = copyOf<TrevalonUniqueId>(data, id, folder, components);
      break;
    case BinaryVariableType::Bool:
      result = appendedCopyOf<bool>(data, id, folder, components);
      break;
    // Any other data type writes no values and leaves result at Ok, so the encoding below is still
    // handled.
    default:
      break;
  }
  if (result == MessageCode::EmptyVector) return result;

  if (!field.hasEncoding()) return result;
  MeshEncodingBase* encoding = field.getEncoding().get();
  const int32_t type = encoding->getEncodingType();
  // Band and Bitmap share one class. The cast guards against an encoding whose type number does
  // not match its class; nothing is then written for it and result stays that of the field's
  // values.
  if (type == MeshEncodingType::Band || type == MeshEncodingType::Bitmap) {
    if (auto* sparse = dynamic_cast<MeshSparseEncoding*>(encoding)) {
      result = appendedCopyOf<uint64_t>(sparse->getData(), id, folder, 1);
    }
  } else if (type == MeshEncodingType::RunLength) {
    if (auto* runs = dynamic_cast<MeshRunLengthEncoding*>(encoding)) {
      std::vector<uint64_t> values;
      runs->getDataRuns().appendTo(values);
      result = runs->getDataRuns().saveTextCopy(values, id, folder, 1);
    }
  }
  return result;
}

namespace {

// Matches each .trv file in folder to a mesh field and writes that field's text copy. The field
// comes from the file's own JSON entry if that opens, else from the tree of the folder's project.
// passOverUnheld decides whether a file that no field claims is skipped or ends the run with
// ObjectNotFound.
int32_t saveFolderTextCopies(const std::string& folder, const std::string& textFolder, bool passOverUnheld) {
  // Opening the folder makes objects; their ids must not take turns of the deterministic counters.
  DeterministicModeScope deterministic(false);
  if (folder.empty()) return MessageCode::EmptyPath;
  if (!fileExists(folder, "")) return MessageCode::PathNotFound;
  if (!isDirectory(folder)) return MessageCode::PathNotDirectory;

  std::shared_ptr<ProjectBase> project;
  MeshFieldObjectVisitor visitor;
  const std::string projectFile = joinPath(folder, "project.json");
  if (fileExists(projectFile, "")) {
    TrevalonMessages messages;
    // Opened as the base class just to learn the project type. The file is then opened a second
    // time into the class that matches it, as the tree walk needs the full object.
    ProjectBase probe;
    if (!probe.openProject(projectFile, messages, nullptr)) return MessageCode::ReadingObject;
    if (probe.getType() == 1) {
      project = std::make_shared<Project>();
    } else if (probe.getType() == 2) {
      project = std::make_shared<ProjectSimulation>();
    } else {
      return MessageCode::UnknownObject;
    }
    if (!project->openProject(projectFile, messages, nullptr)) return MessageCode::ReadingObject;
    // The visitor keeps shared pointers to the fields it meets. Without a project.json it stays
    // empty, which the loop below tests for.
    visitObjectTree(*project, visitor);
  }

  for (const std::string& path : listFolderFiles(folder)) {
    const PathParts parts = splitPath(path);
    if (parts.extension != ".trv") continue;
    // The file is named after the mesh field that holds it.
    const std::string id = parts.stem;
    const std::string entryFile = joinPath(folder, id + ".json");
    // Made anew for each file, so nothing of one entry carries over to the next.
    MeshField opened;
    MeshField* field = nullptr;
    TrevalonMessages messages;
    // The id is tested first, so a file whose name is not a valid id is never opened as an entry.
    // It can still be matched against the collected fields.
    if (TrevalonUniqueId::isValid(id, false) && opened.openProject(entryFile, messages, nullptr)) {
      field = &opened;
    } else if (visitor.fields().empty()) {
      // An entry file that exists but did not open as a mesh field is skipped. With no entry file
      // at all, the binary has no known holder.
      if (fileExists(entryFile, "") || passOverUnheld) continue;
      return MessageCode::ObjectNotFound;
    } else {
      bool ofEncoding = false;
      // Runs through all the fields without stopping at a match, because the encoding that owns
      // the file may belong to a later one. If several fields have the id, the first is kept.
      for (const std::shared_ptr<MeshField>& collected : visitor.fields()) {
        // An encoding's file has its copy written with its field's.
        ofEncoding =
            ofEncoding || (collected->hasEncoding() && collected->getEncoding().get()->id().str() == id);
        if (field == nullptr && collected->id().str() == id) field = collected.get();
      }
      // A field found by id wins over an encoding with the same id; the encoding matters only when
      // no field was found.
      if (field == nullptr && (ofEncoding || passOverUnheld)) continue;
      if (field == nullptr) return MessageCode::ObjectNotFound;
    }
    // The first failure ends the run, and copies already written stay. A field without values
    // counts as one, since it returns EmptyVector.
    const int32_t code = writeBinaryTextCopy(*field, textFolder);
    if (code != MessageCode::Ok) return code;
  }
  return MessageCode::Ok;
}

}  // namespace

// The strict form: a binary file that neither a field nor an encoding accounts for gives
// ObjectNotFound.
int32_t saveBinaryTextCopies(const std::string& folder, const std::string& textFolder) {
  return saveFolderTextCopies(folder, textFolder, false);
}

// The empty text folder passes the choice of place on to each field, so writeBinaryTextCopy
// requires the field to have a folder of its own.
int32_t saveSavedFolderTextCopies(const std::string& folder) {
  return saveFolderTextCopies(folder, std::string(), true);
}

int32_t saveBinaryTextCopiesOfTree(TrevalonObject& root, const std::string& folder) {
  // Prepared before the walk, so a folder that cannot be made is reported even when the tree holds
  // no mesh fields.
  if (!folder.empty()) {
    const int32_t code = prepareFolder(folder);
    if (code != MessageCode::Ok) return code;
  }
  MeshFieldObjectVisitor visitor;
  visitObjectTree(root, visitor);
  // Works on the fields in memory and does not look for .trv files, so no binary can be left
  // without a holder here.
  for (const std::shared_ptr<MeshField>& field : visitor.fields()) {
    const int32_t code = writeBinaryTextCopy(*field, folder);
    if (code != MessageCode::Ok) return code;
  }
  return MessageCode::Ok;
}

}  // namespace TrevalonDataModel
