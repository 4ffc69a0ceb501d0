// The operations of every property kind, one row each at the end of this file.
#include "datamodel/core/PropertyOperations.h"

#include <cmath>
#include <cstring>

#include "datamodel/core/TrevalonEnum.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/persistence/TrevalonJson.h"
#include "datamodel/persistence/TrevalonVersion.h"

namespace TrevalonDataModel {

namespace {

using Record = PropertyDescriptor;

// Comparing.

template <typename T>
bool equalValues(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  return record.memberOf<T>(a) == record.memberOf<T>(b);
}

template <typename T>
bool equalReals(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  const T x = record.memberOf<T>(a);
  const T y = record.memberOf<T>(b);
  return x == y || (std::isnan(x) && std::isnan(y));
}

bool equalTexts(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  // Names are labels for people: objects that differ only in their name are the same.
  if (std::strcmp(record.name, "Name") == 0) return true;
  if (record.memberType == MemberType::UniqueId) {
    return record.memberOf<TrevalonUniqueId>(a) == record.memberOf<TrevalonUniqueId>(b);
  }
  return record.memberOf<std::string>(a) == record.memberOf<std::string>(b);
}

bool equalEnums(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  return std::strcmp(record.memberOf<TrevalonEnum>(a).toName(true),
                     record.memberOf<TrevalonEnum>(b).toName(true)) == 0;
}

bool equalMembers(const Record& record, TrevalonObject& a, TrevalonObject& b, bool ignoreVersions) {
  return record.memberOf<TrevalonObject>(a).equals(record.memberOf<TrevalonObject>(b), ignoreVersions, false);
}

bool equalBinaries(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  return record.memberOf<TrevalonObject>(a).equals(record.memberOf<TrevalonObject>(b), false, false);
}

bool equalVersions(const Record& record, TrevalonObject& a, TrevalonObject& b, bool ignoreVersions) {
  if (ignoreVersions) return true;
  const TrevalonVersion& x = record.memberOf<TrevalonVersion>(a);
  const TrevalonVersion& y = record.memberOf<TrevalonVersion>(b);
  return x.getMajor() == y.getMajor() && x.getMinor() == y.getMinor() && x.getPatch() == y.getPatch();
}

// Visiting.

void visitInside(const Record& record, TrevalonObject& base, TrevalonObjectVisitor& visitor, ObjectPath& path) {
  visitMember(record.memberOf<TrevalonObject>(base), visitor, path);
}

// File-backed members are reported, not entered.
void visitExternalSerializer(const Record& record, TrevalonObject& base, TrevalonObjectVisitor& visitor,
                             ObjectPath& path) {
  visitor.visitExternalSerializer(record.memberOf<TrevalonObject>(base), path);
}

void visitBinary(const Record& record, TrevalonObject& base, TrevalonObjectVisitor& visitor, ObjectPath& path) {
  visitor.visitBinarySerializer(record.memberOf<TrevalonObject>(base), path);
}

void visitExternalFile(const Record& record, TrevalonObject& base, TrevalonObjectVisitor& visitor,
                       ObjectPath& path) {
  visitor.visitExternalFile(record.memberOf<TrevalonObject>(base), path);
}

// Every row names its kind, so that a row out of place fails to compile.
constexpr bool rowsFollowKinds(const PropertyOperations* rows) {
  for (uint32_t index = 0; index < kPropertyKindCount; ++index) {
    if (static_cast<uint32_t>(rows[index].kind) != index) return false;
  }
  return true;
}

}  // namespace

// clang-format off
constexpr PropertyOperations propertyOperationRows[kPropertyKindCount] = {
    // kind                              equal                             visit
    {PropertyKind::End,                 nullptr,                          nullptr},
    {PropertyKind::String,              equalTexts,                       nullptr},
    {PropertyKind::EmbeddedObject,      equalMembers,                     visitInside},
    {PropertyKind::Array,               equalMembers,                     visitInside},
    {PropertyKind::Enumeration,         equalEnums,                       nullptr},
    {PropertyKind::Bool,                equalValues<bool>,                nullptr},
    {PropertyKind::Int8,                equalValues<int8_t>,              nullptr},
    {PropertyKind::UInt8,               equalValues<uint8_t>,             nullptr},
    {PropertyKind::Int16,               equalValues<int16_t>,             nullptr},
    {PropertyKind::UInt16,              equalValues<uint16_t>,            nullptr},
    {PropertyKind::Int32,               equalValues<int32_t>,             nullptr},
    {PropertyKind::UInt32,              equalValues<uint32_t>,            nullptr},
    {PropertyKind::Int64,               equalValues<int64_t>,             nullptr},
    {PropertyKind::UInt64,              equalValues<uint64_t>,            nullptr},
    {PropertyKind::Float,               equalReals<float>,                nullptr},
    {PropertyKind::Double,              equalReals<double>,               nullptr},
    {PropertyKind::ObjectPointer,       equalMembers,                     visitInside},
    {PropertyKind::Json,                equalValues<TrevalonJson>,        nullptr},
    {PropertyKind::ExternalSerializer,  equalMembers,                     visitExternalSerializer},
    {PropertyKind::Binary,              equalBinaries,                    visitBinary},
    {PropertyKind::ExternalFile,        equalMembers,                     visitExternalFile},
    {PropertyKind::IdReference,         equalValues<TrevalonUniqueId>,    nullptr},
    {PropertyKind::Version,             equalVersions,                    nullptr},
    {PropertyKind::DateTime,            nullptr,                          nullptr},
};
// clang-format on
static_assert(rowsFollowKinds(propertyOperationRows), "the rows must follow the order of the kinds");

}  // namespace TrevalonDataModel
