// Builds the example package that the README's run solves, from its text sources: the study's project
// file and the bracket's solid, which enters the package as a nested 7z archive made by the given 7za.
// The manifest's study (id, name and type) is taken from the project file, so the two cannot disagree.
//
//   orv_make_example_package <source folder> <7za program> <package file>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>
#include <json/writer.h>

#include "package/PackageManifest.h"
#include "package/ZipFile.h"

// Assembles a package in a staging folder and zips it. makePackage reads the study from the
// project file, copies that file, has 7za pack the solid, writes the manifest from the same study
// data and then zips the three files. Helpers report failure by exceptions, which main turns into
// a message and an exit code after removing the package file.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using ORVELKASTOSolver::PackageManifest;
using ORVELKASTOSolver::ZipFile;

const char* const kModelUuid = "594f132b-247e-4cf7-95bf-c830db2fc509";
const char* const kModelFolder = "Bracket";
const char* const kModelName = "Bracket";
const char* const kSolidFile = "bracket.sat";
const char* const kModelArchive = "bracket.7z";
const char* const kStudyFile = "project.json";
const char* const kStudyType = "ProblemDefinitionStudySimulation";

std::string readText(const fs::path& path) {
  // Binary mode keeps line endings as they are.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushed before the check, because a failed write, such as on a full disk, may show only when
  // the buffer is emptied.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

struct StudyInfo {
  std::string uuid;
  std::string name;
  std::string type;
};

// The one study of the project file: its id, "Name" and "Type".
StudyInfo studyOf(const fs::path& projectFile) {
  Json::Value project;
  // A missing "data" member reads as null, which is not an array, so it is refused here too.
  if (!PackageManifest::parse(readText(projectFile), project) || !project["data"].isArray())
    throw std::runtime_error(projectFile.string() + " is not a project file");
  std::vector<StudyInfo> found;
  for (const Json::Value& object : project["data"]) {
    // The type test on the value comes first, since looking up a key in a string or number would
    // throw.
    if (!object.isObject() || object["type"].asString() != kStudyType) continue;
    const Json::Value& attributes = object["attributes"];
    found.push_back({object["id"].asString(), attributes["Name"].asString(), attributes["Type"].asString()});
  }
  // Refuses none as well as several, as the manifest gets exactly one study entry.
  if (found.size() != 1) throw std::runtime_error(projectFile.string() + " does not hold exactly one study");
  return found.front();
}

// Packs `file` alone into the 7z archive `archive` with `sevenZip`.
void makeSevenZip(const fs::path& sevenZip, const fs::path& file, const fs::path& archive) {
  fs::remove(archive);  // 7za adds to an archive that is already there
  const std::vector<std::string> words = {sevenZip.string(), "a",          "-bd", "-y",
                                          archive.string(),  file.string()};
  std::vector<char*> argv;
  // The pointers refer to the strings in words, which therefore has to outlive the spawn. The cast
  // only satisfies the signature; posix_spawn does not change the arguments.
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With an empty input the archiver cannot stop to wait for an answer. Standard error is not
  // redirected, so its error messages still show.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Takes argv[0] as a path and does not search PATH. It returns the error number itself.
  const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + sevenZip.string());
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal can interrupt the wait while the child is still running; only other errors give up.
    if (errno != EINTR) throw std::runtime_error("cannot wait for " + sevenZip.string());
  }
  // A clean exit is not enough: the archive must exist as well.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(archive))
    throw std::runtime_error(sevenZip.string() + " failed to make " + archive.string());
}

void makePackage(const fs::path& sources, const fs::path& sevenZip, const fs::path& package) {
  const fs::path staging = package.string() + ".staging";
  // Clears what a run that ended in an exception may have left behind, since the removal at the
  // end is then not reached.
  fs::remove_all(staging);
  fs::create_directories(staging / kModelFolder);
  fs::create_directories(package.parent_path());

  const fs::path projectFile = sources / kModelFolder / kStudyFile;
  const StudyInfo study = studyOf(projectFile);
  fs::copy_file(projectFile, staging / kModelFolder / kStudyFile);
  makeSevenZip(sevenZip, sources / kModelFolder / kSolidFile, staging / kModelFolder / kModelArchive);

  PackageManifest manifest;
  manifest.setProducer("ORVELKASTO example package");
  manifest.setWorkingModelFormat(PackageManifest::WorkingModelFormat::NeutralACIS, {7, 0});
  // A reference into manifest, so the setters below change the manifest itself.
  PackageManifest::WorkingModel& model =
      manifest.addWorkingModel(kModelUuid, PackageManifest::PidScheme::global);
  model.setFolder(kModelFolder);
  model.setFile(kModelArchive);
  model.setName(kModelName);
  PackageManifest::Study& entry = model.addStudy(study.uuid);
  entry.setFile(kStudyFile);
  entry.setName(study.name);
  entry.setType(study.type);
  Json::Value document;
  // Comes after all setters, because document receives the manifest as it is at this moment.
  manifest.toJson(document);
  writeText(staging / PackageManifest::fileName(),
            Json::writeString(Json::StreamWriterBuilder(), document) + "\n");

  // Pairs the path below the staging folder with the name inside the package; the latter uses
  // forward slashes.
  auto pair = [](const fs::path& path) { return ZipFile::FilePair{path.wstring(), path.generic_wstring()}; };
  ZipFile zip;
  zip.open(package, ZipFile::Create);
  zip.addFiles(staging,
               {pair(PackageManifest::fileName()), pair(fs::path(kModelFolder) / kModelArchive),
                pair(fs::path(kModelFolder) / kStudyFile)},
               {});
  // Finishes the package before its source files in the staging folder are deleted.
  zip.close();
  fs::remove_all(staging);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <source folder> <7za program> <package file>\n", argv[0]);
    // Exit code 2 marks a wrong call, 1 a failed build.
    return 2;
  }
  try {
    makePackage(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    std::error_code ignored;
    // Leaves no half-written package behind. The error_code overload does not throw when there is
    // nothing to remove.
    fs::remove(argv[3], ignored);
    return 1;
  }
  return 0;
}
