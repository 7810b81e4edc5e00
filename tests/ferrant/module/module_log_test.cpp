// The transport's library makes its logger when it is loaded: with tracing asked for, a client's
// calls reach the log file, and unloading the library frees the logger. This program does not
// link the transport.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ferrant_api.h"
#include "kx/codepage.h"
#include "kx/com/module.h"
#include "kx/environment.h"
#include "kx/files.h"
#include "kx/module.h"
#include "support/build_file.h"

namespace {

// Every log file of the default folder, read whole.
std::string ReadLogFolder() {
  WCHAR folder[1024] = {};
  ExpandEnvironmentStringsW(u"%LOCALAPPDATA%\\Ferrant\\Log", folder, 1024);
  const std::filesystem::path host = KxHostPath(folder);
  std::string all;
  if (!std::filesystem::exists(host)) return all;
  for (const auto& entry : std::filesystem::directory_iterator(host)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

class FerrantModuleLog : public ::testing::Test {
 protected:
  void Load() {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Components", nullptr));
    std::filesystem::copy_file(FERRANT_LIBRARY_PATH, KxHostPath(u"C:\\Components\\libferrant.so"));
    module_ = LoadLibraryW(u"C:\\Components\\libferrant.so");
    ASSERT_NE(module_, nullptr);
  }
  // A project API object made through the library's class factory, released again at once after
  // KxapiRelease, which always traces its entry.
  void UseOneObject() {
    auto getClassObject = KxGetProcAddress<LPFNGETCLASSOBJECT>(module_, "DllGetClassObject");
    ASSERT_NE(getClassObject, nullptr);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(CLSID_JWebRemApiLink, KxIidOf<IClassFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    IKxServerApi4* api = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, KxIidOf<IKxServerApi4>(), reinterpret_cast<void**>(&api)), S_OK);
    factory->Release();
    EXPECT_EQ(api->KxapiRelease(), S_OK);
    api->Release();
  }
  void Unload() {
    auto canUnload = KxGetProcAddress<LPFNCANUNLOADNOW>(module_, "DllCanUnloadNow");
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(module_);
    module_ = nullptr;
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

TEST_F(FerrantModuleLog, TracingAskedForWritesTheClientsCallsFromTheStart) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"QUILLON_LOG_MASK", u"ALL"));
  Load();
  UseOneObject();
  Unload();  // frees the logger: leak checking would report one left behind
  const std::string log = ReadLogFolder();
  EXPECT_NE(log.find("KxapiRelease"), std::string::npos) << log.substr(0, 2000);
}

// Loading alone makes the two classes' factories, each between its start and end lines, in the
// order of the object map.
TEST_F(FerrantModuleLog, TracingAskedForLogsTheCreationOfEachClassFactoryAtLoad) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"QUILLON_LOG_MASK", u"ALL"));
  Load();
  Unload();
  const std::string log = ReadLogFolder();
  const char* const lines[] = {
      "TJWebRemApiLink (Kx Quillon) Initialization Started:",
      "TJWebRemApiLink (Kx Quillon) Initialization Ended:",
      "TJWebDomApi (SA Quillon) initialization Started:",
      "TJWebDomApi (SA Quillon) initialization Ended:",
  };
  size_t previous = 0;
  for (const char* line : lines) {
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log.substr(0, 2000);
    EXPECT_GT(at, previous) << line;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "more than once: " << line;
    previous = at;
  }
}

TEST_F(FerrantModuleLog, NoTracingByDefault) {
  Load();
  UseOneObject();
  Unload();
  EXPECT_EQ(ReadLogFolder(), "");
}

}  // namespace
