// The project wrapper over the data model: loading and saving through the persistence entry points,
// study selection with its job-size limiter, the study settings the solve asks for, and the solver
// study, results object and convergence table created on demand.
#include "Solver/TrevalonProject.h"

#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include "Solver/JobSizeLimiterByElementCount.h"
#include "Solver/JobSizeLimiterWithModes.h"
#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonDateTime.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/common/ApplicationDataItem.h"
#include "datamodel/schema/geometry/ConvergenceTable.h"
#include "datamodel/schema/geometry/DesignOutcomeExternalFileNameReference.h"
#include "datamodel/schema/geometry/DesignOutcomeExternalFileNameReferenceType.h"
#include "datamodel/schema/geometry/DesignOutcomeSimulation.h"
#include "datamodel/schema/geometry/MeshElementOrderType.h"
#include "datamodel/schema/geometry/MeshFieldType.h"
#include "datamodel/schema/geometry/MeshSettingsVariablesTRUVO.h"
#include "datamodel/schema/studies/AdaptiveMeshRefinementSettings.h"
#include "datamodel/schema/studies/LinearBuckling.h"
#include "datamodel/schema/studies/ModalFrequencies.h"
#include "datamodel/schema/studies/ProblemDefinitionStudySimulation.h"
#include "datamodel/schema/studies/ProjectSimulation.h"
#include "datamodel/schema/studies/SimulationType.h"
#include "datamodel/schema/studies/SolveStateType.h"
#include "datamodel/schema/studies/SolverStudySimulation.h"
#include "datamodel/schema/studies/SolverStudyStatusType.h"

namespace ORVELKASTOSolver {

namespace tdm = TrevalonDataModel;

namespace {

// Wraps one data-model project for a solve: a project is loaded, a study in it is selected,
// settings are read from that study, and results are written back before a save. Selecting a study
// also picks the job-size limiter that matches its simulation type. The writing calls build on
// each other on demand: status and file references go through the results object, which needs the
// solver study, which needs a current study. The solver study and results object are kept as raw
// pointers into the loaded project, so they live no longer than it does. Failures surface as
// TrevalonProject::Exception with one of the texts below.
const char* const kDefaultHostApplicationId = "com.trevalon.orvelkasto.host";
const char* const kDefaultAnnotationKey = "com.trevalon.orvelkasto.study-annotations";
const char* const kMappingDataItem = "MappingData";

const char* const kNotLoaded = "No Trevalon project is loaded";
const char* const kNoStudy = "No current study is set";
const char* const kStudyNotFound = "The study was not found in the Trevalon project";
const char* const kNotSimulationStudy = "The Trevalon study did not seem to be a simulation study";
const char* const kNoJobLimiter = "The Trevalon study does not have a valid job limiter";
const char* const kUnknownResultComponent = "Unrecognized TDM result component type";
const char* const kMappingDataParse = "Failed to parse the MappingData annotation";
const char* const kMappingDataCorrupt = "Corrupt MappingData annotation";
const char* const kLoadFailed = "Failed to load the Trevalon project:";
const char* const kSaveFailed = "Failed to save the Trevalon project:";
// The data model refuses a new element only for a partly loaded array, a failed type check or a
// duplicate id; none arises for a fresh object in a project loaded whole, but it is not ignored.
const char* const kSolverStudyRefused = "The solver study could not be added to the Trevalon study";
const char* const kResultsRefused = "The results object could not be added to the Trevalon solver study";
const char* const kReferenceRefused = "The file reference could not be added to the Trevalon results object";
const char* const kConvergenceRefused = "The convergence table could not be set in the Trevalon solver study";

// Modal and buckling budgets: (modes, budget, cost per element, cost per node and mode).
constexpr std::uint32_t kModesBudget = 7000;
constexpr std::uint32_t kModesCostPerElement = 7500;
constexpr std::uint32_t kModesCostPerNodeAndMode = 50;
// The thermal limit is about two and a half times the structural one, so a mesh of 1,500,000
// elements is within the first and beyond the second.
constexpr std::uint32_t kThermalMaxElements = 2400000;
constexpr std::uint32_t kStructuralMaxElements = 950000;

// Process-wide state shared by every TrevalonProject; both strings are read and written under the
// mutex.
struct Settings {
  std::mutex mutex;
  std::string hostApplicationId = kDefaultHostApplicationId;
  std::string annotationKey = kDefaultAnnotationKey;
};

// A function-local static is built on first call, and the language makes that first call
// thread-safe. The mutex must still be taken by the caller before touching the strings.
Settings& settings() {
  static Settings instance;
  return instance;
}

// The heading, then one line per error of the collector (warnings and information are left out).
std::string failureText(const char* heading, const tdm::TrevalonMessages& messages) {
  // The index counts from zero, so a first error with text "bad id" and code 12 gives the line
  // "[0]: bad id (12)" after a tab. With no errors the heading stands alone.
  std::ostringstream text;
  text << heading << '\n';
  std::size_t index = 0;
  for (const tdm::TrevalonMessage& message : messages.errors()) {
    text << "\t[" << index++ << "]: " << message.text() << " (" << message.code() << ")\n";
  }
  return text.str();
}

// Chooses the limiter from the simulation type. Modal and buckling cost grows with the number of
// modes, so they get the limiter that takes it, with 1 when the study gives none. A type outside
// the cases yields null, which selectStudy turns into an exception, so a new simulation type must
// be added here before it can be selected.
std::unique_ptr<JobSizeLimiter> limiterFor(int simulationType, std::optional<std::uint32_t> modes) {
  switch (simulationType) {
    case tdm::SimulationType::Modal:
    case tdm::SimulationType::Buckling:
      return std::make_unique<JobSizeLimiterWithModes>(modes.value_or(1), kModesBudget, kModesCostPerElement,
                                                       kModesCostPerNodeAndMode);
    case tdm::SimulationType::Thermal:
      return std::make_unique<JobSizeLimiterByElementCount>(kThermalMaxElements);
    case tdm::SimulationType::LinearStress:
    case tdm::SimulationType::ThermalStress:
    case tdm::SimulationType::Nonlinear:
    case tdm::SimulationType::Explicit:
    case tdm::SimulationType::ShapeOptimization:
    case tdm::SimulationType::ExplicitQuasiStatic:
      return std::make_unique<JobSizeLimiterByElementCount>(kStructuralMaxElements);
    default:
      return nullptr;
  }
}

// Maps the solver study's status to the state stored on the results object. Only the three final
// statuses have a counterpart; one that is not final, or is Unresolved, becomes Undefined.
int solveStateFor(int status) {
  switch (status) {
    case tdm::SolverStudyStatusType::Done:
      return tdm::SolveStateType::Complete;
    case tdm::SolverStudyStatusType::Canceled:
      return tdm::SolveStateType::Cancelled;
    case tdm::SolverStudyStatusType::Failed:
      return tdm::SolveStateType::Failed;
    default:
      return tdm::SolveStateType::Undefined;
  }
}

// Brings the column list to exactly n entries: surplus ones are cut from the end, new ones are
// appended as Undefined, and the ones that remain keep their type. It touches just the array, so
// callers mark the table modified themselves.
void resizeColumns(tdm::TrevalonArray<tdm::MeshFieldType>& columns, std::size_t n) {
  if (columns.size() > n) columns.truncate(n);
  while (columns.size() < n) columns.add(tdm::MeshFieldType(tdm::MeshFieldType::Undefined));
}

}  // namespace

// Returns a copy made while the lock is held, so a later set call cannot change the text under the
// reader. The mutex is not recursive: never call this with it already locked.
std::string TrevalonProject::hostApplicationId() {
  std::lock_guard<std::mutex> lock(settings().mutex);
  return settings().hostApplicationId;
}

std::string TrevalonProject::annotationKey() {
  std::lock_guard<std::mutex> lock(settings().mutex);
  return settings().annotationKey;
}

void TrevalonProject::setHostApplicationId(const std::string& id) {
  std::lock_guard<std::mutex> lock(settings().mutex);
  settings().hostApplicationId = id.empty() ? kDefaultHostApplicationId : id;
}

void TrevalonProject::setAnnotationKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(settings().mutex);
  settings().annotationKey = key.empty() ? kDefaultAnnotationKey : key;
}

TrevalonProject::TrevalonProject() = default;

// Lets go of the study before the project that holds it. The destructor is defined here because
// the header only forward-declares the types the smart pointers delete.
TrevalonProject::~TrevalonProject() {
  jobLimiter_.reset();
  currentStudy_.reset();
  project_.reset();
}

// Reads into a fresh project object and swaps it in once the open has succeeded, which is why a
// failed open leaves the members untouched.
void TrevalonProject::load(const std::filesystem::path& path) {
  auto project = std::make_unique<tdm::ProjectSimulation>();
  tdm::TrevalonMessages messages;
  const tdm::LoadOptions options;  // everything loaded at once
  // Passed on as it is: no separators are rewritten here.
  if (!project->openProject(path.string(), messages, &options)) {
    throw Exception(failureText(kLoadFailed, messages));
  }
  project_ = std::move(project);
  currentStudy_.reset();
  // These pointed into the project just replaced and would dangle. Null makes the next
  // solverStudy() or resultsObject() call look them up or create them again.
  solverStudy_ = nullptr;
  resultsObject_ = nullptr;
}

void TrevalonProject::save(const std::filesystem::path& folder) {
  checkLoaded(false);
  tdm::TrevalonMessages messages;
  const tdm::SaveOptions options;  // no text copies, not incremental
  if (!project_->saveProject(folder.string(), messages, tdm::StorageMode::SingleFile, &options)) {
    throw Exception(failureText(kSaveFailed, messages));
  }
}

// The guard that the other methods run first. The project is tested before the study, so with
// neither present the message is about the missing project.
void TrevalonProject::checkLoaded(bool requireStudy) const {
  if (!project_) throw Exception(kNotLoaded);
  if (requireStudy && !currentStudy_) throw Exception(kNoStudy);
}

// A count of exactly one is the sole case with an unambiguous answer; zero and two both give
// nullopt, and at(0) is reached just when it exists.
std::optional<std::string> TrevalonProject::onlyStudy() const {
  checkLoaded(false);
  const auto& studies = project_->getProblemDefinitionStudies();
  if (studies.size() != 1) return std::nullopt;
  return studies.at(0)->id().str();
}

void TrevalonProject::selectStudy(const std::string& id) {
  checkLoaded(false);
  const auto& studies = project_->getProblemDefinitionStudies();
  tdm::TrevalonUniqueId wanted;
  // Text that does not parse as an id takes the same path as an unknown id: both end at end() and
  // report that the study was not found.
  auto found = wanted.assign(id) ? findObjectById(studies, wanted) : studies.end();
  if (found == studies.end()) throw Exception(kStudyNotFound);
  // The list may hold studies of the base type. The cast is checked before currentStudy_ is
  // assigned, so a missing or unsuitable study leaves the earlier selection in place.
  auto study = std::dynamic_pointer_cast<tdm::ProblemDefinitionStudySimulation>(*found);
  if (!study) throw Exception(kNotSimulationStudy);
  // Must come before the limiter is chosen, because numberOfModes() reads currentStudy_.
  currentStudy_ = std::move(study);
  // The previous study's limiter never stands in for this one.
  jobLimiter_ = limiterFor(currentStudy_->getType(), numberOfModes());
  if (!jobLimiter_) throw Exception(kNoJobLimiter);
}

std::string TrevalonProject::studyName() const {
  checkLoaded(true);
  return currentStudy_->getName();
}

// Gives nullopt when the study has no refinement attribute. The values are copied out, so the
// result does not depend on the project staying loaded.
std::optional<TrevalonProject::RefinementSettings> TrevalonProject::refinementSettings() const {
  checkLoaded(true);
  auto amr = currentStudy_->getAttributes().firstOfType<tdm::AdaptiveMeshRefinementSettings>();
  if (!amr) return std::nullopt;
  RefinementSettings result;
  result.maxSteps = amr->getMaxNumberOfMeshRefinements();
  result.adaptiveThreshold = amr->getAdaptiveMeshRefinementThreshold();
  result.refinementThreshold = amr->getRefinementThreshold();
  // The one value that is translated rather than copied: a target field type without a solver
  // number makes the whole call throw.
  result.resultComponent = resultComponentNumber(amr->getTargetResultComponent());
  result.globalRefinement = amr->getGlobalRefinement();
  result.mode = amr->getMode();
  return result;
}

// An explicit list of the types that may be refined; a type not named here is refused.
bool TrevalonProject::refinementAllowed() const {
  checkLoaded(true);
  switch (currentStudy_->getType()) {
    case tdm::SimulationType::LinearStress:
    case tdm::SimulationType::Modal:
    case tdm::SimulationType::Thermal:
    case tdm::SimulationType::ThermalStress:
      return true;
    default:
      return false;
  }
}

bool TrevalonProject::contactsSupported() const {
  checkLoaded(true);
  return currentStudy_->getType() != tdm::SimulationType::Explicit;
}

// Answers false in two cases: an explicit study whose annotations list a solid body, or mesh
// settings that ask for linear elements.
bool TrevalonProject::meshWithEdges() const {
  checkLoaded(true);
  // The type is tested first, so the annotations are parsed, and can throw, for explicit studies
  // alone.
  if (currentStudy_->getType() == tdm::SimulationType::Explicit && hasSolidBodyInMappingData()) return false;
  // Without the solver's own mesh settings the element order is unknown; the solver's default keeps
  // edges.
  auto* mesh =
      dynamic_cast<const tdm::MeshSettingsVariablesTRUVO*>(currentStudy_->getMeshSettingsVariables().get());
  return !(mesh && mesh->getMeshElementOrderType() == tdm::MeshElementOrderType::Linear);
}

// True for every study that is not explicit, whatever its bodies, and for an explicit one without
// a solid body.
bool TrevalonProject::notExplicitWithSolidBody() const {
  checkLoaded(true);
  if (currentStudy_->getType() != tdm::SimulationType::Explicit) return true;
  return !hasSolidBodyInMappingData();
}

// Looks in the project's annotations, not in the study, so it needs no current study. Absent
// annotations or an absent mapping item mean no solid body, while an item that is present but
// malformed throws.
bool TrevalonProject::hasSolidBodyInMappingData() const {
  checkLoaded(false);
  const std::string application = hostApplicationId();
  const std::string key = annotationKey();
  const tdm::ApplicationData* annotations = nullptr;
  // Both the application name and the entry name must match, and the first match wins.
  for (const auto& data : project_->getApplicationData()) {
    if (data->getApplicationName() == application && data->getName() == key) {
      annotations = data.get();
      break;
    }
  }
  if (!annotations) return false;
  const auto& items = annotations->getData();
  auto item = findApplicationDataItem(items, kMappingDataItem);
  if (item == items.end()) return false;

  const std::string text = (*item)->getValue().toText(-1);
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
    throw Exception(kMappingDataParse);
  }
  // The expected shape is an array such as [{"body": {"bodyType": "solid"}}]. An empty array is
  // valid and gives false.
  if (!root.isArray()) throw Exception(kMappingDataCorrupt);
  for (const Json::Value& element : root) {
    // Indexing a JSON value by key is valid for objects, so the kind is checked before each
    // lookup. A missing key reads as null and then fails the next check, so it counts as corrupt
    // too.
    if (!element.isObject()) throw Exception(kMappingDataCorrupt);
    const Json::Value& body = element["body"];
    if (!body.isObject()) throw Exception(kMappingDataCorrupt);
    const Json::Value& bodyType = body["bodyType"];
    if (!bodyType.isString()) throw Exception(kMappingDataCorrupt);
    // Stops at the first solid body, so elements after it are not checked: a solid body followed
    // by the number 5 gives true, while the reverse order throws.
    if (bodyType.asString() == "solid") return true;
  }
  return false;
}

// Nullopt means that the study states no mode count, either because its type has none or because
// the setting is absent or off. limiterFor then counts one mode.
std::optional<std::uint32_t> TrevalonProject::numberOfModes() const {
  checkLoaded(true);
  const auto& attributes = currentStudy_->getAttributes();
  switch (currentStudy_->getType()) {
    case tdm::SimulationType::Modal: {
      auto modal = attributes.firstOfType<tdm::ModalFrequencies>();
      // A modal study has a separate switch for its mode count; with the switch off the stored
      // number is ignored. Buckling below has no such switch.
      if (modal && modal->getIsNumberOfModesOn())
        return static_cast<std::uint32_t>(modal->getNumberOfModes());
      return std::nullopt;
    }
    case tdm::SimulationType::Buckling: {
      auto buckling = attributes.firstOfType<tdm::LinearBuckling>();
      if (buckling) return static_cast<std::uint32_t>(buckling->getNumberOfModes());
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Returns the kept pointer, else the study's first existing solver study, else a new one that
// takes over the study's name and description.
tdm::SolverStudySimulation* TrevalonProject::solverStudy() {
  checkLoaded(true);
  if (solverStudy_) return solverStudy_;
  auto& solverStudies = currentStudy_->getSolverStudies();
  if (auto existing = solverStudies.firstOfType<tdm::SolverStudySimulation>()) {
    solverStudy_ = existing.get();
    return solverStudy_;
  }
  auto created = std::make_shared<tdm::SolverStudySimulation>();
  created->setName(currentStudy_->getName());
  created->setDescription(currentStudy_->getDescription());
  // A negative index means that the array refused the element; otherwise it is the element's
  // position.
  const std::int64_t index = solverStudies.add(*created);
  if (index < 0) throw Exception(kSolverStudyRefused);
  // The kept pointer is taken from the array and not from `created`, because the local shared
  // pointer ends with this call.
  solverStudy_ =
      dynamic_cast<tdm::SolverStudySimulation*>(solverStudies.at(static_cast<std::uint64_t>(index)));
  if (!solverStudy_) throw Exception(kSolverStudyRefused);
  return solverStudy_;
}

// Does not search for earlier outcomes: the first call after a load appends a new one, and later
// calls return that same object.
tdm::DesignOutcomeSimulation* TrevalonProject::resultsObject() {
  if (resultsObject_) return resultsObject_;
  tdm::SolverStudySimulation* owner = solverStudy();
  auto& outcomes = owner->getDesignOutcomes();
  auto created = std::make_shared<tdm::DesignOutcomeSimulation>();
  created->setName("Results");
  created->setDescription("Results for the simulation solve");
  // The count before the new entry is added, so numbering starts at 0: with two outcomes already
  // stored, the new one gets 2.
  created->setSequenceNumber(static_cast<std::uint32_t>(outcomes.size()));
  created->setCreationTime(tdm::currentUtcTime());
  // Starts with one Undefined state, which setStatus later replaces.
  created->getSolveStates().add(tdm::SolveStateType(tdm::SolveStateType::Undefined));
  const std::int64_t index = outcomes.add(*created);
  if (index < 0) throw Exception(kResultsRefused);
  resultsObject_ =
      dynamic_cast<tdm::DesignOutcomeSimulation*>(outcomes.at(static_cast<std::uint64_t>(index)));
  if (!resultsObject_) throw Exception(kResultsRefused);
  return resultsObject_;
}

// Not cached here: each call asks the solver study, and a table is created just when none is set.
// An existing table is reused with its rows.
tdm::ConvergenceTable* TrevalonProject::convergenceTable() {
  tdm::SolverStudySimulation* owner = solverStudy();
  auto& convergence = owner->getConvergence();
  if (!convergence.isSet() && !convergence.set(std::make_shared<tdm::ConvergenceTable>())) {
    throw Exception(kConvergenceRefused);
  }
  return convergence.get();
}

void TrevalonProject::setConvergenceColumns(const std::vector<int>& resultComponents) {
  convergenceTable()->setColumnsFromResultComponents(
      std::vector<std::int32_t>(resultComponents.begin(), resultComponents.end()));
}

// Changes the columns alone and leaves stored values where they are. addConvergenceRow takes the
// column count as the width of the stored rows, so set the columns before the first row is added.
void TrevalonProject::resizeConvergenceColumns(std::size_t n) {
  tdm::ConvergenceTable* table = convergenceTable();
  table->markModified();
  resizeColumns(table->getColumns(), n);
}

// Appends one row to a flat list of values. With no values stored yet, the row decides the width
// and the columns follow it; after that the row and the table are first brought to a common width.
void TrevalonProject::addConvergenceRow(const std::vector<double>& values) {
  tdm::ConvergenceTable* table = convergenceTable();
  auto& columns = table->getColumns();
  auto& data = table->getData();
  const std::size_t width = columns.size();
  std::vector<double> row = values;
  table->markModified();
  // Rows lie one after the other, each as wide as the columns. Once rows are stored, a row of another
  // width must not shift them: a wider row widens the table (earlier rows padded with NaN), a narrower
  // one is padded to the table's width.
  if (!data.empty() && width != 0 && data.size() % width == 0 && row.size() != width) {
    if (row.size() < width) {
      // With three columns, the row 7, 8 is stored as 7, 8, NaN.
      row.resize(width, std::numeric_limits<double>::quiet_NaN());
    } else {
      tdm::TrevalonArray<float> widened;
      // The division is exact, as the condition above requires a whole number of rows.
      const std::size_t rows = data.size() / width;
      for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < row.size(); ++c) {
          // Copies the old cells and fills the new ones. For width 2, data 1, 2, 3, 4 and a row of
          // three values, this gives 1, 2, NaN, 3, 4, NaN.
          widened.add(c < width ? data.values()[r * width + c] : std::numeric_limits<float>::quiet_NaN());
        }
      }
      // The rebuilt values replace the old ones in one step, after every stored row has been
      // copied.
      data.swap(widened);
    }
  }
  // A padded row already matches. A wider row, or a first row of another width, adjusts the
  // columns here, and added columns are Undefined.
  if (row.size() != columns.size()) resizeColumns(columns, row.size());
  // The table stores single precision, so digits beyond that are lost; NaN padding stays NaN.
  for (double value : row) data.add(static_cast<float>(value));
}

// Records the outcome twice: the status and message on the solver study, and the matching solve
// state on the results object, which is created here if the run has none yet.
void TrevalonProject::setStatus(int status, const std::string& errorMessage) {
  tdm::SolverStudySimulation* owner = solverStudy();
  owner->setStatus(status);
  owner->setErrorMessage(errorMessage);
  tdm::DesignOutcomeSimulation* results = resultsObject();
  results->markModified();
  auto& states = results->getSolveStates();
  // Emptied first so that the object holds exactly one state however often the status changes;
  // Done followed by Failed leaves just Failed.
  states.truncate(0);
  states.add(tdm::SolveStateType(solveStateFor(status)));
}

// Attaches a file name to the results object, creating that object if needed. The name is stored
// as given, and whether the file exists is not checked.
void TrevalonProject::addExternalFileReference(int fileType, const std::string& fileName) {
  tdm::DesignOutcomeSimulation* results = resultsObject();
  auto reference = std::make_shared<tdm::DesignOutcomeExternalFileNameReference>();
  reference->setFileType(fileType);
  reference->setFileName(fileName);
  if (results->getExternalReferences().add(reference) < 0) throw Exception(kReferenceRefused);
}

// A fixed table, because the solver's numbers have gaps: FirstPrincipalStress is 6 and
// ThirdPrincipalStress is 8. Undefined is accepted as 0, while a type without an entry throws
// instead of falling back to 0.
int resultComponentNumber(int meshFieldType) {
  switch (meshFieldType) {
    case tdm::MeshFieldType::Undefined:
      return 0;
    case tdm::MeshFieldType::VMStress:
      return 1;
    case tdm::MeshFieldType::Displacements:
      return 2;
    case tdm::MeshFieldType::FirstPrincipalStress:
      return 6;
    case tdm::MeshFieldType::ThirdPrincipalStress:
      return 8;
    case tdm::MeshFieldType::Temperature:
      return 15;
    case tdm::MeshFieldType::HeatFlux:
      return 16;
    default:
      throw TrevalonProject::Exception(kUnknownResultComponent);
  }
}

// Unknown text does not throw. The Unresolved it returns can be passed to setStatus, where the
// results object's state becomes Undefined.
int parseSolverStudyStatus(const std::string& text) {
  tdm::SolverStudyStatusType status;
  if (!status.parse(text.c_str(), false)) return tdm::SolverStudyStatusType::Unresolved;
  return status.value();
}

// Reports unknown text through the return value, so a caller that must tell a bad name from a good
// one compares the result with Undefined.
int parseExternalFileNameReferenceType(const std::string& text) {
  tdm::DesignOutcomeExternalFileNameReferenceType type;
  if (!type.parse(text.c_str(), false)) return tdm::DesignOutcomeExternalFileNameReferenceType::Undefined;
  return type.value();
}

}  // namespace ORVELKASTOSolver
