// The RTF reader of the rich-text converter: the subset the suite's editors exchange, read into a
// QTextDocument's paragraphs (blocks) and runs (fragments) at a cursor.
//
// Read: groups, \rtf1, \ansi, \ansicpg (1252, or 65001 for UTF-8; any other code page reads as
// 1252), \deff, the font and colour tables, \par, \pard, \plain, \line, \tab, \b, \i, \ul, \ulnone,
// \strike, \cf, \cb, \highlight, \f, \fs, \up, \dn, \super, \sub, \nosupersub, \ql, \qr, \qc, \qj,
// \li, \ri, \fi, \'hh, \uN with \ucN, \field with \fldinst HYPERLINK (the run's link) and \fldrslt
// (its text), \binN (skipped). \pntext, the \* destinations and the document-information
// destinations (style sheet, information, pictures, headers, list tables, ...) are skipped; any
// other control word is ignored.
//
// A malformed text (unbalanced braces, a truncated control word or \'hh) keeps what was read
// before the fault; reading never raises.
#pragma once

#include <string_view>

class QTextCursor;

// Inserts the text at the cursor, which ends after it. Paragraph marks start new blocks; the
// block the reading ends in takes the paragraph properties in force at the end.
void ReadRtf(std::string_view rtf, QTextCursor& cursor);
