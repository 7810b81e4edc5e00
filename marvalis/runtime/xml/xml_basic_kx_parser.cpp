#include "runtime/xml/xml_basic_kx_parser.h"

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/debugout.h"
#include "kx/format.h"
#include "runtime/errors/gen_exception.h"

namespace {

constexpr LONG kInvalidXmlCode = 1004;

bool IsBlankText(const char* text) {
  for (; *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  return true;
}

// The one-based line and column (in characters) of a byte offset into UTF-8 text.
void LineAndColumn(const std::string& text, ptrdiff_t offset, int& line, int& column) {
  line = 1;
  column = 1;
  const size_t end = offset < 0 ? 0 : std::min(static_cast<size_t>(offset), text.size());
  for (size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
}

// Joins directly adjacent CDATA sections (the writer splits a value holding "]]>" that way) and
// drops the whitespace-only text that indentation leaves between nodes. Iterative: a document may
// be nested arbitrarily deep.
void NormaliseDocument(pugi::xml_document& document) {
  std::vector<pugi::xml_node> elements;
  for (pugi::xml_node child : document.children())
    if (child.type() == pugi::node_element) elements.push_back(child);
  while (!elements.empty()) {
    pugi::xml_node element = elements.back();
    elements.pop_back();
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_cdata) continue;
      for (pugi::xml_node next = child.next_sibling(); next && next.type() == pugi::node_cdata;
           next = child.next_sibling()) {
        std::string joined = child.value();
        joined += next.value();
        child.set_value(joined.c_str());
        element.remove_child(next);
      }
    }
    const bool onlyChild = element.first_child() && !element.first_child().next_sibling();
    for (pugi::xml_node child = element.first_child(); child;) {
      pugi::xml_node next = child.next_sibling();
      if (child.type() == pugi::node_pcdata && !onlyChild && IsBlankText(child.value()))
        element.remove_child(child);
      else if (child.type() == pugi::node_element)
        elements.push_back(child);
      child = next;
    }
  }
}

[[noreturn]] void ThrowSyntaxError(const std::string& text, ptrdiff_t offset) {
  int line = 0;
  int column = 0;
  LineAndColumn(text, offset, line, column);
  OutputDebugStringW(KxFormat(u"Syntax error at line(%i), column(%i)", line, column).c_str());
  throw CGenException(kInvalidXmlCode, u"XMLSet passed Xml not valid");
}

}  // namespace

CXmlBasicKxParser::CXmlBasicKxParser() = default;

CXmlBasicKxParser::~CXmlBasicKxParser() = default;

void CXmlBasicKxParser::DeleteDocument() { document_.reset(); }

void CXmlBasicKxParser::AdoptDocument(std::unique_ptr<pugi::xml_document> document) {
  document_ = std::move(document);
}

std::unique_ptr<pugi::xml_document> CXmlBasicKxParser::ReleaseDocument() { return std::move(document_); }

bool CXmlBasicKxParser::LoadXml(const WCHAR* text) {
  DeleteDocument();
  const std::string utf8 = KxToUtf8(text ? std::u16string_view(text) : std::u16string_view());
  auto document = std::make_unique<pugi::xml_document>();
  // No end-of-line normalisation: a value reads back with the line ends it was written with.
  const unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_pi |
                           pugi::parse_ws_pcdata;
  const pugi::xml_parse_result result = document->load_buffer(utf8.data(), utf8.size(), options, pugi::encoding_utf8);
  if (!result) ThrowSyntaxError(utf8, result.offset);
  int rootElements = 0;
  for (pugi::xml_node child : document->children()) {
    if (child.type() == pugi::node_element && ++rootElements > 1) ThrowSyntaxError(utf8, child.offset_debug());
  }
  NormaliseDocument(*document);
  document_ = std::move(document);
  return true;
}
