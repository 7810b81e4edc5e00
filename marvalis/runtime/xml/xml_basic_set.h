// CXmlBasicSet: a small document of named items kept as XML. One root element whose children are
// the items; an item holds a text, one or more CDATA sections, or a nested set. The connection
// builds its session cookie with it; export and import read their parameters and describe their
// columns and rows with it. A plain object for one thread at a time.
//
//   CXmlBasicSet set;                       // root element "KxXItem"
//   set.SetValue(u"Table", _variant_t(u"BUG"));
//   set.SetCDataValue(u"Col0", _variant_t(u"x<y"));
//   CBstr xml;
//   set.GetXmlText(xml);
//
// Names: a root tag or item name must be an XML name without blanks; wherever the full check
// applies it must not contain "KxXItem" either. A rejected name throws CGenException 1001
// "No space allowed in Tag". A value that cannot be turned into text raises _com_error.
#pragma once

#include <pugixml.hpp>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"
#include "runtime/xml/xml_basic_kx_parser.h"

class CXmlBasicSet : public CXmlBasicKxParser {
 public:
  // The default root tag; inside a root tag or a SetValue item name it stands for "KxXItem".
  static constexpr WCHAR kDefaultRootTag[] = u"DefaultKxXMLSETItem";
  static constexpr WCHAR kItemTag[] = u"KxXItem";

  CXmlBasicSet();
  explicit CXmlBasicSet(const WCHAR* tag);
  ~CXmlBasicSet() override;

  // Checks the tag (full check), puts "KxXItem" in place of "DefaultKxXMLSETItem" and creates a
  // new document with that root tag.
  bool SetRootTag(const WCHAR* tag);
  // Deletes the document, checks the tag (not empty, no blank; the old document stays deleted when
  // it is rejected) and creates a document with that root element preceded by the processing
  // instructions "xml:output" and "xml:stylesheet". True when a document exists.
  bool CreateDocument(const WCHAR* tag);

  // Sets the item (name with "KxXItem" in place of "DefaultKxXMLSETItem") to one text node.
  bool SetValue(const WCHAR* name, const VARIANT& value);
  // Appends a CDATA section to the item (name as given); earlier content stays.
  bool SetCDataValue(const WCHAR* name, const VARIANT& value);
  // The text of the item's first CDATA section, or empty; the item is created when missing.
  // False only without a document.
  bool GetCDataValue(const WCHAR* name, CBstr& text);
  // Gives `subset` a new document whose root is a copy of the item (created when missing).
  // False only without a document.
  bool GetSubSet(const WCHAR* name, CXmlBasicSet& subset);
  // Appends a copy of this set's root element as the last child of `parent`'s root element.
  // Nothing happens when either set has no document.
  bool AppendTo(CXmlBasicSet& parent) const;
  // The document as XML text (see xml_text_writer.h), or empty without a document.
  void GetXmlText(CBstr& text) const;
  // The root element, or a null node without a document.
  pugi::xml_node GetRootElement() const;
  // The root's first child element of that name (not empty, no blank), appended when missing;
  // the null node without a document.
  pugi::xml_node FindOrCreateItem(const WCHAR* name);
};
