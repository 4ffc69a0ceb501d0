// Following one relationship link for an object array or pointer.
#include "datamodel/persistence/ContainerLinks.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonClassName.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/core/TrevalonVersion.h"
#include "datamodel/core/TypeFactory.h"
#include "datamodel/persistence/ForwardMembers.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/TrevalonCache.h"

namespace TrevalonDataModel {

namespace {

ResolvedLink stop(int32_t code) {
  ResolvedLink result;
  result.outcome = ResolvedLink::Stop;
  result.code = code;
  return result;
}

// The text memberText gives of a member found already.
std::string scalarTextOf(const Json::Value& member) {
  // jsoncpp's asString throws for arrays and objects, so these give an empty text instead. Numbers
  // and booleans are converted: 12 becomes "12".
  if (member.isNull() || member.isArray() || member.isObject()) return std::string();
  return member.asString();
}

const Json::Value* findMember(const Json::Value& object, std::string_view name) {
  // Unlike operator[] on a mutable value, find adds no null member when the name is absent but
  // returns null. It accepts only objects and null values, so callers must check the kind first.
  return object.find(name.data(), name.data() + name.size());
}

// The text of a link the cache's guard refused, naming the limit it met.
std::string linkRefusalText(const TrevalonCache& cache, TrevalonCache::LinkLimit met, const std::string& id,
                            const std::string& ownerId) {
  const std::string object = "Object \"" + id + "\" ";
  const std::string from = ", from object: " + ownerId;
  switch (met) {
    case TrevalonCache::LinkLimit::Depth:
      return object + "is linked too deeply (more than " + std::to_string(TrevalonCache::maxLinkDepth) +
             " objects in one chain of links)" + from;
    case TrevalonCache::LinkLimit::Loads:
      return object + "is not loaded: the load has made " + std::to_string(cache.linkLoadBound()) +
             " link loads, the most it makes for this folder (objects linked along very many paths)" + from;
    case TrevalonCache::LinkLimit::Cycle:
    case TrevalonCache::LinkLimit::None:
      break;
  }
  return object + "is linked more than once in one chain of links (a cyclic link)" + from;
}

}  // namespace

// Turns a link into an object of the right class and its cached entry, without loading the
// object's members; loadLinkedElement does that. Ready means that both are set, Stop carries the
// code of a failure, and Skipped means that no object could be created. The value returned by
// context.message is the code passed on, so a stop reports what that call answers.
ResolvedLink resolveLink(const LinkContext& context, const Json::Value& link) {
  // Each member looked up once: a load follows a link for every element.
  const Json::Value* idMember = link.isObject() ? findMember(link, "id") : nullptr;
  const Json::Value* typeMember = link.isObject() ? findMember(link, "type") : nullptr;
  // A link that is no object leaves both pointers null and ends here as well. A member that is
  // present but null passes this test and gives an empty text, which is then judged as an id or a
  // type name.
  if (idMember == nullptr || typeMember == nullptr) {
    return stop(context.message(MessageCode::JsonSyntax,
                                "Incorrect syntax in relationships. \"data\" array has missing \"id\" or "
                                "\"type\" member: " +
                                    context.ownerId));
  }
  ResolvedLink result;
  result.id = scalarTextOf(*idMember);
  result.type = scalarTextOf(*typeMember);
  const std::string& id = result.id;
  const std::string& type = result.type;
  // The id is checked before it names a file; the entry is fetched once, for either path.
  auto fetchEntry = [&]() -> int32_t {
    if (!TrevalonUniqueId::isValid(id, true, true)) {
      return context.message(MessageCode::InvalidId, "Invalid ObjectId: \"" + id + "\"");
    }
    int32_t code = MessageCode::Ok;
    result.entry = context.cache.findEntry(id, code);
    if (code != MessageCode::Ok) return context.message(code, "Cannot get object: \"" + id + ".json\"");
    return MessageCode::Ok;
  };

  // The object takes the link's id (its entry holds the same, or the load stops), not a random one.
  auto createForLoad = [&id](const std::string& typeName) {
    std::shared_ptr<TrevalonUniqueObject> object;
    {
      // The scope covers only the construction and ends with this block, before the id is assigned
      // below.
      TrevalonUniqueId::LoadingScope loading;
      object = createObject(typeName);
    }
    // An id the object already has is kept. If the link's text cannot be assigned, the id goes
    // back to its default state; the text itself is judged later by fetchEntry.
    if (object != nullptr && object->id().isUndefined()) {
      TrevalonUniqueId& own = object->id();
      if (!own.assign(id) || own.isUndefined()) own = TrevalonUniqueId();
    }
    return object;
  };
  result.object = createForLoad(type);
  const bool known = result.object != nullptr;
  if (!known) {
    const std::string version = TrevalonVersion::current().getText();
    result.object = createForLoad(context.className);
    if (result.object == nullptr) {
      // This failure answers Skipped and not Stop. It leaves before fetchEntry, so the link's id
      // has not been checked and the result has no entry.
      context.message(MessageCode::ReadingFutureObject,
                      "Type '" + type + "' (" + id + ") is unknown for TrevalonDataModel library version " +
                          version +
                          ". Object has been skipped during load - could not create base class object to "
                          "save forward class data. Object id: '" +
                          context.ownerId + "'");
      result.outcome = ResolvedLink::Skipped;
      result.code = MessageCode::ReadingFutureObject;
      return result;
    }
    // The object is of the base class, so the type name from the link is stored in it; otherwise
    // it would be known only by the base class.
    result.object->setDerivedTypeName(type);
    // The entry is needed at once because setKeptEntry dereferences it. For a known type the fetch
    // waits until the class check below has passed, so a mismatch there costs no lookup.
    if (int32_t code = fetchEntry(); code != MessageCode::Ok) return stop(code);
    result.object->setKeptEntry(*result.entry);
    // The members the base class knows are loaded into the object and saved from it, edits and all;
    // only the others are kept to be written back as they were.
    const TrevalonJson all = context.cache.getRelationships(id);
    const Json::Value& stored = all.value();
    Json::Value unknownMembers;
    // getMemberNames throws for arrays and scalars. Without an object to read, unknownMembers
    // stays null and nothing is kept from it.
    if (stored.isObject()) {
      const std::vector<std::string>& known = result.object->propertyNames();
      for (const std::string& name : stored.getMemberNames()) {
        // The stored name is lowered before the search, so the property names must be lower-case:
        // "Items" matches "items". A member that is kept retains its original spelling.
        if (std::find(known.begin(), known.end(), toLower(name)) == known.end())
          unknownMembers[name] = stored[name];
      }
    }
    const TrevalonJson relationships(unknownMembers);
    result.object->setKeptRelationships(relationships);
    // Only the unknown members are handed over, so the entries collected are those that the base
    // class would not reach by itself.
    result.object->setKeptLinkedEntries(collectLinkedEntries(*result.object, context.cache, relationships));
    context.message(MessageCode::FutureObjectLoaded,
                    "Type '" + type + "' (" + id + ") is unknown for TrevalonDataModel library version " +
                        version + ". Object has been loaded as '" + context.className +
                        "' type, unknown data will not be modified. Object id: '" + context.ownerId + "'");
  }
  if (!context.isElement(*result.object)) {
    const std::string quote(1, context.typeQuote);
    return stop(context.message(MessageCode::ReadingObject,
                                "Error while reading object of type " + quote + type + quote +
                                    " from .json file. C++ type doesn't match type from .json. Object has "
                                    "been skipped."));
  }
  if (known) {
    if (int32_t code = fetchEntry(); code != MessageCode::Ok) return stop(code);
  }
  result.outcome = ResolvedLink::Ready;
  result.code = MessageCode::Ok;
  return result;
}

// Without options, or in mode Everything, nothing is deferred. Otherwise an empty class list
// defers every element, and a filled one only elements of the listed classes.
bool isDeferredElement(const LoadOptions* options, const TrevalonObject& element) {
  if (options == nullptr || options->loadMode == LoadMode::Everything) return false;
  return options->deferredClasses.empty() || isTypeInList(options->deferredClasses, element);
}

int32_t loadLinkedElement(const LinkContext& context, TrevalonObject& element, const std::string& id,
                          const TrevalonJson& entry, TrevalonMessages& messages, const LoadOptions* options) {
  TrevalonCache::LinkLimit met = TrevalonCache::LinkLimit::None;
  // A refused link must not be followed by leaveLink, since it was not entered. Once entered, the
  // link is left again even when load returns an error code; otherwise later links would be
  // measured against a chain that has already ended.
  if (context.cache.enterLink(id, &met) != MessageCode::Ok) {
    return context.message(MessageCode::ReadingObject,
                           linkRefusalText(context.cache, met, id, context.ownerId));
  }
  int32_t code = element.load(context.cache, entry, messages, options);
  context.cache.leaveLink();
  return code;
}

std::vector<TrevalonJson> deferredEntries(const TrevalonObject& holder, TrevalonCache& cache,
                                          const std::vector<DeferredLink>& links) {
  // Without links the cache is not consulted at all.
  if (links.empty()) return {};
  Json::Value data(Json::arrayValue);
  for (const DeferredLink& link : links) {
    Json::Value value;
    value["type"] = link.type;
    value["id"] = link.id;
    data.append(value);
  }
  Json::Value relationships;
  // Wraps the links in the shape of stored relationships, {"deferred": {"data": [{"type": ...,
  // "id": ...}]}}, so that collectLinkedEntries can follow them like any others. The member name
  // "deferred" serves only this temporary document.
  relationships["deferred"]["data"] = data;
  return collectLinkedEntries(holder, cache, TrevalonJson(relationships));
}

// The result points into the object's own string: it is valid only while the object lives and its
// name is unchanged, and must not be freed. It is null when no text property called "Name" exists.
const char* objectNameOf(TrevalonObject& object) {
  TrevalonObject& base = *object.propertyBase();
  const char* name = nullptr;
  forEachPropertyTable(object.propertyTable(), TableOrder::RootFirst, [&](const PropertyTableEntry& entry) {
    for (const PropertyDescriptor* record = entry.table; !record->isEnd(); ++record) {
      // Kind and member type are tested before memberOf reads the member as a std::string; a
      // "Name" of another type is passed over, as reading it that way would be undefined. The name
      // must match in case.
      if (record->kind == PropertyKind::String && record->memberType == MemberType::Text &&
          std::strcmp(record->name, "Name") == 0) {
        name = record->memberOf<std::string>(base).c_str();
        return false;
      }
    }
    return true;
  });
  return name;
}

std::string unqualifiedClassName(const std::type_info& type) {
  int status = 0;
  // With a null buffer the function allocates the text with malloc, so it is released with free,
  // which also accepts the null of a failure. In that case the mangled name is used instead.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  // Cuts after the last "::", so "A::B::C" gives "C"; a name without a qualifier is returned
  // whole.
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace TrevalonDataModel
