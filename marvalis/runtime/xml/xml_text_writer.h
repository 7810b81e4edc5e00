// The XML text of a property set's document, in the layout the object model writes: the
// declaration, one line per processing instruction, then the elements indented by two blanks per
// level, LF between lines and none after the last.
#pragma once

#include <string>

namespace pugi {
class xml_document;
}

namespace Global {

// Text nodes are written with the five special characters as entity references and every run of
// blanks, tabs, CRs and LFs as one blank; a CDATA section is written unchanged, except that each
// "]]>" inside it is split across two adjacent sections so the document stays well-formed (the
// parser joins adjacent sections again).
std::u16string WriteXmlSetText(const pugi::xml_document& document);

}  // namespace Global
