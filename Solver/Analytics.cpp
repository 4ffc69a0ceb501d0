// Analytics context and its two events. The events are written with jsoncpp's stream writer without
// indentation, so each is one line with its members in ascending key order.
#include "Solver/Analytics.h"

#include <array>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <system_error>

#include <json/reader.h>
#include <json/writer.h>
#include <openssl/evp.h>

#include "Solver/ComputeClientAPI.h"
#include "Solver/Stopwatch.h"
#include "diagnostics/SafeFile.h"

namespace ORVELKASTOSolver {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The one-shot EVP call hashes the whole string at once. It can fail, for instance where the
// library is configured without MD5, and the caller then gets the same "unknown" as for an unset
// id.
std::string md5Hex(const std::string& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1)
    return "unknown";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  // Each byte gives two digits, high half first: 0xA7 shifts to 10, written "a", and masks to 7,
  // written "7". MD5's 16 bytes therefore make 32 characters.
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0f]);
  }
  return text;
}

// Line breaks inside string values are escaped by the writer, so they cannot split the event
// either.
std::string oneLine(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// Starting from an object value makes an empty map come out as {} and not as null.
Json::Value reasonsObject(const std::map<std::string, int>& reasons) {
  Json::Value object(Json::objectValue);
  for (const auto& [reason, count] : reasons) object[reason] = Json::UInt(static_cast<unsigned>(count));
  return object;
}

}  // namespace

const char* analyticsName(AnalyticsFailurePhase phase) {
  static constexpr std::array<const char*, 9> kNames = {
      "success",    "other",   "regularization", "contactGeneration", "meshing",
      "jobLimiter", "solving", "refinement",     "resultsPackaging"};
  const int index = static_cast<int>(phase);
  return index >= 0 && index < static_cast<int>(kNames.size()) ? kNames[static_cast<std::size_t>(index)]
                                                               : "???";
}

// There is no default case, so a compiler can warn about an enumerator without a name; values
// outside the enum fall through to the last return.
const char* analyticsName(AnalyticsMesher mesher) {
  switch (mesher) {
    case AnalyticsMesher::unknown:
      return "unknown";
    case AnalyticsMesher::rqx:
      return "RQX";
    case AnalyticsMesher::zelm:
      return "ZELM";
  }
  return "???";
}

Analytics& Analytics::instance() {
  // Never destroyed: a crash callback or a late thread may still reach it during process exit.
  static Analytics* const analytics = new Analytics();
  return *analytics;
}

// Defaulted here, where Stopwatch is a complete type; the header only declares it, and destroying
// the unique_ptr member needs the full definition.
Analytics::Analytics() = default;
Analytics::~Analytics() = default;

void Analytics::startRun() {
  Lock lock(mutex_);
  // The stopwatch doubles as the mark of an open run, so a nested start keeps the record collected
  // so far.
  if (overallStopwatch_) return;
  // Drops everything from the previous run, including values set between runs; setters meant for
  // this run must come after this call.
  record_ = Record();
  // Runs when finishRun stops the stopwatch. The duration has to be stored first, because
  // writeSummary builds the event from the record.
  overallStopwatch_ = std::make_unique<Stopwatch>([this](std::int64_t ms) {
    {
      // finishRun already holds the mutex on this thread when it stops the stopwatch, so this lock
      // works only because the mutex is re-entrant.
      Lock inner(mutex_);
      record_.overallDuration = ms;
    }
    writeSummary();
  });
}

void Analytics::finishRun() {
  Lock lock(mutex_);
  // A second call finds no stopwatch and returns, so one start leads to at most one summary from
  // here.
  if (!overallStopwatch_) return;
  // Closed before the report, so that a manager's exception still leaves the run closed.
  const std::unique_ptr<Stopwatch> stopwatch = std::move(overallStopwatch_);
  // The lock stays held through the callback and the sending of the summary, so setters on other
  // threads wait until the manager call returns.
  stopwatch->stop();
}

void Analytics::setEnvironmentFromProcess() {
  Lock lock(mutex_);
  const char* value = std::getenv("QRN_ENVIRONMENT");
  // Only an unset variable gives "local"; one that is set but empty is stored as it is.
  record_.environment = value != nullptr ? value : "local";
}

void Analytics::setAnalyticsIdFromExecutionId() {
  Lock lock(mutex_);
  const char* value = std::getenv("QRN_EXECUTION_ID");
  record_.analyticsId = value != nullptr ? md5Hex(value) : "unknown";
}

void Analytics::setGroupId(const std::string& id) {
  Lock lock(mutex_);
  record_.groupAnalyticsId = id;
}

void Analytics::setFamily(const std::string& family) {
  Lock lock(mutex_);
  record_.analyticsFamily = family;
}

void Analytics::setStudyType(const std::string& studyType) {
  Lock lock(mutex_);
  record_.studyType = studyType;
}

void Analytics::setFailurePhase(AnalyticsFailurePhase phase) {
  Lock lock(mutex_);
  record_.failurePhase = phase;
}

AnalyticsFailurePhase Analytics::failurePhase() {
  Lock lock(mutex_);
  return record_.failurePhase;
}

void Analytics::setCrashed() {
  Lock lock(mutex_);
  record_.crashed = true;
}

// The failure phase is left as it was. A later setTruvoExitCode overwrites the zero, so the order
// of the two calls decides which code is reported.
void Analytics::setCancelled() {
  Lock lock(mutex_);
  record_.cancelled = true;
  record_.truvoExitCode = 0;
}

void Analytics::setTruvoExitCode(int exitCode) {
  Lock lock(mutex_);
  record_.truvoExitCode = exitCode;
}

void Analytics::setFinalizerFailed() {
  Lock lock(mutex_);
  record_.finalizerFailed = true;
}

void Analytics::setHAdaptivityFinalIteration(int iteration) {
  Lock lock(mutex_);
  record_.hAdaptivityFinalIteration = iteration;
}

void Analytics::setMesher(AnalyticsMesher mesher) {
  Lock lock(mutex_);
  record_.mesher = mesher;
}

void Analytics::setUploadedResultSize(std::uint64_t bytes) {
  Lock lock(mutex_);
  record_.uploadedResultSize = bytes;
}

void Analytics::setTrevalonUploadedResultSize(std::uint64_t bytes) {
  Lock lock(mutex_);
  record_.trevalonUploadedResultSize = bytes;
}

void Analytics::setRegularizationDuration(std::int64_t ms) {
  Lock lock(mutex_);
  record_.regularizationDuration = ms;
}

void Analytics::setContactGenerationDuration(std::int64_t ms) {
  Lock lock(mutex_);
  record_.contactGenerationDuration = ms;
}

void Analytics::setMeshingDuration(std::int64_t ms) {
  Lock lock(mutex_);
  record_.meshingDuration = ms;
}

void Analytics::setSolveDuration(std::int64_t ms) {
  Lock lock(mutex_);
  record_.solveDuration = ms;
}

// Refinement can happen several times in a run, so passes of 1200 ms and 800 ms report 2000.
void Analytics::addRefinementDuration(std::int64_t ms) {
  Lock lock(mutex_);
  record_.allRefinementsDuration += ms;
}

// Reading and parsing happen before the lock is taken, so a slow file does not hold up other
// threads.
void Analytics::setSolverAdpChunk(const std::filesystem::path& path) {
  std::string text;
  try {
    // The work folder may be open to others: a link or a FIFO planted under the name is not read.
    text = SafeFile::readAll(path);
  } catch (const std::filesystem::filesystem_error& e) {
    // Only a missing file counts as having no chunk, and an earlier chunk then stays. Other file
    // errors, such as a denied permission, go to the caller.
    if (e.code() == std::errc::no_such_file_or_directory) return;
    throw;
  }
  std::istringstream file(text);
  Json::Value chunk;
  // Throws Json::RuntimeError on malformed input, before anything is stored.
  file >> chunk;
  Lock lock(mutex_);
  record_.solverADPChunk = std::move(chunk);
}

// Reasons "a", "b", "a" leave "a" as the first and the counts a: 2, b: 1; the map creates a new
// entry at zero before the increment.
void Analytics::addExtractedFailureReason(const std::string& reason) {
  Lock lock(mutex_);
  if (record_.firstExtractedFailureReason.empty()) record_.firstExtractedFailureReason = reason;
  ++record_.extractedFailureReasons[reason];
}

// Takes no lock itself: the caller must hold the mutex while the record is read.
Json::Value Analytics::failureEvent() const {
  Json::Value event(Json::objectValue);
  event["version"] = 1;
  event["analyticsId"] = record_.analyticsId;
  event["studyType"] = record_.studyType;
  event["failurePhase"] = analyticsName(record_.failurePhase);
  event["crashed"] = record_.crashed;
  // Sent as unsigned, so a negative exit code wraps: -1 appears as 4294967295.
  event["truvoExitCode"] = Json::UInt(static_cast<unsigned>(record_.truvoExitCode));
  event["finalizerFailed"] = record_.finalizerFailed;
  event["hAdaptivityFinalIteration"] = Json::UInt(static_cast<unsigned>(record_.hAdaptivityFinalIteration));
  event["mesher"] = analyticsName(record_.mesher);
  event["firstExtractedFailureReason"] = record_.firstExtractedFailureReason;
  event["extractedFailureReasons"] = reasonsObject(record_.extractedFailureReasons);
  return event;
}

// Like failureEvent, it relies on the caller's lock. It adds the environment, group, family,
// durations, sizes and solver chunk to what the failure event carries.
Json::Value Analytics::summaryEvent() const {
  Json::Value event(Json::objectValue);
  event["environment"] = record_.environment;
  event["groupAnalyticsId"] = record_.groupAnalyticsId;
  event["analyticsId"] = record_.analyticsId;
  event["analyticsFamily"] = record_.analyticsFamily;
  event["studyType"] = record_.studyType;
  event["failurePhase"] = analyticsName(record_.failurePhase);
  event["crashed"] = record_.crashed;
  event["cancelled"] = record_.cancelled;
  event["truvoExitCode"] = Json::UInt(static_cast<unsigned>(record_.truvoExitCode));
  event["finalizerFailed"] = record_.finalizerFailed;
  event["regularizationDuration"] = Json::Int64(record_.regularizationDuration);
  event["contactGenerationDuration"] = Json::Int64(record_.contactGenerationDuration);
  event["meshingDuration"] = Json::Int64(record_.meshingDuration);
  event["solveDuration"] = Json::Int64(record_.solveDuration);
  event["allRefinementsDuration"] = Json::Int64(record_.allRefinementsDuration);
  event["hAdaptivityFinalIteration"] = Json::UInt(static_cast<unsigned>(record_.hAdaptivityFinalIteration));
  event["overallDuration"] = Json::Int64(record_.overallDuration);
  event["uploadedResultSize"] = Json::UInt64(record_.uploadedResultSize);
  event["trevalonUploadedResultSize"] = Json::UInt64(record_.trevalonUploadedResultSize);
  event["mesher"] = analyticsName(record_.mesher);
  event["firstExtractedFailureReason"] = record_.firstExtractedFailureReason;
  event["extractedFailureReasons"] = reasonsObject(record_.extractedFailureReasons);
  const Json::Value& chunk = record_.solverADPChunk;
  // A chunk that was never loaded is null; it and an empty array or object are all sent as {}. A
  // scalar such as 0 or false is kept.
  const bool emptyChunk = chunk.isNull() || ((chunk.isArray() || chunk.isObject()) && chunk.empty());
  event["solverADPChunk"] = emptyChunk ? Json::Value(Json::objectValue) : chunk;
  return event;
}

// The event is built from one consistent state under the lock and sent after this lock is
// released. No open run is needed, and the record stays unchanged.
void Analytics::reportFailure() {
  Json::Value event;
  {
    Lock lock(mutex_);
    event = failureEvent();
  }
  ComputeClientAPI::JMSetError(kFailureEventCode, oneLine(event));
}

// Called directly, it sends without holding the mutex; through finishRun the outer lock is still
// held. It does not close the run, so a direct call adds an extra summary.
void Analytics::writeSummary() {
  Json::Value event;
  {
    Lock lock(mutex_);
    event = summaryEvent();
  }
  ComputeClientAPI::JMLogAnalyticsEvent(kSummaryEventName, oneLine(event));
}

}  // namespace ORVELKASTOSolver
