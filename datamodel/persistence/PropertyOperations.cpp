// The operations of every property kind, one row each at the end of this file.
#include "datamodel/core/PropertyOperations.h"

#include <json/value.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/TrevalonCache.h"
#include "datamodel/core/TrevalonDateTime.h"
#include "datamodel/core/TrevalonEnum.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/persistence/BinarySerializer.h"
#include "datamodel/persistence/MessageCode.h"
#include "datamodel/persistence/TrevalonJson.h"
#include "datamodel/persistence/TrevalonVersion.h"

namespace TrevalonDataModel {

namespace {

using Record = PropertyDescriptor;
using ReadContext = PropertyReadContext;

// Reading. Unless its row reads absent records too, a read is only called with a value.

int32_t readText(const Record& record, const Json::Value* value, ReadContext& context) {
  // The object's own Id comes from its entry's "id", whatever the attributes hold.
  const bool fromEntryId = context.entryId != nullptr && std::strcmp(record.name, "Id") == 0;
  // The String row reads absent records for this case: the entry {"id": "a1", "attributes": {}}
  // holds no value named Id, yet the Id is still taken from "id". Otherwise a missing value leaves
  // the member as it was.
  if (!fromEntryId && value == nullptr) return MessageCode::Ok;
  bool textOk = true;
  std::string text = jsonScalarText(fromEntryId ? *context.entryId : *value, textOk);
  // The flag is checked before anything is assigned, so a failed conversion leaves the member
  // unchanged.
  if (!textOk) return MessageCode::JsonSyntax;
  // Members of this kind are either plain strings or TrevalonUniqueId, and the type given to
  // memberOf must be the one the record describes. Plain text is stored without a further check.
  if (record.memberType != MemberType::UniqueId) {
    record.memberOf<std::string>(context.base) = std::move(text);
    return MessageCode::Ok;
  }
  // Ids name files: an entry whose id is no valid id text is refused rather than kept.
  return record.memberOf<TrevalonUniqueId>(context.base).assign(text) ? MessageCode::Ok : MessageCode::InvalidId;
}

// Tries the text twice: a first parse with false, then, if that refuses it, a message and a second
// parse with true. An unknown value therefore does not stop the load; only a value that yields no
// text does.
int32_t readEnum(const Record& record, const Json::Value* value, ReadContext& context) {
  bool textOk = true;
  const std::string text = jsonScalarText(*value, textOk);
  if (!textOk) return MessageCode::JsonSyntax;
  TrevalonEnum& member = record.memberOf<TrevalonEnum>(context.base);
  if (!member.parse(text.c_str(), false)) {
    // The id in the message is the one held before the load, so the text does not depend on
    // whether the Id record has been read yet.
    context.object.addMessage(
        context.messages, MessageCode::FutureObjectLoaded,
        "Enum '" + std::string(record.name) + "' contains value '" + text +
            "' that is unknown for TrevalonDataModel library version " + TrevalonVersion::current().getText() +
            ". Object has been loaded, but unknown data will not be accessible. Object id : '" +
            context.ownerId + "'");
    member.parse(text.c_str(), true);
  }
  // Ok even after a message was filed, so that loadProperties goes on with the records behind this
  // one.
  return MessageCode::Ok;
}

// 0 and JSON null read as false and 1 as true, while a string such as "true" is refused. The type
// check has to come before asBool, which cannot convert strings, arrays or objects and raises an
// error on them.
int32_t readBool(const Record& record, const Json::Value* value, ReadContext& context) {
  if (!value->isBool() && !value->isNumeric() && !value->isNull()) return MessageCode::JsonSyntax;
  record.memberOf<bool>(context.base) = value->asBool();
  return MessageCode::Ok;
}

// Integers take only integral values that fit their type.
template <typename T>
int32_t readInteger(const Record& record, const Json::Value* value, ReadContext& context) {
  // The 64-bit types need the 64-bit tests of the JSON value. All narrower types share the 32-bit
  // test, and in_range then narrows the result to T.
  constexpr bool wide = sizeof(T) > sizeof(int32_t);
  if constexpr (std::is_signed_v<T>) {
    // The type test must stand first, because asInt64 raises an error on a value it cannot
    // convert. For int8_t, 200 passes isInt but lies outside -128 to 127, so it is refused and the
    // member keeps its old value. A real without a fraction counts as integral: 3.0 is stored as
    // 3, while 3.5 is refused.
    if (!(wide ? value->isInt64() : value->isInt()) || !std::in_range<T>(value->asInt64())) {
      return MessageCode::JsonValueOutOfRange;
    }
    record.memberOf<T>(context.base) = static_cast<T>(value->asInt64());
  } else {
    // Negative numbers fail the unsigned test, so -1 is refused instead of wrapping to a large
    // value. For uint8_t, 256 passes isUInt and is stopped by in_range, whose upper limit is 255.
    if (!(wide ? value->isUInt64() : value->isUInt()) || !std::in_range<T>(value->asUInt64())) {
      return MessageCode::JsonValueOutOfRange;
    }
    record.memberOf<T>(context.base) = static_cast<T>(value->asUInt64());
  }
  return MessageCode::Ok;
}

// A value that is no real number leaves 0 in the member.
template <typename T>
int32_t readReal(const Record& record, const Json::Value* value, ReadContext& context) {
  int32_t code;
  // The tie assigns the code and the member together, so the member is overwritten even when the
  // code reports a failure. This differs from readInteger, which leaves it alone.
  if constexpr (std::is_same_v<T, float>) {
    std::tie(code, record.memberOf<T>(context.base)) = jsonToFloat(*value);
  } else {
    std::tie(code, record.memberOf<T>(context.base)) = jsonToDouble(*value);
  }
  return code;
}

// Reads absent records too: loadProperties may have searched only the attributes, so a null value
// does not yet mean that the entry has nothing under this name.
int32_t readJson(const Record& record, const Json::Value* value, ReadContext& context) {
  // A value beside the attributes wins over one inside them.
  const Json::Value* outside =
      context.entry.isObject() ? context.entry.find(record.name, record.name + std::strlen(record.name)) : nullptr;
  // With {"id": "a1", "attributes": {"Extra": 1}, "Extra": 2} the member Extra becomes 2. Where
  // the entry itself serves as the attributes, both lookups find the same value.
  if (outside != nullptr) value = outside;
  // A JSON null is a value like any other and is stored; only a name missing in both places leaves
  // the member unchanged.
  if (value != nullptr) record.memberOf<TrevalonJson>(context.base) = *value;
  return MessageCode::Ok;
}

// Shared by the two file-backed kinds, whose rows differ only in how they are visited. The links
// are loaded before the entry, and only the code of the entry's load is returned.
int32_t readFileMember(const Record& record, const Json::Value* value, ReadContext& context) {
  TrevalonObject& member = record.memberOf<TrevalonObject>(context.base);
  // The member finds its own link and data file in the holder's folder; what counts is its
  // completion from its entry.
  member.loadRelationships(context.cache, record, context.ownerId, context.messages, context.options);
  // A missing value is handed on as JSON null, so load runs in either case and the member's own
  // load deals with the absence.
  return member.load(context.cache, TrevalonJson(value != nullptr ? *value : Json::Value::nullSingleton()),
                     context.messages, context.options);
}

// The record only says that the member is a TrevalonObject, hence the checked cast. A member that
// is no BinarySerializer is passed over with Ok and keeps its state.
int32_t readBinary(const Record& record, const Json::Value* value, ReadContext& context) {
  auto* binary = dynamic_cast<BinarySerializer*>(&record.memberOf<TrevalonObject>(context.base));
  if (binary == nullptr) return MessageCode::Ok;
  bool textOk = true;
  // Without a value the file name is empty, and loadFileName is still called with it.
  const std::string fileName = value != nullptr ? jsonScalarText(*value, textOk) : std::string();
  if (!textOk) return MessageCode::JsonSyntax;
  bool idOk = true;
  // The holder's id is taken from the entry being read, not from context.ownerId, which is the id
  // from before the load and can be empty or different.
  const std::string holderId = context.entryId != nullptr ? jsonScalarText(*context.entryId, idOk) : "";
  return binary->loadFileName(context.cache, fileName, holderId, context.messages);
}

// The text is validated before it is assigned, so a refused reference leaves the old one in place.
// A value without usable text also gives InvalidId here, where the other text-based reads give
// JsonSyntax.
int32_t readIdReference(const Record& record, const Json::Value* value, ReadContext& context) {
  bool textOk = true;
  const std::string text = jsonScalarText(*value, textOk);
  if (!textOk || !TrevalonUniqueId::isValid(text, true, true)) return MessageCode::InvalidId;
  record.memberOf<TrevalonUniqueId>(context.base).assign(text);
  return MessageCode::Ok;
}

// The text goes to setText as it stands; the only failure reported is a value that yields no text.
int32_t readVersion(const Record& record, const Json::Value* value, ReadContext& context) {
  bool textOk = true;
  const std::string text = jsonScalarText(*value, textOk);
  if (!textOk) return MessageCode::JsonSyntax;
  record.memberOf<TrevalonVersion>(context.base).setText(text);
  return MessageCode::Ok;
}

// DateTime has no equal operation in its row, so what is read here plays no part in comparing
// objects.
int32_t readDateTime(const Record& record, const Json::Value* value, ReadContext& context) {
  bool textOk = true;
  const std::string text = jsonScalarText(*value, textOk);
  if (!textOk) return MessageCode::JsonSyntax;
  record.memberOf<TrevalonDateTime>(context.base).parse(text);
  return MessageCode::Ok;
}

// Embedded objects, arrays and pointers: their links first, then their entry. Containers without
// an entry are loaded as empty; an embedded object without one stays as it is.
template <bool EmptyWithoutEntry>
int32_t readObjectMember(const Record& record, const Json::Value* value, ReadContext& context) {
  TrevalonObject& member = record.memberOf<TrevalonObject>(context.base);
  int32_t result = MessageCode::Ok;
  // The links are looked up under the owner's id from before the load. If the cache has none for
  // it, the member's links are left alone and the result stays Ok.
  if (context.cache.findRelationships(context.ownerId) != nullptr) {
    result = member.loadRelationships(context.cache, record, context.ownerId, context.messages, context.options);
  }
  // The entry is loaded even if the links failed, so as much as possible of the member is filled
  // in.
  if (value != nullptr) {
    const int32_t code = member.load(context.cache, TrevalonJson(*value), context.messages, context.options);
    // A failure of the entry replaces one of the links, but an Ok does not clear it: if the links
    // fail with A and the entry loads, the result is A; if the entry fails with B, it is B.
    if (code != MessageCode::Ok) result = code;
  } else if (EmptyWithoutEntry && result == MessageCode::Ok) {
    // Reached only when the links gave no failure, so a container whose links failed is not marked
    // as loaded. The flag passes on whether the whole load is a partial one.
    member.setLoaded(context.partly);
  }
  return result;
}

// Comparing.

template <typename T>
bool equalValues(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  return record.memberOf<T>(a) == record.memberOf<T>(b);
}

// NaN is unequal to itself under ==, so without the second test an object holding a NaN would
// differ from its own copy. There is no tolerance: two values that differ in the last bit are
// unequal.
template <typename T>
bool equalReals(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  const T x = record.memberOf<T>(a);
  const T y = record.memberOf<T>(b);
  return x == y || (std::isnan(x) && std::isnan(y));
}

bool equalTexts(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  // Names are labels for people: objects that differ only in their name are the same.
  if (std::strcmp(record.name, "Name") == 0) return true;
  // Mirrors the choice in readText: the member has to be accessed as the type its record names.
  if (record.memberType == MemberType::UniqueId) {
    return record.memberOf<TrevalonUniqueId>(a) == record.memberOf<TrevalonUniqueId>(b);
  }
  return record.memberOf<std::string>(a) == record.memberOf<std::string>(b);
}

// Enums are compared by the text of their names, so the result rests on what toName(true) returns
// for both sides.
bool equalEnums(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  return std::strcmp(record.memberOf<TrevalonEnum>(a).toName(true),
                     record.memberOf<TrevalonEnum>(b).toName(true)) == 0;
}

// Hands the comparison to the members themselves and passes ignoreVersions down, so the caller's
// choice also reaches versions nested deeper.
bool equalMembers(const Record& record, TrevalonObject& a, TrevalonObject& b, bool ignoreVersions) {
  return record.memberOf<TrevalonObject>(a).equals(record.memberOf<TrevalonObject>(b), ignoreVersions, false);
}

// Unlike equalMembers, this passes a fixed false for ignoreVersions, so the caller's choice does
// not reach binary members.
bool equalBinaries(const Record& record, TrevalonObject& a, TrevalonObject& b, bool) {
  return record.memberOf<TrevalonObject>(a).equals(record.memberOf<TrevalonObject>(b), false, false);
}

// Only the three numbers count. 1.2.3 and 1.2.4 differ in the patch and are unequal, unless
// versions are ignored, in which case the members are not even read.
bool equalVersions(const Record& record, TrevalonObject& a, TrevalonObject& b, bool ignoreVersions) {
  if (ignoreVersions) return true;
  const TrevalonVersion& x = record.memberOf<TrevalonVersion>(a);
  const TrevalonVersion& y = record.memberOf<TrevalonVersion>(b);
  return x.getMajor() == y.getMajor() && x.getMinor() == y.getMinor() && x.getPatch() == y.getPatch();
}

// Visiting.

void visitInside(const Record& record, TrevalonObject& base, TrevalonObjectVisitor& visitor, ObjectPath& path) {
  // Used for embedded objects, arrays and pointers, whose contents belong to the same walk; path
  // is handed on so that the walk below can continue it.
  visitMember(record.memberOf<TrevalonObject>(base), visitor, path);
}

// File-backed members are reported, not entered.
void visitExternalSerializer(const Record& record, TrevalonObject& base, TrevalonObjectVisitor& visitor,
                             ObjectPath& path) {
  visitor.visitExternalSerializer(record.memberOf<TrevalonObject>(base), path);
}

// Binary members have a callback of their own, so a visitor can treat them apart from the other
// file-backed members.
void visitBinary(const Record& record, TrevalonObject& base, TrevalonObjectVisitor& visitor, ObjectPath& path) {
  visitor.visitBinarySerializer(record.memberOf<TrevalonObject>(base), path);
}

// ExternalFile shares its read and equal operations with ExternalSerializer; this separate
// callback is what tells the two apart for a visitor.
void visitExternalFile(const Record& record, TrevalonObject& base, TrevalonObjectVisitor& visitor,
                       ObjectPath& path) {
  visitor.visitExternalFile(record.memberOf<TrevalonObject>(base), path);
}

// Every row names its kind, so that a row out of place fails to compile.
constexpr bool rowsFollowKinds(const PropertyOperations* rows) {
  // Rows are found by index alone, so a misplaced one would apply the wrong type to a member. If
  // the rows of Bool (5) and Int8 (6) were swapped, index 5 would hold kind 6 and the check would
  // fail. A row left out is caught as well, because the array's tail is then zero-filled and has
  // kind 0.
  for (uint32_t index = 0; index < kPropertyKindCount; ++index) {
    if (static_cast<uint32_t>(rows[index].kind) != index) return false;
  }
  return true;
}

}  // namespace

// clang-format off
constexpr PropertyOperations propertyOperationRows[kPropertyKindCount] = {
    // kind                             read                         absent equal                          visit
    {PropertyKind::End,                 nullptr,                     false, nullptr,                       nullptr},
    {PropertyKind::String,              readText,                    true,  equalTexts,                    nullptr},
    {PropertyKind::EmbeddedObject,      readObjectMember<false>,     true,  equalMembers,                  visitInside},
    {PropertyKind::Array,               readObjectMember<true>,      true,  equalMembers,                  visitInside},
    {PropertyKind::Enumeration,         readEnum,                    false, equalEnums,                    nullptr},
    {PropertyKind::Bool,                readBool,                    false, equalValues<bool>,             nullptr},
    {PropertyKind::Int8,                readInteger<int8_t>,         false, equalValues<int8_t>,           nullptr},
    {PropertyKind::UInt8,               readInteger<uint8_t>,        false, equalValues<uint8_t>,          nullptr},
    {PropertyKind::Int16,               readInteger<int16_t>,        false, equalValues<int16_t>,          nullptr},
    {PropertyKind::UInt16,              readInteger<uint16_t>,       false, equalValues<uint16_t>,         nullptr},
    {PropertyKind::Int32,               readInteger<int32_t>,        false, equalValues<int32_t>,          nullptr},
    {PropertyKind::UInt32,              readInteger<uint32_t>,       false, equalValues<uint32_t>,         nullptr},
    {PropertyKind::Int64,               readInteger<int64_t>,        false, equalValues<int64_t>,          nullptr},
    {PropertyKind::UInt64,              readInteger<uint64_t>,       false, equalValues<uint64_t>,         nullptr},
    {PropertyKind::Float,               readReal<float>,             false, equalReals<float>,             nullptr},
    {PropertyKind::Double,              readReal<double>,            false, equalReals<double>,            nullptr},
    {PropertyKind::ObjectPointer,       readObjectMember<true>,      true,  equalMembers,                  visitInside},
    {PropertyKind::Json,                readJson,                    true,  equalValues<TrevalonJson>,     nullptr},
    {PropertyKind::ExternalSerializer,  readFileMember,              true,  equalMembers,                  visitExternalSerializer},
    {PropertyKind::Binary,              readBinary,                  true,  equalBinaries,                 visitBinary},
    {PropertyKind::ExternalFile,        readFileMember,              true,  equalMembers,                  visitExternalFile},
    {PropertyKind::IdReference,         readIdReference,             false, equalValues<TrevalonUniqueId>, nullptr},
    {PropertyKind::Version,             readVersion,                 false, equalVersions,                 nullptr},
    {PropertyKind::DateTime,            readDateTime,                false, nullptr,                       nullptr},
};
// clang-format on
static_assert(rowsFollowKinds(propertyOperationRows), "the rows must follow the order of the kinds");

}  // namespace TrevalonDataModel
