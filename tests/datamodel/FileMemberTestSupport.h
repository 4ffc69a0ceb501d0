// Test support for the file-backed members: a serializer that records what the members hand it,
// and helpers for byte fixtures.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/PropertyWriter.h"

namespace orvtest {

// Records links, string attributes, data-file attributes and entries, in call order.
class RecordingFileSerializer : public TrevalonDataModel::ITrevalonSerializer {
 public:
  // The folder is only stored: nothing in this class creates or opens it, so a test may pass any
  // path unless the code under test reads it.
  explicit RecordingFileSerializer(std::string folder,
                                   int32_t storageMode = TrevalonDataModel::StorageMode::Separated)
      : folder_(std::move(folder)), storageMode_(storageMode) {}
  const std::string& folder() const override { return folder_; }
  int32_t storageMode() const override { return storageMode_; }
  int32_t saveProperties(TrevalonDataModel::TrevalonObject& object,
                         const TrevalonDataModel::PropertyTableEntry& tableEntry,
                         TrevalonDataModel::TrevalonMessages& messages, int32_t level, int32_t flags,
                         const TrevalonDataModel::SaveOptions* options) override {
    // The qualified name picks the free function, since this member hides it. It gets this
    // serializer, so whatever it writes comes back through the overrides below and is recorded.
    return TrevalonDataModel::saveProperties(object, *this, tableEntry, messages, level, flags, options);
  }
  bool isSameFolder(const std::string& a, const std::string& b) const override {
    return TrevalonDataModel::isSameFile(a, b);
  }
  int32_t registerRelationship(const std::string& ownerId, const std::string& memberName,
                               const std::string& typeName, const std::string& id, bool isArray,
                               TrevalonDataModel::TrevalonMessages&, bool added) override {
    // Every call is recorded, repeats included, as in "o List T id1 array added". No duplicate or
    // conflict is detected here; the result is whatever the test put in relationshipCode.
    links.push_back(ownerId + " " + memberName + " " + typeName + " " + id +
                    (isArray ? " array" : " single") + (added ? " added" : ""));
    return relationshipCode;
  }
  void writeString(const std::string& ownerId, const std::string& name, const std::string& text) override {
    // The text is kept raw, without quotes or escapes.
    strings.push_back(ownerId + " " + name + "=" + text);
  }
  void writeDataFileString(const std::string& ownerId, const std::string& name,
                           const std::string& text) override {
    dataFileStrings.push_back(ownerId + " " + name + "=" + text);
  }
  int32_t writeObject(const TrevalonDataModel::TrevalonObject& object, const std::string& typeName,
                      TrevalonDataModel::TrevalonMessages&) override {
    auto* unique = dynamic_cast<const TrevalonDataModel::TrevalonUniqueObject*>(&object);
    // An object that is not a TrevalonUniqueObject has no id, so its record starts with the blank,
    // as in " Point3d".
    objects.push_back((unique != nullptr ? unique->id().str() : std::string()) + " " + typeName);
    return 0;
  }

  // Each kind of call has its own list, so order is known within a kind but not between kinds.
  std::vector<std::string> links;
  std::vector<std::string> strings;
  std::vector<std::string> dataFileStrings;
  std::vector<std::string> objects;
  // Set to a nonzero code to see how a caller deals with a refused link; the link is recorded all
  // the same.
  int32_t relationshipCode = 0;

 private:
  std::string folder_;
  int32_t storageMode_;
};

// The bytes of a text of hexadecimal pairs separated by blanks ("01 FF").
inline std::string bytesOf(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    // "01 FF" gives the two bytes 1 and 255, and "01FF" gives the same. stoi throws on text that
    // is not hexadecimal, which ends the test. A zero byte is kept, as std::string holds its
    // length.
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return bytes;
}

}  // namespace orvtest
