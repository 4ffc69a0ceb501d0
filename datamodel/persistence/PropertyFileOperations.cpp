// The read and write operations of every property kind, one row each at the end of this file.
#include "datamodel/persistence/PropertyFileOperations.h"

#include <json/value.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/TrevalonDateTime.h"
#include "datamodel/core/TrevalonEnum.h"
#include "datamodel/core/TrevalonJson.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/core/TrevalonVersion.h"
#include "datamodel/persistence/BinarySerializer.h"
#include "datamodel/persistence/TrevalonCache.h"

namespace TrevalonDataModel {

namespace {

using K = PropertyKind;
using Record = PropertyDescriptor;
using ReadContext = PropertyReadContext;
using WriteContext = PropertyWriteContext;

// Reading. Unless its row reads absent records too, a read is only called with a value.

int32_t readText(const Record& record, const Json::Value* value, ReadContext& context) {
  // The object's own Id comes from its entry's "id", whatever the attributes hold.
  const bool fromEntryId = context.entryId != nullptr && std::strcmp(record.name, "Id") == 0;
  // The row for strings also reads absent records, so value can be null here. The member then
  // keeps what it had, unless the record is the "Id" and the entry supplies it.
  if (!fromEntryId && value == nullptr) return MessageCode::Ok;
  bool textOk = true;
  std::string text = jsonScalarText(fromEntryId ? *context.entryId : *value, textOk);
  // An array or object has no scalar text. It is refused before the member is touched, so the old
  // value survives.
  if (!textOk) return MessageCode::JsonSyntax;
  // Two member types share this row, and memberOf must be given the type that is really there, so
  // the record's memberType decides which one is written.
  if (record.memberType != MemberType::UniqueId) {
    record.memberOf<std::string>(context.base) = std::move(text);
    return MessageCode::Ok;
  }
  // Ids name files: an entry whose id is no valid id text is refused rather than kept.
  return record.memberOf<TrevalonUniqueId>(context.base).assign(text) ? MessageCode::Ok
                                                                      : MessageCode::InvalidId;
}

int32_t readEnum(const Record& record, const Json::Value* value, ReadContext& context) {
  bool textOk = true;
  const std::string text = jsonScalarText(*value, textOk);
  if (!textOk) return MessageCode::JsonSyntax;
  TrevalonEnum& member = record.memberOf<TrevalonEnum>(context.base);
  // The value is tried twice. The first parse accepts known values; when it fails, a message names
  // the enum, the text and the owner, and the second parse is told to accept the unknown value.
  // The read still returns Ok, so data from a newer library does not stop the load.
  if (!member.parse(text.c_str(), false)) {
    context.object.addMessage(
        context.messages, MessageCode::FutureObjectLoaded,
        "Enum '" + std::string(record.name) + "' contains value '" + text +
            "' that is unknown for TrevalonDataModel library version " +
            TrevalonVersion::current().getText() +
            ". Object has been loaded, but unknown data will not be accessible. Object id : '" +
            context.ownerId + "'");
    member.parse(text.c_str(), true);
  }
  return MessageCode::Ok;
}

int32_t readBool(const Record& record, const Json::Value* value, ReadContext& context) {
  // jsoncpp's asBool throws for strings, arrays and objects, so those are turned into a code
  // first. Numbers and null pass: 0 and null give false, 2 gives true, and the text "true" is a
  // syntax error.
  if (!value->isBool() && !value->isNumeric() && !value->isNull()) return MessageCode::JsonSyntax;
  record.memberOf<bool>(context.base) = value->asBool();
  return MessageCode::Ok;
}

// Integers take only integral values that fit their type.
template <typename T>
int32_t readInteger(const Record& record, const Json::Value* value, ReadContext& context) {
  // wide picks the jsoncpp test that fits the member: 5000000000 passes isInt64 for an int64_t but
  // fails isInt for an int32_t.
  constexpr bool wide = sizeof(T) > sizeof(int32_t);
  if constexpr (std::is_signed_v<T>) {
    // The type test runs first because asInt64 throws on values that are no integers. in_range
    // then narrows to the member: 200 is an int but does not fit int8_t, so it is out of range,
    // while 3.0 counts as integral and is taken as 3. A string or null fails the first test and
    // gets the same code.
    if (!(wide ? value->isInt64() : value->isInt()) || !std::in_range<T>(value->asInt64())) {
      return MessageCode::JsonValueOutOfRange;
    }
    record.memberOf<T>(context.base) = static_cast<T>(value->asInt64());
  } else {
    // The unsigned test also turns down negative numbers, so -1 is reported as out of range and
    // does not wrap round to 255 in a uint8_t.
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
  // std::tie assigns the code and the member together, so the member is overwritten even when the
  // code reports a failure. float has its own conversion instead of a narrowed double.
  if constexpr (std::is_same_v<T, float>) {
    std::tie(code, record.memberOf<T>(context.base)) = jsonToFloat(*value);
  } else {
    std::tie(code, record.memberOf<T>(context.base)) = jsonToDouble(*value);
  }
  return code;
}

int32_t readJson(const Record& record, const Json::Value* value, ReadContext& context) {
  // A value beside the attributes wins over one inside them.
  const Json::Value* outside = context.entry.isObject()
                                   ? context.entry.find(record.name, record.name + std::strlen(record.name))
                                   : nullptr;
  // The lookup beside the attributes needs an object entry, as jsoncpp's find does not accept
  // other types. This row is called for absent records too, and when neither place has a value the
  // member stays as it is.
  if (outside != nullptr) value = outside;
  if (value != nullptr) record.memberOf<TrevalonJson>(context.base) = *value;
  return MessageCode::Ok;
}

int32_t readFileMember(const Record& record, const Json::Value* value, ReadContext& context) {
  // The load below runs even without a value and then gets a null JSON, so that a member whose
  // data sits in a file of its own can still be completed.
  TrevalonObject& member = record.memberOf<TrevalonObject>(context.base);
  // The member finds its own link and data file in the holder's folder; what counts is its
  // completion from its entry.
  member.loadRelationships(context.cache, record, context.ownerId, context.messages, context.options);
  return member.load(context.cache, TrevalonJson(value != nullptr ? *value : Json::Value::nullSingleton()),
                     context.messages, context.options);
}

int32_t readBinary(const Record& record, const Json::Value* value, ReadContext& context) {
  // The cast checks that the member really is a BinarySerializer; one that is not gets skipped
  // without an error.
  auto* binary = dynamic_cast<BinarySerializer*>(&record.memberOf<TrevalonObject>(context.base));
  if (binary == nullptr) return MessageCode::Ok;
  bool textOk = true;
  // A missing record still leads to loadFileName, with an empty file name. The holder's id goes
  // along when the entry has one, and is empty otherwise.
  const std::string fileName = value != nullptr ? jsonScalarText(*value, textOk) : std::string();
  if (!textOk) return MessageCode::JsonSyntax;
  bool idOk = true;
  const std::string holderId = context.entryId != nullptr ? jsonScalarText(*context.entryId, idOk) : "";
  return binary->loadFileName(context.cache, fileName, holderId, context.messages);
}

int32_t readIdReference(const Record& record, const Json::Value* value, ReadContext& context) {
  // Unlike the text reads, a value that is no scalar gives InvalidId here and not JsonSyntax, so
  // there is one code for whatever cannot serve as a reference.
  bool textOk = true;
  const std::string text = jsonScalarText(*value, textOk);
  // assign takes only a valid id text (the empty one included) and leaves the member otherwise.
  if (!textOk || !record.memberOf<TrevalonUniqueId>(context.base).assign(text)) return MessageCode::InvalidId;
  return MessageCode::Ok;
}

// A value that is no scalar is what makes this read fail. The text itself goes to setText, and the
// read returns Ok.
int32_t readVersion(const Record& record, const Json::Value* value, ReadContext& context) {
  bool textOk = true;
  const std::string text = jsonScalarText(*value, textOk);
  if (!textOk) return MessageCode::JsonSyntax;
  record.memberOf<TrevalonVersion>(context.base).setText(text);
  return MessageCode::Ok;
}

int32_t readDateTime(const Record& record, const Json::Value* value, ReadContext& context) {
  bool textOk = true;
  const std::string text = jsonScalarText(*value, textOk);
  if (!textOk) return MessageCode::JsonSyntax;
  // The text is handed to parse and the read returns Ok, so a date does not stop the load of its
  // object.
  record.memberOf<TrevalonDateTime>(context.base).parse(text);
  return MessageCode::Ok;
}

// Embedded objects, arrays and pointers: their links first, then their entry. A container without
// an entry is marked loaded from its links alone; an embedded object without one keeps its state.
template <bool EmptyWithoutEntry>
int32_t readObjectMember(const Record& record, const Json::Value* value, ReadContext& context) {
  TrevalonObject& member = record.memberOf<TrevalonObject>(context.base);
  int32_t result = MessageCode::Ok;
  // Links are read only when the owner has some; otherwise result stays Ok and the entry alone
  // decides.
  if (context.cache.findRelationships(context.ownerId) != nullptr) {
    result =
        member.loadRelationships(context.cache, record, context.ownerId, context.messages, context.options);
  }
  if (value != nullptr) {
    const int32_t code = member.load(context.cache, TrevalonJson(*value), context.messages, context.options);
    // The entry's failure replaces a failure of the links, but a good entry does not hide one:
    // links that failed followed by an entry that loaded still return the links' code.
    if (code != MessageCode::Ok) result = code;
  } else if (EmptyWithoutEntry && result == MessageCode::Ok) {
    // Arrays and pointers come here, as their rows set EmptyWithoutEntry. When the links failed
    // the member is not marked, so it does not pass for loaded. context.partly is handed on to the
    // member's own mark.
    member.setLoaded(context.partly);
  }
  return result;
}

// Writing.

int32_t writeText(const Record& record, TrevalonObject& base, WriteContext& context) {
  // The mirror of readText: the same memberType test chooses between the text of an id and a plain
  // string, so the two must be changed together.
  context.serializer.writeString(context.ownerId, record.name,
                                 record.memberType == MemberType::UniqueId
                                     ? record.memberOf<TrevalonUniqueId>(base).str()
                                     : record.memberOf<std::string>(base));
  return MessageCode::Ok;
}

int32_t writeEnum(const Record& record, TrevalonObject& base, WriteContext& context) {
  // The enum is handed over whole, which leaves the form it takes in the file to the serializer.
  context.serializer.writeEnum(context.ownerId, record.name, record.memberOf<TrevalonEnum>(base));
  return MessageCode::Ok;
}

int32_t writeBool(const Record& record, TrevalonObject& base, WriteContext& context) {
  context.serializer.writeBool(context.ownerId, record.name, record.memberOf<bool>(base));
  return MessageCode::Ok;
}

template <typename T>
int32_t writeInteger(const Record& record, TrevalonObject& base, WriteContext& context) {
  // Two serializer calls serve the eight integer types: an int8_t of -5 is written through the
  // signed 64-bit call, and a uint64_t above the signed range keeps its value through the unsigned
  // one.
  if constexpr (std::is_signed_v<T>) {
    context.serializer.writeInt64(context.ownerId, record.name, record.memberOf<T>(base));
  } else {
    context.serializer.writeUInt64(context.ownerId, record.name, record.memberOf<T>(base));
  }
  return MessageCode::Ok;
}

template <typename T>
int32_t writeReal(const Record& record, TrevalonObject& base, WriteContext& context) {
  // float is not widened to double on the way, since 0.1f seen as a double is about
  // 0.100000001490116 and would bring those extra digits with it.
  if constexpr (std::is_same_v<T, float>) {
    context.serializer.writeFloat(context.ownerId, record.name, record.memberOf<T>(base));
  } else {
    context.serializer.writeDouble(context.ownerId, record.name, record.memberOf<T>(base));
  }
  return MessageCode::Ok;
}

int32_t writeJson(const Record& record, TrevalonObject& base, WriteContext& context) {
  context.serializer.writeJson(context.ownerId, record.name, record.memberOf<TrevalonJson>(base));
  return MessageCode::Ok;
}

int32_t writeIdReference(const Record& record, TrevalonObject& base, WriteContext& context) {
  context.serializer.writeString(context.ownerId, record.name, record.memberOf<TrevalonUniqueId>(base).str());
  return MessageCode::Ok;
}

// The version a save writes: the object's when it is higher than the library's, else the library's.
int32_t writeVersion(const Record& record, TrevalonObject& base, WriteContext& context) {
  TrevalonVersion& version = record.memberOf<TrevalonVersion>(base);
  const TrevalonVersion& library = TrevalonVersion::current();
  // Where a version has no text, the text made from its numbers is used; the object's own version
  // below is treated the same way.
  std::string text = library.getText().empty() ? library.numbersText() : library.getText();
  // If the library were at 2.1, an object at 2.3 would keep 2.3 and one at 1.9 would be written as
  // 2.1. An invalid version is not compared and gets the library's.
  if (version.isValid() && version > library) {
    text = version.getText().empty() ? version.numbersText() : version.getText();
  }
  // The member is changed as well as the output, so after a save the object in memory carries the
  // version that was written.
  version.setText(text);
  context.serializer.writeString(context.ownerId, record.name, text);
  return MessageCode::Ok;
}

// A date-time with an unset part is the time of the save.
int32_t writeDateTime(const Record& record, TrevalonObject& base, WriteContext& context) {
  TrevalonDateTime& value = record.memberOf<TrevalonDateTime>(base);
  // One negative part is enough to replace the whole value: a date with its year set but its
  // second at -1 becomes the current UTC time. value is a reference, so the object keeps that time
  // and a later save writes it again.
  if (value.second < 0 || value.minute < 0 || value.hour < 0 || value.day < 0 || value.month < 0 ||
      value.year < 0) {
    value = currentUtcTime();
  }
  context.serializer.writeString(context.ownerId, record.name, value.toText());
  return MessageCode::Ok;
}

// An embedded object's link is registered before it saves itself.
int32_t writeEmbedded(const Record& record, TrevalonObject& base, WriteContext& context) {
  TrevalonObject& member = record.memberOf<TrevalonObject>(base);
  const int32_t code = member.saveRelationship(record.name, context.serializer, context.flags,
                                               context.ownerId, context.messages);
  // When the link cannot be registered the member is not saved, so no embedded entry is written
  // without its link. The link uses context.flags, the save context.memberFlags.
  if (code != MessageCode::Ok) return code;
  return member.save(record, context.serializer, context.messages, context.level, context.memberFlags,
                     context.ownerId, context.options);
}

// Containers and file members register what they need themselves.
int32_t writeMember(const Record& record, TrevalonObject& base, WriteContext& context) {
  // Used for arrays, pointers and file members. There is no saveRelationship call here as there is
  // in writeEmbedded, because these members see to their links inside save.
  return record.memberOf<TrevalonObject>(base).save(record, context.serializer, context.messages,
                                                    context.level, context.memberFlags, context.ownerId,
                                                    context.options);
}

// The entry names the data file even when writing the data failed.
int32_t writeBinary(const Record& record, TrevalonObject& base, WriteContext& context) {
  // The cast is unchecked, unlike the one in readBinary, so a record of this kind must describe a
  // member that derives from BinarySerializer.
  auto& member = static_cast<BinarySerializer&>(record.memberOf<TrevalonObject>(base));
  // The code is kept and returned after the name has been written, so the caller still learns that
  // the data failed.
  const int32_t code =
      member.saveData(context.serializer, context.ownerId, context.writeTextCopies, context.messages);
  context.serializer.writeString(context.ownerId, record.name, member.binaryFileBaseName());
  return code;
}

// Every row names its kind, so that a row out of place fails to compile.
constexpr bool rowsFollowKinds(const PropertyFileOperations* rows) {
  // The loop runs at compile time through the static_assert below the table. Swapping the Int8 and
  // UInt8 rows would fail it, and so would leaving out the last row: the array would fill that
  // place with a zero kind, which is End and belongs at index 0. A new kind therefore needs its
  // row at the index of its value.
  for (uint32_t index = 0; index < kPropertyKindCount; ++index) {
    if (static_cast<uint32_t>(rows[index].kind) != index) return false;
  }
  return true;
}

}  // namespace

// clang-format off
constexpr PropertyFileOperations propertyFileOperationRows[kPropertyKindCount] = {
    // kind               read                     absent write
    {K::End,               nullptr,                 false, nullptr},
    {K::String,            readText,                true,  writeText},
    {K::EmbeddedObject,    readObjectMember<false>, true,  writeEmbedded},
    {K::Array,             readObjectMember<true>,  true,  writeMember},
    {K::Enumeration,       readEnum,                false, writeEnum},
    {K::Bool,              readBool,                false, writeBool},
    {K::Int8,              readInteger<int8_t>,     false, writeInteger<int8_t>},
    {K::UInt8,             readInteger<uint8_t>,    false, writeInteger<uint8_t>},
    {K::Int16,             readInteger<int16_t>,    false, writeInteger<int16_t>},
    {K::UInt16,            readInteger<uint16_t>,   false, writeInteger<uint16_t>},
    {K::Int32,             readInteger<int32_t>,    false, writeInteger<int32_t>},
    {K::UInt32,            readInteger<uint32_t>,   false, writeInteger<uint32_t>},
    {K::Int64,             readInteger<int64_t>,    false, writeInteger<int64_t>},
    {K::UInt64,            readInteger<uint64_t>,   false, writeInteger<uint64_t>},
    {K::Float,             readReal<float>,         false, writeReal<float>},
    {K::Double,            readReal<double>,        false, writeReal<double>},
    {K::ObjectPointer,     readObjectMember<true>,  true,  writeMember},
    {K::Json,              readJson,                true,  writeJson},
    {K::ExternalSerializer, readFileMember,          true,  writeMember},
    {K::Binary,            readBinary,              true,  writeBinary},
    {K::ExternalFile,      readFileMember,          true,  writeMember},
    {K::IdReference,       readIdReference,         false, writeIdReference},
    {K::Version,           readVersion,             false, writeVersion},
    {K::DateTime,          readDateTime,            false, writeDateTime},
};
// clang-format on
static_assert(rowsFollowKinds(propertyFileOperationRows), "the rows must follow the order of the kinds");

}  // namespace TrevalonDataModel
