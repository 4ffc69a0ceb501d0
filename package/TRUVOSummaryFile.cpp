// Numbers are read independently of the process locale, with the lenient form the solver's files have
// always been read with: leading white space skipped, trailing text ignored.
#include "package/TRUVOSummaryFile.h"

#include <limits>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

#include "package/Xml.h"

namespace ORVELKASTOSolver {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string tagName(const xercesc::DOMElement* element) { return Xml::toUtf8(element->getTagName()); }

bool hasAttribute(const xercesc::DOMElement* element, const char* name) {
  return element->hasAttribute(Xml::toXmlCh(std::string(name)).c_str());
}

// Matches at every depth below `element`, in document order, whereas read() walks only the root's
// direct children. The pointers belong to the document and last only as long as it does.
std::vector<const xercesc::DOMElement*> descendants(const xercesc::DOMElement* element, const char* name) {
  std::vector<const xercesc::DOMElement*> found;
  const xercesc::DOMNodeList* list = element->getElementsByTagName(Xml::toXmlCh(std::string(name)).c_str());
  for (XMLSize_t i = 0; list != nullptr && i < list->getLength(); ++i) {
    found.push_back(static_cast<const xercesc::DOMElement*>(list->item(i)));
  }
  return found;
}

}  // namespace

// `start` marks where the current piece begins while `at` runs ahead to the next white space. For
// " 4  7 " the blank at 0 closes an empty piece, "4" and "7" follow, and the trailing blank moves
// `start` to the end of the text.
std::vector<std::string> splitOnWhitespace(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!isSpace(text[at])) {
      ++at;
      continue;
    }
    pieces.push_back(text.substr(start, at - start));
    while (at < text.size() && isSpace(text[at])) ++at;
    start = at;
  }
  // A last piece that runs up to the end of the text is still pending here. The second test
  // matters only for an empty text, where the loop never ran.
  if (start < text.size() || pieces.empty()) pieces.push_back(text.substr(start));
  return pieces;
}

void TRUVOSummaryFile::reset() {
  resultComponents_.clear();
  nDisconnectedBodyGroups_ = 0;
  hasConvergenceData_ = false;
  resultType_ = 0;
  targetResultComponent_.reset();
  block_.clear();
}

std::optional<TRUVOSummaryFile::ResultComponent> TRUVOSummaryFile::findResultComponent(
    std::int32_t id) const {
  const auto found = resultComponents_.find(id);
  if (found == resultComponents_.end()) return std::nullopt;
  return found->second;
}

void TRUVOSummaryFile::read(const std::filesystem::path& path) {
  // Starting from the defaults keeps a second read from adding its rows and components to those of
  // the first.
  reset();
  const Xml::Document document = Xml::loadXml(path);
  if (!document) throw Exception("Couldn't read the TRUVO summary XML");
  const xercesc::DOMElement* root = document->getDocumentElement();
  if (root == nullptr || tagName(root) != "resultSummary") {
    throw Exception("TRUVO summary was missing root \"resultSummary\" element");
  }
  nDisconnectedBodyGroups_ = Xml::intAttribute(root, "nDisconnectedBodyGroups");
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  for (const xercesc::DOMElement* child = root->getFirstElementChild(); child != nullptr;
       child = child->getNextElementSibling()) {
    const std::string name = tagName(child);
    if (name == "resultComponent") {
      const int id = Xml::intAttribute(child, "id");
      // The presence test comes first because Xml::doubleAttribute throws for an absent attribute;
      // one that is present but empty still throws.
      const double minValue =
          hasAttribute(child, "minValue") ? Xml::doubleAttribute(child, "minValue") : kNaN;
      const double maxValue =
          hasAttribute(child, "maxValue") ? Xml::doubleAttribute(child, "maxValue") : kNaN;
      // emplace leaves an existing entry alone, so the first of two components with the same id
      // wins.
      resultComponents_.emplace(id, ResultComponent{minValue, maxValue});
    } else if (name == "ConvergenceData") {
      hasConvergenceData_ = true;
      resultType_ = Xml::intAttribute(child, "ResultType");
      // For other result types the attribute is ignored, even when present.
      if ((resultType_ == 1 || resultType_ == 4) && hasAttribute(child, "targetResultComponent")) {
        targetResultComponent_ = Xml::intAttribute(child, "targetResultComponent");
      }
      const auto columns = descendants(child, "ColumnNumber-ResultComponentID");
      // Only the first match supplies the ids; without one they stay as they were.
      if (!columns.empty()) {
        std::vector<std::uint32_t> ids;
        for (const std::string& piece : splitOnWhitespace(Xml::attribute(columns.front(), "values"))) {
          ids.push_back(static_cast<std::uint32_t>(Xml::toInt(piece)));
        }
        block_.columnIds() = std::move(ids);
      }
      for (const xercesc::DOMElement* rowData : descendants(child, "rowData")) {
        ConvergenceBlock::Row row;
        for (const std::string& piece : splitOnWhitespace(Xml::attribute(rowData, "values"))) {
          row.push_back(Xml::toDouble(piece));
        }
        block_.addRow(row);
      }
    }
  }
}

}  // namespace ORVELKASTOSolver
