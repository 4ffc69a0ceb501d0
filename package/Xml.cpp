// xerces-c behind a few functions. Files are read and written by the library itself, so that a path
// never goes through xerces' URL handling or its local code page; every xerces exception is caught
// here. A document type declaration is refused before its first byte is scanned: none of the solver's
// files needs one, and an internal subset is where entity bombs live (parameter entities and long
// entity values escape xerces' expansion limit) and where its DTD scanner leaks.
#include "package/Xml.h"

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/internal/ReaderMgr.hpp>
#include <xercesc/internal/XMLReader.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <charconv>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "diagnostics/Log.h"
#include "diagnostics/SafeFile.h"
#include "diagnostics/TextConversion.h"

namespace ORVELKASTOSolver::Xml {

namespace {

using namespace xercesc;

constexpr char kBufferId[] = "loadXml buffer";

[[noreturn]] void badConversion() { throw std::range_error("bad conversion"); }

// Where a number starts as std::stoi and std::stod see it: after leading white space (that of the "C"
// locale, whatever the process locale) and a '+' that no other sign follows.
const char* numberStart(const std::string& text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  if (p + 1 < end && *p == '+' && p[1] != '-' && p[1] != '+') ++p;
  return p;
}

// A DOM parser that takes no document type declaration and notes when that was why it failed. The
// scanner reports its errors here rather than to the parser, which would throw them without a handler.
class Parser : public XercesDOMParser {
 public:
  Parser() : XercesDOMParser(nullptr, XMLPlatformUtils::fgMemoryManager, nullptr) {
    setLoadExternalDTD(false);
    setDisableDefaultEntityResolution(true);
    getScanner()->setDisallowDTD(true);
    getScanner()->setErrorReporter(this);
  }

  bool refusedDoctype() const { return refusedDoctype_; }

  void error(const unsigned int code, const XMLCh* const, const XMLErrorReporter::ErrTypes,
             const XMLCh* const, const XMLCh* const, const XMLCh* const, const XMLFileLoc,
             const XMLFileLoc) override {
    if (seenError_) return;
    seenError_ = true;
    refusedDoctype_ = code == XMLErrs::InvalidDocumentStructure && atDeclarationBody();
  }

 private:
  // The scanner refuses a declaration with the code it also gives for text, or the end of the input,
  // before the root element; it has then just read the declaration's keyword, and nothing of what
  // follows. A declaration goes on with white space (its grammar requires it there); text stands on a
  // character that is neither white space nor '<', and the end on nothing. The reader has decoded the
  // input, whatever its encoding.
  bool atDeclarationBody() {
    // Peeking only fills the reader's buffer; the scan ends with this error in any case.
    XMLReader* reader = const_cast<ReaderMgr*>(getScanner()->getReaderMgr())->getCurrentReader();
    XMLCh next = 0;
    return reader != nullptr && reader->peekNextChar(next) && reader->isWhitespace(next);
  }

  bool seenError_ = false;
  bool refusedDoctype_ = false;
};

// Parses one input source with a parser of its own; the parser goes before this returns. `shown`
// names the document in the log line of a refused declaration.
Document parse(const InputSource& source, const std::string& shown) {
  try {
    Parser parser;
    parser.parse(source);
    if (parser.getErrorCount() != 0) {
      if (parser.refusedDoctype()) {
        log(1) << "Refused the XML " << shown << ": it carries a document type declaration\n";
      }
      return {};
    }
    return adoptDocument(parser.adoptDocument());
  } catch (const XMLException&) {
  } catch (const DOMException&) {
  } catch (const SAXException&) {
  } catch (const OutOfMemoryException&) {
  }
  return {};
}

// `encoding` null: detected from the bytes (byte-order mark, XML declaration), as for a file.
Document parseBytes(const std::string& bytes, const XMLCh* systemId, const std::string& shown,
                    const XMLCh* encoding = nullptr) {
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), systemId, false);
  if (encoding) source.setEncoding(encoding);
  return parse(source, shown);
}

std::string messageOf(const XMLException& e) {
  try {
    return toUtf8(e.getMessage());
  } catch (const std::exception&) {
    return "unknown XML error";
  }
}

std::string messageOf(const DOMException& e) {
  try {
    return toUtf8(e.getMessage());
  } catch (const std::exception&) {
    return "unknown DOM error";
  }
}

// Releases the serializer and its output on every way out.
struct Serializer {
  DOMLSSerializer* serializer = nullptr;
  DOMLSOutput* output = nullptr;
  ~Serializer() {
    if (output) output->release();
    if (serializer) serializer->release();
  }
};

std::string serialize(const DOMDocument& document) {
  try {
    DOMImplementation* implementation = document.getImplementation();
    if (!implementation) throw Exception("Error writing XML: the document has no DOM implementation");
    MemBufFormatTarget target;
    bool written = false;
    {
      Serializer s;
      s.serializer = implementation->createLSSerializer(XMLPlatformUtils::fgMemoryManager);
      s.output = implementation->createLSOutput(XMLPlatformUtils::fgMemoryManager);
      s.output->setByteStream(&target);
      written = s.serializer->write(&document, s.output);
    }
    if (!written) throw Exception("Error writing XML: the document could not be serialized");
    return std::string(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
  } catch (const XMLException& e) {
    throw Exception("Error writing XML: " + messageOf(e));
  } catch (const DOMException& e) {
    throw Exception("Error writing XML: " + messageOf(e));
  } catch (const OutOfMemoryException&) {
    throw Exception("Error writing XML: out of memory");
  }
}

}  // namespace

PlatformScope::PlatformScope() {
  try {
    XMLPlatformUtils::Initialize("en_US", nullptr, nullptr, XMLPlatformUtils::fgMemoryManager);
  } catch (const XMLException& e) {
    throw Exception("Error initialising XML: " + messageOf(e));
  }
}

PlatformScope::~PlatformScope() {
  try {
    XMLPlatformUtils::Terminate();
  } catch (...) {
  }
}

Document adoptDocument(DOMDocument* document) { return Document(document, XercesDeleter<DOMDocument>()); }

Document loadXml(const std::filesystem::path& file) {
  std::string bytes;
  try {
    // The solver's files sit in folders others may write: a link or a FIFO planted there is no document.
    bytes = SafeFile::readAll(file);
  } catch (const std::exception&) {
    return {};  // missing, not a regular file, or a read error
  }
  XmlText systemId;
  try {
    systemId = toXmlCh(toWide(file.string(), InvalidText::replace));
  } catch (const std::exception&) {
  }
  return parseBytes(bytes, systemId.c_str(), "file " + file.string());
}

Document loadXml(const std::wstring& text) {
  XmlText units = toXmlCh(text);
  if (!units.empty() && units.front() != 0xFEFF) units.insert(units.begin(), XMLCh(0xFEFF));
  // The units in the machine's byte order behind their byte-order mark.
  const std::string bytes(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(XMLCh));
  const XmlText systemId = toXmlCh(std::string(kBufferId));
  // The text is decoded already: an encoding named by its XML declaration (often "UTF-8") must not
  // make the parser reject the 16-bit units.
  return parseBytes(bytes, systemId.c_str(), "text", XMLUni::fgUTF16EncodingString);
}

void saveXml(const DOMDocument& document, const std::filesystem::path& file) {
  const std::string bytes = serialize(document);
  try {
    SafeFile::writeReplacing(file, {bytes});
  } catch (const std::filesystem::filesystem_error& e) {
    throw Exception("Error writing XML file " + file.string() + ": " + e.code().message());
  }
}

std::string attribute(const DOMElement* element, const std::string& name) {
  std::string value;
  if (element) {
    const XmlText xmlName = toXmlCh(name);
    try {
      value = toUtf8(element->getAttribute(xmlName.c_str()));
    } catch (const DOMException&) {
    }
  }
  if (value.empty()) throw Exception("Error parsing XML:  missing a " + name + " attribute\n");
  return value;
}

int intAttribute(const DOMElement* element, const std::string& name) {
  return toInt(attribute(element, name));
}

double doubleAttribute(const DOMElement* element, const std::string& name) {
  return toDouble(attribute(element, name));
}

// from_chars rather than std::stoi and std::stod: a host that sets a locale with a decimal comma must
// not change what a result file says.
int toInt(const std::string& text) {
  long value = 0;
  const std::from_chars_result result = std::from_chars(numberStart(text), text.data() + text.size(), value);
  if (result.ec == std::errc::invalid_argument) throw std::invalid_argument("invalid stoi argument");
  if (result.ec == std::errc::result_out_of_range || value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max()) {
    throw std::out_of_range("stoi argument out of range");
  }
  return static_cast<int>(value);
}

double toDouble(const std::string& text) {
  double value = 0;
  const std::from_chars_result result = std::from_chars(numberStart(text), text.data() + text.size(), value);
  if (result.ec == std::errc::invalid_argument) throw std::invalid_argument("invalid stod argument");
  if (result.ec == std::errc::result_out_of_range) throw std::out_of_range("stod argument out of range");
  return value;
}

std::string toUtf8(const XMLCh* text) {
  std::wstring wide;
  for (const XMLCh* p = text; p && *p; ++p) {
    const char32_t unit = *p;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const char32_t low = p[1];
      if (low < 0xDC00 || low > 0xDFFF) badConversion();
      wide.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
      ++p;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      badConversion();
    } else {
      wide.push_back(static_cast<wchar_t>(unit));
    }
  }
  return ORVELKASTOSolver::toUtf8(wide);
}

XmlText toXmlCh(const std::string& utf8) { return toXmlCh(toWide(utf8)); }

XmlText toXmlCh(const std::wstring& text) {
  XmlText units;
  units.reserve(text.size());
  for (const wchar_t c : text) {
    const auto cp = static_cast<char32_t>(c);
    if (cp == 0) break;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) badConversion();
    if (cp < 0x10000) {
      units.push_back(static_cast<XMLCh>(cp));
    } else {
      units.push_back(static_cast<XMLCh>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<XMLCh>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  return units;
}

}  // namespace ORVELKASTOSolver::Xml
