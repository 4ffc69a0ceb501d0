// Codes are written as unsigned numbers, as the solver program writes its own errors file.
#include "package/TRUVOErrorsFile.h"

#include "package/ResultXmlText.h"
#include "package/Xml.h"

namespace ORVELKASTOSolver {

void TRUVOErrorsFile::write(const std::filesystem::path& path) const {
  const Xml::Document document = ResultXmlText::createDocument("Errors");
  if (!document) throw Exception("Couldn't find a DOM implementation");
  xercesc::DOMElement* root = document->getDocumentElement();
  for (const Error& error : errors_) {
    xercesc::DOMElement* element = ResultXmlText::appendElement(root, "error");
    ResultXmlText::setAttribute(element, "code", std::to_string(static_cast<std::uint32_t>(error.code)));
    ResultXmlText::setAttribute(element, "description", error.description);
    ResultXmlText::setAttribute(element, "warning", error.warning ? "true" : "false");
  }
  Xml::saveXml(*document, path);
}

}  // namespace ORVELKASTOSolver
