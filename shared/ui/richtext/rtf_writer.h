// The RTF writer of the rich-text converter: a QTextDocument's paragraphs and runs as RTF.
//
// Written: one font (the default font) in the font table, a colour table of the colours the runs
// use, per paragraph its alignment (\ql, \qr, \qc, \qj), per run \b, \i, \ul, \strike, \cfN and
// \fsN, a line separator as \line, a tab as \tab, and every unit beyond ASCII as \uN? (a character
// beyond the basic plane as its two surrogate units).
#pragma once

#include <QFont>
#include <string>

class QTextDocument;

struct RtfWriteOptions {
  QFont defaultFont;  // the font table's one font; the size of a run that names none
  // With narrowing: every paragraph aligned by rightToLeft and every run at the default size.
  bool narrow = false;
  bool rightToLeft = false;
};

std::string WriteRtf(const QTextDocument& document, const RtfWriteOptions& options);
