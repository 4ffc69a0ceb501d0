// The in-memory form of a package's "manifest.json": the working models (solid geometry files, each in a
// folder of the package) and the studies defined on them. Reading validates a parsed document against the
// manifest schema and rejects the first violation with one fixed text; the builders let a producer make a
// manifest, which `toJson` writes back.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <json/value.h>

#include "diagnostics/TextException.h"

namespace ORVELKASTOSolver {

struct ManifestReader;

class PackageManifest {
 public:
  class Exception : public TextException {
   public:
    using TextException::TextException;
  };

  enum class WorkingModelFormat { NeutralACIS = 0, QuarvineKMF = 1 };
  enum class PidScheme { perEntity = 0, global = 1 };

  class Study {
   public:
    explicit Study(std::string uuid) : uuid_(std::move(uuid)) {}
    const std::string& uuid() const { return uuid_; }
    const std::string& file() const { return file_; }
    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }
    void setFile(const std::string& file) { file_ = file; }
    void setName(const std::string& name) { name_ = name; }
    void setType(const std::string& type) { type_ = type; }

   private:
    std::string uuid_;
    std::string file_;
    std::string name_;
    std::string type_;
  };

  class WorkingModel {
   public:
    WorkingModel(std::string uuid, PidScheme pidScheme, std::string studyUuid)
        : uuid_(std::move(uuid)), studyUuid_(std::move(studyUuid)), pidScheme_(pidScheme) {}
    const std::string& uuid() const { return uuid_; }
    const std::string& studyUuid() const { return studyUuid_; }
    // True when the study UUID is not the nil UUID text (an empty one counts as present).
    bool hasStudyUuid() const;
    const std::string& folder() const { return folder_; }
    const std::string& file() const { return file_; }
    const std::string& name() const { return name_; }
    PidScheme pidScheme() const { return pidScheme_; }
    // The studies in uuid byte order; pointers stay valid until the manifest is read again or destroyed.
    std::vector<const Study*> studies() const;

    void setFolder(const std::string& folder) { folder_ = folder; }
    void setFile(const std::string& file) { file_ = file; }
    void setName(const std::string& name) { name_ = name; }
    // The study with `uuid`, created with empty file, name and type when absent.
    Study& addStudy(const std::string& uuid);

   private:
    friend class PackageManifest;
    friend struct ManifestReader;
    std::string uuid_;
    std::string studyUuid_;
    std::string folder_;
    std::string file_;
    std::string name_;
    PidScheme pidScheme_;
    std::map<std::string, Study> studies_;
  };

  // Working models are ordered by uuid, then PID scheme (perEntity first), then study UUID; texts compare
  // as unsigned bytes.
  struct WorkingModelKey {
    std::string uuid;
    PidScheme pidScheme = PidScheme::perEntity;
    std::string studyUuid;
    bool operator<(const WorkingModelKey& other) const {
      return std::tie(uuid, pidScheme, studyUuid) < std::tie(other.uuid, other.pidScheme, other.studyUuid);
    }
  };

  // Version 1, no producer, no working models, NeutralACIS "7".
  PackageManifest() = default;

  // "manifest.json".
  static const std::string& fileName();

  // Parses a manifest file's text with the reader settings the format has always had (jsoncpp's defaults:
  // comments, trailing commas and text after the value are accepted). False when it is not JSON; never
  // throws for bad input.
  static bool parse(const std::string& text, Json::Value& document);

  // Validates `document` and, when it is valid, replaces the whole content with it. Throws `Exception`
  // with the first violation's text; the manifest then keeps its earlier content.
  void read(const Json::Value& document);
  // Sets the manifest's members into `document`.
  void toJson(Json::Value& document) const;

  int version() const { return version_; }
  const std::string& producer() const { return producer_; }
  WorkingModelFormat workingModelFormat() const { return format_; }
  const std::string& workingModelFormatVersion() const { return formatVersion_; }
  // The working models in key order; pointers stay valid until the next `read` or destruction.
  std::vector<const WorkingModel*> workingModels() const;

  // The first study whose uuid equals `studyUuid` byte for byte (models in key order, studies in uuid
  // order), with its working model; both null when none matches.
  std::pair<const WorkingModel*, const Study*> findStudy(const std::string& studyUuid) const;

  void setProducer(const std::string& producer) { producer_ = producer; }
  // NeutralACIS always has version "7"; QuarvineKMF gets "<major>.<minor>".
  void setWorkingModelFormat(WorkingModelFormat format, std::pair<int, int> version);
  // The working model with this key, created with empty folder, file and name when absent; without a
  // study UUID the nil UUID text is used.
  WorkingModel& addWorkingModel(const std::string& uuid, PidScheme pidScheme);
  WorkingModel& addWorkingModel(const std::string& uuid, PidScheme pidScheme, const std::string& studyUuid);

 private:
  int version_ = 1;
  std::string producer_;
  std::map<WorkingModelKey, WorkingModel> workingModels_;
  WorkingModelFormat format_ = WorkingModelFormat::NeutralACIS;
  std::string formatVersion_ = "7";
};

}  // namespace ORVELKASTOSolver
