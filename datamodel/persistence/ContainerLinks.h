// The steps that object arrays and object pointers share when they follow one relationship link:
// checking the link, making the linked object through the type factory (as the container's element
// class, keeping the stored class name, when the stored class is unknown), validating its id,
// looking up its entry, and loading it with the cache's guard against cycles. The containers file
// the messages through their own addMessage, given here as a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/core/DeferredLink.h"
#include "datamodel/core/TrevalonJson.h"

namespace TrevalonDataModel {

class TrevalonCache;
class TrevalonMessages;
class TrevalonObject;
class TrevalonUniqueObject;
struct LoadOptions;

using ContainerMessage = std::function<int32_t(int32_t code, const std::string& text)>;

struct ResolvedLink {
  enum Outcome { Ready, Skipped, Stop };
  Outcome outcome = Stop;
  int32_t code = 0;  // Stop: the code to return; Skipped: 1000
  std::shared_ptr<TrevalonUniqueObject> object;
  // The linked object's entry as the cache holds it (Ready: never null).
  const TrevalonJson* entry = nullptr;
  std::string id;
  std::string type;
};

struct LinkContext {
  TrevalonCache& cache;
  const std::string& ownerId;
  const char* className;  // the container's element class
  // Whether a made object is an element of the container.
  bool (*isElement)(const TrevalonUniqueObject& object);
  // The type-mismatch text quotes the type with '"' (pointers) or '\'' (arrays).
  char typeQuote;
  const ContainerMessage& message;
};

// Resolves link up to the point where the element may be loaded.
ResolvedLink resolveLink(const LinkContext& context, const Json::Value& link);

// Whether options defer the loading of element.
bool isDeferredElement(const LoadOptions* options, const TrevalonObject& element);

// Loads element from entry inside the cache's link guard: a link back to an object being loaded (or
// a chain too deep) files -9987 and returns it without loading.
int32_t loadLinkedElement(const LinkContext& context, TrevalonObject& element, const std::string& id,
                          const TrevalonJson& entry, TrevalonMessages& messages, const LoadOptions* options);

// The entries of the deferred links' objects and of all they link, each once, as the cache holds
// them: what a save writes back in place of the unloaded objects.
std::vector<TrevalonJson> deferredEntries(const TrevalonObject& holder, TrevalonCache& cache,
                                          const std::vector<DeferredLink>& links);

// The "Name" text of an object (its String property so named, base tables first), or null.
const char* objectNameOf(TrevalonObject& object);

}  // namespace TrevalonDataModel
