/*
 * Checks the table that maps clipboard format names to ids and back. Registering a name gives a
 * new id or the one it already has, compared without regard to case, and the lookup returns the
 * spelling that came first. Refused registrations return 0 and set the last error. Registrations
 * are not undone between tests, so each test uses names of its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/clipboard_format.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"

namespace {

std::u16string NameOf(UINT format) {
  char16_t buffer[64] = {};
  const int n = GetClipboardFormatNameW(format, buffer, 64);
  // Builds the text from the returned count, so a refused lookup gives an empty string.
  return std::u16string(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

TEST(ClipboardFormat, OneIdPerNameWhateverItsCase) {
  const UINT first = RegisterClipboardFormatW(u"Kx Test Format One");
  EXPECT_GE(first, KX_FIRST_REGISTERED_CLIPBOARD_FORMAT);
  EXPECT_EQ(RegisterClipboardFormatW(u"KX TEST FORMAT ONE"), first);
  EXPECT_EQ(RegisterClipboardFormatW(u"kx test format one"), first);
  const UINT second = RegisterClipboardFormatW(u"Kx Test Format Two");
  EXPECT_GE(second, KX_FIRST_REGISTERED_CLIPBOARD_FORMAT);
  EXPECT_NE(second, first);
  // A name that only begins like a registered one is another format.
  EXPECT_NE(RegisterClipboardFormatW(u"Kx Test Format On"), first);
  EXPECT_NE(RegisterClipboardFormatW(u"Kx Test Format One "), first);
}

TEST(ClipboardFormat, TheNameOfAnIdIsItsFirstSpelling) {
  const UINT format = RegisterClipboardFormatW(u"Kx Named Format");
  RegisterClipboardFormatW(u"KX NAMED FORMAT");
  EXPECT_EQ(NameOf(format), u"Kx Named Format");

  // Filled with x so that a missing terminator would show. The four units hold three characters
  // and the terminator, and the result counts only the three.
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(GetClipboardFormatNameW(format, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"Kx ");
}

TEST(ClipboardFormat, RefusedCalls) {
  char16_t buffer[8] = {};
  // Cleared before each refused call, so an error code left by an earlier call cannot satisfy the
  // check.
  SetLastError(0);
  EXPECT_EQ(RegisterClipboardFormatW(nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The longest name allowed; one more character is refused.
  const std::u16string longest(KX_MAX_CLIPBOARD_FORMAT_NAME, u'n');
  EXPECT_GE(RegisterClipboardFormatW(longest.c_str()), KX_FIRST_REGISTERED_CLIPBOARD_FORMAT);
  SetLastError(0);
  EXPECT_EQ(RegisterClipboardFormatW((longest + u"n").c_str()), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  const UINT known = RegisterClipboardFormatW(u"Kx Known Format");
  // Covers zero, ids below the registered range, including the one just under it, and an id that
  // was not handed out.
  for (UINT format : {0u, 1u, KX_FIRST_REGISTERED_CLIPBOARD_FORMAT - 1, 0xFFFFu}) {
    SetLastError(0);
    EXPECT_EQ(GetClipboardFormatNameW(format, buffer, 8), 0) << format;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << format;
  }
  // A known id does not help when there is no buffer or no room in it; both calls return 0.
  EXPECT_EQ(GetClipboardFormatNameW(known, nullptr, 8), 0);
  EXPECT_EQ(GetClipboardFormatNameW(known, buffer, 0), 0);
}

}  // namespace
