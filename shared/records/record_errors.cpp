/*
 * Turns an error kind into a translated message and throws it as Exception. RaiseRecordError
 * formats the syntax errors itself with the line and mostly the character found; the remaining
 * kinds take a fixed text from PlainMessage, and their line and found arguments are ignored.
 */
#include "records/record_errors.h"

#include <string>

#include "text/exceptions.h"
#include "translate/translate.h"

namespace {

// The syntax errors' texts; "}" or "," expected is made of two parts.
constexpr std::u16string_view kBraceExpected = u"Syntax error in line #%d: \"{\" expected but \"%s\" found";
constexpr std::u16string_view kEmptyAttribute = u"Syntax error in line #%d: Empty attribute";
constexpr std::u16string_view kColonExpected = u"Syntax error in line #%d: \":\" expected but \"%s\" found";
constexpr std::u16string_view kSyntaxErrorInLine = u"Syntax error in line #%d: ";
constexpr std::u16string_view kEndOrCommaExpected = u"\"}\" or \",\" expected, but \"%s\" found";

std::u16string_view PlainMessage(RecordError error) {
  switch (error) {
    case RecordError::UnterminatedString:
      return u"Error reading from stream: Unterminated string.";
    case RecordError::NotTextState:
      return u"Error using KxStream: Trying to read string buffer, but it is not used here.";
    case RecordError::BufferTooSmall:
      return u"Cannot write string - memory buffer too small";
    case RecordError::WriteWhenClosed:
      return u"Cannot write string - no file is opened";
    case RecordError::EndTestWhenClosed:
      return u"Cannot determine end of file - no file is open";
    // The syntax errors do not get here, as RaiseRecordError handles them first. A new enumerator
    // needs a case in one of the two switches, or its message is only the translation of an empty
    // text.
    default:
      return {};
  }
}

}  // namespace

void RaiseRecordError(RecordError error, int line, std::u16string_view found) {
  switch (error) {
    case RecordError::BraceExpected:
      throw Exception(TranslateFmt(kBraceExpected, line, found));
    case RecordError::EmptyAttribute:
      throw Exception(TranslateFmt(kEmptyAttribute, line));
    case RecordError::ColonExpected:
      throw Exception(TranslateFmt(kColonExpected, line, found));
    case RecordError::EndOrCommaExpected:
      // Each part translated by itself, the joined format translated again.
      throw Exception(TranslateFmt(TranslateStr(kSyntaxErrorInLine) + TranslateStr(kEndOrCommaExpected), line, found));
    default:
      throw Exception(TranslateStr(PlainMessage(error)));
  }
}
