// Opens arbitrary project texts from the scratch folder (ORV_FUZZ_SCRATCH, else the working folder):
// the first byte chooses between a "project.json" made of the rest, and a small separated folder
// (root entry, relationships file, one element, one side file) of which the rest replaces one file.
// Nothing may crash, hang, throw or touch a file outside the scratch folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/TrevalonAllObjectIdsVisitor.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "tests/datamodel/LoadingTestClasses.h"

using namespace TrevalonDataModel;

namespace {

std::filesystem::path scratch() {
  const char* folder = std::getenv("ORV_FUZZ_SCRATCH");
  return folder != nullptr && *folder != '\0' ? std::filesystem::path(folder)
                                              : std::filesystem::current_path();
}

void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

const char* const separatedNames[] = {"root-1.json", "root-1.relationships.json", "app-1.json",
                                      "root-1.relationships.app-2.json"};
const char* const separatedTexts[] = {
    R"({"data": [{"type": "LoadProject", "id": "root-1", "attributes": {"Version": "14.159.1", "Values": [1]}}]})",
    R"({"relationships": {"applications": {"data": [{"type": "ApplicationData", "id": "app-1"}]},
        "idealization": {"data": {"type": "GeometryIdealizationBase", "id": "app-1"}}}})",
    R"({"data": [{"type": "ApplicationData", "id": "app-1", "attributes": {"Name": "A"}}]})",
    R"({"relationships": {"applications": {"data": [{"type": "ApplicationData", "id": "app-2"}]}}})",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::filesystem::path folder = scratch() / "project_load";
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  std::filesystem::create_directories(folder, error);
  LoadOptions options;
  if ((mode & 1) == 0) {
    write(folder / "project.json", text);
    options.loadMode = (mode >> 1) % 3;
  } else {
    const size_t replaced = (mode >> 1) % 4;
    for (size_t i = 0; i < 4; ++i)
      write(folder / separatedNames[i], i == replaced ? text : separatedTexts[i]);
    options.mergeSideFiles = true;
  }
  LoadProject project;
  TrevalonMessages messages;
  if (project.openProject(folder.string(), messages, &options)) {
    TrevalonAllObjectIdsVisitor ids;
    visitObjectTree(project, ids);
    (void)project.equals(*project.clone(), false, false);
  }
  return 0;
}
