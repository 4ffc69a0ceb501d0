// The generic property writer: every property of an object, turned into serializer calls by its
// kind, base tables first.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/TrevalonDateTime.h"
#include "datamodel/core/TrevalonEnum.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/BinarySerializer.h"
#include "datamodel/persistence/MessageCode.h"
#include "datamodel/persistence/TrevalonMessages.h"
#include "datamodel/persistence/TrevalonVersion.h"

namespace TrevalonDataModel {

namespace {

bool defaultIsSigned(const char* text, int64_t value) {
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && parsed == value;
}

bool defaultIsUnsigned(const char* text, uint64_t value) {
  errno = 0;
  char* end = nullptr;
  unsigned long long parsed = std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && text[0] != '-' && parsed == value;
}

bool defaultIsReal(const char* text, double value) {
  double parsed = std::nan("");
  if (text[0] != '\0') {
    char* end = nullptr;
    parsed = std::strtod(text, &end);
    if (end == text) return false;
  }
  return parsed == value || (std::isnan(parsed) && std::isnan(value));
}

bool defaultIsId(const char* text, const TrevalonUniqueId& value) {
  if (std::strcmp(text, "TrevalonUniqueId::Undefined()") == 0) return value.isUndefined();
  return TrevalonUniqueId::isValid(text, false, true) && value.str() == text;
}

// The version a save writes: the object's when it is higher than the library's, else the library's.
std::string savedVersion(TrevalonVersion& version) {
  const TrevalonVersion& library = TrevalonVersion::current();
  std::string text = library.getText().empty() ? library.numbersText() : library.getText();
  if (version.isValid() && version > library) {
    text = version.getText().empty() ? version.numbersText() : version.getText();
  }
  version.setText(text);
  return text;
}

}  // namespace

int32_t TrevalonObject::saveProperties(TrevalonObject& object, ITrevalonSerializer& serializer,
                                       const PropertyTableEntry& tableEntry, TrevalonMessages& messages,
                                       int32_t extra, int32_t flags, const SaveOptions* options) {
  auto* unique = dynamic_cast<TrevalonUniqueObject*>(&object);
  const std::string ownerId = unique != nullptr ? unique->id().str() : std::string();
  if (tableEntry.baseGetter != nullptr) {
    int32_t code =
        saveProperties(object, serializer, tableEntry.baseGetter(), messages, extra, flags, options);
    if (code != MessageCode::Ok) return code;
  }
  if (tableEntry.table == nullptr) return MessageCode::Ok;
  TrevalonObject& base = *object.propertyBase();
  const int32_t memberFlags = flags | 1;
  const bool writeTextCopies = options != nullptr && options->writeTextCopies;

  for (const PropertyDescriptor* record = tableEntry.table; !record->isEnd(); ++record) {
    const char* name = record->name;
    if (std::strcmp(name, "Id") == 0) continue;
    const bool hasDefault = record->hasDefault != 0 && record->defaultText != nullptr;
    int32_t code = MessageCode::Ok;
    switch (record->kind) {
      case PropertyKind::String:
        serializer.writeString(ownerId, name,
                               record->memberType == MemberType::UniqueId
                                   ? record->memberOf<TrevalonUniqueId>(base).str()
                                   : record->memberOf<std::string>(base));
        break;
      case PropertyKind::EmbeddedObject: {
        TrevalonObject& member = record->memberOf<TrevalonObject>(base);
        code = member.saveRelationship(name, serializer, flags, ownerId, messages);
        if (code == MessageCode::Ok) {
          code = member.save(*record, serializer, messages, extra, memberFlags, ownerId, options);
        }
        break;
      }
      case PropertyKind::Array:
      case PropertyKind::ObjectPointer:
      case PropertyKind::ExternalSerializer:
      case PropertyKind::ExternalFile:
        code = record->memberOf<TrevalonObject>(base).save(*record, serializer, messages, extra, memberFlags,
                                                           ownerId, options);
        break;
      case PropertyKind::Enumeration: {
        const TrevalonEnum& value = record->memberOf<TrevalonEnum>(base);
        const char* text = value.toName(true);
        if (hasDefault && text != nullptr && std::strcmp(text, record->defaultText) == 0) break;
        serializer.writeEnum(ownerId, name, value);
        break;
      }
      case PropertyKind::Bool: {
        const bool value = record->memberOf<bool>(base);
        if (hasDefault && value == (std::strcmp(record->defaultText, "true") == 0)) break;
        serializer.writeBool(ownerId, name, value);
        break;
      }
      case PropertyKind::Int8:
        serializer.writeInt64(ownerId, name, record->memberOf<int8_t>(base));
        break;
      case PropertyKind::Int16:
      case PropertyKind::Int32:
      case PropertyKind::Int64: {
        int64_t value = record->kind == PropertyKind::Int16   ? record->memberOf<int16_t>(base)
                        : record->kind == PropertyKind::Int32 ? record->memberOf<int32_t>(base)
                                                              : record->memberOf<int64_t>(base);
        if (hasDefault && defaultIsSigned(record->defaultText, value)) break;
        serializer.writeInt64(ownerId, name, value);
        break;
      }
      case PropertyKind::UInt8:
        serializer.writeUInt64(ownerId, name, record->memberOf<uint8_t>(base));
        break;
      case PropertyKind::UInt16:
        serializer.writeUInt64(ownerId, name, record->memberOf<uint16_t>(base));
        break;
      case PropertyKind::UInt32:
      case PropertyKind::UInt64: {
        uint64_t value = record->kind == PropertyKind::UInt32 ? record->memberOf<uint32_t>(base)
                                                              : record->memberOf<uint64_t>(base);
        if (hasDefault && defaultIsUnsigned(record->defaultText, value)) break;
        serializer.writeUInt64(ownerId, name, value);
        break;
      }
      case PropertyKind::Float: {
        const float value = record->memberOf<float>(base);
        if (hasDefault && defaultIsReal(record->defaultText, value)) break;
        serializer.writeFloat(ownerId, name, value);
        break;
      }
      case PropertyKind::Double: {
        const double value = record->memberOf<double>(base);
        if (hasDefault && defaultIsReal(record->defaultText, value)) break;
        serializer.writeDouble(ownerId, name, value);
        break;
      }
      case PropertyKind::Json:
        serializer.writeJson(ownerId, name, record->memberOf<TrevalonJson>(base));
        break;
      case PropertyKind::Binary: {
        auto& member = static_cast<BinarySerializer&>(record->memberOf<TrevalonObject>(base));
        code = member.saveData(serializer, ownerId, writeTextCopies, messages);
        serializer.writeString(ownerId, name, member.binaryFileBaseName());
        break;
      }
      case PropertyKind::IdReference: {
        const TrevalonUniqueId& value = record->memberOf<TrevalonUniqueId>(base);
        if (hasDefault && defaultIsId(record->defaultText, value)) break;
        serializer.writeString(ownerId, name, value.str());
        break;
      }
      case PropertyKind::Version:
        serializer.writeString(ownerId, name, savedVersion(record->memberOf<TrevalonVersion>(base)));
        break;
      case PropertyKind::DateTime: {
        TrevalonDateTime& value = record->memberOf<TrevalonDateTime>(base);
        if (value.second < 0 || value.minute < 0 || value.hour < 0 || value.day < 0 || value.month < 0 ||
            value.year < 0) {
          value = currentUtcTime();
        }
        serializer.writeString(ownerId, name, value.toText());
        break;
      }
      default:
        break;
    }
    if (code != MessageCode::Ok) {
      object.addMessage(messages, code, "Cannot save object with ID=" + ownerId + " internal or binary");
      return code;
    }
  }
  return MessageCode::Ok;
}

}  // namespace TrevalonDataModel
