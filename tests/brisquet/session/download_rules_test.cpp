// The download-rules file after connecting: the default filter written and saved back when the
// server's copy has none; nothing saved otherwise; failures ignored.
#include <gtest/gtest.h>

#include <fstream>

#include "kx/files.h"
#include "kx/profile.h"
#include "session_fixture.h"

namespace {

// Loading through the fake storage writes a real ini file, which the connect then reads and
// changes with the profile functions. The tests look at that file and at the recorded Load and
// Save calls.
class DownloadRulesTest : public brisquet_test::SessionTest {
 protected:
  void SetUp() override {
    brisquet_test::SessionTest::SetUp();
    storage = kxtest::LateObject::Make(u"Storage", journal);
    // Getter and setter share one string, so a test can preset the path and see afterwards whether
    // the connect wrote it.
    storage->OnGet(u"ServerPath", [this](kxtest::LateCall&) { return _variant_t(serverPath.c_str()); })
        .OnPut(u"ServerPath", [this](kxtest::LateCall& call) { serverPath = call.Text(0); })
        .OnMethod(u"Load", [this](kxtest::LateCall&) {
          // The storage places the server's copy under the repository's client folder.
          CreateDirectoryW(u"C:\\Repo", nullptr);
          // CreateDirectoryW makes one level at a time, so C:\Repo has to come first.
          CreateDirectoryW(u"C:\\Repo\\Settings", nullptr);
          // Binary mode keeps the \r\n pairs as written. The stream is a temporary, so the file is
          // closed and complete before Load returns.
          std::ofstream(KxHostPath(u"C:\\Repo\\Settings\\dlrules.ini"), std::ios::binary) << fileText;
          return _variant_t(u"C:\\Repo");
        })
        .OnMethod(u"Save", [](kxtest::LateCall&) { return _variant_t(); });
    // The storage is reached from the connection through TestFactory and RepositoryStorage.
    tests.object->Value(u"RepositoryStorage", kxtest::Dispatch(storage));
    connection.object->Value(u"TestFactory", kxtest::Dispatch(tests.object))
        .Value(u"TestRepository", _variant_t(u"\\\\srv\\repo"));
  }
  static std::u16string Filter() {
    char16_t value[512] = {};
    // The default is empty too, so a missing key, a missing file and an empty value all give the
    // same result.
    GetPrivateProfileStringW(u"Drumlin", u"TestFSFilter", u"", value, 512, u"C:\\Repo\\Settings\\dlrules.ini");
    return value;
  }

  CComPtr<kxtest::LateObject> storage;
  kxtest::FakeFactory tests{journal, u"Tests"};
  // Empty at the start; the connect fills an empty path from TestRepository.
  std::u16string serverPath;
  // The key is there but has no value, which is the case that calls for the default filter.
  std::string fileText = "[Drumlin]\r\nTestFSFilter=\r\n";
};

TEST_F(DownloadRulesTest, AnEmptyFilterGetsTheDefaultAndIsSavedBack) {
  EXPECT_EQ(KxAPI_Connect("Billing", "", "bob", "pw"), 0);
  EXPECT_EQ(serverPath, u"\\\\srv\\repo");
  EXPECT_EQ(Filter(), u"*.*,-r db\\*.*,-r exp\\*.*,-r debug\\*.*,-r chklist\\*.*,-r checklist\\*.*");
  // The path is relative to the folder that Load returned, not the full C:\Repo path.
  EXPECT_EQ(journal->Matching("Storage.Save"), std::vector<std::string>{"Storage.Save(Settings\\dlrules.ini, true)"});
  EXPECT_EQ(journal->Matching("Storage.Load"), std::vector<std::string>{"Storage.Load(Settings\\dlrules.ini, true)"});
}

TEST_F(DownloadRulesTest, AFilterInPlaceIsLeftAlone) {
  fileText = "[Drumlin]\r\nTestFSFilter=*.*\r\n";
  // A path already set must survive the connect, although TestRepository names another one.
  serverPath = u"\\\\other";
  EXPECT_EQ(KxAPI_Connect("Billing", "", "bob", "pw"), 0);
  EXPECT_EQ(serverPath, u"\\\\other");
  EXPECT_EQ(Filter(), u"*.*");
  EXPECT_TRUE(journal->Matching("Storage.Save").empty());
}

TEST_F(DownloadRulesTest, AFailingLoadLeavesTheConnectDone) {
  storage->Fail(u"Load", E_FAIL, u"no repository");
  EXPECT_EQ(KxAPI_Connect("Billing", "", "bob", "pw"), 0);
  // This failure leaves no text, unlike a failure to load the folder mappings, which is reported
  // though that connect succeeds too.
  EXPECT_EQ(LastError(), "");
  // Without a loaded file there is nothing to write back.
  EXPECT_TRUE(journal->Matching("Storage.Save").empty());
}

}  // namespace
