// Arbitrary manifest texts through the reader the package extractor uses. A text that reads must write
// back to a document that reads again, and from then on writing and reading change nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/PackageManifest.h"

using ORVELKASTOSolver::PackageManifest;

namespace {

Json::Value roundTrip(const Json::Value& document) {
  PackageManifest manifest;
  manifest.read(document);  // must not throw for a document the manifest wrote itself
  Json::Value written;
  manifest.toJson(written);
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Json::Value document;
  if (!PackageManifest::parse(std::string(reinterpret_cast<const char*>(data), size), document)) return 0;
  PackageManifest manifest;
  try {
    manifest.read(document);
  } catch (const PackageManifest::Exception&) {
    return 0;
  }
  for (const PackageManifest::WorkingModel* model : manifest.workingModels()) {
    for (const PackageManifest::Study* study : model->studies()) {
      if (manifest.findStudy(study->uuid()).second == nullptr) __builtin_trap();
    }
  }
  Json::Value first;
  manifest.toJson(first);
  try {
    const Json::Value second = roundTrip(first);
    if (roundTrip(second) != second) __builtin_trap();
  } catch (const PackageManifest::Exception&) {
    __builtin_trap();
  }
  return 0;
}
