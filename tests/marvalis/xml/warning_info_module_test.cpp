// The warning mailbox as a client meets it: the object model's library loaded, registered for the
// user and asked for WarningInfo by class id and by program id. Links nothing of the object model.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kx/bstr.h"
#include "kx/com/activation.h"
#include "kx/com/module.h"
#include "kx/files.h"
#include "kx/module.h"
#include "kx/taskmem.h"
#include "kx_warning.h"

namespace {

namespace fs = std::filesystem;

// Creates the mailbox as an outside client would, through the registry and without linking the
// server. The fixture copies the library into a new client directory, loads it and calls its
// per-user registration export, so the test body can rely on class id and ProgID lookups. The test
// then creates the class twice and passes a warning from one pointer to the other.
// CreateDirectoryW must succeed, so the directory may not exist beforehand.
class WarningInfoModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Client", nullptr));
    fs::copy_file(MARVALIS_LIBRARY_PATH, KxHostPath(u"C:\\Client\\libmarvalis.so"));
    module_ = LoadLibraryW(u"C:\\Client\\libmarvalis.so");
    ASSERT_NE(module_, nullptr);
    auto registerUser = KxGetProcAddress<LPFNREGISTERSERVER>(module_, "HKCUDllRegisterServer");
    ASSERT_NE(registerUser, nullptr);
    ASSERT_EQ(registerUser(), S_OK);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  HMODULE module_ = nullptr;
};

TEST_F(WarningInfoModuleTest, EveryCreationHandsOutTheOneMailbox) {
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(u"ZeZidOde80.WarningInfo", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_WarningInfo);
  // The lookup above takes the name without a version, while the reverse lookup answers the
  // versioned one. The returned string belongs to the caller.
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_WarningInfo, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"ZeZidOde80.WarningInfo.1");
  CoTaskMemFree(progId);

  IWarningInfo* first = nullptr;
  IWarningInfo* second = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IWarningInfo, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IWarningInfo, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(first, second);
  BSTR text = SysAllocString(u"left by one");
  // Written through one pointer and read through the other, so code 44 and its text can only
  // arrive if both creations share state.
  EXPECT_EQ(first->SetWarning(44, text, nullptr), S_OK);
  SysFreeString(text);
  LONG code = 0;
  BSTR description = nullptr;
  EXPECT_EQ(second->GetWarning(&code, &description), S_OK);
  EXPECT_EQ(code, 44);
  EXPECT_EQ(std::u16string(description ? description : u""), u"left by one");
  SysFreeString(description);
  first->ClearWarning();
  first->Release();
  second->Release();
}

}  // namespace
