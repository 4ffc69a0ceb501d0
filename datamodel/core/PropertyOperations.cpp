// The per-kind rows of the object's own walks: defaults, comparing and visiting.
#include "datamodel/core/PropertyOperations.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "datamodel/core/TrevalonEnum.h"
#include "datamodel/core/TrevalonJson.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/core/TrevalonVersion.h"

namespace TrevalonDataModel {

namespace {

using K = PropertyKind;
using Record = PropertyDescriptor;

// Defaults, as the records give them in text.

template <typename T>
bool isDefaultSigned(const Record& record, TrevalonObject& base) {
  const char* text = record.defaultText;
  // strtoll sets errno on failure but never clears it, so an ERANGE left by an earlier call would
  // make a matching default look different.
  errno = 0;
  char* end = nullptr;
  // Parsed in 64 bits whatever T is, so a default outside T's range matches no value instead of
  // wrapping: "70000" stays 70000 and equals no int16_t.
  const long long parsed = std::strtoll(text, &end, 10);
  // The text must be one whole number. Without end != text an empty default would read as 0 and
  // match a zero member, and without the '\0' test "12x" would match 12. An overflowing text is
  // clamped to the limit of long long, so the errno test keeps it from matching a member that
  // holds that limit.
  return errno == 0 && end != text && *end == '\0' && parsed == record.memberOf<T>(base);
}

template <typename T>
bool isDefaultUnsigned(const Record& record, TrevalonObject& base) {
  const char* text = record.defaultText;
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  // strtoull accepts a minus sign and negates in unsigned arithmetic: "-1" would become
  // 18446744073709551615 and match a uint64_t member holding its maximum. The test on the first
  // character rules that out.
  return errno == 0 && end != text && *end == '\0' && text[0] != '-' && parsed == record.memberOf<T>(base);
}

// An empty default text stands for NaN.
template <typename T>
bool isDefaultReal(const Record& record, TrevalonObject& base) {
  const char* text = record.defaultText;
  const double value = record.memberOf<T>(base);
  double parsed = std::nan("");
  if (text[0] != '\0') {
    char* end = nullptr;
    parsed = std::strtod(text, &end);
    // strtod returns 0 when it finds no number, so without this exit an unreadable default would
    // match a member holding 0.0.
    if (end == text) return false;
  }
  // NaN compares unequal to everything, itself included, so a NaN default and a NaN member need
  // their own test.
  return parsed == value || (std::isnan(parsed) && std::isnan(value));
}

// The default is held as the enumeration's name, so the names are compared, not the numbers. A
// value without a name counts as not default.
bool isDefaultEnum(const Record& record, TrevalonObject& base) {
  const char* text = record.memberOf<TrevalonEnum>(base).toName(true);
  return text != nullptr && std::strcmp(text, record.defaultText) == 0;
}

// Only the exact text "true" stands for true; whatever else the record gives, "false" or an empty
// text alike, matches a member that is false.
bool isDefaultBool(const Record& record, TrevalonObject& base) {
  return record.memberOf<bool>(base) == (std::strcmp(record.defaultText, "true") == 0);
}

bool isDefaultId(const Record& record, TrevalonObject& base) {
  const TrevalonUniqueId& value = record.memberOf<TrevalonUniqueId>(base);
  // This default is spelled as a C++ expression. It is recognised by its text alone, and the
  // member is then asked whether it is undefined.
  if (std::strcmp(record.defaultText, "TrevalonUniqueId::Undefined()") == 0) return value.isUndefined();
  // Any other default has to pass as an id before it is compared, character for character, with
  // the member's text form.
  return TrevalonUniqueId::isValid(record.defaultText, false, true) && value.str() == record.defaultText;
}

// Comparing.

template <typename T>
bool equalValues(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  // The unnamed last parameter is ignoreVersions. It has no bearing on plain values but stays in
  // the signature so that the function fits the Equal pointer of the rows.
  return record.memberOf<T>(a) == record.memberOf<T>(b);
}

template <typename T>
bool equalReals(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  const T x = record.memberOf<T>(a);
  const T y = record.memberOf<T>(b);
  // Two NaN members count as equal here; with == alone, an object holding a NaN would be unequal
  // even to itself.
  return x == y || (std::isnan(x) && std::isnan(y));
}

bool equalTexts(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  // Names are labels for people: objects that differ only in their name are the same.
  if (std::strcmp(record.name, "Name") == 0) return true;
  // Records of the String kind can be backed by a TrevalonUniqueId or by a std::string. memberOf
  // must be given the type the member really has, so memberType is checked before either is read.
  if (record.memberType == MemberType::UniqueId) {
    return record.memberOf<TrevalonUniqueId>(a) == record.memberOf<TrevalonUniqueId>(b);
  }
  return record.memberOf<std::string>(a) == record.memberOf<std::string>(b);
}

bool equalEnums(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  return std::strcmp(record.memberOf<TrevalonEnum>(a).toName(true),
                     record.memberOf<TrevalonEnum>(b).toName(true)) == 0;
}

// Embedded objects, arrays, object pointers and file-backed members all compare through their own
// equals. ignoreVersions is handed on, so a version nested deeper is treated like one at the top.
bool equalMembers(const Record& record, TrevalonObject& a, TrevalonObject& b, bool ignoreVersions) {
  return record.memberOf<TrevalonObject>(a).equals(record.memberOf<TrevalonObject>(b), ignoreVersions, false);
}

// Unlike equalMembers, this passes a fixed false in the place of ignoreVersions, so the caller's
// choice does not reach into binary members.
bool equalBinaries(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  return record.memberOf<TrevalonObject>(a).equals(record.memberOf<TrevalonObject>(b), false, false);
}

bool equalVersions(const Record& record, TrevalonObject& a, TrevalonObject& b, bool ignoreVersions) {
  // Must come before the comparison: when versions are ignored, 1.2.0 and 1.3.0 count as equal.
  if (ignoreVersions) return true;
  const TrevalonVersion& x = record.memberOf<TrevalonVersion>(a);
  const TrevalonVersion& y = record.memberOf<TrevalonVersion>(b);
  // Only major, minor and patch decide; a difference in anything else the version may hold does
  // not make the objects unequal.
  return x.getMajor() == y.getMajor() && x.getMinor() == y.getMinor() && x.getPatch() == y.getPatch();
}

// Visiting.

void visitInside(const Record& record, TrevalonObject& base, TrevalonObjectVisitor& visitor,
                 ObjectPath& path) {
  // The member is entered through visitMember with the same path, unlike the three functions
  // below, which each make a single call on the visitor.
  visitMember(record.memberOf<TrevalonObject>(base), visitor, path);
}

// File-backed members are reported, not entered.
void visitExternalSerializer(const Record& record, TrevalonObject& base, TrevalonObjectVisitor& visitor,
                             ObjectPath& path) {
  visitor.visitExternalSerializer(record.memberOf<TrevalonObject>(base), path);
}

void visitBinary(const Record& record, TrevalonObject& base, TrevalonObjectVisitor& visitor,
                 ObjectPath& path) {
  // Binary members have a callback of their own, so a visitor can tell them from other file-backed
  // members without checking the type.
  visitor.visitBinarySerializer(record.memberOf<TrevalonObject>(base), path);
}

void visitExternalFile(const Record& record, TrevalonObject& base, TrevalonObjectVisitor& visitor,
                       ObjectPath& path) {
  visitor.visitExternalFile(record.memberOf<TrevalonObject>(base), path);
}

// Every row names its kind, so that a row out of place fails to compile.
constexpr bool rowsFollowKinds(const PropertyOperations* rows) {
  // Runs at compile time in the static_assert below the table. propertyOperations indexes the rows
  // directly by kind, so two swapped rows would apply one kind's functions to another kind's
  // members. A row left out at the end is caught too: it is zero-filled, and its kind 0 differs
  // from its index.
  for (uint32_t index = 0; index < kPropertyKindCount; ++index) {
    if (static_cast<uint32_t>(rows[index].kind) != index) return false;
  }
  return true;
}

}  // namespace

// clang-format off
constexpr PropertyOperations propertyOperationRows[kPropertyKindCount] = {
    // kind               isDefault (null: never skips defaults)  equal                visit
    {K::End,               nullptr,                      nullptr,                        nullptr},
    {K::String,            nullptr,                      equalTexts,                     nullptr},
    {K::EmbeddedObject,    nullptr,                      equalMembers,                   visitInside},
    {K::Array,             nullptr,                      equalMembers,                   visitInside},
    {K::Enumeration,       isDefaultEnum,                equalEnums,                     nullptr},
    {K::Bool,              isDefaultBool,                equalValues<bool>,              nullptr},
    {K::Int8,              nullptr,                      equalValues<int8_t>,            nullptr},
    {K::UInt8,             nullptr,                      equalValues<uint8_t>,           nullptr},
    {K::Int16,             isDefaultSigned<int16_t>,     equalValues<int16_t>,           nullptr},
    {K::UInt16,            nullptr,                      equalValues<uint16_t>,          nullptr},
    {K::Int32,             isDefaultSigned<int32_t>,     equalValues<int32_t>,           nullptr},
    {K::UInt32,            isDefaultUnsigned<uint32_t>,  equalValues<uint32_t>,          nullptr},
    {K::Int64,             isDefaultSigned<int64_t>,     equalValues<int64_t>,           nullptr},
    {K::UInt64,            isDefaultUnsigned<uint64_t>,  equalValues<uint64_t>,          nullptr},
    {K::Float,             isDefaultReal<float>,         equalReals<float>,              nullptr},
    {K::Double,            isDefaultReal<double>,        equalReals<double>,             nullptr},
    {K::ObjectPointer,     nullptr,                      equalMembers,                   visitInside},
    {K::Json,              nullptr,                      equalValues<TrevalonJson>,      nullptr},
    {K::ExternalSerializer, nullptr,                      equalMembers,                   visitExternalSerializer},
    {K::Binary,            nullptr,                      equalBinaries,                  visitBinary},
    {K::ExternalFile,      nullptr,                      equalMembers,                   visitExternalFile},
    {K::IdReference,       isDefaultId,                  equalValues<TrevalonUniqueId>,  nullptr},
    {K::Version,           nullptr,                      equalVersions,                  nullptr},
    {K::DateTime,          nullptr,                      nullptr,                        nullptr},
};
// clang-format on
static_assert(rowsFollowKinds(propertyOperationRows), "the rows must follow the order of the kinds");

}  // namespace TrevalonDataModel
