// Solver texts are outside input: a text that is not XML is never an error, an unexpected root element
// makes no entry, and a missing or malformed "code" skips the entry. The host call always happens, last;
// what it throws fails the solve on the solve's own thread.
#include "Solver/SolverTRUVOEventListener.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <type_traits>
#include <utility>

#include <json/value.h>
#include <xercesc/dom/DOMElement.hpp>

#include "Solver/InterruptionMonitor.h"
#include "Solver/ProgressRangeTracker.h"
#include "Solver/SolverMessageCode.h"
#include "api/TRUVOEvents.h"
#include "api/TRUVOProgressReport.h"
#include "diagnostics/ForegroundTaskQueue.h"
#include "diagnostics/Log.h"
#include "diagnostics/TextConversion.h"
#include "package/MessageFile.h"
#include "package/Xml.h"

#ifndef ORV_TRUVO_HANDSHAKE
// Used only when the build has not already defined the value, so a build can supply its own.
#define ORV_TRUVO_HANDSHAKE 1414681942
#endif

namespace ORVELKASTOSolver {

// handshake() compares the solver's first argument with this value and hands the host just the
// outcome of the comparison.
const int SolverTRUVOEventListener::kHandshakeConstant = ORV_TRUVO_HANDSHAKE;

namespace {

// Names of the XML texts and of the raw objects.
const char* const kBase = "base";
const char* const kCode = "code";
const char* const kCourantStabilityLimit = "courantStabilityLimit";
const char* const kData = "data";
const char* const kDescription = "description";
const char* const kElements = "elements";
const char* const kError = "error";
// Set in the raw object of an error entry: true when the solver sent an error element whose type
// attribute says "warning", so that a reader of the entry can tell it from a real error.
const char* const kErrorActuallyWarning = "errorActuallyWarning";
const char* const kExtractedText = "extractedText";
const char* const kTruvoMessageType = "truvoMessageType";
const char* const kHRefinement = "hRefinement";
const char* const kLog = "log";
const char* const kMeshType = "meshType";
const char* const kMeshingStatistics = "meshingStatistics";
const char* const kMessage = "message";
const char* const kMinMassTargetPercent = "minMassTargetPercent";
const char* const kNodes = "nodes";
const char* const kReqMassTargetPercent = "reqMassTargetPercent";
const char* const kRuntimeEstimation = "runtimeEstimation";
const char* const kSolveTimeSeconds = "solveTimeSeconds";
const char* const kSolver = "solver";
const char* const kTopText = "topText";
const char* const kType = "type";
const char* const kUnachievableMassTarget = "unachievableMassTarget";
const char* const kUnachievableMassTargetEx = "unachievableMassTargetEx";
const char* const kWarning = "warning";

std::string utf8(const std::wstring& text) { return toUtf8(text, InvalidText::replace); }

// Starts as a JSON object holding the message type; callers add the fields of their own event
// before they open the message stream.
Json::Value rawOf(const char* messageType) {
  Json::Value raw(Json::objectValue);
  raw[kTruvoMessageType] = messageType;
  return raw;
}

// Entry texts are the same whatever global locale the host installed.
std::ostringstream classicStream() {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  return text;
}

// Callers that have just a code pass empty data. Top texts and warnings take their wording from
// here as well, so the severity of an entry comes from the message file type and not from this
// function.
std::string errorText(int code, const std::string& data) {
  std::ostringstream text = classicStream();
  printSolverErrorText(text, SolverMessageCode{code, data});
  return text.str();
}

std::string infoText(int code, const std::string& data) {
  std::ostringstream text = classicStream();
  printSolverInfoText(text, SolverMessageCode{code, data});
  return text.str();
}

// The root element of an XML text; empty when the text is not XML. The document keeps the element alive.
struct XmlRoot {
  Xml::Document document;
  const xercesc::DOMElement* element = nullptr;
  std::string name;
};

// An empty result means that the text is not usable XML, which the error and warning handlers
// record as plain text. A root with an unexpected name is still returned, and the callers test the
// name.
std::optional<XmlRoot> parseXml(const std::wstring& text) {
  XmlRoot root;
  root.document = Xml::loadXml(text);
  if (!root.document) return std::nullopt;
  root.element = root.document->getDocumentElement();
  if (root.element == nullptr) return std::nullopt;
  root.name = Xml::toUtf8(root.element->getTagName());
  return root;
}

bool hasAttribute(const XmlRoot& root, const char* name) {
  return root.element->hasAttribute(Xml::toXmlCh(std::string(name)).c_str());
}

// The attribute as UTF-8; empty when absent.
std::string attributeText(const XmlRoot& root, const char* name) {
  return Xml::toUtf8(root.element->getAttribute(Xml::toXmlCh(std::string(name)).c_str()));
}

// Leading blanks, an optional sign, then digits up to the first other character; empty when there are
// no digits or the number does not fit an int.
std::optional<int> codeOf(const XmlRoot& root) {
  const std::string text = attributeText(root, kCode);
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  // std::from_chars accepts a minus but no plus, so a leading plus is skipped here. It is left in
  // place before a minus, which makes "+-5" malformed instead of -5. " +12ab" gives 12, and a lone
  // "+" gives no code.
  if (at < text.size() && text[at] == '+' && at + 1 < text.size() && text[at + 1] != '-') ++at;
  int code = 0;
  const auto result = std::from_chars(text.data() + at, text.data() + text.size(), code);
  // This covers a missing attribute, which arrives as empty text, as well as text without digits
  // and numbers too large for an int, such as 99999999999.
  if (result.ec != std::errc()) {
    ORVELKASTOSolver::log(1) << "Solver message with a missing or malformed code attribute: \"" << text
                             << "\"\n";
    return std::nullopt;
  }
  return code;
}

// Truncates toward zero, holding NaN at 0 and out-of-range values at the bounds of int.
int toIntSaturated(double value) {
  // NaN must be caught first: it compares false with both bounds and would reach the cast, where
  // converting a value outside the range of int is undefined behaviour.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace

// The host objects may be null, and then their calls are skipped. The three hooks are called
// without a check, so each must hold a callable; an empty std::function would throw. A null
// monitor selects the shared instance.
SolverTRUVOEventListener::SolverTRUVOEventListener(MessageFile& messageFile, ProgressRangeTracker& tracker,
                                                   TRUVOEvents* truvoEvents,
                                                   TRUVOProgressReport* truvoProgressReport,
                                                   std::function<void()> tickHook,
                                                   std::function<void(unsigned)> progressHook,
                                                   std::function<void(bool)> keepAliveHook,
                                                   InterruptionMonitor* monitor)
    : messageFile_(messageFile),
      tracker_(tracker),
      truvoEvents_(truvoEvents),
      truvoProgressReport_(truvoProgressReport),
      tickHook_(std::move(tickHook)),
      progressHook_(std::move(progressHook)),
      keepAliveHook_(std::move(keepAliveHook)),
      monitor_(monitor != nullptr ? monitor : &InterruptionMonitor::instance()) {}

// Runs a call into the host and keeps its exceptions off the pipe thread. On the main thread
// keepHostFailure() throws again, so the fallback value is not reached. On another thread the
// failure is stored and the caller gets a default value: false from a cancel query, 0 from a
// handshake.
template <typename Call>
auto SolverTRUVOEventListener::callHost(Call&& call) -> decltype(call()) {
  try {
    return call();
  } catch (...) {
    keepHostFailure(std::current_exception());
    // Without a host object the result would be the default one.
    if constexpr (!std::is_void_v<decltype(call())>) return decltype(call()){};
  }
}

void SolverTRUVOEventListener::keepHostFailure(std::exception_ptr failure) {
  if (ForegroundTaskQueue::instance().isMainThread()) std::rethrow_exception(failure);
  // The pipe thread goes on serving, so that the solver's queries are answered until the run stops.
  std::lock_guard<std::mutex> lock(hostFailureLock_);
  // The first failure is kept and later ones are dropped until rethrowHostFailure() takes it out.
  if (!hostFailure_) hostFailure_ = std::move(failure);
}

// Taking the failure out under the lock means that it is thrown once and that a later one can be
// stored again. The throw itself happens after the lock is released.
void SolverTRUVOEventListener::rethrowHostFailure() {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(hostFailureLock_);
    failure = std::exchange(hostFailure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

// This is where a failure stored on the pipe thread surfaces. It is thrown before the host's
// processTick(), so a host that has already failed is not called again in this tick. processTick()
// runs without callHost(), and what it throws goes straight to the caller.
void SolverTRUVOEventListener::tick() {
  tickHook_();
  rethrowHostFailure();
  if (truvoEvents_ != nullptr) truvoEvents_->processTick();
}

// An interruption seen by the monitor answers the query without asking the host. If the host's
// check throws on the pipe thread the answer is false, and the stored failure comes out at the
// next tick().
bool SolverTRUVOEventListener::isCancelRequested() {
  if (monitor_->state() != InterruptionMonitor::kNotInterrupted) return true;
  return truvoEvents_ != nullptr && callHost([this] { return truvoEvents_->checkCancel(); });
}

// An entry and a progress step need a "message" root with a readable code. The host's setTextTop()
// gets the original text in any case, even when it is not XML.
void SolverTRUVOEventListener::setTopText(const std::wstring& text) {
  if (const auto root = parseXml(text); root && root->name == kMessage) {
    if (const auto code = codeOf(*root)) {
      messageFile_.messageStream(MessageFile::kInfo, *code, rawOf(kTopText)) << errorText(*code, {});
      // The tracker moves before the report, so that the host sees the phase this code leads to
      // and not the previous one.
      tracker_.advanceForTopTextCode(*code);
      if (truvoProgressReport_ != nullptr) {
        // The host's scale is 0..100: before any percent was reported, the tracker's own value stands in
        // for the marker (which stays, so that the first percent still counts as a change).
        const unsigned overall =
            lastOverallPercent_ == kNoPercent ? tracker_.overallPercent() : lastOverallPercent_;
        callHost([&] {
          truvoProgressReport_->progress(overall, static_cast<unsigned>(tracker_.phase()),
                                         tracker_.refinementCycle());
        });
      }
    }
  }
  if (truvoEvents_ != nullptr) callHost([&] { truvoEvents_->setTextTop(text.c_str()); });
}

// The tracker needs the range as well as the host, because rangeMin() and rangeMax() answer from
// the tracker.
void SolverTRUVOEventListener::setRange(int low, int high) {
  tracker_.setRange(low, high);
  if (truvoEvents_ != nullptr) callHost([&] { truvoEvents_->setRange(low, high); });
}

unsigned SolverTRUVOEventListener::rangeMin() { return tracker_.rangeMin(); }

unsigned SolverTRUVOEventListener::rangeMax() { return tracker_.rangeMax(); }

unsigned SolverTRUVOEventListener::percent() { return tracker_.percent(); }

// The solver's percent is turned into an overall percent by the tracker, and the hook and the
// progress report run only when that changes. If percents 10 and 11 both give an overall 4, the
// second causes no report, but the host's setPercent() still receives both.
void SolverTRUVOEventListener::setPercent(int percent) {
  tracker_.setPercent(static_cast<unsigned>(percent));
  const unsigned overall = tracker_.overallPercent();
  if (overall != lastOverallPercent_) {
    // Stored before the hook and the host are called, so the same value is not reported again even
    // if one of them throws.
    lastOverallPercent_ = overall;
    progressHook_(overall);
    if (truvoProgressReport_ != nullptr) {
      callHost([&] {
        truvoProgressReport_->progress(overall, static_cast<unsigned>(tracker_.phase()),
                                       tracker_.refinementCycle());
      });
    }
  }
  if (truvoEvents_ != nullptr) callHost([&] { truvoEvents_->setPercent(percent); });
}

// XML that lacks a usable code or a text makes no entry, while text that is not XML is recorded
// whole as an error with code -1. Either way the host receives the text as it came.
void SolverTRUVOEventListener::passThroughXmlError(const std::wstring& text) {
  if (const auto root = parseXml(text)) {
    if (root->name == kError) {
      const int type = hasAttribute(*root, kType) && attributeText(*root, kType) == kWarning
                           ? MessageFile::kWarning
                           : MessageFile::kError;
      const auto code = codeOf(*root);
      std::optional<std::string> data;
      // The "data" attribute takes precedence over "description". Presence decides, not content:
      // an empty "data" is used and "description" is then not read. With neither attribute there
      // is no entry.
      if (hasAttribute(*root, kData)) {
        data = attributeText(*root, kData);
      } else if (hasAttribute(*root, kDescription)) {
        data = attributeText(*root, kDescription);
      }
      if (code && data) {
        Json::Value raw = rawOf(kError);
        raw[kErrorActuallyWarning] = type == MessageFile::kWarning;
        raw[kExtractedText] = *data;
        messageFile_.messageStream(type, *code, raw) << errorText(*code, *data);
      }
    }
  } else {
    const std::string u = utf8(text);
    Json::Value raw = rawOf(kError);
    raw[kErrorActuallyWarning] = false;
    raw[kExtractedText] = u;
    messageFile_.messageStream(MessageFile::kError, -1, raw) << u;
  }
  if (truvoEvents_ != nullptr) callHost([&] { truvoEvents_->passThruXmlError(text.c_str()); });
}

void SolverTRUVOEventListener::passThroughWarning(const std::wstring& text) {
  if (const auto root = parseXml(text)) {
    if (root->name == kError && hasAttribute(*root, kType) && attributeText(*root, kType) == kWarning) {
      // warning() writes the entry from the code alone and also calls the host's warning(). The
      // host therefore gets two calls for such a text, that one and then passThruWarning() with
      // the full XML.
      if (const auto code = codeOf(*root)) warning(*code);
    }
  } else {
    const std::string u = utf8(text);
    Json::Value raw = rawOf(kWarning);
    raw[kExtractedText] = u;
    messageFile_.messageStream(MessageFile::kWarning, -1, raw) << u;
  }
  if (truvoEvents_ != nullptr) callHost([&] { truvoEvents_->passThruWarning(text.c_str()); });
}

void SolverTRUVOEventListener::warning(int code) {
  messageFile_.messageStream(MessageFile::kWarning, code, rawOf(kWarning)) << errorText(code, {});
  if (truvoEvents_ != nullptr) callHost([&] { truvoEvents_->warning(code); });
}

// The code selects severity and wording. Listed codes get their text from infoText(), others,
// including the 0 used by the refinement loop's messages, keep the solver's text. The raw object
// carries the original text in both cases.
void SolverTRUVOEventListener::log(int code, const std::wstring& text) {
  const std::string u = utf8(text);
  Json::Value raw = rawOf(kLog);
  raw[kExtractedText] = u;
  switch (code) {
    // These codes leave no entry in the message file, but the host is still told about them below.
    case 19:
    case 205:
      break;
    case 201:
    case 202:
    case 206:
    case 208:
    case 209:
      messageFile_.messageStream(MessageFile::kInfo, code, raw) << infoText(code, u);
      break;
    case 203:
    case 204:
    case 207:
      messageFile_.messageStream(MessageFile::kWarning, code, raw) << infoText(code, u);
      break;
    default:
      messageFile_.messageStream(MessageFile::kInfo, code, raw) << u;
      break;
  }
  if (truvoEvents_ != nullptr) callHost([&] { truvoEvents_->log(code, text.c_str()); });
}

void SolverTRUVOEventListener::meshingStatistics(bool isBase, unsigned nodes, unsigned elements) {
  Json::Value raw = rawOf(kMeshingStatistics);
  raw[kMeshType] = isBase ? kBase : kSolver;
  // The raw counts pass through a signed 32-bit value, whereas the entry text and the host get the
  // unsigned ones.
  raw[kNodes] = Json::Int64{static_cast<std::int32_t>(nodes)};
  raw[kElements] = Json::Int64{static_cast<std::int32_t>(elements)};
  // Step 0 means that no refinement is under way and is stored as JSON null instead of a number.
  // The refinement loop numbers its steps from 1, so 0 can't be mistaken for one of them.
  raw[kHRefinement] =
      refinementStep_ != 0 ? Json::Value(static_cast<Json::UInt>(refinementStep_)) : Json::Value();
  std::string label;
  // The base mesh keeps its label during a refinement too; the step is then found only in the raw
  // object.
  if (isBase) {
    label = "Base mesh";
  } else if (refinementStep_ != 0) {
    label = "h refinement #" + std::to_string(refinementStep_);
  } else {
    label = "Solver mesh";
  }
  std::ostringstream text = classicStream();
  text << label << ": " << nodes << " nodes, " << elements << " elements";
  messageFile_.messageStream(MessageFile::kInfo, -1, raw) << text.str();
  if (truvoEvents_ != nullptr) callHost([&] { truvoEvents_->meshingStats(isBase, nodes, elements); });
}

// Passed to the host alone: these texts make no entry in the message file.
void SolverTRUVOEventListener::passThroughInfo(const std::wstring& text) {
  if (truvoEvents_ != nullptr) callHost([&] { truvoEvents_->passThruInfo(text.c_str()); });
}

void SolverTRUVOEventListener::runtimeEstimation(double initialCourantStabilityLimit,
                                                 double solveTimeSeconds) {
  Json::Value raw = rawOf(kRuntimeEstimation);
  raw[kCourantStabilityLimit] = initialCourantStabilityLimit;
  raw[kSolveTimeSeconds] = solveTimeSeconds;
  // The text works with whole seconds held within int, while the raw object and the host keep the
  // original double. A NaN therefore shows as 0 00:00:00 in the entry.
  const int s = toIntSaturated(solveTimeSeconds);
  std::ostringstream text = classicStream();
  // 93784 seconds is printed as "1 02:03:04(dd hh:mm:ss)": one day, then 7384 seconds split into 2
  // hours, 3 minutes and 4 seconds. The zero fill lasts for the whole stream, but the width
  // applies to one output and so is set again before each field. The days are not padded.
  text << "Initial Courant Stability Limit : " << initialCourantStabilityLimit << "\n"
       << "Estimated Solve Time : " << s / 86400 << " " << std::setfill('0') << std::setw(2)
       << (s / 3600) % 24 << ":" << std::setw(2) << (s / 60) % 60 << ":" << std::setw(2) << s % 60
       << "(dd hh:mm:ss)";
  messageFile_.messageStream(MessageFile::kInfo, -1, raw) << text.str();
  // Switched on with the estimate and off again by intermediateResultsReady(). Both call the hook
  // before the host, so a host that throws can't prevent the switch.
  keepAliveHook_(true);
  if (truvoEvents_ != nullptr) {
    callHost([&] { truvoEvents_->runtimeEstimation(initialCourantStabilityLimit, solveTimeSeconds); });
  }
}

void SolverTRUVOEventListener::intermediateResultsReady(int ready) {
  keepAliveHook_(false);
  if (truvoEvents_ != nullptr) callHost([&] { truvoEvents_->intermediateResultsReady(ready); });
}

void SolverTRUVOEventListener::unachievableMassTarget(double minimum) {
  // Rounding up keeps the percent shown from falling below the real minimum: 0.305 is 30.5% and is
  // reported as 31%. The host gets the fraction itself, unrounded.
  const int p = toIntSaturated(std::ceil(minimum * 100));
  Json::Value raw = rawOf(kUnachievableMassTarget);
  raw[kMinMassTargetPercent] = p;
  messageFile_.messageStream(MessageFile::kError, 6010, raw)
      << "The minimum Target Mass is " << std::to_string(p) << "%";
  if (truvoEvents_ != nullptr) callHost([&] { truvoEvents_->unachievableMassTarget(minimum); });
}

// Unlike the simpler variant this one does not round up to a whole percent, so 0.305 appears as
// 30.5%. The raw object holds both percents as doubles, while the host receives the fractions.
void SolverTRUVOEventListener::unachievableMassTargetEx(double minimum, double requested) {
  const double m = minimum * 100;
  const double r = requested * 100;
  Json::Value raw = rawOf(kUnachievableMassTargetEx);
  raw[kMinMassTargetPercent] = m;
  raw[kReqMassTargetPercent] = r;
  std::ostringstream text = classicStream();
  text << "The minimum Target Mass is " << m << "%. The requested Target Mass was " << r << "%.";
  messageFile_.messageStream(MessageFile::kError, 6021, raw) << text.str();
  if (truvoEvents_ != nullptr) callHost([&] { truvoEvents_->unachievableMassTargetEx(minimum, requested); });
}

// Without a host the answer is 0, and a host that throws on the pipe thread gives 0 as well. The
// host is told whether the first argument matched the constant, not the argument itself.
long SolverTRUVOEventListener::handshake(int h1, long h2, const std::wstring& h3) {
  if (truvoEvents_ == nullptr) return 0;
  return callHost([&] { return truvoEvents_->handshake(h1 == kHandshakeConstant, h2, h3.c_str()); });
}

}  // namespace ORVELKASTOSolver
