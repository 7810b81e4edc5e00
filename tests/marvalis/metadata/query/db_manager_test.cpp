// The database manager: the administrator's connection and password, the database calls with the
// stored texts, the disconnection on release, and no password in the log.
#include <gtest/gtest.h>

#include "KxAPIOLELib_fwd.h"
#include "kx/codepage.h"
#include "kx/com/module_lock.h"
#include "metadata/db_manager.h"
#include "metadata_query.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/logged_in_server_link.h"
#include "support/marvalis/log_capture.h"

namespace {

using kxtest::Bstr;
using kxtest::OutBstr;

// Each test drives a manager against the fake server and reads back the calls it caused, including
// the one sent when the manager is released.
class DBManagerTest : public kxtest::LoggedInServerLinkTest {
 protected:
  // The returned pointer holds the only reference left once the local ones are gone, so dropping
  // it releases the manager and sends its disconnection at a known point.
  CComPtr<IDBManager> Manager(const CRemApiLinkXPtr& link) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(Global::MakeDBManager(link, &made), S_OK);
    CComPtr<IDBManager> manager;
    if (made) made->QueryInterface(KxIidOf<IDBManager>(), reinterpret_cast<void**>(&manager));
    EXPECT_NE(manager, nullptr);
    return manager;
  }

  // Gives the argument values of call n, counted from 0. A call that never came gives a marker
  // text, so the comparison fails readably instead of reading past the end.
  std::vector<std::string> Arguments(const char* function, size_t n = 0) {
    std::vector<std::string> values;
    const std::vector<kxtest::ServerCall> calls = Server().CallsOf(function);
    if (calls.size() <= n) return {"<no call>"};
    for (const kxtest::TypedItem& item : calls[n].arguments) values.push_back(item.value);
    return values;
  }
};

TEST_F(DBManagerTest, TheFirstPasswordConnectsAndLaterOnesChangeIt) {
  // Opened before the manager is made, so that all its calls fall within the capture.
  kxtest::LogCapture log;
  CComPtr<IDBManager> manager = Manager(ServerLink());
  Server().Enqueue("ConnectAsAdmin", {.packets = {kxtest::ErrorAnswer(1300, "Refused.")}});
  EXPECT_TRUE(FAILED(manager->put_AdminUserPassword(Bstr(u"s3cret-one"))));
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"Refused."), std::u16string::npos);
  OutBstr password;
  ASSERT_EQ(manager->get_AdminUserPassword(&password), S_OK);
  // A refused password isn't stored. The manager still counts as not connected, which is why the
  // next put connects again instead of changing the password.
  EXPECT_EQ(password.Text(), u"");

  Server().Enqueue("ConnectAsAdmin", kxtest::EmptyAnswer());
  ASSERT_EQ(manager->put_AdminUserPassword(Bstr(u"s3cret-two")), S_OK);
  // Once a connection has succeeded, a further put sends the change call with the new password as
  // its only argument.
  Server().Enqueue("ChangeAdminPassword", kxtest::EmptyAnswer());
  ASSERT_EQ(manager->put_AdminUserPassword(Bstr(u"s3cret-three")), S_OK);
  // The refused attempt and the successful one; the third put added none.
  EXPECT_EQ(Server().CallCount("ConnectAsAdmin"), 2u);
  EXPECT_EQ(Arguments("ConnectAsAdmin", 1), std::vector<std::string>{"s3cret-two"});
  EXPECT_EQ(Arguments("ChangeAdminPassword"), std::vector<std::string>{"s3cret-three"});
  ASSERT_EQ(manager->get_AdminUserPassword(&password), S_OK);
  EXPECT_EQ(password.Text(), u"s3cret-three");
  Server().Enqueue("DiconnectAdmin", kxtest::EmptyAnswer());
  manager = nullptr;
  const std::u16string records = log.Text();
  // Shows that the capture works; without it the search below would pass on an empty log.
  EXPECT_NE(records.find(u"put_AdminUserPassword"), std::u16string::npos);
  // All three passwords begin with the same text, so one search covers the refused, the first
  // accepted and the changed one.
  EXPECT_EQ(records.find(u"s3cret"), std::u16string::npos);
}

TEST_F(DBManagerTest, DatabaseCallsSendTheStoredTexts) {
  CComPtr<IDBManager> manager = Manager(ServerLink());
  Server().Enqueue("CreateDatabase", kxtest::EmptyAnswer());
  ASSERT_EQ(manager->CreateDatabase(2, Bstr(u"db_one"), Bstr(u"params")), S_OK);
  // Nothing has been stored yet, so the first and the last two arguments go out empty and the call
  // is made all the same.
  EXPECT_EQ(Arguments("CreateDatabase"), (std::vector<std::string>{"", "2", "db_one", "params", "", ""}));

  ASSERT_EQ(manager->put_Domain(Bstr(u"DEFAULT")), S_OK);
  ASSERT_EQ(manager->put_AdminUserName(Bstr(u"admin")), S_OK);
  Server().Enqueue("ConnectAsAdmin", kxtest::EmptyAnswer());
  // Putting the password connects at once, so its answer has to be queued before this line.
  ASSERT_EQ(manager->put_AdminUserPassword(Bstr(u"pw")), S_OK);
  Server().Enqueue("RemoveDatabase", kxtest::EmptyAnswer());
  ASSERT_EQ(manager->RemoveDatabase(Bstr(u"db_one")), S_OK);
  // The stored domain, user name and password are sent around the database name given by the
  // caller.
  EXPECT_EQ(Arguments("RemoveDatabase"), (std::vector<std::string>{"DEFAULT", "db_one", "admin", "pw"}));
  OutBstr text;
  ASSERT_EQ(manager->get_Domain(&text), S_OK);
  EXPECT_EQ(text.Text(), u"DEFAULT");
  ASSERT_EQ(manager->get_AdminUserName(&text), S_OK);
  EXPECT_EQ(text.Text(), u"admin");
}

TEST_F(DBManagerTest, ReleaseDisconnectsTheAdministratorAndDropsItsFailure) {
  // The result is dropped, so the manager is released at the end of this statement and disconnects
  // even though no password was ever put.
  Manager(ServerLink());
  EXPECT_EQ(Server().CallCount("DiconnectAdmin"), 1u);
  // The next release will be answered with an error, which has no caller to go to.
  Server().Enqueue("DiconnectAdmin", {.packets = {kxtest::ErrorAnswer(1002, "Not connected.")}});
  const LONG live = KxLiveObjectCount();
  Manager(ServerLink());
  EXPECT_EQ(Server().CallCount("DiconnectAdmin"), 2u);
  // The failed disconnection must not keep the manager alive.
  EXPECT_EQ(KxLiveObjectCount(), live);
  // Nor may it leave an error description behind for an unrelated later call to pick up.
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"<none>");

  // Without a transport nothing is sent, and the manager's calls fail with the link's answer.
  CRemApiLinkXPtr unbound(ServerLink());
  unbound.BindTransport(nullptr);
  CComPtr<IDBManager> manager = Manager(unbound);
  EXPECT_EQ(manager->put_AdminUserPassword(Bstr(u"pw")), E_POINTER);
  manager = nullptr;
  // The count is unchanged from the two releases above.
  EXPECT_EQ(Server().CallCount("DiconnectAdmin"), 2u);
}

}  // namespace
