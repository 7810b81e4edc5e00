// The transport object's handshake, initialisation, login and session values against the
// loopback server.
#include <fstream>
#include <functional>
#include <string>

#include "kx/environment.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "quillon_test_fixture.h"
#include "support/registry_settings.h"
#include "support/server/refusing_port.h"
#include "support/transport_errors.h"

namespace kxtest {
namespace {

using HandshakeTest = QuillonTest;
using InitTest = QuillonTest;
using LoginTest = QuillonTest;

// Runs each entry point on an object that was never validated. The table stores them as functions
// because their signatures differ, and each lambda owns the string it gets back.
TEST_F(HandshakeTest, EveryCallBeforeValidateIsUnauthorisedAndSendsNothing) {
  const std::u16string record = InitRecord(ServerAddress());
  struct Case {
    const char* name;
    std::function<HRESULT(TTestQuillonObject&)> call;
  } cases[] = {
      {"GenericFRecCall", [](TTestQuillonObject& o) {
         OutBstr out;
         return o.GenericFRecCall(Bstr(u"GetLastChangeTimeRequest"), Bstr(u"r"), &out);
       }},
      {"KxapiInit", [&](TTestQuillonObject& o) { return o.KxapiInit(Bstr(record)); }},
      {"KxapiInitEx", [&](TTestQuillonObject& o) {
         OutBstr out;
         return o.KxapiInitEx(Bstr(record), &out);
       }},
      {"Login", [](TTestQuillonObject& o) {
         OutBstr out;
         return o.Login(Bstr(u"r"), &out);
       }},
      {"Logout", [](TTestQuillonObject& o) { return o.Logout(); }},
      {"GenericStreamDownloadCall", [](TTestQuillonObject& o) {
         OutBstr out;
         return o.GenericStreamDownloadCall(Bstr(u"GetFile"), Bstr(u"r"), Bstr(u"C:\\f.bin"), &out);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(*object_), E_UNEXPECTED);
    EXPECT_EQ(ErrorDescription(), u"Unauthorized use");
  }
  // Both logs are checked: the first holds recognised calls, the second any HTTP request at all,
  // such as the plain GET of KxapiInit.
  EXPECT_TRUE(server_.Calls().empty());
  EXPECT_TRUE(server_.Http().Requests().empty());
}

// The nonce belongs to one object and does not change between calls. Validate answers S_OK for
// right, wrong and null texts alike, so only Authorized tells whether the text matched.
TEST_F(HandshakeTest, NonceStaysAndOnlyTheExactTextValidates) {
  OutBstr first, second;
  ASSERT_EQ(object_->GetNonce(&first), S_OK);
  ASSERT_EQ(object_->GetNonce(&second), S_OK);
  EXPECT_EQ(first.Text(), second.Text());
  EXPECT_EQ(first.Text().size(), 38u);
  CComPtr<TTestQuillonObject> other = TTestQuillonObject::Make();
  OutBstr othersNonce;
  ASSERT_EQ(other->GetNonce(&othersNonce), S_OK);
  EXPECT_NE(othersNonce.Text(), first.Text());

  std::u16string lower = first.Text();
  // Changes only A to F, by adding the ASCII distance of 32: 'A' is 65 and 'a' is 97.
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c + 32);
  ASSERT_NE(lower, first.Text()) << "a nonce without letters cannot test letter case";
  EXPECT_EQ(object_->Validate(Bstr(lower)), S_OK) << "a wrong text is no error";
  EXPECT_FALSE(object_->Authorized());
  EXPECT_EQ(object_->Validate(Bstr(othersNonce.Text())), S_OK);
  EXPECT_FALSE(object_->Authorized());
  EXPECT_EQ(object_->Validate(nullptr), S_OK);
  EXPECT_FALSE(object_->Authorized());
  // The right text still works after three wrong ones, so failed tries neither use up nor replace
  // the nonce.
  EXPECT_EQ(object_->Validate(Bstr(first.Text())), S_OK);
  EXPECT_TRUE(object_->Authorized());
  EXPECT_EQ(object_->GetNonce(nullptr), E_POINTER);
}

TEST_F(HandshakeTest, TheInternalInterfaceAndTheEventPointAreReachable) {
  CComPtr<IQuillonObject> internal;
  EXPECT_EQ(object_->QueryInterface(KxIidOf<IQuillonObject>(), reinterpret_cast<void**>(&internal)), S_OK);
  CComPtr<IQuillonAuthorization> authorization;
  EXPECT_EQ(object_->QueryInterface(IID_IQuillonAuthorization, reinterpret_cast<void**>(&authorization)), S_OK);
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(object_->FindConnectionPoint(IID_IRequestReporter, &point), CONNECT_E_NOCONNECTION);
  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(object_->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* found[2] = {};
  ULONG fetched = 0;
  // Two points are asked for and one exists, so Next answers S_FALSE with a count of 1. This
  // proves that there is exactly one event point.
  EXPECT_EQ(points->Next(2, found, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  IID iid{};
  found[0]->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, IID_IKxProgressNotify);
  // Next hands out a counted reference, and the plain pointer in the array does not release it by
  // itself.
  found[0]->Release();
}

// The last part of the legacy address, wcomsrv.dll, gives way to servlet/kxservlet. KxapiInit only
// probes this address, with one GET that has no body, and does not call the server's settings
// function.
TEST_F(InitTest, KxapiInitProbesTheBaseUrlDerivedFromTheLegacyAddress) {
  // The handshake has to come first, or KxapiInit would answer E_UNEXPECTED without sending
  // anything.
  OutBstr nonce;
  object_->GetNonce(&nonce);
  object_->Validate(Bstr(nonce.Text()));
  ASSERT_EQ(object_->KxapiInit(Bstr(InitRecord(ServerAddress() + "/wcomsrv.dll"))), S_OK)
      << KxToUtf8(ErrorDescription());
  const auto requests = server_.Http().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/znbin/servlet/kxservlet");
  EXPECT_TRUE(requests[0].body.empty());
  EXPECT_EQ(object_->BaseUrl(), KxFromUtf8(ServerAddress() + "/servlet/kxservlet"));
  EXPECT_TRUE(object_->HasHttpComponent());
  EXPECT_EQ(sink_->LinesStarting("progress 100/100").size(), 2u) << "the end of the wait and the probe's own";
  EXPECT_EQ(sink_->LinesStarting("data 0").size(), 1u);
}

TEST_F(InitTest, AnUnreachableServerIsNotAvailable) {
  const kxtest::RefusingPort refusing;
  const std::string address = refusing.BaseUrl() + "/znbin";
  OutBstr nonce;
  object_->GetNonce(&nonce);
  object_->Validate(Bstr(nonce.Text()));
  EXPECT_EQ(object_->KxapiInit(Bstr(InitRecord(address))), E_UNEXPECTED);
  // The trailing blank is part of the text, and the comparison is exact.
  EXPECT_EQ(ErrorDescription(), u"Server is not available ");
}

// A stored 10 is raised to 40, text that is no number becomes 120, and 300 is kept. The corrected
// value also goes back to the registry, so a later reader finds the value that is in force.
TEST_F(InitTest, TimeOutSettingsAreClampedAndWrittenBack) {
  struct Case {
    const char16_t* stored;
    std::u16string line, written;
  } cases[] = {
      {u"10", u"CONNECTION_TIMEOUT=40", u"40"},
      {u"abc", u"CONNECTION_TIMEOUT=120", u"120"},
      {u"300", u"CONNECTION_TIMEOUT=300", u"300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.stored));
    // Each case needs a new object, and the setting has to be written before Initialise, which
    // reads it.
    object_ = TTestQuillonObject::Make();
    WriteKxRegistryString(u"WEB", u"CONNECTION_TIMEOUT", c.stored);
    Initialise();
    // Stops here if the list is empty, since the next line reads its first entry.
    ASSERT_FALSE(object_->GetProperties().TimeOuts.empty());
    EXPECT_EQ(object_->GetProperties().TimeOuts[0], c.line);
    EXPECT_EQ(ReadKxRegistryString(u"WEB", u"CONNECTION_TIMEOUT", u""), c.written);
    object_->KxapiRelease();
  }
}

// The settings call is the first to be counted, so its counter is 1; both session ids are -1
// because no login has taken place yet.
TEST_F(InitTest, KxapiInitExSendsTheRecordToGetServerSettingsWithoutASession) {
  Initialise();
  const auto calls = server_.CallsOf("GetServerSettings");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].counter, 1);
  EXPECT_EQ(calls[0].sessionId, -1);
  EXPECT_EQ(calls[0].projectSessionId, -1);
  ASSERT_GE(calls[0].arguments.size(), 1u);
  EXPECT_EQ(KxFromUtf8(calls[0].arguments[0].value), InitRecord(ServerAddress()));
  EXPECT_EQ(calls[0].http.path, "/znbin/servlet/kxservlet/KxAPI_GeneralWebTreatment");
}

TEST_F(InitTest, ASettingsServletUrlWinsOverTheRecord) {
  const std::string windows = KxHostPath(u"C:\\Windows");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Initialise reads it. The configured address is used as it stands, with no
  // servlet/kxservlet added.
  std::ofstream(windows + "/brindle.ini") << "[WEB]\nKxServletURL=" << server_.BaseUrl() << "/configured\n";
  Initialise();
  EXPECT_EQ(object_->BaseUrl(), KxFromUtf8(server_.BaseUrl() + "/configured"));
  ASSERT_EQ(server_.CallsOf("GetServerSettings").size(), 1u);
  EXPECT_EQ(server_.CallsOf("GetServerSettings")[0].http.path, "/configured/KxAPI_GeneralWebTreatment");
}

// The object is logged in first, so that there is a session to lose. The second initialisation
// goes to a port that refuses connections; the call fails and leaves its out string null, yet
// session 77 remains.
TEST_F(InitTest, AnUnreachableServerFailsKxapiInitExWithAnOleErrorThatKeepsTheSession) {
  LogIn();
  const kxtest::RefusingPort refusing;
  const std::string address = refusing.BaseUrl() + "/znbin";
  OutBstr settings;
  EXPECT_EQ(object_->KxapiInitEx(Bstr(InitRecord(address)), &settings), E_UNEXPECTED);
  EXPECT_EQ(ErrorDescription(), u"Server is not available ");
  EXPECT_TRUE(settings.IsNull());
  EXPECT_EQ(object_->LoginSessionId(), 77) << "only failures that are not OLE errors end the session here";
}

TEST_F(LoginTest, SendsTheRecordTheComputerNameAndFiveOutTemplates) {
  // Set before the login, which reads it. The name is longer than the 15 characters that are sent,
  // so "A-VERY-LONG-WOR" shows the cut.
  SetEnvironmentVariableW(u"COMPUTERNAME", u"A-VERY-LONG-WORKSTATION-NAME");
  LogIn(77, "sess-77", 0, 0);
  const auto logins = server_.CallsOf("Login");
  ASSERT_EQ(logins.size(), 1u);
  const ServerCall& login = logins[0];
  EXPECT_EQ(login.counter, 2) << "one more than GetServerSettings";
  EXPECT_EQ(login.sessionId, -1);
  EXPECT_EQ(login.projectSessionId, -1);
  // The login record, the computer name and five templates for the values the server fills in; the
  // templates start at index 2.
  ASSERT_EQ(login.arguments.size(), 7u);
  EXPECT_EQ(login.arguments[0].value, "login-record");
  EXPECT_EQ(login.arguments[1].value, "A-VERY-LONG-WOR");
  const char* outTypes[] = {"str", "pint", "str", "pint", "pint"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(login.arguments[2 + i].type, outTypes[i]) << i;

  EXPECT_EQ(object_->LoginSessionId(), 77);
  EXPECT_EQ(object_->SessionText(), u"sess-77");
  EXPECT_FALSE(object_->HasPingThread()) << "PING_ENABLE is N";

  server_.Enqueue("GetBugValue", TextAnswer("bug"));
  OutBstr out;
  ASSERT_EQ(object_->GenericFRecCall(Bstr(u"GetBugValue"), Bstr(u"q"), &out), S_OK);
  EXPECT_EQ(out.Text(), u"bug");
  // If the call never arrived, at() throws and the test fails cleanly instead of reading an empty
  // vector.
  const ServerCall next = server_.CallsOf("GetBugValue").at(0);
  // The counter runs on over the object's calls: 1 for the settings, 2 for the login, 3 here. From
  // now on the session id and text of the login answer go with the call.
  EXPECT_EQ(next.counter, 3);
  EXPECT_EQ(next.sessionId, 77);
  EXPECT_EQ(next.sessionText, "sess-77");
}

// Only an upper-case Y starts the thread; a lower-case y counts as off. The interval from the
// login answer is kept in either case, so PingInterval is 600000 even when no thread runs.
TEST_F(LoginTest, PingThreadRunsOnlyWhenEnabledExactly) {
  struct Case {
    const char16_t* setting;
    bool runs;
  } cases[] = {{u"Y", true}, {u"y", false}, {u"N", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.setting));
    object_ = TTestQuillonObject::Make();
    WriteKxRegistryString(u"WEB", u"PING_ENABLE", c.setting);
    LogIn(5, "s", 600000, 0);
    EXPECT_EQ(object_->HasPingThread(), c.runs);
    EXPECT_EQ(object_->PingInterval(), 600000);
    // Release has to end the ping thread, which the next line checks before the object is
    // replaced.
    object_->KxapiRelease();
    EXPECT_FALSE(object_->HasPingThread());
  }
}

TEST_F(LoginTest, AFailedLoginKeepsNoSessionAndReportsTheServersError) {
  Initialise();
  // The cast through int32_t keeps the sign, so 0x80040101 is sent as -2147221247 and not as
  // 2147746049. Login returns that code, and the second, longer text becomes the error
  // description.
  server_.Enqueue("Login", {.packets = {ErrorAnswer(static_cast<long long>(static_cast<int32_t>(0x80040101u)),
                                                    "Wrong user", "Wrong user or password")}});
  OutBstr response;
  EXPECT_EQ(object_->Login(Bstr(u"r"), &response), static_cast<HRESULT>(0x80040101u));
  EXPECT_EQ(ErrorDescription(), u"Wrong user or password");
  // A failed login leaves the out string null, so the caller has nothing to free.
  EXPECT_TRUE(response.IsNull());
  EXPECT_EQ(object_->LoginSessionId(), -1);
}

// The local state is cleared whatever the server answers, and the server's code is still returned.
// A caller that gets an error here is logged out on its side all the same.
TEST_F(LoginTest, LogoutResetsTheSessionEvenWhenTheServerFails) {
  WriteKxRegistryString(u"WEB", u"PING_ENABLE", u"Y");
  LogIn(77, "sess", 600000, 0);
  ASSERT_TRUE(object_->HasPingThread());
  // Gives the project session a value other than -1, so that the reset below can be seen.
  object_->SetProjectSessionId(12);
  server_.Enqueue("Logout", {.packets = {ErrorAnswer(static_cast<long long>(static_cast<int32_t>(0x80040999u)),
                                                     "cannot log out")}});
  EXPECT_EQ(object_->Logout(), static_cast<HRESULT>(0x80040999u));
  EXPECT_EQ(object_->LoginSessionId(), -1);
  EXPECT_EQ(object_->SessionText(), u"");
  EXPECT_EQ(object_->ProjectSessionId(), -1);
  EXPECT_FALSE(object_->HasPingThread());
}

// Release, unlike Logout, does not tell the server; it drops the session, the HTTP component and
// the keep-connection mark on this side only.
TEST_F(LoginTest, ReleaseEndsTheSessionLocallyAndAlwaysSucceeds) {
  LogIn();
  const size_t calls = server_.Calls().size();
  EXPECT_EQ(object_->KxapiRelease(), S_OK);
  EXPECT_EQ(server_.Calls().size(), calls) << "nothing is sent";
  EXPECT_EQ(object_->LoginSessionId(), -1);
  EXPECT_FALSE(object_->HasHttpComponent());
  EXPECT_FALSE(object_->KeepConnection());
  // Also on an object that was never validated, and twice.
  CComPtr<TTestQuillonObject> fresh = TTestQuillonObject::Make();
  EXPECT_EQ(fresh->KxapiRelease(), S_OK);
  EXPECT_EQ(fresh->KxapiRelease(), S_OK);
}

// Despite its name the call only sets a switch: a text that is not empty turns keep-connection on,
// an empty or null one turns it off. The response stays null, and the caller may pass no place for
// it.
TEST_F(LoginTest, PingToServerSwitchesKeepConnectionAndSendsNothing) {
  LogIn();
  const size_t calls = server_.Http().Requests().size();
  OutBstr response;
  EXPECT_EQ(object_->PingToServer(Bstr(u"x"), &response), S_OK);
  EXPECT_TRUE(object_->KeepConnection());
  EXPECT_TRUE(response.IsNull());
  EXPECT_EQ(object_->PingToServer(Bstr(u""), nullptr), S_OK);
  EXPECT_FALSE(object_->KeepConnection());
  EXPECT_EQ(object_->PingToServer(nullptr, nullptr), S_OK);
  EXPECT_FALSE(object_->KeepConnection());
  EXPECT_EQ(server_.Http().Requests().size(), calls);
}

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

using StorageTest = QuillonTest;

// Initialises the object for the server and sends one GenericFRecCall; returns the Cookie header
// the server got with it.
std::string CookieSent(TTestQuillonObject& object, ProtocolServer& server, const std::u16string& record) {
  // The object must be new to the handshake or at least willing to repeat it; KxapiInitEx is
  // refused without it.
  OutBstr nonce;
  object.GetNonce(&nonce);
  object.Validate(Bstr(nonce.Text()));
  // Each answer is queued before the call that uses it, because the call does not return until it
  // has been answered.
  server.Enqueue("GetServerSettings", {.packets = {FinalAnswer({TypedItem::Str("s")})}});
  OutBstr settings;
  EXPECT_EQ(object.KxapiInitEx(Bstr(record), &settings), S_OK);
  server.ClearCalls();
  server.Enqueue("GetLastChangeTimeRequest", {.packets = {FinalAnswer({TypedItem::Str("t")})}});
  OutBstr out;
  EXPECT_EQ(object.GenericFRecCall(Bstr(u"GetLastChangeTimeRequest"), Bstr(u"r"), &out), S_OK);
  const auto calls = server.CallsOf("GetLastChangeTimeRequest");
  // "<no call>" keeps a request that never arrived apart from one that came without a Cookie
  // header, which gives an empty string.
  return calls.empty() ? std::string("<no call>") : calls[0].http.Header("Cookie").value_or("");
}

// Cookies of objects made with false outlive a single object, so the order counts: the setter must
// receive the cookie before the other two send their requests.
TEST_F(StorageTest, ProcessCookiesAreSharedAndInstanceCookiesAreNot) {
  // The fixture's address makes the cookie name differ from those that other tests may have left
  // in the process-wide store.
  const std::string marker = "kxshared" + std::to_string(reinterpret_cast<uintptr_t>(this));
  CComPtr<TTestQuillonObject> setter = TTestQuillonObject::Make(false);
  OutBstr nonce;
  setter->GetNonce(&nonce);
  setter->Validate(Bstr(nonce.Text()));
  // Path=/ makes the cookie valid for every path on the server, so it does not depend on the
  // address a call uses.
  server_.Enqueue("GetServerSettings", {.packets = {FinalAnswer({TypedItem::Str("s")})},
                                        .headers = {{"Set-Cookie", marker + "=1; Path=/"}}});
  OutBstr settings;
  ASSERT_EQ(setter->KxapiInitEx(Bstr(InitRecord(ServerAddress())), &settings), S_OK);
  EXPECT_FALSE(setter->HasInstanceStorages());

  CComPtr<TTestQuillonObject> shared = TTestQuillonObject::Make(false);
  EXPECT_NE(CookieSent(*shared, server_, InitRecord(ServerAddress())).find(marker + "=1"), std::string::npos);
  CComPtr<TTestQuillonObject> own = TTestQuillonObject::Make(true);
  EXPECT_TRUE(own->HasInstanceStorages());
  // Looks for the name without "=1", so the cookie would be noticed with any value.
  EXPECT_EQ(CookieSent(*own, server_, InitRecord(ServerAddress())).find(marker), std::string::npos);
  // A second request for storages changes nothing.
  own->InitInstConnSettStorages();
  EXPECT_TRUE(own->HasInstanceStorages());
  for (TTestQuillonObject* o : {setter.get(), shared.get(), own.get()}) o->KxapiRelease();
}

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

using SetterTest = QuillonTest;

// Mode 0 counts as interactive just like mode 1, although each sends its own header text; only
// mode 2 turns the flag off.
TEST_F(SetterTest, ExecutionModeReachesEveryRequest) {
  struct Case {
    int mode;
    const char* header;
    bool interactive;
  } cases[] = {{0, "NOT_SPECIFIED", true}, {1, "INTERACTIVE", true}, {2, "NON_INTERACTIVE", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    object_ = TTestQuillonObject::Make();
    // Set before Initialise, so that the very first request already carries the header.
    object_->ApplyExecutionMode(c.mode);
    server_.ClearCalls();
    Initialise();
    EXPECT_EQ(object_->GetProperties().Interactive, c.interactive);
    EXPECT_EQ(server_.CallsOf("GetServerSettings").at(0).http.Header("EXECUTION_MODE"), c.header);
    object_->KxapiRelease();
  }
  // object_ is still the one from the last case. A mode outside 0 to 2 throws before anything is
  // stored, so mode 2 remains, and it has also survived KxapiRelease.
  EXPECT_THROW(object_->ApplyExecutionMode(3), std::exception);
  EXPECT_EQ(object_->ExecutionMode(), 2);
}

// The flags are read after Initialise has made its request. By then kBasicAuthOnce looks the same
// as kBasicAuthDoNotAdd in both flags, and only kBasicAuthAlways keeps them on; the chosen mode
// itself stays readable in all three cases.
TEST_F(SetterTest, BasicHeaderModes) {
  struct Case {
    uint8_t mode;
    bool addAfterFirstRequest;
  } cases[] = {{kBasicAuthDoNotAdd, false}, {kBasicAuthOnce, false}, {kBasicAuthAlways, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    object_ = TTestQuillonObject::Make();
    // The mode has to be chosen before Initialise, since the flags checked below are read right
    // after it.
    object_->SetExternalBasicAuthHeaderMode(c.mode);
    Initialise();
    EXPECT_EQ(object_->BasicAuthHeaderMode(), c.mode);
    EXPECT_EQ(object_->GetProperties().AddBasicAuthHeader, c.addAfterFirstRequest);
    EXPECT_EQ(object_->GetProperties().ForceBasicAuthHeader, c.addAfterFirstRequest);
    object_->KxapiRelease();
  }
}

}  // namespace
}  // namespace kxtest
