// Arbitrary archives through the package extractor, in the scratch folder (ORV_FUZZ_SCRATCH, else the
// current folder): each input becomes the package file, extracted with nested archives unpacked (7z ones
// by the build's 7za). Whatever the input, the extraction stays inside its working folder and leaves no link.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "package/PackageExtractor.h"

namespace fs = std::filesystem;
using ORVELKASTOSolver::PackageExtractor;

namespace {

const fs::path& scratch() {
  static const fs::path folder = [] {
    const char* given = std::getenv("ORV_FUZZ_SCRATCH");
    return fs::absolute(given != nullptr && *given != '\0' ? fs::path(given) : fs::current_path());
  }();
  return folder;
}

// Everything below the working folder must be a plain folder or a file of its own.
void checkTree(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::file_type type = it->symlink_status().type();
    if (type != fs::file_type::directory && type != fs::file_type::regular) __builtin_trap();
    if (type == fs::file_type::regular && it->hard_link_count() != 1) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path package = scratch() / "input.orv";
  const fs::path work = scratch() / "work";
  {
    std::ofstream out(package, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  PackageExtractor extractor(work);
  try {
    extractor.extract(package, PackageExtractor::Options().unpackModelArchives().sevenZipPath(ORV_SEVEN_ZIP));
  } catch (const PackageExtractor::Exception&) {
  }
  checkTree(work);
  return 0;
}
