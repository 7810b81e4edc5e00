// The object model's library as a process meets it: copied into the platform root next to its
// configuration file, loaded with LoadLibraryW, registered, asked for a class factory and
// unloaded. This program does not link the object model: everything it sees comes from the
// library (the same platform layer is shared, as in every process).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kx/clock.h"
#include "kx/com/module.h"
#include "kx/files.h"
#include "kx/guid.h"
#include "kx/module.h"
#include "kx/registry.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime_errors.h"
#include "support/client_library.h"
#include "support/debug_output_capture.h"
#include "support/host_file.h"
#include "support/thread_waiting.h"

namespace {

namespace fs = std::filesystem;
using kx::test::ClientLibrary;
using kx::test::DebugOutputCapture;
using kx::test::ReadHostFile;
using kx::test::ThreadCount;
using kx::test::WaitUntil;

void SetSwitch(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Brindle\\Zel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

bool KeyExists(HKEY root, const char16_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The TypeLib text of every class registered under `root`'s classes (by its class id key).
std::map<std::u16string, std::u16string> RegisteredTypeLibs(HKEY root) {
  std::map<std::u16string, std::u16string> typeLibs;
  HKEY classes = nullptr;
  if (RegOpenKeyExW(root, u"Software\\Classes\\CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS) return typeLibs;
  WCHAR name[256];
  for (DWORD index = 0;; ++index) {
    DWORD chars = 256;
    if (RegEnumKeyExW(classes, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    WCHAR text[64] = {};
    DWORD bytes = sizeof text;
    const std::u16string key = std::u16string(name) + u"\\TypeLib";
    if (RegGetValueW(classes, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
      text[0] = 0;
    typeLibs[name] = text;
  }
  RegCloseKey(classes);
  return typeLibs;
}

std::u16string GuidText(REFGUID guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// The XML log files in the temporary folder.
std::vector<std::string> LogFiles() {
  WCHAR temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::vector<std::string> files;
  // The log goes into a subfolder of its own when the temporary folder is open to others.
  for (const auto& entry : fs::recursive_directory_iterator(KxHostPath(temp)))
    if (entry.path().filename().string().rfind("Zel_", 0) == 0) files.push_back(entry.path().string());
  return files;
}

class ModuleLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    KxInstallTestClock();
    library_.Install();
  }

  void Load() { library_.Load(); }
  void Unload() { library_.Unload(); }
  template <class F>
  F Export(const char* name) {
    return library_.Export<F>(name);
  }
  bool SawOutput(const std::u16string& text) const { return output_.Saw(text); }

  // Declared first, so it still listens while the library is freed.
  DebugOutputCapture output_;
  ClientLibrary library_;
};

}  // namespace

TEST_F(ModuleLoadTest, TracingModuleStartsAndStopsItsWriter) {
  SetSwitch(u"TraceLog", 2);
  SetSwitch(u"LogOutput", 0);
  const size_t threads = ThreadCount();
  Load();
  EXPECT_EQ(ThreadCount(), threads + 1);  // the log writer
  const auto files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  // Registration consults the cache folder's free space, which leaves a record in the log. The
  // default folder (no configuration file) ends in the module folder's name.
  auto registerServer = Export<LPFNREGISTERSERVER>("DllRegisterServer");
  ASSERT_NE(registerServer, nullptr);
  EXPECT_EQ(registerServer(), S_OK);
  Unload();
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threads; }, std::chrono::seconds(5)));
  EXPECT_TRUE(SawOutput(u"CLog::Cleanup - WARN! threadLogProc completed."));
  const std::string log = ReadHostFile(files[0]);
  EXPECT_EQ(log.rfind("<XML>\r\n", 0), 0u);
  EXPECT_EQ(log.substr(log.size() - 8), "</XML>\r\n");
  EXPECT_NE(log.find("<METHOD>Global::Kx_GetDiskFreeSpace</METHOD>"), std::string::npos) << log;
  EXPECT_NE(log.find("Kx_80\\Client&quot;"), std::string::npos) << log;
}

TEST_F(ModuleLoadTest, ConfigurationFileNextToTheModuleIsReadAndKeptAsItIs) {
  SetSwitch(u"TraceLog", 2);
  SetSwitch(u"LogOutput", 0);
  const std::string config = "[Tarn-Vurizure-Configuration]\r\nCacheFolder=C:\\Elsewhere\\Cache\r\n";
  const std::string host = KxHostPath(u"C:\\Client\\Tarn-Vurizure-Client.ini");
  std::ofstream(host, std::ios::binary) << config;
  Load();
  const auto files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(Export<LPFNREGISTERSERVER>("HKCUDllRegisterServer")(), S_OK);
  Unload();
  const std::string log = ReadHostFile(files[0]);
  EXPECT_NE(log.find("C:\\Elsewhere\\Cache&quot;"), std::string::npos) << log;
  EXPECT_EQ(ReadHostFile(host), config);
}

TEST_F(ModuleLoadTest, UntracedModuleServesItsClassesAndUnloadsCleanly) {
  const size_t threads = ThreadCount();
  Load();
  EXPECT_EQ(ThreadCount(), threads);  // tracing is off: no writer
  EXPECT_TRUE(LogFiles().empty());

  auto getClassObject = Export<LPFNGETCLASSOBJECT>("DllGetClassObject");
  auto canUnload = Export<LPFNCANUNLOADNOW>("DllCanUnloadNow");
  ASSERT_NE(getClassObject, nullptr);
  ASSERT_NE(canUnload, nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(CLSID_KxErrorInfo, KxIidOf<IClassFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  IKxErrorInfo* info = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, KxIidOf<IKxErrorInfo>(), reinterpret_cast<void**>(&info)), S_OK);
  factory->Release();
  EXPECT_EQ(canUnload(), S_FALSE);  // a live object holds the module
  BSTR details = nullptr;
  EXPECT_EQ(info->get_Details(&details), S_OK);
  SysFreeString(details);
  info->Release();
  EXPECT_EQ(canUnload(), S_OK);

  void* unknown = nullptr;
  const GUID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(getClassObject(other, KxIidOf<IClassFactory>(), &unknown), CLASS_E_CLASSNOTAVAILABLE);
  Unload();
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threads; }, std::chrono::seconds(5)));
}

TEST_F(ModuleLoadTest, PerUserRegistrationWritesNothingForTheMachine) {
  Load();
  auto registerUser = Export<LPFNREGISTERSERVER>("HKCUDllRegisterServer");
  auto unregisterUser = Export<LPFNREGISTERSERVER>("HKCUDllUnregisterServer");
  auto unregister = Export<LPFNREGISTERSERVER>("DllUnregisterServer");
  ASSERT_TRUE(registerUser && unregisterUser && unregister);
  EXPECT_EQ(registerUser(), S_OK);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\Classes"));
  // The hash class is registered with its versioned and version-independent ProgIDs.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\Brisquet80.DaradovadHash.1\\CLSID"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\Brisquet80.DaradovadHash\\CurVer"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID"));
  EXPECT_EQ(unregisterUser(), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\Brisquet80.DaradovadHash"));
  EXPECT_EQ(unregister(), S_OK);
  Unload();
}

// Every class the module registers, for the machine or for the current user, names the object
// model's one type library.
TEST_F(ModuleLoadTest, EveryRegisteredClassNamesTheObjectModelsTypeLibrary) {
  struct Case {
    const char* scope;
    const char* registerName;
    const char* unregisterName;
    HKEY root;
  };
  const Case cases[] = {
      {"machine", "DllRegisterServer", "DllUnregisterServer", HKEY_LOCAL_MACHINE},
      {"user", "HKCUDllRegisterServer", "HKCUDllUnregisterServer", HKEY_CURRENT_USER},
  };
  Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    auto registerServer = Export<LPFNREGISTERSERVER>(c.registerName);
    auto unregisterServer = Export<LPFNREGISTERSERVER>(c.unregisterName);
    ASSERT_TRUE(registerServer && unregisterServer);
    ASSERT_EQ(registerServer(), S_OK);
    const std::map<std::u16string, std::u16string> typeLibs = RegisteredTypeLibs(c.root);
    std::map<std::u16string, std::u16string> expected;
    for (const auto& entry : typeLibs) expected[entry.first] = u"{F645BD06-E1B4-4E6A-82FB-E97D027FD456}";
    for (const CLSID* clsid :
         {&CLSID_DaradovadHash, &CLSID_CacheMgr, &CLSID_Export, &CLSID_Import, &CLSID_WarningInfo, &CLSID_KxUtils})
      expected[GuidText(*clsid)] = u"{F645BD06-E1B4-4E6A-82FB-E97D027FD456}";
    EXPECT_EQ(typeLibs, expected);
    EXPECT_EQ(unregisterServer(), S_OK);
  }
  Unload();
}
