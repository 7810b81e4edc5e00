// The record of texts that found no translation: sorted, without duplicates, guarded by a lock of
// its own because the flat API's exports and its connection thread translate at the same time.
// Recorded only while the interface language is Japanese (TranslateStr decides); saved at module
// end when "DicDebug" is 1.
#pragma once

#include <string>
#include <string_view>

#include "kx/types.h"
#include "text/string_list.h"

void RecordUntranslatedText(std::u16string_view text);
// The recorded texts in order.
StringList UntranslatedTexts();
void ClearUntranslatedTexts();

// The file the texts are saved to at a given local time: the temporary folder, "DictLog", then
// day, month, year, minute and hour without padding, then ".txt".
std::u16string UntranslatedTextsFileName(const SYSTEMTIME& now);
// The module-end step: when texts were recorded and the current user's "DicDebug" under the
// General key is 1, writes them (UTF-8, one a line) to the file of the current local time.
// Errors are ignored. The list is emptied in every case.
void SaveUntranslatedTexts();
