// A script's view of the utilities object: the built library registered for the current user,
// the class created by its ProgID through activation and called by member names only. This
// program does not link the object model.
#include <gtest/gtest.h>

#include <string>

#include "kx/clock.h"
#include "kx/com/activation.h"
#include "kx/com/module.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "kx/ctime_text.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/files.h"
#include "kx/format.h"
#include "kx/module.h"
#include "kx/registry.h"
#include "runtime_utils.h"
#include "support/client_library.h"

namespace {

using kx::test::ClientLibrary;

// Drives the utilities object the way a script would: install and load the built library, register
// it for the current user, resolve a ProgID to the class, create it and call it through IDispatch.
// Each step needs the one before it, and the teardown runs backwards, with the object released and
// the class unregistered before the library is unloaded. This helper reads a registry text, the
// key's default value when no name is given, and returns a marker in angle brackets when the key
// or value cannot be read.
std::u16string ReadDefault(HKEY root, const char16_t* path, const char16_t* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
  // Zero-filled, so a value stored without its terminator still ends properly when it is shorter
  // than the buffer.
  WCHAR value[260] = {};
  DWORD size = sizeof value;
  DWORD type = 0;
  const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? std::u16string(value) : u"<no value>";
}

bool KeyExists(HKEY root, const char16_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(KxUtilsActivation, ScriptCreatesTheClassByProgIdAndCallsItByName) {
  KxInstallTestClock();
  // The third field is the day of the week, which the conversion to a file time ignores, so 0 will
  // do.
  const SYSTEMTIME utc{2024, 3, 0, 10, 12, 7, 9, 0};  // 0x65EDA26D seconds after 1970
  ASSERT_TRUE(KxSetTestClockSystemTime(&utc));

  ClientLibrary library;
  // A failing ASSERT inside a helper only leaves the helper; this wrapper makes the test stop as
  // well.
  ASSERT_NO_FATAL_FAILURE(library.Install());
  ASSERT_NO_FATAL_FAILURE(library.Load());
  auto registerUser = library.Export<LPFNREGISTERSERVER>("HKCUDllRegisterServer");
  auto unregisterUser = library.Export<LPFNREGISTERSERVER>("HKCUDllUnregisterServer");
  ASSERT_TRUE(registerUser && unregisterUser);
  ASSERT_EQ(registerUser(), S_OK);

  const char16_t* classKey = u"Software\\Classes\\CLSID\\{977FEB6A-82DF-4F53-ADA2-F722F7E07D23}";
  EXPECT_EQ(ReadDefault(HKEY_CURRENT_USER, classKey), u"KxUtils Class");
  EXPECT_EQ(ReadDefault(HKEY_CURRENT_USER, (std::u16string(classKey) + u"\\ProgID").c_str()), u"Brisquet.KxUtils.1");
  EXPECT_EQ(ReadDefault(HKEY_CURRENT_USER, (std::u16string(classKey) + u"\\InprocServer32").c_str(),
                        u"ThreadingModel"),
            u"Apartment");
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, (std::u16string(classKey) + u"\\Programmable").c_str()));

  // The name without a version and the one with it must lead to the same class.
  for (const char16_t* progId : {u"Brisquet.KxUtils", u"Brisquet.KxUtils.1"}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_KxUtils);
  }

  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Brisquet.KxUtils", &clsid), S_OK);
  IDispatch* utils = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&utils)),
            S_OK);
  ASSERT_NE(utils, nullptr);

  const _variant_t scrambled = KxDispatchCall(utils, u"Encrypt", DISPATCH_METHOD, {_variant_t(u"abc")});
  ASSERT_EQ(scrambled.vt, VT_BSTR);
  // Takes the length from the BSTR itself, so the size check below would notice an embedded NUL.
  const std::u16string text(scrambled.bstrVal, SysStringLen(scrambled.bstrVal));
  // Eight hexadecimal digits hold the seed, then two stand for each byte: "abc" needs six.
  EXPECT_EQ(text.size(), 8u + 6u);
  EXPECT_EQ(text.substr(0, 8), u"65eda26d");
  EXPECT_EQ(text.find_first_not_of(u"0123456789abcdef"), std::u16string::npos);

  const _variant_t stamp = KxDispatchCall(utils, u"CurrentTimeStamp", DISPATCH_PROPERTYGET);
  ASSERT_EQ(stamp.vt, VT_BSTR);
  // The expected text is made in this program, and the stamp comes from the library, so both must
  // see the same test clock.
  std::u16string expected = KxCurrentCTimeText();
  expected.pop_back();  // its line break
  EXPECT_EQ(std::u16string(stamp.bstrVal), expected);

  // Must come before the unload, because the object's code lives in the library.
  utils->Release();
  EXPECT_EQ(unregisterUser(), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\Brisquet.KxUtils"));
  CLSID none{};
  // Once unregistered, the ProgID no longer resolves, so the class cannot be found by name any
  // more.
  EXPECT_NE(CLSIDFromProgID(u"Brisquet.KxUtils", &none), S_OK);
  library.Unload();
}

}  // namespace
