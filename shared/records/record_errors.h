// The errors of the field-record stream and reader, raised as Exception from one place. A
// message is translated first (TranslateStr, or TranslateFmt for a format) and formatted with
// "%d" the line and "%s" the character found (an empty text for the end of the input).
#pragma once

#include <string_view>

enum class RecordError {
  BraceExpected,         // "{" expected (line, found)
  EmptyAttribute,        // a name token is empty (line)
  ColonExpected,         // ":" expected (line, found)
  EndOrCommaExpected,    // "}" or "," expected (line, found)
  UnterminatedString,    // the input ends inside a quoted value
  NotTextState,          // the stream's text asked for outside the text state
  BufferTooSmall,        // a text does not fit the caller's memory buffer
  WriteWhenClosed,       // writing to a closed stream
  EndTestWhenClosed,     // the end test (made by every read) on a closed stream
};

[[noreturn]] void RaiseRecordError(RecordError error, int line = 0, std::u16string_view found = {});
