// The cache manager as a client meets it: the object model's library copied next to its
// configuration file, loaded, registered, asked for the CacheMgr class factory and unloaded.
// Links nothing of the object model.
#include <gtest/gtest.h>

#include <string>

#include "kx/clock.h"
#include "kx/com/module.h"
#include "kx/files.h"
#include "kx/module.h"
#include "kx/registry.h"
#include "runtime_cache_mgr.h"
#include "support/client_library.h"
#include "support/thread_waiting.h"

namespace {

using kx::test::ClientLibrary;
using kx::test::ThreadCount;
using kx::test::WaitUntil;

// The two failures return different texts, so a failed comparison shows whether the key or the
// value was missing.
std::u16string TextValue(HKEY root, const char16_t* path, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
  char16_t data[128] = {};
  // The size offered is 254 of the 256 bytes. The last character of the zeroed buffer stays zero,
  // so the text ends properly even if the stored value has no terminator. A longer value makes the
  // query fail and reads as no value.
  DWORD size = sizeof data - sizeof(char16_t);
  DWORD type = 0;
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::u16string(data) : u"<no value>";
}

class CacheMgrModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    KxInstallTestClock();
    library_.Install();
  }

  void Load(const std::string& configuration) {
    // The configuration has to lie next to the library before the load, so that the module finds
    // it from the start.
    ClientLibrary::WriteConfiguration(configuration);
    library_.Load();
  }
  // The caller owns the returned reference. On failure the pointer stays null, and the tests stop
  // on that before using it.
  IClassFactory* Factory() {
    auto getClassObject = library_.Export<LPFNGETCLASSOBJECT>("DllGetClassObject");
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject(CLSID_CacheMgr, KxIidOf<IClassFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
  }

  ClientLibrary library_;
};

TEST_F(CacheMgrModuleTest, OneManagerPerProcessWhoseThreadEndsWithTheModule) {
  // Counted before the load, so that a thread started by the load or by the creation would both
  // show up in the difference.
  const size_t threads = ThreadCount();
  Load("[Kx-Cache-Manager]\r\nEnable=1\r\n");
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  ICacheMgr* first = nullptr;
  ICacheMgr* second = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ICacheMgr, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ICacheMgr, reinterpret_cast<void**>(&second)), S_OK);
  // The factory goes first on purpose: the managers it handed out must stay usable without it.
  factory->Release();
  EXPECT_EQ(first, second);
  EXPECT_EQ(ThreadCount(), threads + 1);  // the sweeping thread
  auto canUnload = library_.Export<LPFNCANUNLOADNOW>("DllCanUnloadNow");
  EXPECT_EQ(canUnload(), S_FALSE);
  // Both pointers name one object, but each creation added its own reference, so both have to be
  // given back before the module may unload.
  first->Release();
  second->Release();
  EXPECT_EQ(canUnload(), S_OK);  // the factory's own reference does not hold the module
  library_.Unload();
  // The count is polled because the thread may still be winding up for a moment after the unload
  // returns.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threads; }));
}

TEST_F(CacheMgrModuleTest, WithoutTheSectionEveryCreationFails) {
  Load("[Tarn-Vurizure-Configuration]\r\nFileCache=1\r\n");
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  // The second attempt shows that a failed creation leaves no half-made manager behind for the
  // next caller.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ICacheMgr* manager = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ICacheMgr, reinterpret_cast<void**>(&manager)), E_FAIL);
    EXPECT_EQ(manager, nullptr);
  }
  factory->Release();
}

TEST_F(CacheMgrModuleTest, RegisteredAsAFreeThreadedProgrammableClass) {
  Load("");
  // This registers below the current user's Software\Classes, which is where the lookups read.
  ASSERT_EQ(library_.Export<LPFNREGISTERSERVER>("HKCUDllRegisterServer")(), S_OK);
  const char16_t* classes = u"Software\\Classes\\";
  auto key = [&](const char16_t* rest) { return std::u16string(classes) + rest; };
  // An empty value name reads the default value of a key.
  EXPECT_EQ(TextValue(HKEY_CURRENT_USER, key(u"ZeZidOde80.CacheMgr.1").c_str(), u""), u"CacheMgr Class");
  EXPECT_EQ(TextValue(HKEY_CURRENT_USER, key(u"ZeZidOde80.CacheMgr\\CurVer").c_str(), u""), u"ZeZidOde80.CacheMgr.1");
  const char16_t* clsid = u"CLSID\\{21DB8AA3-957F-4ACE-9CA7-AECFF8085BB4}";
  EXPECT_EQ(TextValue(HKEY_CURRENT_USER, (key(clsid) + u"\\InprocServer32").c_str(), u"ThreadingModel"), u"Free");
  EXPECT_EQ(TextValue(HKEY_CURRENT_USER, (key(clsid) + u"\\ProgID").c_str(), u""), u"ZeZidOde80.CacheMgr.1");
  HKEY programmable = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (key(clsid) + u"\\Programmable").c_str(), 0, KEY_READ, &programmable),
            ERROR_SUCCESS);
  if (programmable) RegCloseKey(programmable);
  // Takes the entries out of the user's registry again; the function comes from the library, so it
  // has to run while that is still loaded.
  ASSERT_EQ(library_.Export<LPFNREGISTERSERVER>("HKCUDllUnregisterServer")(), S_OK);
}

}  // namespace
