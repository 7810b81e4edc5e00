// Text helpers that respect double-unit characters. On this platform a double-byte character of
// the designed code pages is a UTF-16 surrogate pair: the lead is the high surrogate, the trail
// the low one; positions and counts are UTF-16 units, 1-based where the routine says so.
//
// The far-east values are taken once at module start (TakeFarEastValues) from the user locale's
// primary language: Japanese (17), Korean (18) or Chinese (4) set the far-east flag; the far-east
// language is 1 for Japanese, 2 for Korean, else 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/types.h"

void TakeFarEastValues(LCID locale);
bool IsFarEast();
int GetFarEastLanguage();

// True with the number when the whole text is a decimal 32-bit integer (an optional sign first).
bool TryStrToInt(std::u16string_view text, int32_t& value);

// Whether the two texts are equal ignoring case (simple one-to-one case mapping).
bool SameText(std::u16string_view a, std::u16string_view b);

// Every "<\n>" (ReplaceNewLine) or "</n>" (ReplaceNewLine2) marker replaced by CR LF.
std::u16string ReplaceNewLine(std::u16string_view text);
std::u16string ReplaceNewLine2(std::u16string_view text);

// With the far-east flag: whether the unit at `position` (1-based) begins a double-unit
// character, or is the trail of one. Always false without the flag.
bool IsLeadByteAt(std::u16string_view text, size_t position);
bool IsTrailByteAt(std::u16string_view text, size_t position);

// The text in lower or upper case by the platform's simple case mapping (CharLowerW/CharUpperW).
std::u16string LowerCaseFileName(std::u16string_view text);
std::u16string UpperCaseFileName(std::u16string_view text);

// 1-based position of the first whole-character occurrence of `part` in `text`; 0 when absent.
size_t PosAnsi(std::u16string_view part, std::u16string_view text);

// Without trailing blanks and control characters; with the far-east flag, one blank is kept when
// the kept text would otherwise end in a lead unit.
std::u16string TrimRightDBCS(std::u16string_view text);
// TrimRightDBCS, then without leading blanks and control characters.
std::u16string TrimDBCS(std::u16string_view text);

// Half-width katakana (U+FF61 to U+FF9F) while the far-east language is Japanese.
bool IsHalfWidthKatakana(char16_t ch);
// A letter or digit of the platform, or for Japanese also a half-width katakana.
bool IsAlphaNumericChar(char16_t ch);
// Every unit that is neither a surrogate half nor IsAlphaNumericChar replaced by "_".
std::u16string ReplaceNonAlphaNumeric(std::u16string_view text);
// The first `count` units, one fewer when the last kept unit would be a high surrogate; a count
// beyond the text gives the whole text.
std::u16string LeftStrDBCS(std::u16string_view text, size_t count);
