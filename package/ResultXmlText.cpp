// xerces reports DOM failures with exceptions that do not derive from std::exception; they are turned
// into Xml::Exception here so that no caller has to know the library's types.
#include "package/ResultXmlText.h"

#include <charconv>
#include <cmath>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

namespace ORVELKASTOSolver::ResultXmlText {
namespace {

[[noreturn]] void buildFailed(const XMLCh* message) {
  // The library's message may be null; the error then ends after the colon instead of converting a
  // null pointer.
  throw Xml::Exception("Error building XML: " + (message ? Xml::toUtf8(message) : std::string()));
}

// Runs a DOM action and passes its result on. Every handler ends in a throw, so only the action's
// own return decides the result type. Out of memory needs its own handler because that class does
// not derive from XMLException.
template <typename Action>
auto guarded(Action action) {
  try {
    return action();
  } catch (const xercesc::DOMException& e) {
    buildFailed(e.getMessage());
  } catch (const xercesc::XMLException& e) {
    buildFailed(e.getMessage());
  } catch (const xercesc::OutOfMemoryException&) {
    throw Xml::Exception("Error building XML: out of memory");
  }
}

}  // namespace

std::string fixed6(double value) {
  // Handled apart because to_chars may add an implementation-specific suffix to a NaN.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  // The longest result is the largest negative double: a sign, 309 digits, the point and 6
  // decimals make 317 characters, so to_chars cannot run out of room.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

Xml::Document createDocument(const std::string& rootName) {
  // The return type is spelled out because the empty braces below give nothing to deduce it from.
  return guarded([&]() -> Xml::Document {
    xercesc::DOMImplementation* implementation =
        xercesc::DOMImplementationRegistry::getDOMImplementation(Xml::toXmlCh(std::string("LS")).c_str());
    if (implementation == nullptr) return {};
    return Xml::adoptDocument(
        implementation->createDocument(nullptr, Xml::toXmlCh(rootName).c_str(), nullptr));
  });
}

xercesc::DOMElement* appendElement(xercesc::DOMElement* parent, const std::string& name) {
  return guarded([&] {
    // The element must come from the parent's own document, since DOM refuses to append nodes of
    // another one. That document also owns it, so callers must not release the returned pointer.
    xercesc::DOMElement* child = parent->getOwnerDocument()->createElement(Xml::toXmlCh(name).c_str());
    parent->appendChild(child);
    return child;
  });
}

void setAttribute(xercesc::DOMElement* element, const std::string& name, const std::string& value) {
  guarded([&] {
    element->setAttribute(Xml::toXmlCh(name).c_str(), Xml::toXmlCh(value).c_str());
    return 0;
  });
}

}  // namespace ORVELKASTOSolver::ResultXmlText
