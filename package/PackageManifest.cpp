// Manifest validation walks the parsed document with type tests before every access, so jsoncpp never
// raises one of its own exceptions here; the first violation ends the read with its fixed text.
#include "package/PackageManifest.h"

#include <json/reader.h>

#include <memory>
#include <sstream>

#include "diagnostics/Uuid.h"

namespace ORVELKASTOSolver {

namespace {

// Both sides use this text: readContent compares it byte for byte and toJson writes it. Changing
// it makes manifests written earlier fail with kNotRecognized.
const char* const kSchemaName = "ORVELKASTO package manifest";

// Thrown for a root that is not an object, for a schema name other than kSchemaName, and in place
// of a jsoncpp exception that reaches PackageManifest::read.
const char* const kNotRecognized = "Manifest not a recognized schema";
const char* const kMissingSchemaName = "Manifest is missing the schema name";
const char* const kMissingVersion = "Manifest is missing a version";
const char* const kBadVersion = "Manifest is not a version that can be read";
const char* const kMissingFormat = "Manifest is missing the working model format";
const char* const kMissingFormatType = "Manifest is missing the working model format type";
const char* const kBadFormatType = "Manifest has a bad working model format type";
const char* const kMissingFormatVersion = "Manifest is missing the working model format version";
const char* const kMissingModels = "Manifest is missing working models";
const char* const kNoModels = "Manifest has no working models";
const char* const kBadModel = "Manifest has a bad working model";
const char* const kMissingModelUuid = "Manifest is missing a working model UUID";
const char* const kBadModelStudyUuid = "Manifest has a bad working model study UUID";
const char* const kMissingModelFolder = "Manifest is missing a working model folder";
const char* const kMissingModelFile = "Manifest is missing a working model file";
const char* const kMissingPidScheme = "Manifest is missing a working model PID scheme";
const char* const kBadPidScheme = "Manifest has a bad working model PID scheme";
const char* const kMissingModelName = "Manifest is missing a working model name";
const char* const kMissingStudies = "Manifest is missing working model studies";
const char* const kNoStudies = "Manifest has no working model studies";
const char* const kBadStudy = "Manifest has a bad study";
const char* const kMissingStudyUuid = "Manifest is missing a study UUID";
const char* const kMissingStudyFile = "Manifest is missing a study file";
const char* const kMissingStudyName = "Manifest is missing a study name";
const char* const kMissingStudyType = "Manifest is missing a study type";

// The member `key` of an object value, or null. Only called on objects: jsoncpp asserts otherwise.
const Json::Value* member(const Json::Value& object, const char* key) {
  // The two pointers mark the start and end of the key, so its length has to be added. Unlike the
  // non-const operator[], find does not insert a null member when the key is absent.
  return object.find(key, key + std::char_traits<char>::length(key));
}

// The text of member `key`, which must be a string; else throws `missing`.
std::string requiredText(const Json::Value& object, const char* key, const char* missing) {
  const Json::Value* value = member(object, key);
  // The type test matters because asString would turn a number such as 7 into "7". A JSON null is
  // rejected like an absent member, while an empty string passes.
  if (value == nullptr || !value->isString()) throw PackageManifest::Exception(missing);
  return value->asString();
}

// These texts must equal the ones readContent compares the format type with, or a manifest written
// by toJson could not be read back.
const char* formatText(PackageManifest::WorkingModelFormat format) {
  switch (format) {
    case PackageManifest::WorkingModelFormat::NeutralACIS:
      return "NeutralACIS";
    case PackageManifest::WorkingModelFormat::QuarvineKMF:
      return "QuarvineKMF";
  }
  // Reached only for a value outside the enumerators, such as one made by a cast. readContent
  // rejects this text with kBadFormatType.
  return "???";
}

// The counterpart of the comparisons in readWorkingModel, which accept exactly these two
// spellings, including their case.
const char* pidSchemeText(PackageManifest::PidScheme scheme) {
  switch (scheme) {
    case PackageManifest::PidScheme::perEntity:
      return "perEntity";
    case PackageManifest::PidScheme::global:
      return "global";
  }
  return "???";
}

// Staging copy of the manifest's fields. A reader that throws halfway drops it whole, so models
// already collected never reach the PackageManifest.
struct Content {
  int version = 1;
  std::string producer;
  std::map<PackageManifest::WorkingModelKey, PackageManifest::WorkingModel> workingModels;
  PackageManifest::WorkingModelFormat format = PackageManifest::WorkingModelFormat::NeutralACIS;
  std::string formatVersion;
};

}  // namespace

// Reads into a fresh content; the manifest takes it over only when every test has passed.
struct ManifestReader {
  // Adds to whatever studies the model already holds, which is how entries with the same model key
  // are merged. The caller has already made sure that the value is a non-empty array.
  static void readStudies(const Json::Value& studies, PackageManifest::WorkingModel& model) {
    for (const Json::Value& element : studies) {
      if (!element.isObject()) throw PackageManifest::Exception(kBadStudy);
      // All four texts are checked before the uuid is looked up, so a repeated study that lacks
      // its name, for example, still fails the whole read instead of being skipped.
      std::string uuid = requiredText(element, "uuid", kMissingStudyUuid);
      std::string file = requiredText(element, "file", kMissingStudyFile);
      std::string name = requiredText(element, "name", kMissingStudyName);
      std::string type = requiredText(element, "type", kMissingStudyType);
      // A repeated study uuid keeps the first study.
      auto [it, inserted] = model.studies_.try_emplace(uuid, uuid);
      if (!inserted) continue;
      it->second.setFile(file);
      it->second.setName(name);
      it->second.setType(type);
    }
  }

  static void readWorkingModel(const Json::Value& element, Content& content) {
    if (!element.isObject()) throw PackageManifest::Exception(kBadModel);
    std::string uuid = requiredText(element, "uuid", kMissingModelUuid);
    // Optional member: when it is absent the text stays empty and goes into the key like that, but
    // a member that is present and not a string is a violation.
    std::string studyUuid;
    if (const Json::Value* value = member(element, "studyUuid")) {
      if (!value->isString()) throw PackageManifest::Exception(kBadModelStudyUuid);
      studyUuid = value->asString();
    }
    std::string folder = requiredText(element, "folder", kMissingModelFolder);
    std::string file = requiredText(element, "file", kMissingModelFile);
    std::string schemeText = requiredText(element, "pidScheme", kMissingPidScheme);
    // Needs no initial value, since each branch below either assigns it or throws.
    PackageManifest::PidScheme scheme;
    if (schemeText == "global") {
      scheme = PackageManifest::PidScheme::global;
    } else if (schemeText == "perEntity") {
      scheme = PackageManifest::PidScheme::perEntity;
    } else {
      throw PackageManifest::Exception(kBadPidScheme);
    }
    std::string name = requiredText(element, "name", kMissingModelName);
    // The studies are tested before the model is inserted, and also for an entry whose key is
    // already known, so a duplicate entry has to be as complete as the first one.
    const Json::Value* studies = member(element, "studies");
    if (studies == nullptr || !studies->isArray()) throw PackageManifest::Exception(kMissingStudies);
    if (studies->empty()) throw PackageManifest::Exception(kNoStudies);

    // A model whose key is already there keeps its first folder, file and name and gains the new studies.
    PackageManifest::WorkingModelKey key{uuid, scheme, studyUuid};
    // Two entries with the same uuid and study UUID and the scheme "global" share one model, while
    // a third that differs only in having "perEntity" becomes a model of its own. The first uuid
    // goes into the key and the others build the WorkingModel, so both carry the same values.
    auto [it, inserted] = content.workingModels.try_emplace(key, uuid, scheme, studyUuid);
    if (inserted) {
      it->second.setFolder(folder);
      it->second.setFile(file);
      it->second.setName(name);
    }
    readStudies(*studies, it->second);
  }

  // The order of the tests is part of the behaviour: a document with several violations is
  // reported by the first one met here. One with a wrong version and no working models gives
  // kBadVersion, not kMissingModels.
  static Content readContent(const Json::Value& document) {
    Content content;
    if (!document.isObject()) throw PackageManifest::Exception(kNotRecognized);
    const std::string schemaName = requiredText(document, "name", kMissingSchemaName);
    if (schemaName != kSchemaName) throw PackageManifest::Exception(kNotRecognized);

    const Json::Value* version = member(document, "version");
    // The string "1" counts as missing because it is not an integer. The number 2 passes this test
    // and fails the next one with kBadVersion.
    if (version == nullptr || !version->isInt()) throw PackageManifest::Exception(kMissingVersion);
    content.version = version->asInt();
    if (content.version != 1) throw PackageManifest::Exception(kBadVersion);

    const Json::Value* producer = member(document, "producer");
    // The producer is only informative: when it is missing or not a string it stays empty and the
    // read goes on.
    if (producer != nullptr && producer->isString()) content.producer = producer->asString();

    const Json::Value* format = member(document, "workingModelFormat");
    if (format == nullptr || !format->isObject()) throw PackageManifest::Exception(kMissingFormat);
    const std::string formatType = requiredText(*format, "type", kMissingFormatType);
    if (formatType == "NeutralACIS") {
      content.format = PackageManifest::WorkingModelFormat::NeutralACIS;
    } else if (formatType == "QuarvineKMF") {
      content.format = PackageManifest::WorkingModelFormat::QuarvineKMF;
    } else {
      throw PackageManifest::Exception(kBadFormatType);
    }
    // Kept as text and not compared with the format type, so any string is accepted, even an empty
    // one.
    content.formatVersion = requiredText(*format, "version", kMissingFormatVersion);

    const Json::Value* models = member(document, "workingModels");
    if (models == nullptr || !models->isArray()) throw PackageManifest::Exception(kMissingModels);
    if (models->empty()) throw PackageManifest::Exception(kNoModels);
    for (const Json::Value& element : *models) readWorkingModel(element, content);
    return content;
  }
};

bool PackageManifest::WorkingModel::hasStudyUuid() const { return studyUuid_ != nilUuid(); }

std::vector<const PackageManifest::Study*> PackageManifest::WorkingModel::studies() const {
  std::vector<const Study*> result;
  result.reserve(studies_.size());
  // The pointers lead into the map's nodes, which do not move when further studies are added.
  for (const auto& [uuid, study] : studies_) result.push_back(&study);
  return result;
}

PackageManifest::Study& PackageManifest::WorkingModel::addStudy(const std::string& uuid) {
  // An existing study comes back with its file, name and type untouched. The reference stays valid
  // across later addStudy calls because map nodes keep their place.
  return studies_.try_emplace(uuid, uuid).first->second;
}

const std::string& PackageManifest::fileName() {
  // Created on the first call, so it can be used during the start-up of other static objects
  // without depending on their order.
  static const std::string kFileName = "manifest.json";
  return kFileName;
}

bool PackageManifest::parse(const std::string& text, Json::Value& document) {
  try {
    Json::CharReaderBuilder builder;
    std::istringstream in(text);
    std::string errors;
    // Parsing goes into a local value so that the caller's document changes only on success. The
    // reader's error text is dropped, since the caller learns only true or false.
    Json::Value parsed;
    if (!Json::parseFromStream(builder, in, &parsed, &errors)) return false;
    document = std::move(parsed);
    return true;
  } catch (const Json::Exception&) {
    // The reader throws rather than reports when nesting exceeds its stack limit.
    return false;
  }
}

void PackageManifest::read(const Json::Value& document) {
  Content content;
  try {
    content = ManifestReader::readContent(document);
  } catch (const Json::Exception&) {
    // Not reached with the type tests above; kept so that no jsoncpp text can ever leave the reader.
    throw Exception(kNotRecognized);
  }
  version_ = content.version;
  producer_ = std::move(content.producer);
  // This frees the old map's nodes, which ends the life of every pointer handed out earlier by
  // workingModels, studies and findStudy.
  workingModels_ = std::move(content.workingModels);
  format_ = content.format;
  formatVersion_ = std::move(content.formatVersion);
}

// The document must be null or an object, as jsoncpp requires for access by name. Members under
// other names that it already holds are left in place.
void PackageManifest::toJson(Json::Value& document) const {
  document["name"] = kSchemaName;
  // A constant suffices because version_ starts at 1 and read accepts no other value.
  document["version"] = 1;
  document["producer"] = producer_;
  Json::Value format(Json::objectValue);
  format["type"] = formatText(format_);
  format["version"] = formatVersion_;
  document["workingModelFormat"] = format;
  // The explicit array type makes an empty manifest write [] instead of null. Reading that back
  // gives kNoModels, whereas null would give kMissingModels.
  Json::Value models(Json::arrayValue);
  for (const auto& [key, model] : workingModels_) {
    Json::Value entry(Json::objectValue);
    entry["uuid"] = model.uuid();
    // The nil UUID stands for a model without a study UUID of its own, so it is not written out.
    if (model.hasStudyUuid()) entry["studyUuid"] = model.studyUuid();
    entry["folder"] = model.folder();
    entry["file"] = model.file();
    entry["pidScheme"] = pidSchemeText(model.pidScheme());
    entry["name"] = model.name();
    Json::Value studies(Json::arrayValue);
    for (const auto& [uuid, study] : model.studies_) {
      Json::Value item(Json::objectValue);
      item["uuid"] = study.uuid();
      item["file"] = study.file();
      item["name"] = study.name();
      item["type"] = study.type();
      studies.append(item);
    }
    entry["studies"] = studies;
    models.append(entry);
  }
  document["workingModels"] = models;
}

std::vector<const PackageManifest::WorkingModel*> PackageManifest::workingModels() const {
  std::vector<const WorkingModel*> result;
  result.reserve(workingModels_.size());
  for (const auto& [key, model] : workingModels_) result.push_back(&model);
  return result;
}

std::pair<const PackageManifest::WorkingModel*, const PackageManifest::Study*> PackageManifest::findStudy(
    const std::string& studyUuid) const {
  // Models have to be tried one after another because their map is ordered by model key, not by
  // study. When two models hold the same study uuid, the one with the smaller key wins.
  for (const auto& [key, model] : workingModels_) {
    auto it = model.studies_.find(studyUuid);
    if (it != model.studies_.end()) return {&model, &it->second};
  }
  return {nullptr, nullptr};
}

// The version pair matters only for QuarvineKMF, where {12, 3} becomes "12.3"; for NeutralACIS it
// is ignored.
void PackageManifest::setWorkingModelFormat(WorkingModelFormat format, std::pair<int, int> version) {
  format_ = format;
  switch (format) {
    case WorkingModelFormat::NeutralACIS:
      formatVersion_ = "7";
      break;
    case WorkingModelFormat::QuarvineKMF:
      formatVersion_ = std::to_string(version.first) + "." + std::to_string(version.second);
      break;
    default:
      formatVersion_.clear();
  }
}

PackageManifest::WorkingModel& PackageManifest::addWorkingModel(const std::string& uuid,
                                                                PidScheme pidScheme) {
  // With the nil UUID, hasStudyUuid is false for the new model and toJson leaves the member out.
  return addWorkingModel(uuid, pidScheme, nilUuid());
}

PackageManifest::WorkingModel& PackageManifest::addWorkingModel(const std::string& uuid, PidScheme pidScheme,
                                                                const std::string& studyUuid) {
  // Key and model are built from the same three values, and WorkingModel has no setter for them,
  // so a model's own fields keep agreeing with the key it is stored under. An existing model is
  // returned unchanged.
  return workingModels_.try_emplace(WorkingModelKey{uuid, pidScheme, studyUuid}, uuid, pidScheme, studyUuid)
      .first->second;
}

}  // namespace ORVELKASTOSolver
