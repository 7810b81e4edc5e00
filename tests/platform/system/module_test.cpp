/*
 * Checks how shared libraries are loaded, found, named and freed through the Windows-style calls,
 * and that two libraries in one process work on the same platform state. TestModule keeps one load
 * of a library for as long as it lives and reaches the exported functions by name, so each call
 * runs the library's own code. The sharing test changes the clock, the registry or the error slot
 * on one side and looks at it from another. The last test loads a library whose initialiser
 * blocks, in a child process, and turns the outcome into an exit code.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "kx/module.h"
#include "kx/registry.h"
#include "kx/sync.h"
#include "registry_helpers.h"
#include "support/build_file.h"

namespace {

// Builds the string from the returned length, so a failed call, which returns 0, gives an empty
// name.
std::u16string ModuleName(HMODULE module) {
  char16_t buffer[4096];
  const DWORD length = GetModuleFileNameW(module, buffer, 4096);
  return std::u16string(buffer, length);
}

// The size test must come first: with a text shorter than the end, the unsigned subtraction would
// wrap round to a huge position.
bool EndsWith(const std::u16string& text, const std::u16string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One of the two test modules, loaded by its Windows-form path.
class TestModule {
 public:
  // A failed load leaves a null handle instead of throwing, so tests assert on handle() before
  // they call into the module.
  explicit TestModule(const char* host_path) : module_(LoadLibraryW(KxWindowsPath(host_path).c_str())) {}
  // Gives back only the one load taken by the constructor; the library stays if someone else has
  // loaded it too.
  ~TestModule() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE handle() const { return module_; }
  ULONGLONG Ticks() const { return Get<ULONGLONG (*)()>("KxTestModuleTicks")(); }
  LONG Write(const char16_t* name, const char16_t* text) const {
    return Get<LONG (*)(const char16_t*, const char16_t*)>("KxTestModuleWrite")(name, text);
  }
  HRESULT SetError(const char16_t* description) const {
    return Get<HRESULT (*)(const char16_t*)>("KxTestModuleSetError")(description);
  }
  std::u16string TakeError() const {
    char16_t buffer[128] = {};
    HRESULT hr = Get<HRESULT (*)(char16_t*, DWORD)>("KxTestModuleTakeError")(buffer, 128);
    return hr == S_OK ? std::u16string(buffer) : u"<none>";
  }
  std::u16string Read(const char16_t* name) const {
    char16_t buffer[128] = {};
    // This size is in bytes, 256 for the 128 characters, because the export hands it to the
    // registry; TakeError passes a count of characters.
    LONG error = Get<LONG (*)(const char16_t*, char16_t*, DWORD)>("KxTestModuleRead")(name, buffer, sizeof buffer);
    return error ? u"<error>" : std::u16string(buffer);
  }

 private:
  template <class F>
  F Get(const char* name) const {
    FARPROC function = GetProcAddress(module_, name);
    // A missing export fails the test with its name instead of a call through a null pointer.
    if (!function) throw std::runtime_error(std::string("missing ") + name);
    // Nothing checks F against the real function, so each caller must spell the exported signature
    // exactly.
    return reinterpret_cast<F>(function);
  }
  HMODULE module_;
};

TEST(Modules, MainProgramNameIsAZPathEndingInTheProgram) {
  const std::u16string name = ModuleName(nullptr);
  EXPECT_EQ(name.substr(0, 3), u"Z:\\");
  EXPECT_TRUE(EndsWith(name, u"\\kxplatform_system_tests")) << KxToUtf8(name);
  EXPECT_EQ(ModuleName(KxThisModule()), name);
  EXPECT_EQ(GetModuleHandleW(nullptr), KxThisModule());

  char16_t small[5];
  // Five places hold four characters and the terminator. A cut name returns the buffer size, 5,
  // and only the last error tells it from a name that fits.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(small), name.substr(0, 4)) << "truncated and terminated";
}

TEST(Modules, LoadFindAndFree) {
  TestModule a(KX_TEST_MODULE_A);
  ASSERT_NE(a.handle(), nullptr);
  const std::u16string name = ModuleName(a.handle());
  EXPECT_TRUE(EndsWith(name, u"\\libkx_test_module_a.so")) << KxToUtf8(name);
  EXPECT_EQ(KxHostPath(name.c_str()), std::string(KX_TEST_MODULE_A));
  // A bare file name finds the module whatever its case; the next line finds it by full path.
  EXPECT_EQ(GetModuleHandleW(u"LIBKX_TEST_MODULE_A.SO"), a.handle());
  EXPECT_EQ(GetModuleHandleW(name.c_str()), a.handle());
  EXPECT_NE(GetProcAddress(a.handle(), "KxTestModuleTicks"), nullptr);
  // The library uses this function itself, and a plain dlsym on its handle would also search its
  // dependencies, so the lookup has to tell the two apart.
  EXPECT_EQ(GetProcAddress(a.handle(), "RegOpenKeyExW"), nullptr) << "a dependency's symbol is not the module's";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(a.handle(), "NoSuchFunction"), nullptr);

  // Loading again gives the same handle and adds one to its count, so the free below leaves the
  // load held by the TestModule.
  HMODULE again = LoadLibraryW(name.c_str());
  EXPECT_EQ(again, a.handle());
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_NE(GetModuleHandleW(u"libkx_test_module_a.so"), nullptr) << "still loaded once";

  EXPECT_EQ(LoadLibraryW(u"C:\\Windows\\System32\\missing.so"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetModuleHandleW(u"libnot_loaded.so"), nullptr);
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(uintptr_t(0x1000))));
  EXPECT_EQ(LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
}

TEST(Modules, TwoModulesShareOneClockOneErrorSlotAndOneRegistry) {
  TestModule a(KX_TEST_MODULE_A), b(KX_TEST_MODULE_B);
  ASSERT_NE(a.handle(), nullptr);
  ASSERT_NE(b.handle(), nullptr);
  ASSERT_NE(a.handle(), b.handle());

  KxInstallTestClock();
  KxAdvanceTestClock(123456);
  // Taken in the test program after the clock is set; both modules must give this very number.
  const ULONGLONG now = GetTickCount64();
  EXPECT_EQ(a.Ticks(), now);
  EXPECT_EQ(b.Ticks(), now);
  KxAdvanceTestClock(1000);
  EXPECT_EQ(a.Ticks(), now + 1000);
  EXPECT_EQ(b.Ticks(), now + 1000);

  ASSERT_EQ(a.Write(u"From", u"module A"), ERROR_SUCCESS);
  EXPECT_EQ(b.Read(u"From"), u"module A");
  // Opens the key the modules use, so the test program is a third party to the same data.
  HKEY key = kx::test::Create(HKEY_CURRENT_USER, u"Software\\KxModules");
  EXPECT_EQ(kx::test::GetString(key, u"From"), u"module A");
  ASSERT_EQ(kx::test::SetString(key, u"From", u"test program"), ERROR_SUCCESS);
  EXPECT_EQ(a.Read(u"From"), u"test program");
  EXPECT_EQ(b.Read(u"From"), u"test program");
  RegCloseKey(key);

  // The error information one module leaves is the one the other takes, once.
  ASSERT_EQ(a.SetError(u"left by module A"), S_OK);
  EXPECT_EQ(b.TakeError(), u"left by module A");
  // Taking empties the slot, so the module that left the error finds nothing. The slot belongs to
  // the thread, which is why all three calls are made on one.
  EXPECT_EQ(a.TakeError(), u"<none>");
}

// A library's initialiser runs under the dynamic loader's lock. A thread's first blocking wait
// must not need that lock while it holds the platform's own, or the initialiser (or a finaliser
// stopping a thread at unload) that wakes it deadlocks. Run in a child with an alarm, so a
// deadlock fails the test instead of hanging it.
TEST(ModulesDeathTest, AThreadsFirstWaitWokenUnderTheLoadersLockEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(60);
        KxInstallTestClock();  // shows the module's thread parked in its first wait
        HMODULE module = LoadLibraryW(KxWindowsPath(KX_TEST_LOADER_LOCK_MODULE).c_str());
        auto result = module ? reinterpret_cast<DWORD (*)()>(GetProcAddress(module, "KxLoaderLockWaitResult")) : nullptr;
        _exit(result && result() == WAIT_OBJECT_0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
