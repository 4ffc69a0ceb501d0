// An external serializer member: a data file "<id>.file.trevalon" that a stored writer callback
// writes on save, or, without a callback, the file it was loaded from carried over into the target
// folder. Messages carry the object type "ExternalSerializer".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "datamodel/persistence/ExternalBase.h"

namespace TrevalonDataModel {

class ExternalSerializer : public ExternalBase {
 public:
  static constexpr PropertyKind propertyKind = PropertyKind::ExternalSerializer;

  // Takes the target path (NUL-terminated UTF-8) and returns a message code, 0 for success.
  using Writer = std::function<int32_t(const char*)>;

  ExternalSerializer() : ExternalBase("ExternalSerializer") {}
  // A copy gets a copy of the writer.
  ExternalSerializer(const ExternalSerializer&) = default;
  ExternalSerializer& operator=(const ExternalSerializer&) = default;
  ~ExternalSerializer() override;

  // The base test and, with compareFiles, equal data file contents. Writers are not compared.
  bool equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const override;
  // When the member needs saving (needsFileSave): Saved in the serializer's folder and layout; with a
  // writer or a file, its entry and link, then the writer's code for the target path, or a copy of
  // the old data file (a missing one files the warning 1001 and gives 0; a failed copy -9980, filed).
  // A serializer that writes files hands the writer a temporary file beside the target instead
  // (ITrevalonSerializer::writeDataFile), which takes the target's place with the save's JSON files.
  int32_t save(const PropertyDescriptor& record, ITrevalonSerializer& serializer, TrevalonMessages& messages,
               int32_t level, int32_t flags, const std::string& ownerId, const SaveOptions* options) override;

  // "trevalon", or ".trevalon" with the point.
  std::string extension(bool withPoint) const override { return withPoint ? ".trevalon" : "trevalon"; }
  std::string relationshipName() const override { return "files"; }
  void setSourceFile(const std::string&) override {}

  bool hasWriter() const { return static_cast<bool>(writer_); }
  // Marks the member modified, then takes writer (the previous one is released).
  void setWriter(Writer writer);

 protected:
  bool loadsWithoutExtension() const override { return false; }

 private:
  Writer writer_;
};

}  // namespace TrevalonDataModel
