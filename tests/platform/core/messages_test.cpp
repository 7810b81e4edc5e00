/*
 * Checks system message texts, the last error code and the debug output sink. SystemText lets
 * FormatMessageW allocate the text, copies it and frees it, so the tests can compare plain
 * strings. The debug output tests install their own sink and change an environment variable, then
 * put the earlier state back so that later tests aren't affected.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kx/debugout.h"
#include "kx/lasterror.h"

namespace {

std::u16string SystemText(DWORD code) {
  LPWSTR text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
  // hence the cast. The text then has to be released with LocalFree.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  // A failed call leaves no text to free, and its reason stays in the last error for the caller to
  // check.
  if (n == 0) return u"<none>";
  std::u16string result(text, n);
  EXPECT_EQ(LocalFree(text), nullptr);
  return result;
}

TEST(FormatMessage, SystemTexts) {
  EXPECT_EQ(SystemText(ERROR_FILE_NOT_FOUND), u"The system cannot find the file specified.\r\n");
  EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED), u"Access is denied.\r\n");
  EXPECT_EQ(SystemText(0), u"The operation completed successfully.\r\n");
  EXPECT_EQ(SystemText(static_cast<DWORD>(E_FAIL)), u"Unspecified error\r\n");
  EXPECT_EQ(SystemText(static_cast<DWORD>(DISP_E_TYPEMISMATCH)), u"Type mismatch.\r\n");
  // A Win32-facility HRESULT has the text of its Win32 code.
  EXPECT_EQ(SystemText(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))),
            u"The system cannot find the file specified.\r\n");
  // E_INVALIDARG is 0x80070057, a Win32-facility code holding 87, so it takes the text of
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(SystemText(static_cast<DWORD>(E_INVALIDARG)), u"The parameter is incorrect.\r\n");
}

TEST(FormatMessage, FailuresSetTheLastError) {
  SetLastError(0);
  EXPECT_EQ(SystemText(0x20001234u), u"<none>");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
  // The text needs 19 characters, line end included, plus a terminator, so 8 slots are too few and
  // 255 are enough.
  char16_t small[8];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0,
                           small, 8, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  char16_t buffer[255];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0,
                           buffer, 255, nullptr),
            19u);
  EXPECT_EQ(std::u16string(buffer), u"Access is denied.\r\n");
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"x", 0, 0, buffer, 255, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(LastError, IsPerThread) {
  SetLastError(5);
  // A start value of 99 can't be mistaken for the 0 that a new thread sees.
  DWORD other = 99;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), 5u);
}

TEST(DebugOutput, GoesToTheInstalledSink) {
  std::vector<std::u16string> lines;
  // The lambda refers to the local lines, so the previous sink must be back before the test
  // returns.
  KxDebugOutputSink previous = KxSetDebugOutputSink([&](std::u16string_view text) { lines.emplace_back(text); });
  OutputDebugStringW(u"wide line\n");
  OutputDebugStringA("narrow \xC3\xA9");
  // Null text adds no line, which is why two are expected below.
  OutputDebugStringW(nullptr);
  KxSetDebugOutputSink(std::move(previous));
  OutputDebugStringW(u"not captured");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"wide line\n");
  EXPECT_EQ(lines[1], u"narrow \u00E9");
}

TEST(DebugOutput, IsWantedOnlyWhenSomebodyReceivesIt) {
  const char* saved = std::getenv("KX_DEBUG_OUTPUT");
  // Copied at once, since the pointer from getenv may go stale when the environment changes.
  const std::string savedValue = saved ? saved : "";
  unsetenv("KX_DEBUG_OUTPUT");
  EXPECT_FALSE(KxDebugOutputWanted()) << "the default sink discards";
  KxDebugOutputSink previous = KxSetDebugOutputSink([](std::u16string_view) {});
  EXPECT_TRUE(KxDebugOutputWanted()) << "a sink is installed";
  KxSetDebugOutputSink(std::move(previous));
  EXPECT_FALSE(KxDebugOutputWanted());
  // With the default sink back in place, the variable alone turns the answer to true.
  setenv("KX_DEBUG_OUTPUT", "1", 1);
  EXPECT_TRUE(KxDebugOutputWanted()) << "the default sink writes to stderr";
  // A variable that was unset before is removed again, because an empty value isn't the same as
  // none.
  if (saved) setenv("KX_DEBUG_OUTPUT", savedValue.c_str(), 1);
  else unsetenv("KX_DEBUG_OUTPUT");
}

}  // namespace
