// A data-model member whose values live in a binary array file of their own ("<owner id>.file.trv"
// beside the JSON files; the holder's entry keeps only the file name). It remembers the file's full
// path, reads the file only when the values are first asked for, keeps them in a typed writer, and
// on save writes the values it holds or carries the existing file over into the target folder. It
// has no Id and no entry: its holder's property handling is the only way in and out. Messages carry
// the object type "BinarySerializer". One thread uses a member.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/persistence/BinaryArrayFile.h"
#include "datamodel/persistence/IBinarySerializer.h"

namespace TrevalonDataModel {

class TrevalonCache;

class BinarySerializer : public TrevalonObject, public IBinarySerializer {
 public:
  static constexpr PropertyKind propertyKind = PropertyKind::Binary;

  // The values in memory together with their element type (the writer's class).
  class IWriter {
   public:
    virtual ~IWriter() = default;
    virtual bool empty() const = 0;
    // writeBinaryArrayFile of the values.
    virtual int32_t writeBinary(const std::string& path) const = 0;
    // writeArrayTextCopy of the values.
    virtual int32_t writeTextCopy(const std::string& path, int64_t components) const = 0;
    // A new writer holding a copy of the values; owned by the caller.
    virtual std::unique_ptr<IWriter> clone() const = 0;
  };

  // The writer of one element type: int32_t, float, double, TrevalonUniqueId, uint64_t or bool.
  template <typename T>
  class Writer : public IWriter {
   public:
    Writer() = default;
    explicit Writer(std::vector<T> values) : values_(std::move(values)) {}
    void setData(std::vector<T> values) { values_ = std::move(values); }
    const std::vector<T>& data() const { return values_; }
    bool empty() const override { return values_.empty(); }
    int32_t writeBinary(const std::string& path) const override {
      return writeBinaryArrayFile(values_, path);
    }
    int32_t writeTextCopy(const std::string& path, int64_t components) const override {
      return writeArrayTextCopy(values_, path, components);
    }
    std::unique_ptr<IWriter> clone() const override { return std::make_unique<Writer>(values_); }

   private:
    std::vector<T> values_;
  };

  // Components 0, no writer, no path.
  BinarySerializer() = default;
  // Copies components and the path; the copy gets a clone of the values in memory.
  BinarySerializer(const BinarySerializer& other);
  BinarySerializer& operator=(const BinarySerializer& other);
  ~BinarySerializer() override;

  // True when other is a binary member and, with compareFiles, both files hold the same bytes. The
  // paths, components and values in memory are not compared.
  bool equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const override;
  // Refused with -9989 and its message: the member is read only through its holder.
  int32_t load(TrevalonLoadSource& source, const TrevalonJson& json, TrevalonMessages& messages,
               const LoadOptions* options) override;
  // Refused with -9988 and its message: the member is saved only through saveData.
  int32_t save(const PropertyDescriptor& record, ITrevalonSerializer& serializer, TrevalonMessages& messages,
               int32_t level, int32_t flags, const std::string& ownerId, const SaveOptions* options) override;

  const std::string& filePath() const override { return filePath_; }
  // A writer holds at least one value.
  bool hasData() const { return writer_ != nullptr && !writer_->empty(); }

  // The values as T, read from the file on first use and kept. True with out left unchanged when
  // the member has no file; false when the file cannot be read (the values in memory stay) or the
  // values in memory are of another element type. out stays valid until the writer is replaced. A
  // file that is no longer the one the member was loaded or saved with (another save put its own in
  // its place, or changed it) is not read: its values are not this member's.
  template <typename T>
  bool getData(const std::vector<T>*& out);
  // getData, with a failure filed in messages (-9989, saying why).
  template <typename T>
  bool getData(const std::vector<T>*& out, TrevalonMessages& messages);
  // getData, then the values appended to values; false when getData fails.
  bool appendTo(std::vector<uint64_t>& values);
  bool appendTo(std::vector<bool>& values);

  // Takes values as the member's values in memory and marks the member modified, so that the next
  // save writes them.
  template <typename T>
  void setData(std::vector<T> values);
  int64_t components() const { return components_; }
  // Values per tuple in the text copy a save writes; marks the member modified.
  void setComponents(int64_t components);

  // The file name of filePath() without its folder.
  std::string binaryFileBaseName() const;

  // Reading the holder's property: fileName is the attribute's text (empty: no file). The path
  // becomes the file inside the cache's folder, the member Loaded with the cache's folder and
  // layout. A missing file files the warning 1001 (holderId + ": Cannot find " + path) and gives
  // 0. A name that is no plain file name (isPlainFileName) is refused: -9989 is filed and returned,
  // and the member is left as it was.
  int32_t loadFileName(const TrevalonCache& cache, const std::string& fileName, const std::string& holderId,
                       TrevalonMessages& messages);

  // Saves the member into serializer's folder as "<ownerId>.file.trv": the values in memory when the
  // member is New or Modified, else a copy of its current file (nothing when that is already the
  // target); with writeTextCopies also its text copy. 0 on success (also when the old file is
  // missing: the warning 1001 is filed and the path stays), or a failure: the writer's code (the path
  // emptied, no message), -9980 (a copy failed, filed), -9988 (ownerId makes no plain file name),
  // -9989 (the file to carry over is no longer the member's own, filed as getData files it).
  // Afterwards the member has the serializer's folder and layout, and on success the state Saved.
  int32_t saveData(ITrevalonSerializer& serializer, const std::string& ownerId, bool writeTextCopies,
                   TrevalonMessages& messages);

  // Writes the text copy of this member's file from values: at folder/<file name>.txt, or beside the
  // member's own file when folder is empty (file name "<ownerId>.file.trv" when the member has none).
  // -9970 for no values, -9971 when there is neither a folder nor a file name, else the writer's code.
  template <typename T>
  int32_t saveTextCopy(const std::vector<T>& values, const std::string& ownerId, const std::string& folder,
                       int64_t components);

 private:
  std::string textCopyPath(const std::string& ownerId, const std::string& folder, int32_t& code) const;
  // The serializer's folder and layout, the state left as it was (a New member keeps its folder).
  void takeFolderOf(const std::string& folder, int32_t storageMode);
  // Saved, with the serializer's folder and layout.
  void markSavedInto(const std::string& folder, int32_t storageMode);
  // Takes the version of the file the save put in place once its commit is through.
  void takeVersionAfterCommit(ITrevalonSerializer& serializer);

  // Files the message of a failed getData; returns false.
  bool reportReadFailure(TrevalonMessages& messages) const;
  // Whether the file at the path is no longer the one the member was loaded or saved with.
  bool isReplaced() const;
  // Files the failure (-9989) for a file that isReplaced; returns its code.
  int32_t reportReplaced(TrevalonMessages& messages) const;

  int64_t components_ = 0;
  std::unique_ptr<IWriter> writer_;
  std::string filePath_;
  // The version of filePath_ when it was loaded or saved (of no file when it was missing), which a
  // read asks for; none known for a member that has neither been loaded nor saved.
  FileVersion version_;
  bool versionKnown_ = false;
};

template <typename T>
bool BinarySerializer::getData(const std::vector<T>*& out) {
  if (!hasData()) {
    if (filePath_.empty()) return true;
    std::vector<T> values;
    if (readBinaryArrayFile(filePath_, values, versionKnown_ ? &version_ : nullptr) != 0) return false;
    writer_ = std::make_unique<Writer<T>>(std::move(values));
  }
  auto* typed = dynamic_cast<const Writer<T>*>(writer_.get());
  if (typed == nullptr) return false;
  out = &typed->data();
  return true;
}

template <typename T>
bool BinarySerializer::getData(const std::vector<T>*& out, TrevalonMessages& messages) {
  return getData(out) || reportReadFailure(messages);
}

template <typename T>
void BinarySerializer::setData(std::vector<T> values) {
  markModified();
  writer_ = std::make_unique<Writer<T>>(std::move(values));
}

template <typename T>
int32_t BinarySerializer::saveTextCopy(const std::vector<T>& values, const std::string& ownerId,
                                       const std::string& folder, int64_t components) {
  if (values.empty()) return MessageCode::EmptyVector;
  int32_t code = MessageCode::Ok;
  const std::string path = textCopyPath(ownerId, folder, code);
  if (code != MessageCode::Ok) return code;
  Writer<T> temporary(values);
  return temporary.writeTextCopy(path, components);
}

}  // namespace TrevalonDataModel
