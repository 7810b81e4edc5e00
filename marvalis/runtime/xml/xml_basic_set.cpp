/*
 * Keeps a pugixml document with one root element and finds, fills and copies the named elements
 * directly below it. The setters check the name and convert the value to UTF-8 before
 * FindOrCreateItem touches the tree, so a rejected name or an unconvertible value leaves the items
 * as they were. GetCDataValue and GetSubSet use the same lookup, so reading an unknown name adds
 * an empty element. Node handles point into the current document and must not be kept across
 * SetRootTag or CreateDocument.
 */
#include "runtime/xml/xml_basic_set.h"

#include <string>

#include "kx/codepage.h"
#include "kx/comutil.h"
#include "kx/variant.h"
#include "runtime/xml/xml_names.h"
#include "runtime/xml/xml_text_writer.h"

namespace {

constexpr char kOutputTarget[] = "xml:output";
constexpr char kOutputData[] = "method=\"html\"";
constexpr char kStylesheetTarget[] = "xml:stylesheet";
constexpr char kStylesheetData[] = "type=\"text/xsl\" version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"";

// The search goes on behind the inserted text, so a replacement is not scanned again:
// "ADefaultKxXMLSETItemB" matches at 1, becomes "AKxXItemB", and the next search starts at 8. The
// name must not be null; both callers check it first.
std::u16string ReplaceDefaultTag(const WCHAR* name) {
  std::u16string text(name);
  const std::u16string_view from(CXmlBasicSet::kDefaultRootTag);
  const std::u16string_view to(CXmlBasicSet::kItemTag);
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The value as UTF-8 text for the document: a BSTR as it is, anything else through
// VariantChangeType; a value that cannot be converted raises _com_error.
std::string ValueText(const VARIANT& value) {
  if (value.vt == VT_BSTR) return KxToUtf8(value.bstrVal ? std::u16string_view(value.bstrVal) : u"");
  VARIANT text;
  VariantInit(&text);
  const HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
  if (FAILED(hr)) _com_issue_error(hr);
  std::string utf8 = KxToUtf8(text.bstrVal ? std::u16string_view(text.bstrVal) : u"");
  VariantClear(&text);
  return utf8;
}

// The root's first child element of exactly that name, or the null node.
pugi::xml_node FindItem(const pugi::xml_node& root, const std::string& name) {
  // Names may repeat, since AppendTo adds a root without looking for its name; only the first of
  // them is reached here.
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && name == child.name()) return child;
  return pugi::xml_node();
}

}  // namespace

CXmlBasicSet::CXmlBasicSet() { SetRootTag(kDefaultRootTag); }

CXmlBasicSet::CXmlBasicSet(const WCHAR* tag) { SetRootTag(tag); }

CXmlBasicSet::~CXmlBasicSet() = default;

bool CXmlBasicSet::SetRootTag(const WCHAR* tag) {
  // The check comes before the replacement: "KxXItem" passed directly is rejected, while
  // "DefaultKxXMLSETItem" passes and then becomes it, which CreateDocument's lighter check lets
  // through. A tag rejected here leaves the old document in place.
  Global::CheckXmlSetName(tag);
  return CreateDocument(ReplaceDefaultTag(tag).c_str());
}

bool CXmlBasicSet::CreateDocument(const WCHAR* tag) {
  DeleteDocument();
  Global::CheckNonBlankXmlSetName(tag);
  auto document = std::make_unique<pugi::xml_document>();
  document->append_child(KxToUtf8(tag).c_str());
  // Both instructions are inserted at the front, so the one added last comes first: output,
  // stylesheet, root element.
  pugi::xml_node stylesheet = document->insert_child_before(pugi::node_pi, document->first_child());
  stylesheet.set_name(kStylesheetTarget);
  stylesheet.set_value(kStylesheetData);
  pugi::xml_node output = document->insert_child_before(pugi::node_pi, document->first_child());
  output.set_name(kOutputTarget);
  output.set_value(kOutputData);
  AdoptDocument(std::move(document));
  return HasDocument();
}

bool CXmlBasicSet::SetValue(const WCHAR* name, const VARIANT& value) {
  Global::CheckXmlSetName(name);
  const std::u16string itemName = ReplaceDefaultTag(name);
  const std::string text = ValueText(value);
  pugi::xml_node item = FindOrCreateItem(itemName.c_str());
  if (!item) return true;
  // Everything the item held goes, CDATA sections and nested sets included. An empty value still
  // leaves a text node, so the item is written with a start and an end tag instead of as an empty
  // element.
  item.remove_children();
  item.append_child(pugi::node_pcdata).set_value(text.c_str());
  return true;
}

bool CXmlBasicSet::SetCDataValue(const WCHAR* name, const VARIANT& value) {
  Global::CheckXmlSetName(name);
  const std::string text = ValueText(value);
  // The name is not replaced here, so "DefaultKxXMLSETItem" addresses an item of literally that
  // name, not the one SetValue fills.
  pugi::xml_node item = FindOrCreateItem(name);
  if (!item) return true;
  item.append_child(pugi::node_cdata).set_value(text.c_str());
  return true;
}

bool CXmlBasicSet::GetCDataValue(const WCHAR* name, CBstr& text) {
  pugi::xml_node item = FindOrCreateItem(name);
  if (!item) return false;
  // Cleared before the search, so an item without a CDATA section gives an empty text rather than
  // the caller's old one.
  text = CBstr();
  for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_cdata) continue;
    const std::u16string value = KxFromUtf8(child.value());
    text = CBstr(value.c_str(), static_cast<int>(value.size()));
    break;
  }
  return true;
}

bool CXmlBasicSet::GetSubSet(const WCHAR* name, CXmlBasicSet& subset) {
  pugi::xml_node item = FindOrCreateItem(name);
  if (!item) return false;
  // Built apart and handed over at the end, so that a set can be made its own subset.
  const std::u16string tag = KxFromUtf8(item.name());
  CXmlBasicSet built(tag.c_str());
  pugi::xml_node root = built.GetRootElement();
  for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) root.append_copy(child);
  subset.AdoptDocument(built.ReleaseDocument());
  return true;
}

bool CXmlBasicSet::AppendTo(CXmlBasicSet& parent) const {
  const pugi::xml_node root = GetRootElement();
  pugi::xml_node target = parent.GetRootElement();
  if (!root || !target) return true;
  if (&parent == this) {
    // A copy of the root first: the copy must not include itself.
    pugi::xml_document copy;
    // For a root R holding A the result is R holding A and a second R, which holds A alone.
    copy.append_copy(root);
    target.append_copy(copy.first_child());
  } else {
    target.append_copy(root);
  }
  return true;
}

void CXmlBasicSet::GetXmlText(CBstr& text) const {
  if (!Document()) {
    text = CBstr();
    return;
  }
  const std::u16string xml = Global::WriteXmlSetText(*Document());
  text = CBstr(xml.c_str(), static_cast<int>(xml.size()));
}

pugi::xml_node CXmlBasicSet::GetRootElement() const {
  return Document() ? Document()->document_element() : pugi::xml_node();
}

pugi::xml_node CXmlBasicSet::FindOrCreateItem(const WCHAR* name) {
  // Checked before the document is looked at, so a bad name throws even when there is no document.
  Global::CheckNonBlankXmlSetName(name);
  pugi::xml_node root = GetRootElement();
  if (!root) return root;
  const std::string itemName = KxToUtf8(name);
  pugi::xml_node item = FindItem(root, itemName);
  if (!item) item = root.append_child(itemName.c_str());
  return item;
}
