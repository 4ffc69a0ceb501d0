// Arbitrary bytes as the solver's "summary.xml": reading fails only with the documented errors.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "package/TRUVOSummaryFile.h"
#include "package/Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ORVELKASTOSolver;
  // Static, so the scope opens with the first input and lasts for the rest of the process instead
  // of once per input.
  static Xml::PlatformScope xml;
  const char* scratch = std::getenv("ORV_FUZZ_SCRATCH");
  const std::filesystem::path file =
      std::filesystem::path(scratch != nullptr ? scratch : ".") / "summary.xml";
  {
    // The block closes the stream before the read below, so the whole input is on disk; truncation
    // drops the rest of a longer earlier input.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TRUVOSummaryFile summary;
  try {
    summary.read(file);
    // The count is dropped: the call is made so that its code runs on the parsed data too.
    if (summary.hasConvergenceData()) (void)summary.block().columnCount();
  } catch (const TRUVOSummaryFile::Exception&) {
  } catch (const Xml::Exception&) {
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  return 0;
}
