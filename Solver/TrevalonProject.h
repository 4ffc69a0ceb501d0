// The solve's only door into the data model: opens a study folder's project, selects the study to
// solve, answers the settings that steer the solve and stores the solve's results (solver study, results
// object, convergence table, status). Every data-model failure leaves it as one exception type whose text
// lists the data model's error messages. One thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/ConvergenceRowSink.h"

namespace TrevalonDataModel {
class ConvergenceTable;
class DesignOutcomeSimulation;
class ProblemDefinitionStudySimulation;
class ProjectSimulation;
class SolverStudySimulation;
}  // namespace TrevalonDataModel

namespace ORVELKASTOSolver {

class JobSizeLimiter;

class TrevalonProject : public ConvergenceRowSink {
 public:
  class Exception : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  struct RefinementSettings {
    std::uint64_t maxSteps = 0;
    double adaptiveThreshold = 0;
    double refinementThreshold = 0;
    int resultComponent = 0;  // the solver's result-component number
    bool globalRefinement = false;
    std::uint32_t mode = 0;
  };

  // The ApplicationData entry (ApplicationName, Name) that holds the host's study annotations.
  static std::string hostApplicationId();
  static std::string annotationKey();
  // Test hooks: replace the two settings for the whole process; an empty text restores the default.
  static void setHostApplicationId(const std::string& id);
  static void setAnnotationKey(const std::string& key);

  TrevalonProject();
  ~TrevalonProject() override;
  TrevalonProject(const TrevalonProject&) = delete;
  TrevalonProject& operator=(const TrevalonProject&) = delete;

  // Opens the project of `path` (a project folder or its "project.json") and makes it the wrapper's,
  // forgetting the study, solver study and results object. On failure the wrapper keeps what it had.
  void load(const std::filesystem::path& path);
  // Saves the whole project into `folder` as one "project.json".
  void save(const std::filesystem::path& folder);
  // Throws "No Trevalon project is loaded" / "No current study is set".
  void checkLoaded(bool requireStudy) const;

  // The id of the only problem-definition study; empty when there are none or several.
  std::optional<std::string> onlyStudy() const;
  // Makes the study with `id` current and chooses its job-size limiter.
  void selectStudy(const std::string& id);
  std::string studyName() const;
  // Null before a study was selected.
  const JobSizeLimiter* jobLimiter() const { return jobLimiter_.get(); }
  std::optional<RefinementSettings> refinementSettings() const;
  bool refinementAllowed() const;
  bool contactsSupported() const;
  bool meshWithEdges() const;
  bool notExplicitWithSolidBody() const;
  bool hasSolidBodyInMappingData() const;
  std::optional<std::uint32_t> numberOfModes() const;

  // Found or created on first use, then kept; owned by the project.
  TrevalonDataModel::SolverStudySimulation* solverStudy();
  TrevalonDataModel::DesignOutcomeSimulation* resultsObject();
  TrevalonDataModel::ConvergenceTable* convergenceTable();
  void setConvergenceColumns(const std::vector<int>& resultComponents);
  void resizeConvergenceColumns(std::size_t n);
  void addConvergenceRow(const std::vector<double>& values) override;
  // `status` is a SolverStudyStatusType value.
  void setStatus(int status, const std::string& errorMessage);
  // `fileType` is a DesignOutcomeExternalFileNameReferenceType value.
  void addExternalFileReference(int fileType, const std::string& fileName);

  // The loaded project; null before a successful load.
  TrevalonDataModel::ProjectSimulation* project() const { return project_.get(); }
  TrevalonDataModel::ProblemDefinitionStudySimulation* currentStudy() const { return currentStudy_.get(); }

 private:
  std::unique_ptr<TrevalonDataModel::ProjectSimulation> project_;
  std::shared_ptr<TrevalonDataModel::ProblemDefinitionStudySimulation> currentStudy_;
  TrevalonDataModel::SolverStudySimulation* solverStudy_ = nullptr;
  TrevalonDataModel::DesignOutcomeSimulation* resultsObject_ = nullptr;
  std::unique_ptr<JobSizeLimiter> jobLimiter_;
};

// The solver's result-component number of a MeshFieldType value; throws TrevalonProject::Exception
// "Unrecognized TDM result component type" for a type the solver does not track.
int resultComponentNumber(int meshFieldType);

// A SolverStudyStatusType value from its name (letter case ignored); Unresolved for any other text.
int parseSolverStudyStatus(const std::string& text);
// A DesignOutcomeExternalFileNameReferenceType value from its name (letter case ignored); Undefined for
// any other text.
int parseExternalFileNameReferenceType(const std::string& text);

// The first item whose Name equals `name` exactly, or end().
template <typename ItemArray>
auto findApplicationDataItem(const ItemArray& items, const std::string& name) {
  auto it = items.begin();
  while (it != items.end() && (*it)->getName() != name) ++it;
  return it;
}

// The first element whose Id equals `id`, or end().
template <typename ObjectArray, typename Id>
auto findObjectById(const ObjectArray& objects, const Id& id) {
  auto it = objects.begin();
  while (it != objects.end() && !((*it)->id() == id)) ++it;
  return it;
}

}  // namespace ORVELKASTOSolver
