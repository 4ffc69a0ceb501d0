// What a solver run left in its work folder: the known output files, the result folder's files and the
// mesh sizes of the mesh manifest.
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>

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

struct CaseInsensitiveLess {
  bool operator()(const fs::path& a, const fs::path& b) const { return foldedName(a) < foldedName(b); }
};

void addEntry(TRUVOExecutor::OutputFiles& out, fs::path actual, fs::path known, int flag) {
  const fs::path key = known;
  out.files.emplace(key, TRUVOExecutor::OutputFile{std::move(actual), std::move(known), flag});
}

}  // namespace

std::optional<TRUVOExecutor::OutputFiles> TRUVOExecutor::collectOutputFiles(int meshKind) const {
  std::set<fs::path, CaseInsensitiveLess> listed;
  std::vector<fs::path> inOrder;
  for (const fs::directory_entry& entry : fs::directory_iterator(options_.workFolder)) {
    const fs::path name = entry.path().filename();
    if (!listed.insert(name).second) {
      throw Exception("Two output filenames differed only in case; unable to collect results");
    }
    inOrder.push_back(name);
  }

  OutputFiles out;
  out.workFolder = options_.workFolder;
  auto lookUp = [&](const char* known, int flag) {
    if (const auto found = listed.find(fs::path(known)); found != listed.end())
      addEntry(out, *found, known, flag);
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

std::optional<TRUVOExecutor::OutputFiles> TRUVOExecutor::trvResultFiles() const {
  const fs::path folder = options_.workFolder / "trvResults";
  if (!existsOrThrow(folder)) return std::nullopt;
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
    if (existsOrThrow(candidate)) {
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
