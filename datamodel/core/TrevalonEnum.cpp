// Enumeration base and the process-wide registry of names kept from newer versions.
#include "datamodel/core/TrevalonEnum.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "datamodel/core/TextHelpers.h"

namespace TrevalonDataModel {

namespace {

// Kept names of one enumeration in order of first registration. Each text is its own heap object so
// that the pointers handed out by toName stay valid while the list grows.
struct KeptNames {
  std::vector<std::unique_ptr<const std::string>> names;
  std::map<std::string, size_t, std::less<>> positions;
};

class UnknownNameRegistry {
 public:
  static UnknownNameRegistry& instance() {
    // Never destroyed: names handed out must outlive every static object that may still print them.
    static UnknownNameRegistry* registry = new UnknownNameRegistry();
    return *registry;
  }

  // The position of name in className's list, appending it when new.
  size_t keep(const std::string& className, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    KeptNames& list = lists_[className];
    auto it = list.positions.find(name);
    if (it != list.positions.end()) return it->second;
    list.names.push_back(std::make_unique<const std::string>(name));
    list.positions.emplace(name, list.names.size() - 1);
    return list.names.size() - 1;
  }

  const char* nameAt(const std::string& className, int64_t position) {
    std::lock_guard<std::mutex> lock(mutex_);
    const KeptNames& list = lists_[className];
    if (position < 0 || position >= static_cast<int64_t>(list.names.size())) return "";
    return list.names[static_cast<size_t>(position)]->c_str();
  }

 private:
  std::mutex mutex_;
  std::map<std::string, KeptNames, std::less<>> lists_;
};

}  // namespace

int TrevalonEnum::highestValue() const { return 0; }

bool TrevalonEnum::registerUnknownName(const char* className, const std::string& name, int32_t* value) const {
  if (value == nullptr) return false;
  size_t position = UnknownNameRegistry::instance().keep(className ? className : "", name);
  // Kept values are only meaningful in this process; saturate rather than wrap for absurd counts.
  int64_t v = static_cast<int64_t>(highestValue()) + 1 + static_cast<int64_t>(position);
  *value = v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
  return true;
}

const char* TrevalonEnum::unknownName(const char* className, int32_t value) const {
  int64_t position = static_cast<int64_t>(value) - highestValue() - 1;
  return UnknownNameRegistry::instance().nameAt(className ? className : "", position);
}

std::string TrevalonEnum::stripNamespace(const char* text) {
  if (text == nullptr) return std::string();
  std::string_view view(text);
  size_t colon = view.find(':');
  if (colon != std::string_view::npos && colon + 1 < view.size() && view[colon + 1] == ':') {
    return std::string(view.substr(colon + 2));
  }
  return std::string(view);
}

bool TrevalonEnum::parseWithNames(std::span<const EnumName> names, const char* className, int32_t startValue,
                                  const char* text, bool keepUnknown) {
  value_ = startValue;
  std::string name = stripNamespace(text);
  for (const EnumName& entry : names) {
    if (equalsIgnoreCase(name, entry.name)) {
      value_ = entry.value;
      return true;
    }
  }
  if (!keepUnknown) return false;
  return registerUnknownName(className, name, &value_);
}

const char* TrevalonEnum::nameWithNames(std::span<const EnumName> names, const char* className,
                                        bool resolveUnknown) const {
  for (const EnumName& entry : names) {
    if (entry.value == value_) return entry.name;
  }
  if (!resolveUnknown) return "";
  return unknownName(className, value_);
}

}  // namespace TrevalonDataModel
