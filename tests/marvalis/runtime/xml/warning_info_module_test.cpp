// The warning mailbox as a client meets it: the object model's library loaded, registered for the
// user and asked for WarningInfo by class id and by program id. Links nothing of the object model.
#include <gtest/gtest.h>

#include <string>

#include "kx/bstr.h"
#include "kx/com/activation.h"
#include "kx/com/module.h"
#include "kx/files.h"
#include "kx/module.h"
#include "kx/taskmem.h"
#include "runtime_warning.h"
#include "support/client_library.h"

namespace {

using kx::test::ClientLibrary;

class WarningInfoModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    // The steps depend on each other: the library must be installed before it is loaded, and
    // loaded before its export can be found and called. A fatal failure inside a helper only
    // leaves that helper, so each call is wrapped to stop SetUp as well.
    ASSERT_NO_FATAL_FAILURE(library_.Install());
    ASSERT_NO_FATAL_FAILURE(library_.Load());
    auto registerUser = library_.Export<LPFNREGISTERSERVER>("HKCUDllRegisterServer");
    ASSERT_NE(registerUser, nullptr);
    ASSERT_EQ(registerUser(), S_OK);
  }

  ClientLibrary library_;
};

TEST_F(WarningInfoModuleTest, EveryCreationHandsOutTheOneMailbox) {
  CLSID clsid = GUID_NULL;
  // The program id without a version leads to the class, while the way back gives the versioned
  // one ending in ".1".
  ASSERT_EQ(CLSIDFromProgID(u"ZeZidOde80.WarningInfo", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_WarningInfo);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_WarningInfo, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"ZeZidOde80.WarningInfo.1");
  // ProgIDFromCLSID allocates the string with the task allocator and leaves it to the caller to
  // free.
  CoTaskMemFree(progId);

  IWarningInfo* first = nullptr;
  IWarningInfo* second = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IWarningInfo, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IWarningInfo, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(first, second);
  BSTR text = SysAllocString(u"left by one");
  EXPECT_EQ(first->SetWarning(44, text, nullptr), S_OK);
  // Freed before the warning is read back, so the mailbox has to keep its own copy of the text.
  SysFreeString(text);
  LONG code = 0;
  BSTR description = nullptr;
  EXPECT_EQ(second->GetWarning(&code, &description), S_OK);
  EXPECT_EQ(code, 44);
  EXPECT_EQ(std::u16string(description ? description : u""), u"left by one");
  SysFreeString(description);
  // Both pointers are one shared object, so a warning left here would meet the next client in this
  // process.
  first->ClearWarning();
  first->Release();
  second->Release();
}

}  // namespace
