/*
 * Finds, reads and writes the numbered items of the exchange document. Readers count a set's
 * elements and then look each item up by prefix and index, which matches the numbering
 * AppendTableItem writes. Text is UTF-8 inside the document and UTF-16 outside.
 */
#include "metadata/import_export/table_document.h"

#include "kx/codepage.h"

namespace Global {

pugi::xml_node TableSetChild(const pugi::xml_node& set, const char* name) {
  for (pugi::xml_node child = set.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && std::string_view(child.name()) == name) return child;
  return pugi::xml_node();
}

size_t TableItemCount(const pugi::xml_node& set) {
  size_t count = 0;
  for (pugi::xml_node child = set.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) ++count;
  return count;
}

// The count takes in elements of any name, while the lookup goes by name: a set with Col0 and Col2
// counts 2, so Col0 and an empty text for Col1 are returned and Col2 is not read.
std::vector<std::u16string> ReadTableItems(const pugi::xml_node& set, const char* prefix) {
  const size_t count = TableItemCount(set);
  std::vector<std::u16string> items;
  items.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string name = prefix + std::to_string(i);
    std::string text;
    const pugi::xml_node item = TableSetChild(set, name.c_str());
    for (pugi::xml_node part = item.first_child(); part; part = part.next_sibling())
      if (part.type() == pugi::node_cdata || part.type() == pugi::node_pcdata) text += part.value();
    items.push_back(KxFromUtf8(text));
  }
  return items;
}

void AppendTableText(pugi::xml_node set, const std::string& name, const std::u16string& text) {
  set.append_child(name.c_str()).append_child(pugi::node_cdata).set_value(KxToUtf8(text).c_str());
}

void AppendTableItem(pugi::xml_node set, const char* prefix, size_t index, const std::u16string& text) {
  AppendTableText(set, prefix + std::to_string(index), text);
}

bool IsBlankTableValue(const std::u16string& text) {
  // The search answers npos for an empty text too, so that needs no test of its own.
  return text.find_first_not_of(u" \t\r\n\v\f") == std::u16string::npos;
}

std::string TableCellToAnsi(const std::u16string& text) { return KxToUtf8(text); }

std::u16string TableCellFromAnsi(const std::string& text) { return KxFromUtf8(text); }

}  // namespace Global
