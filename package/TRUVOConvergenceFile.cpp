// Attributes are written in the order the readers of this file have always seen them.
#include "package/TRUVOConvergenceFile.h"

#include "package/ResultXmlText.h"
#include "package/Xml.h"

namespace ORVELKASTOSolver {

void TRUVOConvergenceFile::write(const std::filesystem::path& path) const {
  const Xml::Document document = ResultXmlText::createDocument("ConvergenceData");
  if (!document) throw Exception("Couldn't find a DOM implementation");
  xercesc::DOMElement* root = document->getDocumentElement();
  ResultXmlText::setAttribute(root, "ResultType", std::to_string(resultType_));
  ResultXmlText::setAttribute(root, "convergenceThreshold", ResultXmlText::fixed6(convergenceThreshold_));
  ResultXmlText::setAttribute(root, "numHrefinements", std::to_string(numHrefinements_));
  ResultXmlText::setAttribute(root, "refinementThreshold", ResultXmlText::fixed6(refinementThreshold_));
  ResultXmlText::setAttribute(root, "targetResultComponent", std::to_string(targetResultComponent_));
  if (!block_.columnIds().empty()) {
    std::string values;
    for (const std::uint32_t id : block_.columnIds()) {
      if (!values.empty()) values += ' ';
      values += std::to_string(id);
    }
    ResultXmlText::setAttribute(ResultXmlText::appendElement(root, "ColumnNumber-ResultComponentID"),
                                "values", values);
  }
  for (std::size_t r = 0; r < block_.rowCount(); ++r) {
    std::string values;
    for (const double value : block_.row(r)) {
      if (!values.empty()) values += ' ';
      values += ResultXmlText::fixed6(value);
    }
    ResultXmlText::setAttribute(ResultXmlText::appendElement(root, "rowData"), "values", values);
  }
  Xml::saveXml(*document, path);
}

}  // namespace ORVELKASTOSolver
