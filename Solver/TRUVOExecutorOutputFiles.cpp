// What a solver run left in its work folder: the known output files, the result folder's files and the
// mesh sizes of the mesh manifest.
#include <sys/stat.h>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "Solver/PathExists.h"
#include "Solver/TRUVOExecutor.h"
#include "package/Xml.h"

namespace ORVELKASTOSolver {

namespace fs = std::filesystem;

namespace {

struct KnownName {
  const char* name;
  int flag;
};
constexpr KnownName kKnownNames[] = {
    {"plindo.out", 0},          {"plindo.log", 0},         {"output.xml", 0},
    {"meshFail.xml", 0},        {"contactsOutput.xml", 0}, {"Solver.log", 1},
    {"truvoErrors.xml", 0},     {"summary.xml", 1},        {"resultsAttribs.xml", 0},
    {"convergenceData.xml", 1}, {"reactionForce.xml", 1},  {"centersOfMasses.xml", 1},
};

// Generic form with A to Z lowered; nothing else changes.
std::string foldedName(const fs::path& name) {
  std::string text = name.generic_string();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// The file a name leads to (a link is followed), or none when it cannot be told.
using FileId = std::pair<dev_t, ino_t>;
std::optional<FileId> fileId(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

// The names of the folder that fold to one case-insensitive name, and the files of those names once
// there are two or more.
struct Spellings {
  std::set<fs::path> names;
  std::set<FileId> files;
};

void addEntry(TRUVOExecutor::OutputFiles& out, fs::path actual, fs::path known, int flag) {
  const fs::path key = known;
  out.files.emplace(key, TRUVOExecutor::OutputFile{std::move(actual), std::move(known), flag});
}

}  // namespace

std::optional<TRUVOExecutor::OutputFiles> TRUVOExecutor::collectOutputFiles(int meshKind) const {
  // Names by their case-folded form. On this file system names that differ only in case are distinct
  // files and are all kept; only two names of one file (a hard link, or a link to the other) would pack
  // one file twice under names that a case-insensitive reader takes for one.
  std::map<std::string, Spellings> listed;
  std::vector<fs::path> inOrder;
  for (const fs::directory_entry& entry : fs::directory_iterator(options_.workFolder)) {
    const fs::path name = entry.path().filename();
    Spellings& spellings = listed[foldedName(name)];
    if (spellings.names.size() == 1) {
      if (const auto first = fileId(options_.workFolder / *spellings.names.begin()))
        spellings.files.insert(*first);
    }
    if (!spellings.names.empty()) {
      if (const auto id = fileId(entry.path()); id && !spellings.files.insert(*id).second) {
        throw Exception("Two output filenames differed only in case; unable to collect results");
      }
    }
    spellings.names.insert(name);
    inOrder.push_back(name);
  }

  OutputFiles out;
  out.workFolder = options_.workFolder;
  // The known spelling when it is there, else the first of the others in byte order.
  auto lookUp = [&](const char* known, int flag) {
    const auto found = listed.find(foldedName(fs::path(known)));
    if (found == listed.end()) return;
    const std::set<fs::path>& spellings = found->second.names;
    const auto exact = spellings.find(fs::path(known));
    addEntry(out, exact != spellings.end() ? *exact : *spellings.begin(), known, flag);
  };
  for (const KnownName& known : kKnownNames) lookUp(known.name, known.flag);
  if (meshKind == 0) lookUp("surface", 0);
  if (meshKind == 1) lookUp("volume", 0);
  for (const fs::path& name : inOrder) {
    if (name.generic_string().starts_with("dbg-")) addEntry(out, name, name, 0);
  }
  if (out.files.empty()) return std::nullopt;
  return out;
}

std::vector<fs::path> TRUVOExecutor::collectableEntries(const fs::path& workFolder) {
  std::set<std::string> known = {foldedName("surface"), foldedName("volume")};
  for (const KnownName& name : kKnownNames) known.insert(foldedName(name.name));
  std::vector<fs::path> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(workFolder)) {
    const fs::path name = entry.path().filename();
    if (known.contains(foldedName(name)) || name.generic_string().starts_with("dbg-") || name == "trvResults")
      entries.push_back(entry.path());
  }
  return entries;
}

std::optional<TRUVOExecutor::OutputFiles> TRUVOExecutor::trvResultFiles() const {
  const fs::path folder = options_.workFolder / "trvResults";
  // A link there leads out of the work folder: its files are not this run's results.
  if (!isFolderNoFollow(folder)) return std::nullopt;
  OutputFiles out;
  out.workFolder = options_.workFolder;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    addEntry(out, entry.path(), entry.path(), 0);
  if (out.files.empty()) return std::nullopt;
  return out;
}

std::optional<TRUVOExecutor::MeshCounts> TRUVOExecutor::readMeshManifests() const {
  fs::path manifest;
  for (const char* kind : {"surface", "volume"}) {
    const fs::path candidate = options_.workFolder / kind / "meshManifest.xml";
    if (pathExists(candidate)) {
      manifest = candidate;
      break;
    }
  }
  if (manifest.empty()) return std::nullopt;

  Xml::PlatformScope platform;
  std::int64_t elements = 0;
  std::int64_t nodes = 0;
  {
    Xml::Document document = Xml::loadXml(manifest);
    if (!document) throw Exception("Malformed mesh manifest");
    const xercesc::DOMElement* root = document->getDocumentElement();
    if (root == nullptr || Xml::toUtf8(root->getNodeName()) != "MeshModel") {
      throw Exception("Mesh manifest was missing root \"MeshModel\" element");
    }
    // Totals are kept in 64 bits and pinned to the int range: a crafted manifest cannot wrap them into a
    // small mesh that would pass the job-size check.
    auto pin = [](std::int64_t v) { return std::clamp<std::int64_t>(v, INT_MIN, INT_MAX); };
    for (const xercesc::DOMNode* child = root->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
      if (child->getNodeType() != xercesc::DOMNode::ELEMENT_NODE ||
          Xml::toUtf8(child->getNodeName()) != "BodyMesh") {
        continue;
      }
      const auto* body = static_cast<const xercesc::DOMElement*>(child);
      elements = pin(elements + Xml::intAttribute(body, "numElements"));
      nodes = pin(nodes + Xml::intAttribute(body, "numNodes"));
    }
  }
  return MeshCounts{static_cast<int>(elements), static_cast<int>(nodes)};
}

}  // namespace ORVELKASTOSolver
