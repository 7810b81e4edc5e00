// The two outputs of a log record: an MSG element of the XML log file, and the lines sent to the
// debugger output. Names and values are written so that the XML file always parses: markup
// characters are escaped and characters that XML 1.0 forbids are replaced by U+FFFD.
#pragma once

#include <string>
#include <vector>

#include "kx/windows.h"

class CFRec;

namespace LogFormat {

// The value as XML character data.
std::u16string XmlText(const WCHAR* value);
// The attribute name as an XML element name: characters other than ASCII letters, digits, "_",
// "-" and "." become "_", as does a first character that is not a letter or "_".
std::u16string XmlName(const WCHAR* name);

// "<MSG>\r\n", one "<name>value</name>\r\n" line per attribute in record order, "</MSG>\r\n".
void AppendXmlRecord(const CFRec& record, std::u16string* out);

// The lines of one record for the debugger output, each ending in "\n".
std::vector<std::u16string> DebuggerLines(const CFRec& record);

}  // namespace LogFormat
