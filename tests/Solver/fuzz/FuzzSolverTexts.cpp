// Arbitrary solver texts through the listener's XML-reading events, then the failure classification of
// every entry they made. Nothing may crash, leak, hang or throw.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Solver/FailureClassification.h"
#include "Solver/InterruptionMonitor.h"
#include "Solver/ProgressRangeTracker.h"
#include "Solver/SolverTRUVOEventListener.h"
#include "diagnostics/TextConversion.h"
#include "package/MessageFile.h"
#include "package/Xml.h"

// Derives a byte string, a wide text and an integer code from one input, drives a listener that
// writes to a message file with them, then reads that file's document back for the classifier.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ORVELKASTOSolver;
  // Static, so built on the first input and shared by later ones, unlike the listener and message
  // file, which are new each time.
  static Xml::PlatformScope xml;
  static InterruptionMonitor monitor;
  const char* scratch = std::getenv("ORV_FUZZ_SCRATCH");
  const std::filesystem::path folder = scratch != nullptr ? scratch : ".";

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::wstring text = toWide(bytes, InvalidText::replace);
  // Byte 0 gives -100, 3 gives 11 and 255 gives 9335, so setPercent also gets values outside 0 to
  // 100; empty input has no first byte to read.
  const int code = size > 0 ? static_cast<int>(data[0]) * 37 - 100 : 0;

  MessageFile messages(folder / "fuzz-messages.json");
  messages.muteEcho();
  ProgressRangeTracker tracker(2);
  SolverTRUVOEventListener listener(
      messages, tracker, nullptr, nullptr, [] {}, [](unsigned) {}, [](bool) {}, &monitor);
  {
    // The batch closes with this block, before the document is read.
    MessageFile::BatchScope batch(messages);
    listener.setTopText(text);
    listener.passThroughXmlError(text);
    listener.passThroughWarning(text);
    listener.log(code, text);
    listener.setPercent(code);
    (void)listener.percent();
    (void)listener.rangeMin();
  }
  const Json::Value document = messages.document();
  // On a const Json::Value a missing "messages" key reads as null, so the loop runs zero times.
  for (const Json::Value& entry : document["messages"]) (void)failureReasonOf(entry);
  (void)normalizeFailureText(bytes);
  (void)splitLines(bytes);
  (void)trimText(bytes);
  return 0;
}
