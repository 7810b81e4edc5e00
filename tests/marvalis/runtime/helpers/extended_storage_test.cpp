// Making an extended-storage object: the permission check, the maker and path preparation
// installed by later subsystems, the paths set, and the link context's flag around ServerPath.
#include <gtest/gtest.h>

#include <memory>

#include "helper_fakes.h"
#include "helper_test_support.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "module/module_entry.h"
#include "runtime/helpers/extended_storage.h"
#include "runtime/helpers/helper_services.h"
#include "support/seam_guard.h"

namespace {

using helpers_test::TakeErrorDescription;

// What the installed functions see and answer (one test at a time).
struct Installed {
  // Does not own the storage. It may be followed only while the test still holds the result that
  // Create returned.
  fakes::Storage* lastStorage = nullptr;
  int made = 0;
  HRESULT makeResult = S_OK;
  HRESULT clientResult = S_OK;  // what the storage's setters answer
  HRESULT serverResult = S_OK;
  std::vector<std::u16string> prepared;
  HRESULT prepareResult = S_OK;
  bool saveEnabled = false;  // as the last storage was made
} g_installed;

HRESULT MakeStorage(_IKxServerLinkServices* link, bool saveEnabled, IExtendedStorage** storage) {
  // Counted before the failure check, so a value of 0 proves that the maker was not called at all,
  // not merely that it failed.
  ++g_installed.made;
  g_installed.saveEnabled = saveEnabled;
  if (FAILED(g_installed.makeResult)) return g_installed.makeResult;
  CComPtr<fakes::Storage> made = fakes::MakeFake<fakes::Storage>();
  // The cast holds because every link these tests pass to a maker is a ServicesLink.
  made->link = static_cast<fakes::ServicesLink*>(link);
  made->clientResult = g_installed.clientResult;
  made->serverResult = g_installed.serverResult;
  g_installed.lastStorage = made;
  *storage = kxtest::Hand<IExtendedStorage>(std::move(made));
  return S_OK;
}

HRESULT Prepare(const CBstr& path) {
  // Recorded before the answer is given, so a path that is refused shows up here as well.
  g_installed.prepared.emplace_back(path.GetString(), path.GetLength());
  return g_installed.prepareResult;
}

class CreateExtendedStorageTest : public ::testing::Test {
 protected:
  // Also called directly by the tests that loop over cases, to give each case a new link and
  // cleared records.
  void SetUp() override {
    g_installed = Installed{};
    seams_.Install(&Global::SetExtendedStorageMaker, &MakeStorage);
    seams_.Install(&Global::SetClientPathPreparer, &Prepare);
    link = fakes::MakeFake<fakes::ServicesLink>();
  }
  // A user session whose project leaves extended storage enabled.
  void AllowStorage() {
    // Both parts are needed: without a session the check fails even if the parameter is "N".
    link->session = fakes::MakeFake<fakes::Session>();
    link->parameters[u"DISABLE_EXTENDED_STORAGE"] = u"N";
  }
  HRESULT Create(const CBstr& client, const CBstr& server, bool skip, CComPtr<IDispatch>& result) {
    return Global::CreateExtendedStorage(link, client, server, skip, &result);
  }
  CComPtr<fakes::ServicesLink> link;
  kxtest::SeamGuards seams_;
};

TEST_F(CreateExtendedStorageTest, ThePermissionCheck) {
  // The skip flag goes around the whole check, both the session and the project's setting, as the
  // last two rows show.
  struct Case {
    bool session;
    const char16_t* disable;
    bool skip;
    bool allowed;
  } cases[] = {
      {false, u"N", false, false},  // no user session
      {true, u"Y", false, false},   // the project disables it and no group allows it
      {true, u"N", false, true},
      {false, nullptr, true, true},  // skip check works without a session
      {true, u"Y", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.session << c.skip);
    // Starts each case anew. Otherwise the session, the parameter and the count of made storages
    // would leak from one row into the next.
    SetUp();
    if (c.session) link->session = fakes::MakeFake<fakes::Session>();
    // A null entry leaves the parameter out altogether, which is different from setting it to an
    // empty text.
    if (c.disable) link->parameters[u"DISABLE_EXTENDED_STORAGE"] = c.disable;
    CComPtr<IDispatch> result;
    HRESULT hr = Create(u"", u"", c.skip, result);
    if (c.allowed) {
      EXPECT_EQ(hr, S_OK);
      // Compares identity: the caller must receive the very object the maker produced, seen
      // through its IDispatch.
      EXPECT_EQ(result.get(), static_cast<IDispatch*>(g_installed.lastStorage));
      EXPECT_TRUE(g_installed.saveEnabled) << "the created storage saves";
    } else {
      EXPECT_EQ(hr, KX_HR(0x80040514u));  // code 1300
      EXPECT_EQ(TakeErrorDescription(),
                u"You do not have the required permissions to work with Extended Storage repository. Contact your "
                u"site administrator to make sure that the relevant Extended Storage settings are correct.");
      EXPECT_EQ(result.get(), nullptr);
      // The permission check comes first, so a refused call does not even create a storage.
      EXPECT_EQ(g_installed.made, 0);
    }
  }
}

TEST_F(CreateExtendedStorageTest, ThePathsThatAreGiven) {
  struct Case {
    const char16_t* client;
    const char16_t* server;
  } cases[] = {
      {u"", u""},
      {u"C:\\Work\\Store", u""},
      {u"", u"REPOSITORY\\tests"},
      {u"C:\\Work\\Store", u"REPOSITORY\\tests"},
  };
  for (const Case& c : cases) {
    SetUp();
    AllowStorage();
    CComPtr<IDispatch> result;
    ASSERT_EQ(Create(c.client, c.server, false, result), S_OK);
    fakes::Storage* storage = g_installed.lastStorage;
    std::vector<std::u16string> none;
    // Tests the first character, so an empty path expects no call of the setter at all, not a call
    // with an empty text.
    EXPECT_EQ(storage->clientPaths, *c.client ? std::vector<std::u16string>{c.client} : none);
    // This also shows that the server path does not go through the preparation: with only a server
    // path given, both lists stay empty.
    EXPECT_EQ(g_installed.prepared, storage->clientPaths);  // prepared before it is set
    EXPECT_EQ(storage->serverPaths, *c.server ? std::vector<std::u16string>{c.server} : none);
  }
}

TEST_F(CreateExtendedStorageTest, TheContextFlagIsOneWhileTheServerPathIsSet) {
  AllowStorage();
  link->hasContext = true;
  // A value other than 0 and 1, so restoring the old flag can be told apart from resetting it to a
  // fixed value.
  link->contextFlag = 7;
  CComPtr<IDispatch> result;
  ASSERT_EQ(Create(u"", u"REPOSITORY", false, result), S_OK);
  EXPECT_EQ(g_installed.lastStorage->flagDuringServerPath, 1);
  EXPECT_EQ(link->contextFlag, 7);
  // The full sequence of writes: 1 before the server path is set, then the saved 7. Reading the
  // flag at the end would not show the first step.
  EXPECT_EQ(link->flagsSet, (std::vector<LONG>{1, 7}));
}

TEST_F(CreateExtendedStorageTest, WithoutAContextNoFlagIsTouched) {
  AllowStorage();
  CComPtr<IDispatch> result;
  ASSERT_EQ(Create(u"", u"REPOSITORY", false, result), S_OK);
  EXPECT_TRUE(link->flagsSet.empty());
  // A flag that cannot be read does not stop the path either.
  SetUp();
  AllowStorage();
  link->hasContext = true;
  // The context exists but reading its flag fails. There is then no old value to put back, and the
  // server path is still set.
  link->contextResult = E_FAIL;
  CComPtr<IDispatch> second;
  ASSERT_EQ(Create(u"", u"REPOSITORY", false, second), S_OK);
  EXPECT_EQ(g_installed.lastStorage->serverPaths.size(), 1u);
}

TEST_F(CreateExtendedStorageTest, AServerPathThatCannotBeSetIsReportedAndTheFlagRestored) {
  AllowStorage();
  link->hasContext = true;
  link->contextFlag = 0;
  g_installed.serverResult = E_ACCESSDENIED;
  // Taken after the fixture's own objects exist, so any difference at the end comes from the call
  // under test.
  int alive = fakes::Fake::alive.load();
  CComPtr<IDispatch> result;
  EXPECT_EQ(Create(u"", u"REPOSITORY", false, result), E_ACCESSDENIED);
  EXPECT_EQ(result.get(), nullptr);
  EXPECT_EQ(link->contextFlag, 0);
  // The flag goes back to its old value on the failing path too; otherwise later calls over the
  // same link would go on with the flag at 1.
  EXPECT_EQ(link->flagsSet, (std::vector<LONG>{1, 0}));
  EXPECT_EQ(fakes::Fake::alive.load(), alive);  // the storage is gone
}

TEST_F(CreateExtendedStorageTest, FailuresOnTheWay) {
  // The rows follow the order of the steps: make the storage, prepare the client path, set it.
  // Each makes one step fail and expects exactly that step's result.
  struct Case {
    HRESULT makeResult;
    HRESULT prepareResult;
    HRESULT clientResult;
    HRESULT expected;
  } cases[] = {
      {E_OUTOFMEMORY, S_OK, S_OK, E_OUTOFMEMORY},
      {S_OK, KX_HR(0x80070057u), S_OK, KX_HR(0x80070057u)},  // the path preparation refuses it
      {S_OK, S_OK, E_FAIL, E_FAIL},
  };
  for (const Case& c : cases) {
    SetUp();
    AllowStorage();
    g_installed.makeResult = c.makeResult;
    g_installed.prepareResult = c.prepareResult;
    g_installed.clientResult = c.clientResult;
    int alive = fakes::Fake::alive.load();
    CComPtr<IDispatch> result;
    EXPECT_EQ(Create(u"C:\\bad|path", u"", false, result), c.expected);
    EXPECT_EQ(result.get(), nullptr);
    // A failed maker ends the call before any preparation. In the other two rows the path was
    // prepared once, including the one where the preparation itself refuses it.
    EXPECT_EQ(g_installed.prepared.size(), c.makeResult == S_OK ? 1u : 0u);
    EXPECT_EQ(fakes::Fake::alive.load(), alive);  // nothing made is left behind
  }
}

TEST_F(CreateExtendedStorageTest, WhatIsNotInstalledFailsClearly) {
  AllowStorage();
  // The maker is still installed, so the missing preparation is what stops this call. It matters
  // only because a client path is given.
  Global::SetClientPathPreparer(nullptr);
  CComPtr<IDispatch> result;
  EXPECT_EQ(Create(u"C:\\Work", u"", false, result), E_NOTIMPL);
  EXPECT_EQ(TakeErrorDescription(), u"Client path preparation is not available.");
  Global::SetExtendedStorageMaker(nullptr);
  // Skipping the check and leaving both paths empty takes away the other reasons to fail, so the
  // missing maker alone explains the result.
  EXPECT_EQ(Create(u"", u"", true, result), E_NOTIMPL);
  EXPECT_EQ(TakeErrorDescription(), u"Extended storage is not available.");
  EXPECT_EQ(result.get(), nullptr);
}

TEST_F(CreateExtendedStorageTest, NullArguments) {
  EXPECT_EQ(Global::CreateExtendedStorage(link, u"", u"", true, nullptr), E_POINTER);
  // A non-null start value that is never followed. It shows that the call clears the output even
  // when it refuses its arguments.
  IDispatch* result = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(Global::CreateExtendedStorage(nullptr, u"", u"", true, &result), E_POINTER);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(g_installed.made, 0);
}

// Both tests are needed: INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone
// would make a missing path look like a folder.
bool IsFolder(const char16_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The module installs the entity framework's preparation while it is attached: the storage gets
// client folders that exist, and never one that leads out of its base.
TEST_F(CreateExtendedStorageTest, TheModulesPreparationMakesTheClientFolderAndRefusesEscapes) {
  // Removes the fake first, so the folder and the refusals below can only come from the
  // preparation that the module installs.
  Global::SetClientPathPreparer(nullptr);
  // Ties the detach to a destructor, so it also happens when a failed ASSERT leaves the test
  // early.
  struct AttachedModule {
    AttachedModule() { Global::ModuleAttach(u"C:\\Client\\libmarvalis.so"); }
    ~AttachedModule() { Global::ModuleDetach(); }
  };
  // Held by pointer so that the detach can take place in the middle of the test, at the reset
  // below.
  auto module = std::make_unique<AttachedModule>();
  // The module installs its own storage maker; this test watches the fake storage.
  Global::SetExtendedStorageMaker(&MakeStorage);
  AllowStorage();
  CComPtr<IDispatch> result;
  ASSERT_EQ(Create(u"C:\\Cache\\PROJ\\ext\\sample", u"REPOSITORY", false, result), S_OK)
      << KxToUtf8(TakeErrorDescription());
  EXPECT_TRUE(IsFolder(u"C:\\Cache\\PROJ\\ext\\sample"));
  EXPECT_EQ(g_installed.lastStorage->clientPaths, std::vector<std::u16string>{u"C:\\Cache\\PROJ\\ext\\sample"});
  EXPECT_EQ(g_installed.lastStorage->serverPaths, std::vector<std::u16string>{u"REPOSITORY"});

  struct Case {
    const char16_t* path;
    const char16_t* rule;
  } cases[] = {
      {u"C:\\Cache\\PROJ\\..\\..\\Outside", u"may not lead out of its folder"},
      {u"C:\\Cache\\PROJ\\a|b", u"holds a character that is not allowed"},
      {u"Cache\\PROJ", u"is not a full path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.path));
    // Emptied first, so the null check after the call says something about this call and not about
    // an earlier result.
    result = nullptr;
    int alive = fakes::Fake::alive.load();
    EXPECT_EQ(Create(c.path, u"", false, result), E_INVALIDARG);
    const std::u16string text = TakeErrorDescription();
    EXPECT_NE(text.find(c.rule), std::u16string::npos) << KxToUtf8(text);
    EXPECT_EQ(result.get(), nullptr);
    // The storage is made before its path is prepared, so a refused path must also release the
    // storage.
    EXPECT_EQ(fakes::Fake::alive.load(), alive) << "the storage made for it is gone";
  }
  // A refusal has to come before any folder is created, not after.
  EXPECT_FALSE(IsFolder(u"C:\\Outside"));

  module.reset();
  // The detach removed the module's storage maker with its preparation; the fake comes back.
  Global::SetExtendedStorageMaker(&MakeStorage);
  // The permission check passes and the fake maker works, so the failure shows that the detach
  // took the preparation away.
  EXPECT_EQ(Create(u"C:\\Cache\\PROJ", u"", false, result), E_NOTIMPL);
  EXPECT_EQ(TakeErrorDescription(), u"Client path preparation is not available.");
}

TEST_F(CreateExtendedStorageTest, TheInstallersReturnWhatWasInstalledBefore) {
  // Each pair takes the fake out and puts it back. The second call returns null because nothing
  // was installed in between, and both fakes are in place again at the end.
  EXPECT_EQ(Global::SetExtendedStorageMaker(nullptr), &MakeStorage);
  EXPECT_EQ(Global::SetExtendedStorageMaker(&MakeStorage), nullptr);
  EXPECT_EQ(Global::SetClientPathPreparer(nullptr), &Prepare);
  EXPECT_EQ(Global::SetClientPathPreparer(&Prepare), nullptr);
}

}  // namespace
