// The statement texts a command sends, read as far as the command's checks need: the placeholder
// count, the statement kind, and through one small scanner (single-quoted literals with doubled
// quotes, double-quoted and bracketed names, "--" and "/* */" comments) the table word of a
// write, a second statement, a top-level INTO, the index fields and the index query.
//
// A "[Filter]" text is the server's to read: callers never hand one to the scanner.
#pragma once

#include <string>

namespace Statement {

// The statement kinds, in the order the rules are tried.
enum Kind { kOther = 0, kSelect = 1, kInsert = 2, kDelete = 3, kUpdate = 4 };

// Select: at least 9 characters beginning with "[Filter]", or at least 7 beginning with
// "SELECT"; update, delete, insert: at least 7 beginning with their word; letter case ignored.
Kind Classify(const std::u16string& text);

// Whether the text begins with "[Filter]" (letter case ignored).
bool IsFilterText(const std::u16string& text);

// The ':' and '?' outside single quotes after the first "WHERE" (with letter case; from the
// start without one); none for a text of 8 characters or less and for a "[Filter]" text.
long CountPlaceholders(const std::u16string& text);

// The table word of a write, upper-cased, quotes and brackets removed, a schema prefix dropped:
// after the first INTO of an insert, after the first FROM of a delete, after the leading UPDATE
// of an update. Empty when there is none.
std::u16string InsertTable(const std::u16string& text);
std::u16string DeleteTable(const std::u16string& text);
std::u16string UpdateTable(const std::u16string& text);

// A ";" outside literals, names and comments followed by more than white space and comments.
bool HasSecondStatement(const std::u16string& text);

// An INTO word outside literals, names, comments and parentheses.
bool HasTopLevelInto(const std::u16string& text);

// Column names (letters, digits, "_", "$", "#", ".", or a double-quoted or bracketed name)
// separated by commas, white space around them allowed; false for an empty list.
bool AreColumnNames(const std::u16string& fields);

// "SELECT " + fields + " " + the text from its first FROM keyword on; empty without a FROM.
std::u16string BuildIndexQuery(const std::u16string& text, const std::u16string& fields);

}  // namespace Statement
