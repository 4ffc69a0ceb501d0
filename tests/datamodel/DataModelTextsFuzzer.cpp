// Feeds arbitrary bytes to the readers of texts that come from project files: JSON entries through
// the version check and the JSON holder, and the raw bytes through the date-time, version, id,
// enumeration, escaping and wide-text readers, and the commit record a killed save leaves (a folder
// others write can hold a crafted one). None of them may crash, throw or leak; a record read whole
// is exactly the text its steps write.
#include <json/reader.h>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "datamodel/core/JsonText.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonDateTime.h"
#include "datamodel/core/TrevalonJson.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/core/TrevalonVersion.h"
#include "datamodel/core/UnitCategoryType.h"
#include "datamodel/persistence/CommitRecord.h"
#include "datamodel/persistence/TemporaryFiles.h"
#include "datamodel/persistence/VersionCheck.h"

using namespace TrevalonDataModel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  TrevalonDateTime dateTime(text);
  (void)dateTime.toText();
  TrevalonVersion version(text);
  (void)version.isValid();
  TrevalonUniqueId id = TrevalonUniqueId::Undefined();
  (void)id.assign(text);
  // Without keeping: kept names would pile up in the process-wide registry across runs.
  UnitCategoryType category;
  (void)category.parse(text.c_str(), false);
  (void)category.toName(true);
  (void)escapeJsonString(text);
  (void)wideToUtf8(utf8ToWide(text));
  (void)split(text, '.');
  bool complete = false;
  const CommitRecord record = CommitRecord::parse(text, complete);
  if (complete && record.text() != text) __builtin_trap();
  for (const CommitRecord::Step& step : record.steps()) {
    if (!CommitRecord::isInsidePath(step.path)) __builtin_trap();
  }
  (void)isTemporaryName(text);

  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return 0;
  } catch (const Json::Exception&) {
    return 0;  // nesting past the reader's stack limit is thrown, not reported
  }
  TrevalonJson json(root);
  TrevalonUniqueObject object;
  TrevalonMessages messages;
  (void)checkVersion(object, json, messages, false);
  (void)checkVersion(object, json.member("data").element(0), messages, true);
  (void)messages.toText(true, true, true, true);
  for (const std::string& name : json.memberNames()) (void)json.member(name).asText();
  (void)json.toText(1);
  (void)jsonToUniqueId(root);
  return 0;
}
