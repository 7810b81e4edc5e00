// The connection's common and user settings against the loopback server: the getters' state
// checks, one cache per kind shared by every object handed out, the load order (shared first, the
// user's only after it), the user's changes at disconnection, and objects that outlive their
// connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "connection_common_settings.h"
#include "kx/errorinfo.h"
#include "kx_connection_session_fixture.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "support/error_codes.h"

namespace {

using kxtest::Bstr;
using kxtest::ErrorText;
using kxtest::FieldItems;
using kxtest::OutBstr;

using kxtest::kServerNotConnected;
using kxtest::kNotConnected;

// A settings reply of one category holding one entry.
std::string CategoryText(const std::string& category, const std::string& name, const std::string& value) {
  // The entry is written as a record of its own first, and that text becomes the value of the
  // "Settings" item, so a reply is a record within a record. CategoryText("Filters", "Mine",
  // "user") holds Category=Filters and a Settings text with Name=Mine and Value=user.
  return kxtest::WriteFieldRecord(
      {{"Category", category}, {"Settings", kxtest::WriteFieldRecord({{"Name", name}, {"Value", value}})}});
}

// Decides by the exact pair Private=Y in the record of argument 0; a request without that item, or
// with another value in it, counts as shared. A call without arguments makes at(0) throw.
bool IsPrivate(const kxtest::ServerCall& call) {
  const FieldItems request = kxtest::ReadFieldRecord(call.arguments.at(0).value);
  return std::find(request.begin(), request.end(), std::pair<std::string, std::string>{"Private", "Y"}) !=
         request.end();
}

class ConnectionSettingsTest : public kxtest::SessionTest {
 protected:
  // The connect reply carries both kinds of settings.
  void OpenProjectWithSettings() {
    // Both kinds use the category "Filters" but different entry names, so an entry that leaks from
    // one cache into the other shows up as a value where null is expected.
    OpenProject("bob", {{"GetCommonSettingsPublic", CategoryText("Filters", "Shared", "common")},
                        {"GetCommonSettingsPrivate", CategoryText("Filters", "Mine", "user")}});
  }
  // A failing getter is recorded without ending the test, so callers have to check the returned
  // pointer before they use it.
  CComPtr<ISettings2> Get(HRESULT (IKxConnection::*getter)(IDispatch**)) {
    CComPtr<IDispatch> object;
    EXPECT_EQ((Connection()->*getter)(&object), S_OK) << KxToUtf8(ErrorText());
    return object.try_as<ISettings2>();
  }
  CComPtr<ISettings2> Common() { return Get(&IKxConnection::get_CommonSettings); }
  CComPtr<ISettings2> User() { return Get(&IKxConnection::get_UserSettings); }
  // Changes the user setting "Filters"/"Mine" through `user` (made here); the change waits for the
  // disconnection to be sent.
  void ChangeAUserSetting(CComPtr<ISettings2>& user) {
    // The object goes out through a parameter because the ASSERT macros need a function returning
    // void. They leave only this helper, so each caller tests HasFatalFailure() afterwards.
    user = User();
    ASSERT_TRUE(user);
    ASSERT_EQ(user->Open(Bstr(u"Filters")), S_OK);
    ASSERT_EQ(user->put_Value(Bstr(u"Mine"), Bstr(u"changed")), S_OK);
    ASSERT_EQ(user->Close(), S_OK);
  }
  // The category is opened first because get_Value takes a name alone, and it is left open for
  // calls that follow on the same object. A name the category lacks is still S_OK with a null
  // text, which comes back as kNull.
  static std::u16string Read(ISettings2* settings, const char16_t* category, const char16_t* name) {
    EXPECT_EQ(settings->Open(Bstr(category)), S_OK) << KxToUtf8(ErrorText());
    OutBstr value;
    EXPECT_EQ(settings->get_Value(Bstr(name), &value), S_OK) << KxToUtf8(ErrorText());
    return value.Text(kxtest::kNull);
  }
};

// Common settings need only a server, user settings a connected project as well. After the login
// without a project the first getter therefore succeeds while the second answers kNotConnected.
TEST_F(ConnectionSettingsTest, GettersCheckTheConnectionsState) {
  struct Case {
    const char* name;
    HRESULT (IKxConnection::*getter)(IDispatch**);
    HRESULT beforeInit;
    HRESULT withoutProject;
  } cases[] = {
      {"CommonSettings", &IKxConnection::get_CommonSettings, kServerNotConnected, S_OK},
      {"UserSettings", &IKxConnection::get_UserSettings, kServerNotConnected, kNotConnected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The null pointer is reported ahead of the state: without a server the same call with a valid
    // pointer gives c.beforeInit.
    EXPECT_EQ((Connection()->*c.getter)(nullptr), E_POINTER);
    CComPtr<IDispatch> object;
    EXPECT_EQ((Connection()->*c.getter)(&object), c.beforeInit);
    EXPECT_FALSE(object);
  }
  Init();
  ScriptLogin("bob");
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDispatch> object;
    EXPECT_EQ((Connection()->*c.getter)(&object), c.withoutProject) << KxToUtf8(ErrorText());
    // An object comes back exactly when the getter succeeds.
    EXPECT_EQ(static_cast<bool>(object), SUCCEEDED(c.withoutProject));
  }
  EXPECT_EQ(Server().CallCount("GetCommonSetting"), 0u) << "nothing is loaded without a project";
}

TEST_F(ConnectionSettingsTest, EveryObjectOfOneKindWorksOnTheConnectionsCacheOfThatKind) {
  OpenProjectWithSettings();
  if (HasFatalFailure()) return;
  CComPtr<ISettings2> common = Common();
  CComPtr<ISettings2> user = User();
  ASSERT_TRUE(common && user);
  // The temporary lives until the end of the statement, so both objects exist while their
  // addresses are compared and a reused address cannot pass for the same object.
  EXPECT_NE(common.get(), Common().get()) << "a new object on every read";
  EXPECT_EQ(Read(common.get(), u"Filters", u"Shared"), u"common");
  EXPECT_EQ(Read(user.get(), u"Filters", u"Mine"), u"user");
  EXPECT_EQ(Read(common.get(), u"Filters", u"Mine"), kxtest::kNull);

  // No Open is needed here: the reads above left "Filters" open on this object.
  ASSERT_EQ(common->put_Value(Bstr(u"Added"), Bstr(u"by one object")), S_OK);
  // The new object sees the entry while the first one is still open, so the value went into the
  // shared cache and not into a copy held by the writer.
  EXPECT_EQ(Read(Common().get(), u"Filters", u"Added"), u"by one object");
  EXPECT_EQ(Read(User().get(), u"Filters", u"Added"), kxtest::kNull);
  EXPECT_EQ(Server().CallCount("GetCommonSetting"), 0u) << "the connect reply carried both kinds";
  ASSERT_EQ(common->Close(), S_OK) << KxToUtf8(ErrorText());
}

TEST_F(ConnectionSettingsTest, AFailedSharedLoadLeavesTheUsersSettingsUnasked) {
  // Replaces the fixture's empty answer, and has to do so before OpenProject because the settings
  // are asked for while connecting.
  Server().SetCallHandler("GetCommonSetting", [](const kxtest::ServerCall&) {
    return kxtest::WireAnswer{.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040DEAu), "settings down")}};
  });
  OpenProject();
  if (HasFatalFailure()) return;
  // Taken as a baseline because connecting has already asked at least once; the getter below must
  // add exactly one request.
  const size_t asked = Server().CallCount("GetCommonSetting");
  EXPECT_GE(asked, 1u);
  CComPtr<ISettings2> common = Common();
  EXPECT_TRUE(common) << "handed out although the settings could not be loaded";
  EXPECT_EQ(Server().CallCount("GetCommonSetting"), asked + 1) << "the empty cache is asked for again";
  // The user's request would carry Private=Y. Its absence from every call, those made while
  // connecting included, shows that the failed shared load stops the sequence.
  for (const kxtest::ServerCall& call : Server().CallsOf("GetCommonSetting")) EXPECT_FALSE(IsPrivate(call));
}

TEST_F(ConnectionSettingsTest, DisconnectPostsTheUsersChangesAndTheNextProjectLoadsAfresh) {
  OpenProjectWithSettings();
  if (HasFatalFailure()) return;
  CComPtr<ISettings2> user;
  ChangeAUserSetting(user);
  if (HasFatalFailure()) return;
  // ChangeAUserSetting has already closed the category, so closing alone does not send a user
  // change.
  EXPECT_EQ(Server().CallCount("PostCommonSetting"), 0u) << "user changes wait for the disconnection";

  ASSERT_EQ(Connection()->Disconnect(), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(ErrorText(), u"") << "error information behind a successful disconnection";
  ASSERT_EQ(Server().CallCount("PostCommonSetting"), 1u);
  // The items are compared as a sequence, so their order counts as well as their values.
  EXPECT_EQ(RecordOf("PostCommonSetting"), (FieldItems{{"Category", "Filters"}, {"Name", "Mine"}, {"Attr", "3"},
                                                       {"Value", "changed"}, {"Private", "Y"}}));
  user.Release();  // its category was flushed: releasing it sends nothing more
  EXPECT_EQ(Server().CallCount("PostCommonSetting"), 1u);

  // Drops the first project's calls, so that indexes 0 and 1 below belong to the second
  // connection.
  Server().ClearCalls();
  // One handler serves both kinds and tells them apart by the request, since the function name is
  // the same for both.
  Server().SetCallHandler("GetCommonSetting", [](const kxtest::ServerCall& call) {
    return kxtest::TextAnswer(IsPrivate(call) ? CategoryText("Filters", "Mine", "second project")
                                              : CategoryText("Filters", "Shared", "second common"));
  });
  // No settings items are given this time, so the connect reply carries none and the client has to
  // ask the server for each kind.
  ScriptConnect("DOM", "OTHER");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"OTHER")), S_OK) << KxToUtf8(ErrorText());
  const std::vector<kxtest::ServerCall> asked = Server().CallsOf("GetCommonSetting");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_FALSE(IsPrivate(asked[0]));
  EXPECT_TRUE(IsPrivate(asked[1]));
  // The first project held "user" and then "changed" under this name; reading "second project"
  // shows that neither survived the disconnection.
  EXPECT_EQ(Read(User().get(), u"Filters", u"Mine"), u"second project");
  EXPECT_EQ(Read(Common().get(), u"Filters", u"Shared"), u"second common");
  // Still the two requests made while connecting: both reads were answered from the caches.
  EXPECT_EQ(Server().CallCount("GetCommonSetting"), 2u);
}

// A flush the server refuses does not hold the user in the project: the disconnection succeeds,
// the loss is logged as an error naming the category, and no error information is left behind.
TEST_F(ConnectionSettingsTest, ARefusedFlushIsLoggedAndTheDisconnectionSucceeds) {
  OpenProjectWithSettings();
  if (HasFatalFailure()) return;
  CComPtr<ISettings2> user;
  ChangeAUserSetting(user);
  if (HasFatalFailure()) return;
  // A queued answer is used before the handler the fixture installed, so the single flush of the
  // disconnection meets the error.
  Server().Enqueue("PostCommonSetting", {.packets = {kxtest::ErrorAnswer(1005, "settings store refused")}});

  // The global pointer refers to this local queue during Disconnect only. It is put back before
  // the first check, so no early return can leave it pointing at a queue that is gone.
  CLogMQ queue(CLogMQ::kErrorsOnly);
  CLogMQ* saved = g_pLogMQ;
  g_pLogMQ = &queue;
  const HRESULT hr = Connection()->Disconnect();
  g_pLogMQ = saved;
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(ErrorText(), u"") << "error information behind a successful call";
  EXPECT_EQ(Server().CallCount("PostCommonSetting"), 1u);
  EXPECT_EQ(Flag(&IKxConnection::get_ProjectConnected), VARIANT_FALSE);

  CBstr logged;
  // Asking for the full capacity takes what was logged in one batch, so the searches below do not
  // depend on how many records there are.
  queue.TakeBatch(queue.Capacity(), logged);
  const std::u16string text(logged.GetString(), static_cast<size_t>(logged.GetLength()));
  EXPECT_NE(text.find(u"FlushUserSettings"), std::u16string::npos) << KxToUtf8(text);
  EXPECT_NE(text.find(u"Filters"), std::u16string::npos) << "names the category lost: " << KxToUtf8(text);
  EXPECT_NE(text.find(u"settings store refused"), std::u16string::npos) << KxToUtf8(text);
}

TEST_F(ConnectionSettingsTest, AnObjectOutlivingItsConnectionStillAnswers) {
  OpenProjectWithSettings();
  if (HasFatalFailure()) return;
  CComPtr<ISettings2> common = Common();
  ASSERT_TRUE(common);
  // Opening has to come before the connection goes: the object keeps the category it has open,
  // while the cache behind it is emptied.
  ASSERT_EQ(common->Open(Bstr(u"Filters")), S_OK);
  const size_t asked = Server().CallCount("GetCommonSetting");
  // From here on the test must not use Connection(), as the fixture's pointer is null; the server
  // can still be asked for its counts.
  connection_ = nullptr;  // the client lets the connection go first; the project ends with it
  OutBstr value;
  EXPECT_EQ(common->get_Value(Bstr(u"Shared"), &value), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(value.Text(kxtest::kNull), u"common") << "the open category stays with the object";
  // "Shared" exists in "Filters" only. The null shows that Open really moved the object to the
  // other category, and that opening an unknown one succeeds even without a connection.
  EXPECT_EQ(Read(common.get(), u"Other", u"Shared"), kxtest::kNull) << "the emptied cache knows no other";
  EXPECT_EQ(Server().CallCount("GetCommonSetting"), asked);
}

}  // namespace
