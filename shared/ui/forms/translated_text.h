// A text of the dictionary (TranslateStr) as a Qt string.
#pragma once

#include <QString>

#include "translate/translate.h"

inline QString TranslatedText(const char16_t* text) { return QString::fromStdU16String(TranslateStr(text)); }
