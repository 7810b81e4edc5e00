// A project's storage paths: directory kinds, shared forms of server-local paths, id levels, the
// repository paths of versioned and baselined entities, and the local cache folders (these over
// the link logged in to the loopback server).
#include "connection/project_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "kx/codepage.h"
#include "kx/comerror.h"
#include "kx/errorinfo.h"
#include "runtime/constants/module_values.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/system/cache_folder.h"
#include "support/cfrec_items.h"
#include "support/logged_in_server_link.h"
#include "support/marvalis/free_space_fake.h"
#include "support/string_text.h"

namespace {

// Project data is constructed from a session record, so a test states just the settings it needs
// and the others stay empty.
CBstr Session(const kx::test::RecordItems& items) { return CBstr(kx::test::WriteWithCFRec(items).c_str()); }

// One distinct folder per setting, so that a wrong row of a table shows.
const kx::test::RecordItems kFolders = {
    {u"DBPath", u"C:\\Db"},
    {u"SharedDBPath", u"\\\\srv\\Db"},
    {u"BinDir", u"C:\\Bin\\\\"},  // keeps one trailing backslash
    {u"SharedBinDir", u"\\\\srv\\Bin"},
    {u"TestRepository", u"C:\\Repo\\Tests"},
    {u"SharedTestRepository", u"\\\\srv\\Tests"},
    {u"AttachmentRepository", u"C:\\Repo\\Attach"},
    {u"SharedAttachmentRepository", u"\\\\srv\\Attach"},
    {u"OTHER_DIR", u"C:\\Other\\"},
    {u"OTHER_SHARE_DIR", u"\\\\srv\\Other\\"},
    {u"CheckoutRepository", u"C:\\Repo\\Checkout"},
    {u"SharedCheckoutRepository", u"\\\\srv\\Checkout"},
    {u"ViewsRepository", u"C:\\Repo\\Views"},
    {u"SharedViewsRepository", u"\\\\srv\\Views"},
    {u"VcsDbRepository", u"C:\\Repo\\Vcs"},
    {u"SharedVcsDbRepository", u"\\\\srv\\Vcs"},
    {u"SharedKxRepository", u"\\\\srv\\Kx"},
    {u"ResourceRepository", u"C:\\Repo\\Resources"},
    {u"HistRepository", u"C:\\Repo\\Hist"},
    {u"BaselineRepository", u"C:\\Repo\\Baselines"},
};

// Adding 128 to a kind asks for the shared folder: 2 gives C:\Repo\Tests, and 130 = 128 + 2 gives
// \\srv\Tests. Kind 0 is the database folder, so 128 alone is its shared form. Kinds 64 and 192
// give the same folder. Kinds do not combine: 5 = 4 + 1 gives an empty path, as does 384 = 256 +
// 128.
TEST(ProjectPathsTest, DirectoryKinds) {
  const CProjectData data(Session(kFolders));
  struct Case {
    LONG kind;
    const char16_t* folder;
  } cases[] = {
      {0, u"C:\\Db"},
      {1, u"C:\\Bin\\"},
      {2, u"C:\\Repo\\Tests"},
      {3, u"C:\\Repo\\Attach"},
      {4, u"C:\\Other\\"},
      {8, u"C:\\Repo\\Checkout"},
      {16, u"C:\\Repo\\Views"},
      {32, u"C:\\Repo\\Vcs"},
      {64, u"\\\\srv\\Kx"},
      {256, u"C:\\Repo\\Resources"},
      {128, u"\\\\srv\\Db"},
      {129, u"\\\\srv\\Bin"},
      {130, u"\\\\srv\\Tests"},
      {131, u"\\\\srv\\Attach"},
      {132, u"\\\\srv\\Other\\"},
      {136, u"\\\\srv\\Checkout"},
      {144, u"\\\\srv\\Views"},
      {160, u"\\\\srv\\Vcs"},
      {192, u"\\\\srv\\Kx"},
      // Kinds outside the table.
      {384, u""},
      {5, u""},
      {-1, u""},
      {0x80 | 256, u""},
      {0x80 | 4 | 1, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(kxtest::Text(data.GetDirectoryPath(c.kind)), c.folder) << "kind " << c.kind;
}

// A folder matches without regard to case and only up to a whole path component, so
// C:\Repo\TestsOld is not taken for C:\Repo\Tests. What follows the folder is kept as written. A
// path under none of the folders, such as C:\Repo itself, comes back unchanged.
TEST(ProjectPathsTest, SharedFormsOfLocalPaths) {
  const CProjectData data(Session(kFolders));
  struct Case {
    const char16_t* path;
    const char16_t* shared;
  } cases[] = {
      {u"c:\\repo\\TESTS\\Sub\\a.txt", u"\\\\srv\\Tests\\Sub\\a.txt"},
      {u"C:\\Repo\\Tests", u"\\\\srv\\Tests"},
      {u"C:\\Repo\\TestsOld\\a.txt", u"C:\\Repo\\TestsOld\\a.txt"},
      {u"C:\\Db\\x.mdb", u"\\\\srv\\Db\\x.mdb"},
      {u"C:\\Repo\\Views\\v1", u"\\\\srv\\Views\\v1"},
      {u"C:\\Repo\\Vcs\\db", u"\\\\srv\\Vcs\\db"},
      {u"C:\\Repo\\Checkout\\c", u"\\\\srv\\Checkout\\c"},
      {u"C:\\Repo\\Attach\\BUG_12", u"\\\\srv\\Attach\\BUG_12"},
      // A local folder stored with a trailing backslash is compared without it.
      {u"C:\\Bin\\tool.exe", u"\\\\srv\\Bin\\tool.exe"},
      {u"C:\\Bin", u"\\\\srv\\Bin"},
      {u"C:\\Binaries\\tool.exe", u"C:\\Binaries\\tool.exe"},
      {u"C:\\Repo", u"C:\\Repo"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    CBstr path(c.path);
    // The path is changed in place, so each case needs its own copy.
    data.GetSharedPath(path);
    EXPECT_EQ(kxtest::Text(path), c.shared) << "case " << (&c - cases);
  }
}

TEST(ProjectPathsTest, FirstHoldingPairDecidesEvenWithoutSharedFolder) {
  // TestRepository holds the views folder; its shared folder is empty, so nothing moves though the
  // views pair, tried later, would move the path.
  const CProjectData data(Session({{u"TestRepository", u"C:\\Repo"},
                                   {u"ViewsRepository", u"C:\\Repo\\Views"},
                                   {u"SharedViewsRepository", u"\\\\srv\\Views"}}));
  // The views pair alone would turn this into \\srv\Views\v1.
  CBstr path(u"C:\\Repo\\Views\\v1");
  data.GetSharedPath(path);
  EXPECT_EQ(kxtest::Text(path), u"C:\\Repo\\Views\\v1");
  // An empty local folder holds nothing: DBPath is empty here.
  CBstr other(u"\\\\elsewhere\\x");
  data.GetSharedPath(other);
  EXPECT_EQ(kxtest::Text(other), u"\\\\elsewhere\\x");
}

// Four digits are the least width, not a limit: 12345 is not cut.
TEST(ProjectPathsTest, ZeroPaddedNumbers) {
  struct Case {
    LONG number;
    const char16_t* text;
  } cases[] = {{7, u"0007"}, {0, u"0000"}, {999, u"0999"}, {1000, u"1000"}, {12345, u"12345"}};
  for (const Case& c : cases) EXPECT_EQ(kxtest::Text(Global::ZeroPad4(c.number)), c.text) << c.number;
}

// The levels come from the lower 30 bits of the id: bits 20 to 29, then bits 10 to 29, then bits 0
// to 9, and last the whole id. For 123456 they are 0, 120 and 123456 - 120 * 1024 = 576. The
// second level includes the first, so 3147781 gives 3 and 3 * 1024 + 2 = 3074. Bit 30 is left out,
// so 1073741825 shares its levels with id 1, and only the last part tells them apart.
TEST(ProjectPathsTest, IdLevels) {
  struct Case {
    LONG number;
    const char16_t* path;
  } cases[] = {
      {123456, u"0000\\0120\\0576\\123456"},
      {1073741825, u"0000\\0000\\0001\\1073741825"},
      {0, u"0000\\0000\\0000\\0"},
      {3 * 1048576 + 2 * 1024 + 5, u"0003\\3074\\0005\\3147781"},
      {2147483647, u"1023\\1048575\\1023\\2147483647"},
  };
  for (const Case& c : cases) EXPECT_EQ(kxtest::Text(Global::IdLevelPath(c.number)), c.path) << c.number;
}

// A versioned entity is stored under its type, the levels of its id and its version. A baselined
// one is found by the baseline alone: the levels are those of 1005, and neither REQ nor 17 appears
// in the path.
TEST(ProjectPathsTest, RepositoryPathsOfVersionedAndBaselinedIds) {
  const CProjectData data(Session(kFolders));
  const CVersionedID versioned(u"D", u"P", 123456, u"TEST", 3);
  const CBaselinedID baselined(u"D", u"P", 17, u"REQ", 1005);
  EXPECT_EQ(kxtest::Text(Global::BuildEntityStoragePath(versioned)), u"TEST\\0000\\0120\\0576\\123456\\3");
  EXPECT_EQ(kxtest::Text(Global::BuildIdStoragePath(baselined)), u"0000\\0000\\1005\\1005");
  EXPECT_EQ(kxtest::Text(data.GetEntityRepositoryPath(versioned)), u"C:\\Repo\\Hist\\TEST\\0000\\0120\\0576\\123456\\3");
  EXPECT_EQ(kxtest::Text(data.GetEntityRepositorySubPath(baselined)), u"C:\\Repo\\Baselines\\0000\\0000\\1005\\1005");
}

// The type becomes a folder name in the path, so it has to be exactly one path component. Dot
// names, separators, a colon, a control character and the empty text each raise E_INVALIDARG.
TEST(ProjectPathsTest, TypesThatWouldLeaveTheRepositoryAreRefused) {
  const CProjectData data(Session(kFolders));
  for (const char16_t* type : {u"..", u".", u"", u"..\\..\\Windows", u"a/b", u"C:", u"A\tB"}) {
    const CVersionedID id(u"D", u"P", 5, type, 1);
    try {
      data.GetEntityRepositoryPath(id);
      // Reached only when the call above raised nothing.
      ADD_FAILURE() << "type accepted: " << (type[0] ? "..." : "<empty>");
    } catch (const _com_error& error) {
      EXPECT_EQ(error.Error(), E_INVALIDARG);
    }
  }
  EXPECT_TRUE(Global::IsSinglePathComponent(u"BUG"));
  // Two dots are refused only as the whole name, not inside one.
  EXPECT_TRUE(Global::IsSinglePathComponent(u"a..b"));
}

// The cache folders over the logged-in link, with the cache-folder setting and the volumes set
// per test.
class ClientCachePathsTest : public kxtest::LoggedInServerLinkTest {
 protected:
  // The settings reset here belong to the module, not to the test object, so they are put back
  // both before and after each test; otherwise a folder configured by one test would decide the
  // next.
  void SetUp() override {
    kxtest::LoggedInServerLinkTest::SetUp();
    Reset();
  }
  void TearDown() override {
    Reset();
    kxtest::LoggedInServerLinkTest::TearDown();
  }
  static void Reset() {
    Global::SetCacheFolderSetting(CBstr());
    ModuleFolder() = u"C:\\Program Files\\Client";
    ModuleClientSettings().Section(Global::kConfigurationSection).clear();
  }
  void SetBypass(bool on) { *ServerLink().LoginInfo()->FieldCheckBypassFlag() = on ? 1 : 0; }
  // The folder name comes from the logged-in session, so expected paths are put together with it
  // instead of being written out.
  std::u16string FolderId() { return kxtest::Text(ServerLink().UserSession()->ProjectFolderId()); }

  // The HRESULT and description a call raises; S_OK when it raises nothing.
  template <class F>
  static std::pair<HRESULT, std::u16string> Raised(F&& call) {
    // Only _com_error is turned into a result; another exception goes on and fails the test.
    try {
      call();
    } catch (const _com_error& error) {
      return {error.Error(), kxtest::Text(CBstr(error.Description()))};
    }
    return {S_OK, u""};
  }

  const CProjectData data_{Session(kFolders)};
};

constexpr ULONGLONG kRoom = 30 * free_space_fake::kMB;

// The loop checks the setting after each call as well, since neither state of the bypass may
// overwrite a configured folder.
TEST_F(ClientCachePathsTest, ConfiguredFolderWinsWhateverTheBypass) {
  Global::SetCacheFolderSetting(CBstr(u"C:\\Cache"));
  for (bool bypass : {false, true}) {
    SetBypass(bypass);
    EXPECT_EQ(kxtest::Text(CRemApiLinkXPtr::GetClientCacheFolder(ServerLink())), u"C:\\Cache");
    EXPECT_EQ(kxtest::Text(Global::GetCacheFolderSetting()), u"C:\\Cache");
  }
}

TEST_F(ClientCachePathsTest, ComputedChoiceIsKeptOnlyWithoutBypass) {
  free_space_fake::Scope fake({{u"C:\\", kRoom}, {u"Z:\\", kRoom}});
  // The bypass has to come first: once the choice is stored without it, later calls would find a
  // configured folder and compute nothing.
  SetBypass(true);
  const CBstr chosen = CRemApiLinkXPtr::GetClientCacheFolder(ServerLink());
  EXPECT_FALSE(chosen.IsEmpty());
  EXPECT_EQ(kxtest::Text(Global::GetCacheFolderSetting()), u"");
  SetBypass(false);
  // The same volumes give the same choice, and this time it is stored.
  EXPECT_EQ(kxtest::Text(CRemApiLinkXPtr::GetClientCacheFolder(ServerLink())), kxtest::Text(chosen));
  EXPECT_NE(kxtest::Text(Global::GetCacheFolderSetting()), u"");
}

TEST_F(ClientCachePathsTest, NoFolderWithRoomIsPassedOn) {
  // No volume is offered and the reset left no configured folder, so the choice must fail. The
  // path call has to let that error through with its text.
  free_space_fake::Scope fake({});
  const auto [hr, text] = Raised([&] { data_.GetAttachmentCachePath(ServerLink(), u"BUG", u"12"); });
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  EXPECT_EQ(text, Global::kNoCacheFolderText);
}

// The form of the key decides the place. A plain key is joined to the table name, BUG and 12
// giving BUG12, while an entity key without version or baseline gets a folder per type. A version
// leads to hist with the levels of id 7, and a baseline to baseline with the levels of 4, not of
// id 9.
TEST_F(ClientCachePathsTest, AttachmentCachePaths) {
  Global::SetCacheFolderSetting(CBstr(u"C:\\Cache"));
  const std::u16string root = u"C:\\Cache\\" + FolderId() + u"\\";
  struct Case {
    const char16_t* table;
    const char16_t* key;
    std::u16string tail;
  } cases[] = {
      {u"BUG", u"12", u"Attach\\BUG12"},
      {u"BUG", u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:17", u"Attach\\BUG\\17"},
      {u"TEST", u"DOMAIN:D~PROJECT:P~TYPE:TEST~ID:7~VERSION:2", u"hist\\TEST\\0000\\0000\\0007\\7\\2"},
      {u"REQ", u"DOMAIN:D~PROJECT:P~TYPE:REQ~ID:9~BASELINE:4", u"baseline\\0000\\0000\\0004\\4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kxtest::Text(data_.GetAttachmentCachePath(ServerLink(), c.table, c.key)), root + c.tail) << "case " << (&c - cases);
}

// The parts can be wrong in different places: separators within a plain key, a table and key that
// are each a dot and join to two dots, a wrong table beside a well-formed key, and a wrong type
// inside the key.
TEST_F(ClientCachePathsTest, AttachmentOwnersThatWouldLeaveTheCacheAreRefused) {
  Global::SetCacheFolderSetting(CBstr(u"C:\\Cache"));
  struct Case {
    const char16_t* table;
    const char16_t* key;
  } cases[] = {
      {u"BUG", u"12\\..\\..\\..\\Windows"},
      {u".", u"."},
      {u"..\\BUG", u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:17"},
      {u"TEST", u"DOMAIN:D~PROJECT:P~TYPE:..~ID:7~VERSION:2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Raised([&] { data_.GetAttachmentCachePath(ServerLink(), c.table, c.key); }).first, E_INVALIDARG)
        << "case " << (&c - cases);
}

TEST_F(ClientCachePathsTest, AttachmentPathNeedsTheUserSession) {
  // With the folder configured none has to be computed, so the error can be put down to the link,
  // which has no user session to give the project's folder name.
  Global::SetCacheFolderSetting(CBstr(u"C:\\Cache"));
  CRemApiLinkXPtr unconnected;
  EXPECT_EQ(Raised([&] { data_.GetAttachmentCachePath(unconnected, u"BUG", u"12"); }).first,
            static_cast<HRESULT>(0x800403FD));
}

}  // namespace
