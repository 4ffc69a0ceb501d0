// Binary array members: lazy reading, saving into a folder and text copies.
#include "datamodel/persistence/BinarySerializer.h"

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/TrevalonCache.h"

namespace TrevalonDataModel {

namespace {

constexpr const char* kObjectType = "BinarySerializer";
constexpr const char* kFileSuffix = ".file.trv";
// The two suffixes stack: owner id "a1" gives the binary file "a1.file.trv" and the text copy
// "a1.file.trv.txt".
constexpr const char* kTextSuffix = ".txt";

std::string inFolder(const std::string& folder, const std::string& name) {
  std::string path = folder;
  appendPathSeparator(path, 0);
  return path + name;
}

}  // namespace

// The values in memory are cloned, so later changes to one member do not reach the other. The path
// and version are shared, so both members ask for the same file when they read.
BinarySerializer::BinarySerializer(const BinarySerializer& other)
    : TrevalonObject(other),
      IBinarySerializer(other),
      components_(other.components_),
      writer_(other.writer_ != nullptr ? other.writer_->clone() : nullptr),
      filePath_(other.filePath_),
      version_(other.version_),
      versionKnown_(other.versionKnown_) {}

// Replaces the writer, so a pointer that getData handed out for this member's old values is no
// longer valid afterwards.
BinarySerializer& BinarySerializer::operator=(const BinarySerializer& other) {
  if (this == &other) return *this;
  TrevalonObject::operator=(other);
  components_ = other.components_;
  writer_ = other.writer_ != nullptr ? other.writer_->clone() : nullptr;
  filePath_ = other.filePath_;
  version_ = other.version_;
  versionKnown_ = other.versionKnown_;
  return *this;
}

BinarySerializer::~BinarySerializer() = default;

// The base class is asked without file comparison, because the files are compared here. Any result
// other than FilesSame makes the members unequal.
bool BinarySerializer::equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const {
  if (!TrevalonObject::equals(other, ignoreVersions, false)) return false;
  auto* binary = dynamic_cast<const BinarySerializer*>(&other);
  if (binary == nullptr) return false;
  return !compareFiles || compareFileContents(filePath_, binary->filePath_) == FilesSame;
}

int32_t BinarySerializer::load(TrevalonLoadSource&, const TrevalonJson&, TrevalonMessages& messages,
                               const LoadOptions*) {
  return addMessage(messages, MessageCode::ReadingFile,
                    "BinarySerializer is not TrevalonUniqueObject, thus it cannot be loaded directly!",
                    kObjectType);
}

int32_t BinarySerializer::save(const PropertyDescriptor&, ITrevalonSerializer&, TrevalonMessages& messages,
                               int32_t, int32_t, const std::string&, const SaveOptions*) {
  return addMessage(messages, MessageCode::WritingFile,
                    "BinarySerializer is not TrevalonUniqueObject, thus it cannot be saved directly!",
                    kObjectType);
}

bool BinarySerializer::appendTo(std::vector<uint64_t>& values) {
  const std::vector<uint64_t>* data = nullptr;
  if (!getData(data) && !getData(data)) return false;
  if (data != nullptr) values.insert(values.end(), data->begin(), data->end());
  return true;
}

bool BinarySerializer::appendTo(std::vector<bool>& values) {
  const std::vector<bool>* data = nullptr;
  if (!getData(data)) return false;
  // data stays null for a member with no values and no file; nothing is appended and the call
  // still succeeds.
  if (data != nullptr) values.insert(values.end(), data->begin(), data->end());
  return true;
}

// The Modified state alone does not make a save write values: with none in memory, saveData still
// carries the existing file over.
void BinarySerializer::setComponents(int64_t components) {
  markModified();
  components_ = components;
}

std::string BinarySerializer::binaryFileBaseName() const { return std::string(fileNameOf(filePath_)); }

void BinarySerializer::takeFolderOf(const std::string& folder, int32_t storageMode) {
  // Read before takeLoadState, which replaces the state; the branches below put the earlier one
  // back.
  const int32_t previous = state();
  if (previous == New) {
    setStorageMode(storageMode);
    return;
  }
  takeLoadState(TrevalonCache(folder, storageMode), nullptr);
  if (previous == Saved) {
    markSaved();
  } else if (previous == Modified) {
    markModified();
  } else if (previous == PartiallyLoaded) {
    setLoaded(true);
  }
}

void BinarySerializer::takeVersionAfterCommit(ITrevalonSerializer& serializer) {
  // The version is taken only after the commit, when the new file is in its place. The action
  // reads filePath_ when it runs, so that must be the target path by then; until then version_
  // still describes the earlier file.
  serializer.afterCommit(*this, [this] {
    version_ = fileVersionOf(filePath_);
    versionKnown_ = true;
  });
}

// A missing file has the default FileVersion. One that was missing at load and still is does not
// count as replaced, while one that has vanished or turned up since does.
bool BinarySerializer::isReplaced() const { return versionKnown_ && fileVersionOf(filePath_) != version_; }

int32_t BinarySerializer::reportReplaced(TrevalonMessages& messages) const {
  return addMessage(messages, MessageCode::ReadingFile,
                    "Cannot read the data file \"" + filePath_ +
                        "\": another save has replaced or changed it since it was loaded, so it holds no "
                        "values of this project.",
                    kObjectType);
}

// Works out the reason after getData has failed. With values in memory the file is never read, so
// only the element type can be at fault; without them, a changed version is told apart from other
// read failures.
bool BinarySerializer::reportReadFailure(TrevalonMessages& messages) const {
  if (!hasData() && isReplaced()) {
    reportReplaced(messages);
    return false;
  }
  std::string text = "Cannot read the data file \"" + filePath_ + "\"";
  text += hasData() ? ": the values in memory are of another element type." : ".";
  addMessage(messages, MessageCode::ReadingFile, text, kObjectType);
  return false;
}

void BinarySerializer::markSavedInto(const std::string& folder, int32_t storageMode) {
  // The order matters: takeLoadState sets a state of its own, which markSaved then replaces.
  takeLoadState(TrevalonCache(folder, storageMode), nullptr);
  markSaved();
}

int32_t BinarySerializer::loadFileName(const TrevalonCache& cache, const std::string& fileName,
                                       const std::string& holderId, TrevalonMessages& messages) {
  // The name comes from the project file: it may only name a file inside the project folder.
  if (!fileName.empty() && !isPlainFileName(fileName)) {
    // Returns before any field is assigned, which leaves a refused member unchanged.
    return addMessage(messages, MessageCode::ReadingFile,
                      holderId + ": Invalid binary file name \"" + fileName + "\"", kObjectType);
  }
  filePath_ = fileName.empty() ? std::string() : inFolder(cache.folder(), fileName);
  takeLoadState(cache, nullptr);
  // The file the later reads must find; a save that puts another in its place does not share its
  // values with this project.
  version_ = fileVersionOf(filePath_);
  versionKnown_ = !fileName.empty();
  // Only a warning: the path is kept and the load succeeds. The version of no file is kept as
  // known, so a file that appears there later is not taken for this member's.
  if (!fileName.empty() && version_ == FileVersion()) {
    addMessage(messages, MessageCode::ExternalFileNotFound, holderId + ": Cannot find " + filePath_,
               kObjectType);
  }
  return MessageCode::Ok;
}

std::string BinarySerializer::textCopyPath(const std::string& ownerId, const std::string& folder,
                                           int32_t& code) const {
  code = MessageCode::Ok;
  std::string name = binaryFileBaseName();
  if (name.empty()) {
    if (folder.empty()) {
      code = MessageCode::EmptyPath;
      return std::string();
    }
    name = ownerId + kFileSuffix;
  }
  // With no folder, the name can only have come from filePath_, so the path is not empty here.
  // "/p/a1.file.trv" gives "/p/a1.file.trv.txt".
  return (folder.empty() ? filePath_ : inFolder(folder, name)) + kTextSuffix;
}

int32_t BinarySerializer::saveData(ITrevalonSerializer& serializer, const std::string& ownerId,
                                   bool writeTextCopies, TrevalonMessages& messages) {
  const std::string old = filePath_;
  const std::string folder = serializer.folder();
  const std::string baseName = ownerId + kFileSuffix;
  if (!isPlainFileName(baseName)) {
    return addMessage(messages, MessageCode::WritingFile, "Invalid owner id \"" + ownerId + "\"",
                      kObjectType);
  }
  const std::string target = inFolder(folder, baseName);
  // Worked out before takeFolderOf, which can change the folder this member reports.
  const std::string oldText = inFolder(TrevalonObject::folder(), baseName + kTextSuffix);
  const std::string targetText = inFolder(folder, baseName + kTextSuffix);
  const int32_t storageMode = serializer.storageMode();
  // A save whose files are not all written puts the member back as it was.
  serializer.onRollback([this, old, state = state(), ownFolder = TrevalonObject::folder(),
                         ownMode = TrevalonObject::storageMode()] {
    // version_ needs no restoring, because a save changes it only after its commit.
    filePath_ = old;
    restoreSaveState(state, ownFolder, ownMode);
  });
  // Keeps the state, which the isModified and isNew tests below still depend on.
  takeFolderOf(folder, storageMode);

  if (writeTextCopies && writer_ != nullptr) {
    int32_t code = serializer.writeDataFile(
        targetText, [&](const std::string& path) { return writer_->writeTextCopy(path, components_); });
    if (code != MessageCode::Ok) return code;
  }

  // An empty writer is passed over, since writeBinaryArrayFile refuses an empty array with -9990.
  // Values merely read from the file and not modified are not written either; their file is
  // carried over below.
  if (writer_ != nullptr && !writer_->empty() && (isModified() || isNew())) {
    int32_t code =
        serializer.writeDataFile(target, [&](const std::string& path) { return writer_->writeBinary(path); });
    if (code != MessageCode::Ok) {
      filePath_.clear();
      return code;
    }
    filePath_ = target;
    markSavedInto(folder, storageMode);
    takeVersionAfterCommit(serializer);
    return MessageCode::Ok;
  }

  // Turns every failure of the copy or of writeDataFile into false; the callers file the message.
  auto copyOnto = [&serializer](const std::string& from, const std::string& to, const FileVersion* expected) {
    return serializer.writeDataFile(to, [&from, expected](const std::string& path) {
      return copyFile(from, path, expected) ? MessageCode::Ok : MessageCode::CopyingFile;
    }) == MessageCode::Ok;
  };
  // A New member has no file of its own to carry over, even when its path names one.
  const bool carried = fileExists(old, "") && !isNew();
  // The file carried over, kept in place or copied, must be the one this member was loaded or saved
  // with: one that another save put in its place holds that save's values, which the entry this save
  // writes does not describe.
  if (carried && isReplaced()) {
    filePath_ = old;
    return reportReplaced(messages);
  }
  // Saving owner "a1" from "/p" into "/p" finds the file already at the target and copies nothing;
  // saving into "/q" copies it.
  const bool copy = carried && !isSameFile(old, target);
  if (copy) {
    // The version goes along with the copy as well, because the file could be replaced after the
    // isReplaced test above.
    if (!copyOnto(old, target, versionKnown_ ? &version_ : nullptr)) {
      filePath_ = old;
      return addMessage(messages, MessageCode::CopyingFile, "Copying '" + old + "' file failed.",
                        kObjectType);
    }
    filePath_ = target;
    // A missing old text copy is no failure. No version is kept for text copies, hence the
    // nullptr.
    if (writeTextCopies && fileExists(oldText, "") && !copyOnto(oldText, targetText, nullptr)) {
      return addMessage(messages, MessageCode::CopyingFile, "Copying '" + oldText + "' file failed.",
                        kObjectType);
    }
    markSavedInto(folder, storageMode);
    takeVersionAfterCommit(serializer);
    return MessageCode::Ok;
  }

  // Only a warning; the save goes on and the path stays as it was.
  if (!old.empty() && !fileExists(old, "")) {
    addMessage(messages, MessageCode::ExternalFileNotFound, "Binary file '" + old + "' not found.",
               kObjectType);
  }
  // takeFolderOf gave a New member the layout only, so it takes the folder here; the others
  // already have it. No binary file was written on this way, so version_ is left alone.
  if (isNew()) {
    markSavedInto(folder, storageMode);
  } else {
    markSaved();
  }
  return MessageCode::Ok;
}

}  // namespace TrevalonDataModel
