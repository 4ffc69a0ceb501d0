// Thin helpers over xerces-c for the library's small XML files and the XML texts of pipe messages:
// the platform scope, loading a DOM document from a file or from text in memory, saving, attributes as
// text and numbers, and text conversion to and from the library's 16-bit XMLCh units. Parsers take no
// document type declaration (so no DTD and no entity but the predefined ones); no xerces exception
// leaves these helpers.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "diagnostics/TextException.h"

namespace ORVELKASTOSolver::Xml {

class Exception : public TextException {
 public:
  using TextException::TextException;
};

// Initialises the XML platform (locale "en_US") for its lifetime; throws Exception with xerces' message
// when that fails. Every document handle must be gone before the scope ends. Construct and destroy on
// the run's thread while no other thread uses the XML library.
class PlatformScope {
 public:
  PlatformScope();
  ~PlatformScope();
  PlatformScope(const PlatformScope&) = delete;
  PlatformScope& operator=(const PlatformScope&) = delete;
};

// Gives a xerces object back through its own release(), never by delete.
template <typename T>
struct XercesDeleter {
  void operator()(T* object) const {
    if (object) object->release();
  }
};

// A document; empty when there is none (the text or file could not be parsed).
using Document = std::shared_ptr<xercesc::DOMDocument>;

// Text in XMLCh units, ending at its first NUL unit.
using XmlText = std::basic_string<XMLCh>;

// Takes ownership of a document that a parser or the DOM implementation gave up.
Document adoptDocument(xercesc::DOMDocument* document);

// Parses the file; an empty handle when it cannot be read, is not well-formed or carries a document
// type declaration (nothing is thrown; only the declaration is logged, with the file's name). Any
// thread, with its own parser.
Document loadXml(const std::filesystem::path& file);
// Parses a text held in memory; an empty handle as for a file. Any thread.
Document loadXml(const std::wstring& text);

// Writes the document to `file` with the serializer's default settings, through a temporary file in the
// same folder that replaces `file` only once it is complete. Throws Exception when the document cannot
// be serialized or the file cannot be written; the previous file is then left as it was.
void saveXml(const xercesc::DOMDocument& document, const std::filesystem::path& file);

// The attribute's value as UTF-8. Throws Exception "Error parsing XML:  missing a <name> attribute\n"
// when it is absent or empty (also for a null element).
std::string attribute(const xercesc::DOMElement* element, const std::string& name);
// The attribute's leading base-10 integer (leading blanks skipped, the rest ignored). Throws
// std::invalid_argument "invalid stoi argument" or std::out_of_range "stoi argument out of range".
int intAttribute(const xercesc::DOMElement* element, const std::string& name);
// The same for a decimal floating-point number ("invalid stod argument", "stod argument out of range").
double doubleAttribute(const xercesc::DOMElement* element, const std::string& name);
// The same two readings of a text, independent of the process locale, with the same errors.
int toInt(const std::string& text);
double toDouble(const std::string& text);

// Conversions; text that has no form on the other side throws std::range_error "bad conversion".
std::string toUtf8(const XMLCh* text);
XmlText toXmlCh(const std::string& utf8);
XmlText toXmlCh(const std::wstring& text);

}  // namespace ORVELKASTOSolver::Xml
