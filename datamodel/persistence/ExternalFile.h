// An external file member: stands for a file whose path the program supplies (its source file);
// saving copies that file into the project folder as "<id>.file.<extension of the source>", and from
// then on the member stands for the copy. Messages carry the object type "ExternalFile".
#pragma once

#include <string>

#include "datamodel/persistence/ExternalBase.h"

namespace TrevalonDataModel {

class ExternalFile : public ExternalBase {
 public:
  static constexpr PropertyKind propertyKind = PropertyKind::ExternalFile;

  ExternalFile() : ExternalBase("ExternalFile") {}
  ExternalFile(const ExternalFile&) = default;
  ExternalFile& operator=(const ExternalFile&) = default;
  ~ExternalFile() override;

  // The base test, then equal source files and, with compareFiles, equal source file contents.
  bool equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const override;
  // When the member needs saving (needsFileSave): Saved in the serializer's folder and layout; with a
  // source file also its entry and link, and a copy of the source as the data file (a missing source
  // files the warning 1001 and still gives 0). Afterwards the source file is the data file. 0 or the
  // first failure (-9980 for a failed copy, filed).
  int32_t save(const PropertyDescriptor& record, ITrevalonSerializer& serializer, TrevalonMessages& messages,
               int32_t level, int32_t flags, const std::string& ownerId, const SaveOptions* options) override;

  // The source file's extension (from its last point); withPoint keeps the point.
  std::string extension(bool withPoint) const override;
  std::string relationshipName() const override { return "externalfiles"; }
  void setSourceFile(const std::string& path) override { sourceFile_ = path; }

  const std::string& sourceFile() const { return sourceFile_; }
  // Attaches a file: marks the member modified, then stores path as the source file.
  void setSource(const char* path);
  // Copies the source file to filePath() unless both name the same file: 0, 0 with the warning 1001
  // for a missing source, -9980 (filed) when the copy fails. With a serializer the copy is one of
  // its data files (written with the save's JSON files); without one it is written at once.
  int32_t copySourceFile(TrevalonMessages& messages, ITrevalonSerializer* serializer = nullptr);

 private:
  std::string sourceFile_;
};

}  // namespace TrevalonDataModel
