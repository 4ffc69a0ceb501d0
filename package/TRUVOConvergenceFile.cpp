// Attributes are written in the order the readers of this file have always seen them.
#include "package/TRUVOConvergenceFile.h"

#include "package/ResultXmlText.h"
#include "package/Xml.h"

namespace ORVELKASTOSolver {
namespace {

// The texts of `values`, separated by single blanks.
template <typename Values, typename Text>
std::string joined(const Values& values, Text text) {
  std::string joinedText;
  for (const auto& value : values) {
    // Testing the text so far works because neither to_string nor fixed6 returns an empty text.
    // The ids 3 and 11 become "3 11", with no blank at either end.
    if (!joinedText.empty()) joinedText += ' ';
    joinedText += text(value);
  }
  return joinedText;
}

}  // namespace

void TRUVOConvergenceFile::write(const std::filesystem::path& path) const {
  const Xml::Document document = ResultXmlText::createDocument("ConvergenceData");
  // createDocument returns an empty document instead of throwing when no implementation is found,
  // so this test must come before the root is used.
  if (!document) throw Exception("Couldn't find a DOM implementation");
  xercesc::DOMElement* root = document->getDocumentElement();
  ResultXmlText::setAttribute(root, "ResultType", std::to_string(resultType_));
  ResultXmlText::setAttribute(root, "convergenceThreshold", ResultXmlText::fixed6(convergenceThreshold_));
  ResultXmlText::setAttribute(root, "numHrefinements", std::to_string(numHrefinements_));
  ResultXmlText::setAttribute(root, "refinementThreshold", ResultXmlText::fixed6(refinementThreshold_));
  ResultXmlText::setAttribute(root, "targetResultComponent", std::to_string(targetResultComponent_));
  // Without column ids the element is left out altogether.
  if (!block_.columnIds().empty()) {
    ResultXmlText::setAttribute(
        ResultXmlText::appendElement(root, "ColumnNumber-ResultComponentID"), "values",
        joined(block_.columnIds(), [](std::uint32_t id) { return std::to_string(id); }));
  }
  for (std::size_t r = 0; r < block_.rowCount(); ++r) {
    // One element per row, in block order; a row of 0.5 and 2 gives "0.500000 2.000000".
    ResultXmlText::setAttribute(ResultXmlText::appendElement(root, "rowData"), "values",
                                joined(block_.row(r), ResultXmlText::fixed6));
  }
  // The path is first used here, so a failure while building the document touches nothing on disk.
  Xml::saveXml(*document, path);
}

}  // namespace ORVELKASTOSolver
