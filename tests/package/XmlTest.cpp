/*
 * Exercises the Xml helpers by handing them files and wide strings and looking at the document,
 * the exception or the log lines that come back. Loading reports failure through an empty
 * document, while reading attributes, converting text and saving report it by throwing, and the
 * tests keep these two ways apart. Every test has its own temporary folder and an XML platform
 * that outlives its documents. The tests on refused documents also record the log and clear it
 * before each input, so that the lines they compare belong to that input alone. Small encoders
 * build the same declaration in several byte encodings for them.
 */
#include "package/Xml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/TextConversion.h"
#include "tests/diagnostics/LogRecorder.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using orvtest::readFile;
using orvtest::TempFolder;
using orvtest::writeFile;

// Documents are locals of the test bodies, so they go before the fixture's members do. The folder
// starts empty for each test, which the tests that count its entries rely on.
class XmlTest : public ::testing::Test {
 protected:
  // Declared first, so that it outlives every document of a test.
  Xml::PlatformScope platform_;
  TempFolder folder_{"xml"};
};

// Dereferences the document unchecked, so call it only after the document has tested true.
std::string rootName(const Xml::Document& document) {
  return Xml::toUtf8(document->getDocumentElement()->getTagName());
}

// The text content joins the text of all descendants, so an expanded entity shows up at any depth
// below the root.
std::string textOf(const Xml::Document& document) {
  return Xml::toUtf8(document->getDocumentElement()->getTextContent());
}

TEST_F(XmlTest, LoadsFileAndReadsAttributesAsTextAndNumbers) {
  const fs::path file = folder_ / "summary.xml";
  // The literal is split before the "e" because a hex escape takes every hex digit that follows,
  // and "e" is one. The declared UTF-8 bytes must come back unchanged.
  writeFile(file,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<summary name=\"Stra\xc3\x9f"
            "e\" steps=\"12\" error=\"2.5e-3\"/>\n");
  const Xml::Document document = Xml::loadXml(file);
  ASSERT_TRUE(document);
  const xercesc::DOMElement* root = document->getDocumentElement();
  EXPECT_EQ(Xml::attribute(root, "name"),
            "Stra\xc3\x9f"
            "e");
  EXPECT_EQ(Xml::intAttribute(root, "steps"), 12);
  EXPECT_DOUBLE_EQ(Xml::doubleAttribute(root, "error"), 2.5e-3);
}

TEST_F(XmlTest, NumbersReadTheLeadingNumberOrRaiseTheStandardErrors) {
  struct Case {
    const char* value;
    bool asInt;
    double expected;    // when no error
    const char* error;  // expected what() of the error, or null
  };
  // The 0 in rows with an error is a filler that isn't compared. "12abc" stops at the "a" and
  // gives 12, while "+-2.5" fails because only one sign may precede a number.
  const Case cases[] = {
      {"12abc", true, 12, nullptr},
      {"  -7", true, -7, nullptr},
      {"abc", true, 0, "invalid stoi argument"},
      {"99999999999", true, 0, "stoi argument out of range"},
      {" 1.5e3", false, 1500, nullptr},
      {"0.25xyz", false, 0.25, nullptr},
      {"+2.5", false, 2.5, nullptr},
      {"+-2.5", false, 0, "invalid stod argument"},
      {"x1", false, 0, "invalid stod argument"},
      {"1e999", false, 0, "stod argument out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Widening char by char is correct here because all the values are ASCII.
    const Xml::Document document =
        Xml::loadXml(L"<r v=\"" + std::wstring(c.value, c.value + std::strlen(c.value)) + L"\"/>");
    ASSERT_TRUE(document);
    const xercesc::DOMElement* root = document->getDocumentElement();
    // The two branches have the common type double, so an int result is converted, without loss
    // for these values.
    auto read = [&] { return c.asInt ? Xml::intAttribute(root, "v") : Xml::doubleAttribute(root, "v"); };
    if (!c.error) {
      EXPECT_DOUBLE_EQ(read(), c.expected);
      continue;
    }
    try {
      read();
      ADD_FAILURE() << "no error";
    } catch (const Xml::Exception&) {
      // This clause stands first so that it would catch an Xml::Exception even if that type
      // derived from a standard one. The number errors have to arrive unwrapped.
      ADD_FAILURE() << "an Xml::Exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.error);
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST_F(XmlTest, EmptyAndAbsentAttributesRaiseTheSameError) {
  // The explicit std::wstring selects loading from text; a bare wide literal would convert to a
  // path just as well.
  const Xml::Document document = Xml::loadXml(std::wstring(L"<r id=\"\" other=\"1\"/>"));
  ASSERT_TRUE(document);
  const xercesc::DOMElement* root = document->getDocumentElement();
  for (const char* name : {"id", "absent"}) {
    try {
      Xml::attribute(root, name);
      ADD_FAILURE() << name;
    } catch (const Xml::Exception& e) {
      // The two blanks after the colon and the final newline belong to the text.
      EXPECT_EQ(std::string(e.what()), std::string("Error parsing XML:  missing a ") + name + " attribute\n");
    }
  }
  // An empty value fails as a missing attribute and not with "invalid stoi argument", so the check
  // for emptiness comes before the conversion.
  EXPECT_THROW(Xml::intAttribute(root, "id"), Xml::Exception);
  EXPECT_THROW(Xml::attribute(nullptr, "id"), Xml::Exception);
}

TEST_F(XmlTest, WhatCannotBeParsedGivesNoDocument) {
  const fs::path bad = folder_ / "bad.xml";
  writeFile(bad, "<summary><unclosed></summary>");
  EXPECT_FALSE(Xml::loadXml(bad));
  EXPECT_FALSE(Xml::loadXml(folder_ / "missing.xml"));
  EXPECT_FALSE(Xml::loadXml(folder_.path()));  // a folder
  const fs::path empty = folder_ / "empty.xml";
  writeFile(empty, "");
  EXPECT_FALSE(Xml::loadXml(empty));
  // In turn: no root, an unclosed element, a wrong end tag, no markup, a repeated attribute and
  // two roots. Each breaks well-formedness, which is enough to get no document.
  for (const wchar_t* text : {L"", L"<a>", L"<a></b>", L"not xml", L"<a x='1' x='2'/>", L"<a/><b/>"}) {
    EXPECT_FALSE(Xml::loadXml(std::wstring(text))) << toUtf8(text);
  }
}

// The solver's files sit in folders others may write to: what is planted under a name is no document,
// and a FIFO there must not stall the reader.
TEST_F(XmlTest, LinksAndSpecialFilesPlantedUnderTheNameGiveNoDocument) {
  const fs::path outside = folder_ / "outside.xml";
  writeFile(outside, "<summary/>");
  // Shows that the link's target loads by itself, so the failure below comes from the link and not
  // from the content.
  ASSERT_TRUE(Xml::loadXml(outside));
  const fs::path link = folder_ / "link.xml";
  fs::create_symlink(outside, link);
  EXPECT_FALSE(Xml::loadXml(link));
  const fs::path fifo = folder_ / "fifo.xml";
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
  // loader that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(Xml::loadXml(fifo));
}

TEST_F(XmlTest, TextParsesWhateverItsMarkOrDeclaredEncoding) {
  // The characters take one to four bytes in UTF-8, and the last lies above U+FFFF, so it needs a
  // surrogate pair in UTF-16.
  const std::wstring body = L"<mesh name=\"\u00e9l\u00e9ment \u65e5\u672c \U0001F600\">x</mesh>";
  // The text is already decoded, so a declared encoding must not be applied to it again. With
  // ISO-8859-1 taken at its word, the accented letters would come out wrong or not at all.
  const std::wstring texts[] = {
      body,
      L"\uFEFF" + body,
      L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body,
      L"\uFEFF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + body,
  };
  for (const std::wstring& text : texts) {
    const Xml::Document document = Xml::loadXml(text);
    ASSERT_TRUE(document);
    EXPECT_EQ(Xml::attribute(document->getDocumentElement(), "name"),
              "\xc3\xa9l\xc3\xa9ment \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80");
  }
}

TEST_F(XmlTest, ExternalEntitiesAndDtdsAreNotLoaded) {
  const fs::path secret = folder_ / "secret.txt";
  writeFile(secret, "SECRET");
  const fs::path dtd = folder_ / "evil.dtd";
  // Two traces: "leak" leads on to the secret file, while "plain" carries its text in the DTD
  // itself. LEAK in a result thus shows that the DTD was read even if the secret wasn't.
  writeFile(dtd, "<!ENTITY leak SYSTEM \"file://" + secret.string() + "\">\n<!ENTITY plain \"LEAK\">\n");
  const std::string secretUrl = "file://" + secret.string();
  const std::string dtdUrl = "file://" + dtd.string();
  // The secret is reached by an absolute reference, by one relative to the document's folder,
  // through an external DTD, and through a parameter entity that pulls in that DTD.
  const std::string documents[] = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretUrl + "\">]><r>&x;</r>",
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"secret.txt\">]><r>&x;</r>",
      "<!DOCTYPE r SYSTEM \"" + dtdUrl + "\"><r>&plain;&leak;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtdUrl + "\"> %p;]><r>&plain;&leak;</r>",
  };
  for (const std::string& xml : documents) {
    SCOPED_TRACE(xml);
    // From a file in the secret's folder (relative references) and from text.
    const fs::path file = folder_ / "doc.xml";
    writeFile(file, xml);
    for (const Xml::Document& document : {Xml::loadXml(file), Xml::loadXml(toWide(xml))}) {
      if (!document) continue;  // refusing the document is as good as leaving the entity out
      const std::string text = textOf(document);
      EXPECT_EQ(text.find("SECRET"), std::string::npos);
      EXPECT_EQ(text.find("LEAK"), std::string::npos);
    }
  }
}

TEST_F(XmlTest, EntityExpansionBombGivesNoDocument) {
  std::wstring xml = L"<!DOCTYPE r [<!ENTITY e0 \"lollollollol\">";
  // Each level refers ten times to the one below it. e0 has 12 characters, so e9 would expand to
  // 12 * 10^9 of them.
  for (int i = 1; i <= 9; ++i) {
    xml += L"<!ENTITY e" + std::to_wstring(i) + L" \"";
    for (int k = 0; k < 10; ++k) xml += L"&e" + std::to_wstring(i - 1) + L";";
    xml += L"\">";
  }
  xml += L"]><r>&e9;</r>";
  EXPECT_FALSE(Xml::loadXml(xml));
}

// The entity bombs, scaled down so that they end quickly even when expanded: the general-entity form,
// parameter entities (which the XML library's expansion limit does not count) and one long entity value
// repeated. None of the solver's files needs a declaration, so any document with one is refused before
// its first entity is read, from a file (with a log line naming it) and from text alike.
TEST_F(XmlTest, DocumentsWithATypeDeclarationAreRefused) {
  std::string general = "<!DOCTYPE r [<!ENTITY e0 \"lollollollol\">";
  std::string parameter = "<!DOCTYPE r [<!ENTITY % p0 \"0123456789\">";
  // Four levels keep a full expansion small: 12 * 10^4 = 120,000 characters for the general form
  // and 10 * 10^4 = 100,000 for the parameter form.
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    const std::string previous = std::to_string(i - 1);
    general += "<!ENTITY e" + n + " \"";
    parameter += "<!ENTITY % p" + n + " \"";
    for (int k = 0; k < 10; ++k) {
      general += "&e" + previous + ";";
      parameter += "%p" + previous + ";";
    }
    general += "\">";
    parameter += "\">";
  }
  general += "]><r>&e4;</r>";
  parameter += "<!ENTITY e \"%p4;\">]><r>&e;</r>";
  // No nesting here: one value of 100,000 characters used eight times makes 800,000.
  const std::string longValue =
      "<!DOCTYPE r [<!ENTITY e \"" + std::string(100000, 'x') + "\">]><r>&e;&e;&e;&e;&e;&e;&e;&e;</r>";
  // The last two hold no entity at all, and one has a comment in front of the declaration. The
  // declaration alone must be enough for the refusal.
  const std::string documents[] = {
      general,
      parameter,
      longValue,
      "<?xml version=\"1.0\"?>\n<!-- a summary -->\n<!DOCTYPE resultSummary><resultSummary/>",
      "<!DOCTYPE r [<!ELEMENT r ANY>]><r/>",
  };
  orvtest::RecordedLog log(folder_.path());
  const fs::path file = folder_ / "summary.xml";
  for (const std::string& xml : documents) {
    // Cut to 60 characters because one of the documents is over 100,000 long.
    SCOPED_TRACE(xml.substr(0, 60));
    writeFile(file, xml);
    orvtest::clearLoggedLines();
    EXPECT_FALSE(Xml::loadXml(file));
    EXPECT_FALSE(Xml::loadXml(toWide(xml)));
    // One line per load, in the order of the two calls above; a second line for the same document
    // would fail the comparison.
    EXPECT_EQ(orvtest::loggedTexts(),
              (std::vector<std::string>{
                  "Refused the XML file " + file.string() + ": it carries a document type declaration",
                  "Refused the XML text: it carries a document type declaration"}));
  }
  // Malformed documents without a declaration are not logged.
  orvtest::clearLoggedLines();
  EXPECT_FALSE(Xml::loadXml(std::wstring(L"<r><x></r>")));
  // A declaration behind the root is a syntax error, so it counts as malformed and isn't logged.
  EXPECT_FALSE(Xml::loadXml(std::wstring(L"<r/><!DOCTYPE r>")));
  // Predefined entities and character references need no declaration, so refusing declarations
  // must not cost the solver's files their escaped characters.
  EXPECT_TRUE(Xml::loadXml(std::wstring(L"<r>&amp;&lt;&#65;</r>")));
  EXPECT_TRUE(orvtest::loggedTexts().empty());
}

// The bytes of an ASCII text in the encodings the parser detects by itself, and in one that only a
// declaration names.
std::string utf16(const std::string& ascii, bool bigEndian, bool mark) {
  // The mark is U+FEFF in the chosen byte order. Without it the reader has only the pattern of
  // zero bytes to go by.
  std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  // The braces build each pair from a list of chars, which keeps the zero byte; '<' becomes 00 3C
  // in big-endian order and 3C 00 in little-endian order.
  for (const char c : ascii) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

std::string ucs4(const std::string& ascii, bool bigEndian) {
  std::string out;
  // The count constructor is used because a literal of zero bytes would end at its first one. '<'
  // becomes 00 00 00 3C, or 3C 00 00 00 in little-endian order.
  for (const char c : ascii) out += bigEndian ? std::string(3, '\0') + c : c + std::string(3, '\0');
  return out;
}

// EBCDIC code page 037, for the characters the documents below use.
std::string ebcdic(const std::string& ascii) {
  std::string out;
  for (const char c : ascii) {
    // 0 stands for "not mapped" until one of the branches below sets a value. The letters need
    // three runs per case because their codes aren't contiguous; 'D', for example, gives 0xC1 + 3
    // = 0xC4.
    unsigned char e = 0;
    if (c >= 'a' && c <= 'i') e = 0x81 + (c - 'a');
    if (c >= 'j' && c <= 'r') e = 0x91 + (c - 'j');
    if (c >= 's' && c <= 'z') e = 0xA2 + (c - 's');
    if (c >= 'A' && c <= 'I') e = 0xC1 + (c - 'A');
    if (c >= 'J' && c <= 'R') e = 0xD1 + (c - 'J');
    if (c >= 'S' && c <= 'Z') e = 0xE2 + (c - 'S');
    if (c >= '0' && c <= '9') e = 0xF0 + (c - '0');
    static constexpr std::pair<char, unsigned char> kSigns[] = {
        {' ', 0x40}, {'<', 0x4C}, {'?', 0x6F}, {'=', 0x7E}, {'"', 0x7F},
        {'.', 0x4B}, {'>', 0x6E}, {'!', 0x5A}, {'/', 0x61}, {'\n', 0x25}};
    for (const auto& [a, b] : kSigns) {
      if (c == a) e = b;
    }
    // Reports a character the tables don't cover, which would otherwise go into the document as a
    // zero byte and spoil the case unnoticed.
    EXPECT_NE(e, 0) << "no EBCDIC form for " << c;
    out.push_back(static_cast<char>(e));
  }
  return out;
}

// Only what carries a document type declaration is logged as refused: a real one in each encoding the
// parser reads, from a file and from text. Text that is no XML (as solvers send in their progress
// messages), nothing at all, blanks and text in front of the root give no document, silently.
TEST_F(XmlTest, OnlyADocumentTypeDeclarationIsLoggedAsRefused) {
  orvtest::RecordedLog log(folder_.path());
  const fs::path file = folder_ / "resultManifest.xml";
  const std::string refusedFile =
      "Refused the XML file " + file.string() + ": it carries a document type declaration";
  const std::string refusedText = "Refused the XML text: it carries a document type declaration";

  const std::string notXml[] = {"Computing contacts...", "", "  \n\t ", "text before <r/>", "4560"};
  for (const std::string& text : notXml) {
    SCOPED_TRACE("\"" + text + "\"");
    orvtest::clearLoggedLines();
    writeFile(file, text);
    EXPECT_FALSE(Xml::loadXml(file));
    EXPECT_FALSE(Xml::loadXml(toWide(text)));
    EXPECT_TRUE(orvtest::loggedTexts().empty());
  }

  // Only the name of the encoding is put in. The result is ASCII, and the caller has to encode the
  // bytes to match that name.
  auto declared = [](const std::string& encoding) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<!DOCTYPE r>\n<r/>";
  };
  struct Encoded {
    const char* encoding;
    std::string bytes;
  };
  // The bytes with zeros come from the helpers as std::string, so their length survives. In the
  // ISO-8859-1 case the byte DF followed by "e" isn't valid UTF-8, so the declared encoding has to
  // be followed to get past the comment to the declaration.
  const Encoded declarations[] = {
      {"UTF-8", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + declared("UTF-8")},
      {"UTF-16LE with its mark", utf16(declared("UTF-16"), false, true)},
      {"UTF-16BE with its mark", utf16(declared("UTF-16"), true, true)},
      {"UTF-16LE without a mark", utf16(declared("UTF-16"), false, false)},
      {"UCS-4BE", ucs4(declared("UCS-4"), true)},
      {"UCS-4LE", ucs4(declared("UCS-4"), false)},
      {"EBCDIC", ebcdic(declared("IBM037"))},
      {"ISO-8859-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!-- Stra\xDF"
       "e --><!DOCTYPE r><r/>"},
  };
  for (const Encoded& d : declarations) {
    SCOPED_TRACE(d.encoding);
    orvtest::clearLoggedLines();
    writeFile(file, d.bytes);
    EXPECT_FALSE(Xml::loadXml(file));
    // Exactly one line, carrying the file's name: the refusal must be recognised in each encoding
    // and not pass for a plain parse error.
    EXPECT_EQ(orvtest::loggedTexts(), std::vector<std::string>{refusedFile});
  }
  // Text in memory is decoded already, whatever encoding its declaration names.
  for (const std::wstring& text : {std::wstring(L"<!DOCTYPE r><r/>"), toWide(declared("UTF-8")),
                                   L"\uFEFF" + toWide(declared("ISO-8859-1"))}) {
    SCOPED_TRACE(toUtf8(text));
    orvtest::clearLoggedLines();
    EXPECT_FALSE(Xml::loadXml(text));
    EXPECT_EQ(orvtest::loggedTexts(), std::vector<std::string>{refusedText});
  }
}

TEST_F(XmlTest, SaveRoundTripReplacesTheFileWhole) {
  // "LS" asks for an implementation with load and save support. The registry keeps ownership of
  // it, so the test doesn't delete it.
  xercesc::DOMImplementation* implementation =
      xercesc::DOMImplementationRegistry::getDOMImplementation(Xml::toXmlCh(std::string("LS")).c_str());
  ASSERT_NE(implementation, nullptr);
  // The wrapper has charge of the new document from here on; the test never releases it. The
  // strings from toXmlCh are temporaries that live to the end of the statement, long enough for
  // the call.
  const Xml::Document document = Xml::adoptDocument(
      implementation->createDocument(nullptr, Xml::toXmlCh(std::string("convergence")).c_str(), nullptr));
  xercesc::DOMElement* root = document->getDocumentElement();
  root->setAttribute(Xml::toXmlCh(std::string("label")).c_str(),
                     Xml::toXmlCh(L"\u00c4nderung \u65e5").c_str());
  xercesc::DOMElement* row = document->createElement(Xml::toXmlCh(std::string("row")).c_str());
  row->setAttribute(Xml::toXmlCh(std::string("value")).c_str(), Xml::toXmlCh(std::string("3.25")).c_str());
  // createElement only ties the row to the document. Without this call it would be in no tree and
  // missing from the saved file.
  root->appendChild(row);

  const fs::path file = folder_ / "convergenceData.xml";
  writeFile(file,
            "old content that is much longer than the new document will ever be, to catch leftovers "
            "of a file that was written in place without truncation..................................");
  Xml::saveXml(*document, file);

  const Xml::Document loaded = Xml::loadXml(file);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(rootName(loaded), "convergence");
  EXPECT_EQ(Xml::attribute(loaded->getDocumentElement(), "label"), "\xc3\x84nderung \xe6\x97\xa5");
  const xercesc::DOMNodeList* rows = loaded->getElementsByTagName(Xml::toXmlCh(std::string("row")).c_str());
  ASSERT_EQ(rows->getLength(), 1u);
  // The cast holds because getElementsByTagName puts only elements in its list.
  EXPECT_DOUBLE_EQ(Xml::doubleAttribute(static_cast<const xercesc::DOMElement*>(rows->item(0)), "value"),
                   3.25);
  EXPECT_EQ(readFile(file).find("old content"), std::string::npos);
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST_F(XmlTest, FailedSaveRaisesAndLeavesTheTargetAlone) {
  const Xml::Document document = Xml::loadXml(std::wstring(L"<r a=\"1\"/>"));
  ASSERT_TRUE(document);
  // Missing parent folders aren't created; the save throws instead.
  EXPECT_THROW(Xml::saveXml(*document, folder_ / "no" / "such" / "folder" / "out.xml"), Xml::Exception);
  // A folder in the target's place cannot be replaced by the file.
  const fs::path occupied = folder_ / "occupied.xml";
  fs::create_directory(occupied);
  // The file inside keeps the folder from being empty and gives the test something to find intact
  // afterwards.
  writeFile(occupied / "keep.txt", "keep");
  EXPECT_THROW(Xml::saveXml(*document, occupied), Xml::Exception);
  EXPECT_EQ(readFile(occupied / "keep.txt"), "keep");
  // The one entry is the occupied folder, so neither failed save left a partial file or a new
  // folder here.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST_F(XmlTest, ConversionsStopAtNulAndRejectBrokenText) {
  // The explicit length 5 puts the NUL inside the string; the conversion still ends there and
  // drops "cd".
  EXPECT_EQ(Xml::toXmlCh(std::string("ab\0cd", 5)), Xml::toXmlCh(std::string("ab")));
  EXPECT_EQ(Xml::toXmlCh(std::wstring(L"ab\0cd", 5)).size(), 2u);
  EXPECT_EQ(Xml::toUtf8(Xml::toXmlCh(L"\u00e9\U0001F600").c_str()), "\xc3\xa9\xf0\x9f\x98\x80");
  // 0xD800 opens a surrogate pair, but 0x62 can't close one, so the text has no UTF-8 form and the
  // conversion throws.
  const XMLCh lonelySurrogate[] = {0x61, 0xD800, 0x62, 0};
  EXPECT_THROW(Xml::toUtf8(lonelySurrogate), std::range_error);
  // The byte FF occurs nowhere in valid UTF-8.
  EXPECT_THROW(Xml::toXmlCh(std::string("\xff")), std::range_error);
  EXPECT_EQ(Xml::toUtf8(nullptr), "");
}

}  // namespace
}  // namespace ORVELKASTOSolver
