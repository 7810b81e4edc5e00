// CXmlBasicKxParser: owner of one XML document (or none) and the parser that turns a text into
// it. Values stay in full UTF-16 on the object model's side and UTF-8 inside the document, so no
// character is lost on the way.
#pragma once

#include <memory>

#include "kx/windows.h"

namespace pugi {
class xml_document;
}

class CXmlBasicKxParser {
 public:
  CXmlBasicKxParser();
  virtual ~CXmlBasicKxParser();
  CXmlBasicKxParser(const CXmlBasicKxParser&) = delete;
  CXmlBasicKxParser& operator=(const CXmlBasicKxParser&) = delete;

  // Deletes the current document and parses the text into a new one; true. On a syntax error
  // (also: no root element, or more than one) writes "Syntax error at line(%i), column(%i)" to the
  // debugger output and throws CGenException 1004 "XMLSet passed Xml not valid"; the parser then
  // holds no document. Directly adjacent CDATA sections are read as one; whitespace-only text
  // between nodes is dropped (but kept as the only content of an element); line ends inside
  // values are kept as written.
  bool LoadXml(const WCHAR* text);

  bool HasDocument() const { return document_ != nullptr; }

 protected:
  pugi::xml_document* Document() const { return document_.get(); }
  void DeleteDocument();
  void AdoptDocument(std::unique_ptr<pugi::xml_document> document);
  std::unique_ptr<pugi::xml_document> ReleaseDocument();

 private:
  std::unique_ptr<pugi::xml_document> document_;
};
