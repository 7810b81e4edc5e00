// Small text routines of every client deliverable: a zero-terminated 8-bit argument as a string,
// delimited text split into a list, blank and white-space tests, and the host program's command
// line as "name=value" entries. Texts are UTF-16; a string list keeps its entries in order,
// duplicates included. No routine holds state or raises for ordinary input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

using StringList = std::vector<std::u16string>;

// Null gives ""; otherwise the UTF-8 bytes up to the terminator as UTF-16 (an invalid sequence
// becomes U+FFFD). Any pointer but null is read as a terminated text: the caller vouches for it.
std::u16string PCharToStr(const char* text);

// The first position at or after `from` where `part` occurs in `text` without starting or ending
// inside a surrogate pair; npos when there is none (also for an empty part).
size_t FindWholeUnits(std::u16string_view text, std::u16string_view part, size_t from = 0);

// Clears the list, then adds the pieces of the text between delimiters, in order ("a;" gives "a"
// and "", "" gives one empty entry). A delimiter that is not exactly one character leaves the
// list empty.
void SplitString(std::u16string_view text, std::u16string_view delimiter, StringList& list);
// The same with every character of `delimiters` a delimiter; an empty set leaves the list empty.
void SplitStringAny(std::u16string_view text, std::u16string_view delimiters, StringList& list);

// True when the text holds only tabs, line feeds, carriage returns and blanks (also when empty).
bool IsBlankStr(std::u16string_view text);
// True for the characters 9 to 13 and 32.
bool IsSpaceChar(char16_t ch);

// Clears the list, then adds one entry per option of the running program's command line
// (KxCommandLineArguments, read at each call): an argument longer than one character that starts
// with "-" opens the entry "<name>=", and the next plain argument is appended to it; a plain
// argument with no entry pending (a lone "-" included) is ignored.
void ParseCommandLine(StringList& list);
