// The static property tables that make a data-model class's reflection. Each class publishes one
// constant table of records (JSON key, member, kind, optional default), chained to its base class's
// table through a getter; the generic code of TrevalonObject reads, compares and lists properties by
// walking these tables. A record reaches its member through a type-erased pointer-to-member, and its
// kind follows from the member's C++ type at compile time.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace TrevalonDataModel {

class TrevalonObject;
class TrevalonEnum;
class TrevalonUniqueId;
class TrevalonJson;
class TrevalonVersion;
class TrevalonDateTime;

// What a record holds; also the codes stored in project tools' dumps, so the numbers are fixed.
enum class PropertyKind : uint32_t {
  End = 0,
  String = 1,
  EmbeddedObject = 2,
  Array = 3,
  Enumeration = 4,
  Bool = 5,
  Int8 = 6,
  UInt8 = 7,
  Int16 = 8,
  UInt16 = 9,
  Int32 = 10,
  UInt32 = 11,
  Int64 = 12,
  UInt64 = 13,
  Float = 14,
  Double = 15,
  ObjectPointer = 16,
  Json = 17,
  ExternalSerializer = 18,
  Binary = 19,
  ExternalFile = 20,
  IdReference = 21,
  Version = 22,
  DateTime = 23,
};

// The C++ type behind a record's member, as far as the generic code must tell apart members of one
// kind: a String record holds either a std::string or (the object's "Id") a TrevalonUniqueId.
// Members that are data-model objects themselves (embedded objects, containers, file members) are
// all reached as TrevalonObject; enumerations as TrevalonEnum.
enum class MemberType : uint8_t {
  None,
  Text,
  UniqueId,
  Enum,
  Bool,
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Float,
  Double,
  Json,
  Version,
  DateTime,
  Object,
};

// Returns the member inside the object that propertyBase() gave, converted to the type that
// MemberType names (TrevalonObject for Object, TrevalonEnum for Enum).
using MemberAccessor = void* (*)(TrevalonObject& base);

// One record of a property table. Tables end with a record whose kind is End and whose other fields
// are empty (see endProperty).
struct PropertyDescriptor {
  const char* name;        // JSON key exactly as files store it (trailing blanks included)
  const char* secondName;  // the same text; an object array's save puts its element's name here
  const char* thirdName;   // as secondName
  MemberAccessor member;
  PropertyKind kind;
  MemberType memberType;
  uint64_t hasDefault;      // 1 when defaultText holds the writer's default
  const char* defaultText;  // the value the writer leaves out, as text

  bool isEnd() const { return kind == PropertyKind::End; }

  // The member of object (which must be of the table's class) as T; T must match memberType.
  template <typename T>
  T& memberOf(TrevalonObject& object) const;
};

struct PropertyTableEntry;
using PropertyTableGetter = PropertyTableEntry (*)();

// What propertyTable() answers: the class's own table (or none) and the getter of its direct base
// class's entry (or none, which ends the chain).
struct PropertyTableEntry {
  const PropertyDescriptor* table = nullptr;
  PropertyTableGetter baseGetter = nullptr;

  // The direct base class's entry; an empty one at the end of the chain.
  PropertyTableEntry base() const { return baseGetter != nullptr ? baseGetter() : PropertyTableEntry{}; }
};

enum class TableOrder {
  RootFirst,  // the root-most base table first, the entry's own last
  OwnFirst,   // the entry's own table first, then each base up to the root
};

// Calls visit(const PropertyTableEntry&) for every table of the chain that starts at entry: its own
// and those its base getters reach, passing over entries without a table. Stops at the first visit
// that answers false; true when every table was visited. The one walk of a chain, so that every
// generic operation agrees on which tables a class has and in what order.
template <typename Visit>
bool forEachPropertyTable(const PropertyTableEntry& entry, TableOrder order, Visit&& visit) {
  if (order == TableOrder::RootFirst) {
    if (entry.baseGetter != nullptr && !forEachPropertyTable(entry.baseGetter(), order, visit)) return false;
    return entry.table == nullptr || visit(entry);
  }
  for (PropertyTableEntry current = entry;; current = current.baseGetter()) {
    if (current.table != nullptr && !visit(current)) return false;
    if (current.baseGetter == nullptr) return true;
  }
}

namespace property_detail {

template <typename T>
struct AlwaysFalse : std::false_type {};

template <typename M>
struct MemberPointer;
template <typename C, typename T>
struct MemberPointer<T C::*> {
  using Class = C;
  using Type = T;
};

// The member type and natural kind of a C++ type. Data-model objects name their own kind through a
// static constexpr PropertyKind propertyKind (TrevalonUniqueObject: embedded object; the containers
// and file members: theirs).
template <typename T>
constexpr MemberType memberTypeOf() {
  if constexpr (std::is_same_v<T, std::string>)
    return MemberType::Text;
  else if constexpr (std::is_same_v<T, TrevalonUniqueId>)
    return MemberType::UniqueId;
  else if constexpr (std::is_same_v<T, bool>)
    return MemberType::Bool;
  else if constexpr (std::is_same_v<T, int8_t>)
    return MemberType::Int8;
  else if constexpr (std::is_same_v<T, uint8_t>)
    return MemberType::UInt8;
  else if constexpr (std::is_same_v<T, int16_t>)
    return MemberType::Int16;
  else if constexpr (std::is_same_v<T, uint16_t>)
    return MemberType::UInt16;
  else if constexpr (std::is_same_v<T, int32_t>)
    return MemberType::Int32;
  else if constexpr (std::is_same_v<T, uint32_t>)
    return MemberType::UInt32;
  else if constexpr (std::is_same_v<T, int64_t>)
    return MemberType::Int64;
  else if constexpr (std::is_same_v<T, uint64_t>)
    return MemberType::UInt64;
  else if constexpr (std::is_same_v<T, float>)
    return MemberType::Float;
  else if constexpr (std::is_same_v<T, double>)
    return MemberType::Double;
  else if constexpr (std::is_same_v<T, TrevalonJson>)
    return MemberType::Json;
  else if constexpr (std::is_same_v<T, TrevalonVersion>)
    return MemberType::Version;
  else if constexpr (std::is_same_v<T, TrevalonDateTime>)
    return MemberType::DateTime;
  else if constexpr (std::is_base_of_v<TrevalonEnum, T>)
    return MemberType::Enum;
  else if constexpr (std::is_base_of_v<TrevalonObject, T>)
    return MemberType::Object;
  else
    static_assert(AlwaysFalse<T>::value, "this member type cannot be a property");
}

template <typename T>
constexpr PropertyKind naturalKindOf() {
  constexpr MemberType type = memberTypeOf<T>();
  if constexpr (type == MemberType::Text)
    return PropertyKind::String;
  else if constexpr (type == MemberType::UniqueId)
    return PropertyKind::IdReference;
  else if constexpr (type == MemberType::Enum)
    return PropertyKind::Enumeration;
  else if constexpr (type == MemberType::Bool)
    return PropertyKind::Bool;
  else if constexpr (type == MemberType::Int8)
    return PropertyKind::Int8;
  else if constexpr (type == MemberType::UInt8)
    return PropertyKind::UInt8;
  else if constexpr (type == MemberType::Int16)
    return PropertyKind::Int16;
  else if constexpr (type == MemberType::UInt16)
    return PropertyKind::UInt16;
  else if constexpr (type == MemberType::Int32)
    return PropertyKind::Int32;
  else if constexpr (type == MemberType::UInt32)
    return PropertyKind::UInt32;
  else if constexpr (type == MemberType::Int64)
    return PropertyKind::Int64;
  else if constexpr (type == MemberType::UInt64)
    return PropertyKind::UInt64;
  else if constexpr (type == MemberType::Float)
    return PropertyKind::Float;
  else if constexpr (type == MemberType::Double)
    return PropertyKind::Double;
  else if constexpr (type == MemberType::Json)
    return PropertyKind::Json;
  else if constexpr (type == MemberType::Version)
    return PropertyKind::Version;
  else if constexpr (type == MemberType::DateTime)
    return PropertyKind::DateTime;
  else
    return T::propertyKind;
}

// The one kind a member may carry besides its natural one: the object's own Id is a String record.
template <typename T>
constexpr bool kindAllowed(PropertyKind kind) {
  if (kind == naturalKindOf<T>()) return true;
  return memberTypeOf<T>() == MemberType::UniqueId && kind == PropertyKind::String;
}

template <typename T>
using AccessType =
    std::conditional_t<memberTypeOf<T>() == MemberType::Object, TrevalonObject,
                       std::conditional_t<memberTypeOf<T>() == MemberType::Enum, TrevalonEnum, T>>;

template <auto Member>
void* accessMember(TrevalonObject& base) {
  using Class = typename MemberPointer<decltype(Member)>::Class;
  using Type = typename MemberPointer<decltype(Member)>::Type;
  Class& object = static_cast<Class&>(base);
  return static_cast<AccessType<Type>*>(&(object.*Member));
}

}  // namespace property_detail

// A record for the member at Member (a pointer to a data member, e.g. &Point3d::mX) under the JSON key
// name. The kind is the member type's own unless given; a kind that does not fit the type fails to
// compile.
template <auto Member, PropertyKind Kind = property_detail::naturalKindOf<
                           typename property_detail::MemberPointer<decltype(Member)>::Type>()>
constexpr PropertyDescriptor makeProperty(const char* name, const char* defaultText = nullptr) {
  using Type = typename property_detail::MemberPointer<decltype(Member)>::Type;
  static_assert(property_detail::kindAllowed<Type>(Kind), "property kind does not fit the member's type");
  return PropertyDescriptor{name,
                            name,
                            name,
                            &property_detail::accessMember<Member>,
                            Kind,
                            property_detail::memberTypeOf<Type>(),
                            defaultText != nullptr ? 1u : 0u,
                            defaultText};
}

// The record that closes every table.
constexpr PropertyDescriptor endProperty() {
  return PropertyDescriptor{nullptr,           nullptr,          nullptr, nullptr,
                            PropertyKind::End, MemberType::None, 0,       nullptr};
}

template <typename T>
T& PropertyDescriptor::memberOf(TrevalonObject& object) const {
  return *static_cast<T*>(member(object));
}

}  // namespace TrevalonDataModel
