// The document the import and export objects exchange with their callers:
//
//   <root><ResourceID/>                              (written by the import)
//         <Headers><ColumnNames><Col0/>...</ColumnNames></Headers>
//         <DataRows><Row0><Values><Value0/>...</Values></Row0>...</DataRows></root>
//
// A set's item count is its number of child elements; the items are read by name for every index
// below it, so an item that is missing reads as empty text. Cells travel through the ANSI code
// page, which is UTF-8 here.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "kx/windows.h"

namespace Global {

// The marker that stands in the file for an empty or blank value (never for a header cell).
inline constexpr char16_t kEmptyValueMarker[] = u"[<EMPTY VALUE>]";

// The first child element of that name, or the null node.
pugi::xml_node TableSetChild(const pugi::xml_node& set, const char* name);
// The set's item count: its number of child elements.
size_t TableItemCount(const pugi::xml_node& set);
// The texts of the items prefix0, prefix1, ... for every index below the set's child count: an
// item's CDATA sections and text nodes joined in document order.
std::vector<std::u16string> ReadTableItems(const pugi::xml_node& set, const char* prefix);
// Appends the item holding the text as one CDATA section, so blanks, line ends and markup
// survive the document.
void AppendTableText(pugi::xml_node set, const std::string& name, const std::u16string& text);
// Appends the item prefix<index> holding the text as AppendTableText does.
void AppendTableItem(pugi::xml_node set, const char* prefix, size_t index, const std::u16string& text);

// True for an empty text or one of blanks, tabs and line ends only.
bool IsBlankTableValue(const std::u16string& text);

std::string TableCellToAnsi(const std::u16string& text);
std::u16string TableCellFromAnsi(const std::string& text);

}  // namespace Global
