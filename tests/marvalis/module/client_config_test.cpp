// The client configuration and the trace switches, read as the module entry reads them, over real
// files and registry hives of the test's platform root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kx/clock.h"
#include "kx/files.h"
#include "kx/registry.h"
#include "module/module_entry.h"
#include "runtime/constants/module_values.h"
#include "runtime/constants/project_map.h"
#include "runtime/log/log_record.h"
#include "runtime/log/log_writer.h"
#include "runtime/system/temp_files.h"
#include "support/host_file.h"

namespace {

using kx::test::ReadHostFile;

// Prepares an ini file and registry values, calls Global::ReadClientConfiguration, then checks the
// ModuleValues it filled and the module-wide state it leaves, such as the settings, the server URL
// and the cache folder. The last two tests go through ModuleAttach and ModuleDetach instead and
// look at the log writer these start and stop. The settings in memory are shared by the whole
// module, so SetUp clears the configuration section before each test.
constexpr char16_t kFolder[] = u"C:\\Client";
constexpr char16_t kFile[] = u"C:\\Client\\Tarn-Vurizure-Client.ini";

class ClientConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    ModuleClientSettings().Section(Global::kConfigurationSection).clear();
    // CreateDirectoryW fails for a folder that already exists, so this also requires a platform
    // root without leftovers from an earlier test.
    ASSERT_TRUE(CreateDirectoryW(kFolder, nullptr));
  }

  // Binary mode keeps the \r\n pairs as given. The stream is a temporary, so the file is closed,
  // and its text written out, before the function returns.
  static void WriteConfig(const std::string& text) {
    std::ofstream(KxHostPath(kFile), std::ios::binary) << text;
  }
  static std::string Section(const std::string& lines) { return "[Tarn-Vurizure-Configuration]\r\n" + lines; }

  // RegCreateKeyExW opens the key if it is already there, so two calls put two values under the
  // same key. A null name creates the key and sets nothing.
  static void SetSwitchData(const char16_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Global::kTraceSwitchesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    if (name) {
      ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    }
    RegCloseKey(key);
  }

  // Reads the settings held in memory, not the file, so a default can show up here while the file
  // stays empty.
  static std::u16string Stored(const char16_t* key) {
    return ModuleClientSettings().GetValue(Global::kConfigurationSection, key).GetString();
  }

  Global::ModuleValues values_;
};

TEST_F(ClientConfigTest, EmptyFileGivesEveryDefaultAndStaysEmpty) {
  WriteConfig("");
  const std::string host = KxHostPath(kFile);
  // Taken before the read, so that the check at the end would notice a rewrite even if the content
  // came out the same.
  const auto before = std::filesystem::last_write_time(host);
  Global::ReadClientConfiguration(CBstr(kFolder), values_);
  EXPECT_EQ(values_.fileCache, 1);
  EXPECT_EQ(values_.refreshRate, 3);
  EXPECT_EQ(values_.objectCacheRate, 1200);
  EXPECT_EQ(values_.objectCacheClean, 1200);
  EXPECT_EQ(values_.dataCacheRate, 1200);
  EXPECT_EQ(values_.dataCacheClean, 1200);
  EXPECT_EQ(values_.listCacheRate, 10);
  EXPECT_EQ(values_.listCacheClean, 10);
  EXPECT_EQ(values_.autoLock, 1);
  EXPECT_EQ(values_.outProcQuillon, 0);
  EXPECT_EQ(values_.fetchRange, 30);
  EXPECT_EQ(values_.fetchAllRange, 1000);
  EXPECT_EQ(values_.showProgress.load(), 1);
  EXPECT_EQ(values_.enableObjectCache, 1);
  EXPECT_EQ(values_.esChunkSize, 131072);
  // These two come from the trace switches in the registry and not from the ini file; 0 and 1 are
  // their defaults.
  EXPECT_EQ(values_.traceLog, 0u);
  EXPECT_EQ(values_.logOutput, 1u);
  EXPECT_TRUE(ModuleServerUrl().IsEmpty());
  EXPECT_EQ(std::u16string(ModuleFolder().GetString()), kFolder);
  EXPECT_EQ(std::u16string(values_.configurationPath.GetString()), kFile);
  // The defaults are in the settings in memory, and the cache folder default ends in the
  // module folder's name.
  EXPECT_EQ(Stored(u"FetchRange"), u"30");
  EXPECT_EQ(Stored(u"ESChunkSize"), u"131072");
  // The default is the temp path, then Kx_80, then what follows the last backslash of the module
  // folder: C:\Client gives Kx_80\Client.
  const std::u16string cache = std::u16string(Global::GetTempPath().GetString()) + u"Kx_80\\Client";
  EXPECT_EQ(std::u16string(Global::GetCacheFolderSetting().GetString()), cache);
  EXPECT_EQ(Stored(u"CacheFolder"), cache);
  EXPECT_TRUE(ModuleClientSettings().HasSection(Global::kConfigurationSection));
  // The file is never written.
  EXPECT_EQ(ReadHostFile(host), "");
  EXPECT_EQ(std::filesystem::last_write_time(host), before);
}

// A missing file is no error and reads like an empty one.
TEST_F(ClientConfigTest, MissingFileGivesTheDefaultsAndMakesNoFile) {
  Global::ReadClientConfiguration(CBstr(kFolder), values_);
  EXPECT_EQ(values_.fetchAllRange, 1000);
  EXPECT_EQ(GetFileAttributesW(kFile), INVALID_FILE_ATTRIBUTES);
}

// Parsing stops at the first character that is no digit, so "0x10" gives 0. A number too large for
// a LONG is held at the maximum, 0x7FFFFFFF, instead of wrapping, and a negative one is taken as
// it is.
TEST_F(ClientConfigTest, NumbersAreReadAsDecimalText) {
  struct Case {
    const char* value;
    LONG expected;
  } cases[] = {
      {"abc", 0},        // no digits: 0, not the default
      {"  45xyz", 45},   // leading blanks, digits up to the first other character
      {"", 30},          // empty: the default
      {"-7", -7},        {"+12", 12},  {"0x10", 0}, {"99999999999", 0x7FFFFFFF},
      {"  ", 30},        // the ini reader trims values: blanks alone are an empty value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Removes what the previous case left in the shared settings, so each case starts from its own
    // file alone.
    ModuleClientSettings().Section(Global::kConfigurationSection).clear();
    WriteConfig(Section(std::string("FetchRange=") + c.value + "\r\n"));
    Global::ModuleValues values;
    Global::ReadClientConfiguration(CBstr(kFolder), values);
    EXPECT_EQ(values.fetchRange, c.expected);
  }
}

TEST_F(ClientConfigTest, FileValuesAndTextsAreTaken) {
  WriteConfig(Section("FileCache=0\r\nShowProgress=0\r\nESChunkSize=4096\r\nCacheFolder=%TEMP%\\Mine\r\n"
                      "KxServerURL=http://server:8080/qcbin\r\n"));
  Global::ReadClientConfiguration(CBstr(kFolder), values_);
  EXPECT_EQ(values_.fileCache, 0);
  EXPECT_EQ(values_.showProgress.load(), 0);
  EXPECT_EQ(values_.esChunkSize, 4096);
  // The %TEMP% part is kept as written; the setting is returned unexpanded.
  EXPECT_EQ(std::u16string(Global::GetCacheFolderSetting().GetString()), u"%TEMP%\\Mine");
  EXPECT_EQ(std::u16string(ModuleServerUrl().GetString()), u"http://server:8080/qcbin");
  // A key the file does not name still gets its default, beside others that were taken from the
  // file.
  EXPECT_EQ(values_.refreshRate, 3);
}

// "C:" has no backslash and so no folder name to append, which leaves the cache default at Kx_80.
// ModuleFolderOf cuts at the last backslash and gives an empty text where there is none.
TEST_F(ClientConfigTest, ModuleFolderWithoutBackslashGivesAShortCacheDefault) {
  Global::ReadClientConfiguration(CBstr(u"C:"), values_);
  EXPECT_EQ(std::u16string(Global::GetCacheFolderSetting().GetString()),
            std::u16string(Global::GetTempPath().GetString()) + u"Kx_80");
  EXPECT_EQ(std::u16string(Global::ModuleFolderOf(u"C:\\Program Files\\Client\\libmarvalis.so").GetString()),
            u"C:\\Program Files\\Client");
  EXPECT_TRUE(Global::ModuleFolderOf(u"libmarvalis.so").IsEmpty());
}

TEST_F(ClientConfigTest, TraceSwitchesFromTheRegistry) {
  struct Case {
    // The values of the "both set" case, 2 and 0, each differ from the defaults 0 and 1, so a
    // switch that was not read would show.
    const char* name;
    void (*prepare)();
    DWORD traceLog, logOutput;
  } cases[] = {
      {"no key", [] {}, 0, 1},
      {"key without values", [] { SetSwitchData(nullptr, 0, nullptr, 0); }, 0, 1},
      {"both set", [] {
         const DWORD two = 2, zero = 0;
         SetSwitchData(u"TraceLog", REG_DWORD, &two, 4);
         SetSwitchData(u"LogOutput", REG_DWORD, &zero, 4);
       }, 2, 0},
      {"data not 4 bytes counts as absent", [] {
         // Read as a little-endian number these bytes would be 1, which for TraceLog differs from
         // the expected default 0.
         const BYTE data[2] = {1, 0};
         SetSwitchData(u"TraceLog", REG_BINARY, data, 2);
         SetSwitchData(u"LogOutput", REG_BINARY, data, 2);
       }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The values of the previous case would otherwise still be there. The results are ignored
    // because the first case may have no key to delete.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, Global::kTraceSwitchesKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, Global::kTraceSwitchesKey);
    c.prepare();
    Global::ModuleValues values;
    Global::ReadClientConfiguration(CBstr(kFolder), values);
    EXPECT_EQ(values.traceLog, c.traceLog);
    EXPECT_EQ(values.logOutput, c.logOutput);
  }
}

// With TraceLog at 2 attaching starts the writer, and LogOutput 0 selects the XML file.
TEST_F(ClientConfigTest, AttachStartsTracingAndDetachStopsIt) {
  KxInstallTestClock();
  const DWORD two = 2, xml = 0;
  SetSwitchData(u"TraceLog", REG_DWORD, &two, 4);
  SetSwitchData(u"LogOutput", REG_DWORD, &xml, 4);
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  ASSERT_NE(g_pLogMQ, nullptr);
  ASSERT_NE(GetGlobalLog(), nullptr);
  EXPECT_EQ(GetGlobalLog()->OutputMode(), CLog::kXmlFile);
  EXPECT_NE(ProjectMap, nullptr);
  // The path is copied now because GetGlobalLog() is null after the detach.
  const std::string log = KxHostPath(GetGlobalLog()->FilePath());
  { CLogRecord record("Attached", false, false, false, nullptr, g_pLogMQ); }
  // The record's scope has closed by now, so its destructor ran while the writer still existed.
  // The file is read only after this call has stopped the writer.
  Global::ModuleDetach();
  EXPECT_EQ(g_pLogMQ, nullptr);
  EXPECT_EQ(GetGlobalLog(), nullptr);
  EXPECT_EQ(ProjectMap, nullptr);
  EXPECT_NE(ReadHostFile(log).find("<METHOD>Attached</METHOD>"), std::string::npos);
}

// No switch is set, so TraceLog is 0. The detach at the end runs without a writer to stop.
TEST_F(ClientConfigTest, AttachWithTracingOffStartsNoWriter) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  EXPECT_EQ(g_pLogMQ, nullptr);
  EXPECT_EQ(GetGlobalLog(), nullptr);
  Global::ModuleDetach();
}

}  // namespace
