// The object model's library as a client process meets it: the built library (MARVALIS_LIBRARY_PATH,
// defined by the test target) copied into C:\Client, where its configuration file lies, and loaded
// from there with LoadLibraryW. Freed at the end unless a test unloaded it itself.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kx/com/module.h"
#include "kx/files.h"
#include "kx/module.h"
#include "support/build_file.h"

namespace kx::test {

class ClientLibrary {
 public:
  static constexpr const char16_t* kFolder = u"C:\\Client";
  static constexpr const char16_t* kPath = u"C:\\Client\\libmarvalis.so";

  ClientLibrary() = default;
  ~ClientLibrary() {
    if (module_) FreeLibrary(module_);
  }
  ClientLibrary(const ClientLibrary&) = delete;
  ClientLibrary& operator=(const ClientLibrary&) = delete;

  // Copies the library into the client folder (the folder must not exist yet).
  void Install() {
    ASSERT_TRUE(CreateDirectoryW(kFolder, nullptr));
    std::filesystem::copy_file(MARVALIS_LIBRARY_PATH, KxHostPath(kPath));
  }
  // Writes the client configuration file the library reads when it loads.
  static void WriteConfiguration(const std::string& text) {
    std::ofstream(KxHostPath(u"C:\\Client\\Tarn-Vurizure-Client.ini"), std::ios::binary) << text;
  }
  void Load() {
    module_ = LoadLibraryW(kPath);
    ASSERT_NE(module_, nullptr);
  }
  void Unload() {
    ASSERT_TRUE(FreeLibrary(module_));
    module_ = nullptr;
  }

  HMODULE Handle() const { return module_; }
  // An exported function; a failure names it.
  template <class F>
  F Export(const char* name) const {
    F function = KxGetProcAddress<F>(module_, name);
    EXPECT_NE(function, nullptr) << name;
    return function;
  }

 private:
  HMODULE module_ = nullptr;
};

// A test over the installed and loaded library with its registration entry points at hand.
class ClientLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(library_.Install());
    ASSERT_NO_FATAL_FAILURE(library_.Load());
    registerServer_ = library_.Export<LPFNREGISTERSERVER>("DllRegisterServer");
    unregisterServer_ = library_.Export<LPFNREGISTERSERVER>("DllUnregisterServer");
    canUnload_ = library_.Export<LPFNCANUNLOADNOW>("DllCanUnloadNow");
    ASSERT_TRUE(registerServer_ && unregisterServer_ && canUnload_);
  }

  ClientLibrary library_;
  LPFNREGISTERSERVER registerServer_ = nullptr;
  LPFNREGISTERSERVER unregisterServer_ = nullptr;
  LPFNCANUNLOADNOW canUnload_ = nullptr;
};

}  // namespace kx::test
