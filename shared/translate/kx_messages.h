// Message helpers of the client units: the silent aborts, the debugger trace, the help-file
// prefix of a help context and the English name of a localised run status.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "text/exceptions.h"
#include "translate/format_args.h"

// End an operation without a message; the second when required fields are empty.
class EAbortWithNoMessage : public EAbort {
 public:
  EAbortWithNoMessage() : EAbort(u"") {}
};
class EAbortFillRequiredFields : public EAbortWithNoMessage {};

[[noreturn]] void RaiseFillRequiredFields();

// Writes "[Zn] <text>\r\n" to the debugger output.
void DebugTrace(std::u16string_view text);
// Formats with checked arguments (format_args.h), then DebugTrace; a format that does not match
// is traced as it stands.
void DebugTraceFmt(std::u16string_view format, std::initializer_list<FormatArg> args);

// "u" up to 7999, "pcguide" for 10000-10010, "mosker" for 100000-110000, else "a".
std::u16string GetHelpFilePrefix(int32_t helpContext);

// The English status of a Japanese run status (compared ignoring case), else the text itself.
std::u16string StatusToEnglish(std::u16string_view text);
