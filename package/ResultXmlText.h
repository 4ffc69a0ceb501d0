// Number texts and DOM helpers shared by the solver result files the library writes. Numbers are
// formatted independently of the process locale.
#pragma once

#include <cstdint>
#include <string>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include "package/Xml.h"

namespace ORVELKASTOSolver::ResultXmlText {

// printf "%f": fixed notation with six decimals ("nan", "inf" and "-inf" for those values).
std::string fixed6(double value);

// A new document without namespace or document type whose root element is `rootName`, from the DOM
// implementation with the feature "LS"; empty when there is no such implementation. XML library
// failures become Xml::Exception.
Xml::Document createDocument(const std::string& rootName);

// Appends a child element `name` to `parent` and returns it; Xml::Exception on a DOM failure.
xercesc::DOMElement* appendElement(xercesc::DOMElement* parent, const std::string& name);
// Sets the attribute; Xml::Exception on a DOM failure.
void setAttribute(xercesc::DOMElement* element, const std::string& name, const std::string& value);

}  // namespace ORVELKASTOSolver::ResultXmlText
