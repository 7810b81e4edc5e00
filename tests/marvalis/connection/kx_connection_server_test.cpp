// The connection against the loopback server through the real transport: the init request and
// what the connection reads back, the server events and their veto, the order in which settings
// reach a new transport, keep-alive, the reconnect lock, release and the connection's end.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "connection/connection_settings.h"
#include "kx/codepage.h"
#include "kx/com/comvariant.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/safearray.h"
#include "kx_connection_fixture.h"
#include "performance_monitor_double.h"
#include "runtime/helpers/process_helper.h"
#include "support/recording_transport.h"

namespace {

using kxtest::AdvisedSink;
using kxtest::Bstr;
using kxtest::ErrorText;
using kxtest::FieldItems;
using kxtest::OutBstr;

// What the server answers at initialisation in most tests.
const FieldItems kSettings = {{"BRAND", "B1"},
                              {"BRAND_DISPLAY_NAME", "Brand One"},
                              {"SERVER_ADDRESS", "srv-address"},
                              {"EXTERNAL_AUTH_DATA_EXISTS", "Y"},
                              {"ZEL_VERSION_COMPATIBLE", "Y"},
                              {"ASYNC_MAIL_ENABLED", "yes"}};

// The server events a sink saw, as "Name(arguments)".
class ZelEventLog {
 public:
  // The returned handler captures `this`, so the log must outlive each sink built from it. Every
  // event is answered with the same `answer`; one made with VARIANT_FALSE therefore vetoes the
  // first event that asks.
  KxSinkHandler Handler(VARIANT_BOOL answer = VARIANT_TRUE) {
    return [this, answer](DISPID dispid, DISPPARAMS* params, VARIANT* result) -> HRESULT {
      std::u16string line = Name(dispid) + u"(";
      // DISPPARAMS holds the arguments last to first, so the loop runs from cArgs down to 1 to
      // write them in declared order. With two arguments it reads rgvarg[1], then rgvarg[0]. The
      // index is unsigned, which is why the loop stops at 1 and subtracts inside.
      for (UINT i = params->cArgs; i > 0; --i) {
        line += kxtest::VariantText(params->rgvarg[i - 1]);
        // i is 1 at the last declared argument, so the comma stands only between arguments and an
        // event without any is written as "Name()".
        if (i > 1) line += u",";
      }
      Note(line + u")");
      // IDispatch::Invoke allows a null result when the caller wants no return value; the event is
      // logged either way.
      if (result) {
        result->vt = VT_BOOL;
        result->boolVal = answer;
      }
      return S_OK;
    };
  }
  void Note(std::u16string line) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(std::move(line));
  }
  // Returns a copy made under the lock, so a test can walk the lines while a further event is
  // being noted.
  std::vector<std::u16string> Lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }

  static std::u16string Name(DISPID dispid) {
    switch (dispid) {
      case ZelEventId::OnConnectingServer: return u"OnConnectingServer";
      case ZelEventId::OnConnectServer: return u"OnConnectServer";
      case ZelEventId::OnDisconnectingServer: return u"OnDisconnectingServer";
      case ZelEventId::OnDisconnectServer: return u"OnDisconnectServer";
      // An unexpected event is still logged and so breaks an exact comparison of the lines. Only
      // the last digit of its id is shown: 17 becomes "Event7".
      default: return u"Event" + std::u16string(1, static_cast<char16_t>(u'0' + dispid % 10));
    }
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::u16string> lines_;
};

// A byte-array VARIANT (certificate keys are bytes).
CComVariant Bytes(std::initializer_list<BYTE> bytes) {
  // Stays VT_EMPTY until the array is filled, so a failed allocation gives back an empty VARIANT
  // rather than one pointing at no array.
  CComVariant value;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) return value;
  BYTE* data = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)))) {
    std::copy(bytes.begin(), bytes.end(), data);
    // Accessing the data locks the array, and a locked array cannot be destroyed; it must be
    // unlocked before the VARIANT takes it over.
    SafeArrayUnaccessData(array);
  }
  // From here the VARIANT owns the array and frees it when it is cleared, so nothing here calls
  // SafeArrayDestroy.
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = array;
  return value;
}

class ConnectionServerTest : public kxtest::ConnectionTest {
 protected:
  // The address with the endpoint that the connection adds by itself; tests pass Address() in and
  // expect this text in the events, in SERVER and in ServerName.
  std::u16string Url() const { return Address() + u"/wcomsrv.dll"; }
  void TearDown() override {
    // The process helper is global. Clearing it here also covers a test that an ASSERT ended
    // early, so that its monitor does not stay set for the next test. It happens before the base
    // class takes down its own part.
    Global::SetProcessHelper(nullptr);
    ConnectionTest::TearDown();
  }
  VARIANT_BOOL Connected() {
    // Starts as not connected, so a getter that fails without writing reads as VARIANT_FALSE
    // besides failing the expectation.
    VARIANT_BOOL connected = VARIANT_FALSE;
    EXPECT_EQ(Connection()->get_Connected(&connected), S_OK);
    return connected;
  }
  std::u16string MachineName() const { return std::u16string(CKxConnection::ComputerName().GetString()); }
  // "ZEL_VERSION" as the product information gives it, e.g. "12.53" for 12.5.3.
  std::pair<std::string, std::string> ExpectedVersion() {
    // Without product information the result is a pair of empty texts, and the caller then expects
    // no version fields in the init record.
    CComPtr<_IKxConnectionAccess> access = connection_.try_as<_IKxConnectionAccess>();
    CComPtr<IProductInfo2> info;
    if (!access || FAILED(access->ProductInfo(&info)) || !info) return {};
    LONG major = 0, minor = 0, minorMinor = 0, build = 0;
    EXPECT_EQ(info->get_ZnVersionEx(&major, &minor, &minorMinor, &build), S_OK);
    // Only the first two numbers are parted by a dot; the third follows the second directly, and
    // the build number travels as a field of its own.
    return {std::to_string(major) + "." + std::to_string(minor) + std::to_string(minorMinor), std::to_string(build)};
  }
};

TEST_F(ConnectionServerTest, InitialisationSendsItsRecordAndReadsTheServerBack) {
  ZelEventLog events;
  // The sink has to be advised before the initialisation, since both events it should see are
  // fired during that call.
  AdvisedSink sink = Advise(Connection(), DIID__DIZelEvents, events.Handler());
  ScriptSettings(kSettings);

  ASSERT_EQ(Connection()->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(Connected(), VARIANT_TRUE);
  // InitConnectionEx takes no domain, and the connecting event reports "DEFAULT" in its place. The
  // address arrives already completed with the endpoint.
  EXPECT_EQ(events.Lines(), (std::vector<std::u16string>{u"OnConnectingServer(DEFAULT," + Url() + u")",
                                                         u"OnConnectServer()"}));

  // The comparison below covers the order of the fields as well as their values: SERVER,
  // client_machine, then the version and the build number.
  FieldItems expected = {{"SERVER", KxToUtf8(Url())}, {"client_machine", KxToUtf8(MachineName())}};
  const auto version = ExpectedVersion();
  if (!version.first.empty()) {
    expected.push_back({"ZEL_VERSION", version.first});
    expected.push_back({"ZEL_BUILD_NUMBER", version.second});
  }
  EXPECT_EQ(InitRecordSent(), expected);

  OutBstr text;
  EXPECT_EQ(Connection()->get_Brand(&text), S_OK);
  EXPECT_EQ(text.Text(), u"B1");
  EXPECT_EQ(Connection()->get_BrandDisplayName(&text), S_OK);
  EXPECT_EQ(text.Text(), u"Brand One");
  EXPECT_EQ(Connection()->get_ServerAddress(&text), S_OK);
  EXPECT_EQ(text.Text(), u"srv-address");
  EXPECT_EQ(Connection()->get_DomainName(&text), S_OK);
  EXPECT_EQ(text.Text(), u"DEFAULT");
  // Settings by exact name; a name the server did not send is an empty text.
  EXPECT_EQ(Connection()->GetServerSetting(Bstr(u"EXTERNAL_AUTH_DATA_EXISTS"), &text), S_OK);
  EXPECT_EQ(text.Text(), u"Y");
  EXPECT_EQ(Connection()->GetServerSetting(Bstr(u"external_auth_data_exists"), &text), S_OK);
  // The stand-by text "<null>" tells a null BSTR from an empty one: a setting that is not found
  // must answer an empty text, not null. The lower-cased name shows that the lookup respects case.
  EXPECT_EQ(text.Text(u"<null>"), u"");
  EXPECT_EQ(Connection()->GetServerSetting(Bstr(u"LOGIN_METADATA"), &text), S_OK);
  EXPECT_EQ(text.Text(u"<null>"), u"");
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(Connection()->get_IsServerCompatible(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  // This getter belongs to the later interface IKxConnection7, so it is reached through a query.
  // The server's "yes" has to count as true here, just as "Y" does for the compatibility flag
  // above.
  EXPECT_EQ(CComPtr<IKxConnection>(Connection()).try_as<IKxConnection7>()->get_AsyncMailEnabled(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(Connection()->get_ExternalAuthenticationEnabled(&flag), S_OK);
  // False although the server sent EXTERNAL_AUTH_DATA_EXISTS as "Y": that setting alone does not
  // switch external authentication on.
  EXPECT_EQ(flag, VARIANT_FALSE);
}

TEST_F(ConnectionServerTest, AddressInCapitalsIsKeptLowerCasedWithItsEndpoint) {
  ScriptSettings(kSettings);
  std::u16string address = Address() + u"/";
  // Only the letters a to z are raised; digits, dots, colons and slashes stay as they are, so
  // lower-casing the result gives the original address plus the slash.
  for (char16_t& c : address)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  // "/ZNBIN/": the same address in capitals, ending in a slash.
  ASSERT_EQ(Connection()->InitConnection(Bstr(address), Bstr(u"dom"), Bstr(u"")), S_OK) << KxToUtf8(ErrorText());
  OutBstr text;
  EXPECT_EQ(Connection()->get_ServerURL(&text), S_OK);
  // Both changes are undone: the capitals are lowered and the closing slash is gone. ServerName
  // below is the same text with the endpoint added.
  EXPECT_EQ(text.Text(), Address());
  EXPECT_EQ(Connection()->get_ServerName(&text), S_OK);
  EXPECT_EQ(text.Text(), Url());
  EXPECT_EQ(Connection()->get_DomainName(&text), S_OK);
  // The domain goes the other way from the address: "dom" is kept in capitals.
  EXPECT_EQ(text.Text(), u"DOM");

  // After the release every state text is null again.
  ASSERT_EQ(Connection()->ReleaseConnection(), S_OK);
  // Pointers to members let one loop put the same two demands to all four getters: S_FALSE as the
  // answer and a null text, not an empty one.
  HRESULT (IKxConnection::*getters[])(BSTR*) = {&IKxConnection::get_ServerName, &IKxConnection::get_ServerURL,
                                                 &IKxConnection::get_ServerAddress, &IKxConnection::get_DomainName};
  for (auto getter : getters) {
    EXPECT_EQ((Connection()->*getter)(&text), S_FALSE);
    EXPECT_TRUE(text.IsNull());
  }
  EXPECT_EQ(Connected(), VARIANT_FALSE);
}

// The test-recording pair goes right after SERVER, only with a profile and an option other than -1.
TEST_F(ConnectionServerTest, TestRecordingValuesGoIntoTheInitRecord) {
  struct Case {
    std::u16string profile;
    LONG option;
    bool sent;
  } cases[] = {{u"", 3, false}, {u"C:\\rec", -1, false}, {u"C:\\rec", 3, true}, {u"C:\\rec", 0, true}};
  for (const Case& c : cases) {
    // Each case gets a new connection, so a profile or an option put by an earlier row cannot leak
    // into the next.
    CComPtr<IKxConnection> connection = MakeConnection();
    CComPtr<IUnitTestSupport> recording = connection.try_as<IUnitTestSupport>();
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->put_UnitTestProfile(Bstr(c.profile)), S_OK);
    EXPECT_EQ(recording->put_UnitTestEnviromentOption(c.option), S_OK);
    // Forgets the calls of the row before, so that the init record read below is the one of this
    // case.
    Server().ClearCalls();
    ScriptSettings(kSettings);
    ASSERT_EQ(connection->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
    const FieldItems record = InitRecordSent();
    // The size is asserted before the record is indexed, because a short record would otherwise be
    // read past its end.
    ASSERT_GE(record.size(), 2u);
    EXPECT_EQ(record[0].first, "SERVER");
    // With the pair the record begins SERVER, UnitTest, FilePath, client_machine; without it
    // client_machine moves up to the second place. For the third row that means UnitTest "3" and
    // FilePath "C:\rec".
    if (c.sent) {
      ASSERT_GE(record.size(), 4u);
      EXPECT_EQ(record[1], (std::pair<std::string, std::string>{"UnitTest", std::to_string(c.option)}));
      EXPECT_EQ(record[2], (std::pair<std::string, std::string>{"FilePath", KxToUtf8(c.profile)}));
      EXPECT_EQ(record[3].first, "client_machine");
    } else {
      EXPECT_EQ(record[1].first, "client_machine");
    }
  }
}

TEST_F(ConnectionServerTest, AVetoOfTheConnectingEventRefusesBeforeTheServerIsAsked) {
  ZelEventLog events;
  AdvisedSink sink = Advise(Connection(), DIID__DIZelEvents, events.Handler(VARIANT_FALSE));
  // No server is asked, so any web address serves.
  EXPECT_EQ(Connection()->InitConnection(Bstr(u"HTTPS://Srv.Example/ZnBin/"), Bstr(u""), Bstr(u"")),
            KX_HR(0x80040708));
  EXPECT_EQ(ErrorText(), u"This method is disabled by event handler.");
  // Exactly one line: after the veto OnConnectServer must not follow.
  EXPECT_EQ(events.Lines(),
            (std::vector<std::u16string>{u"OnConnectingServer(DEFAULT,https://srv.example/znbin/wcomsrv.dll)"}));
  EXPECT_EQ(Connected(), VARIANT_FALSE);
  EXPECT_EQ(Server().CallCount("GetServerSettings"), 0u);
}

// How several sinks decide: the first veto is final, a non-boolean zero stops the round and
// consents, no sink consents, and a sink unadvised by an earlier one is not called.
TEST_F(ConnectionServerTest, SinksOfTheConnectingEventDecideInTurn) {
  enum class First { Vetoes, AnswersZero, Unadvises, Absent };
  struct Case {
    First first;
    bool connects;
    bool secondCalled;
  } cases[] = {{First::Vetoes, false, false},
               {First::AnswersZero, true, false},
               {First::Unadvises, true, false},
               {First::Absent, true, true}};
  for (const Case& c : cases) {
    CComPtr<IKxConnection> connection = MakeConnection();
    int secondCalls = 0;
    // Declared before `first` because the handler of `first` refers to it, and locals are
    // destroyed in reverse order. It is filled only later, so that `first` is advised, and asked,
    // before it.
    AdvisedSink second;
    AdvisedSink first;
    if (c.first != First::Absent) {
      first = Advise(connection.get(), DIID__DIZelEvents, [&](DISPID dispid, DISPPARAMS*, VARIANT* result) -> HRESULT {
        // The other events pass through this handler too; only the connecting event is answered,
        // so the case decides nothing else.
        if (dispid != ZelEventId::OnConnectingServer) return S_OK;
        if (c.first == First::Vetoes) {
          result->vt = VT_BOOL;
          result->boolVal = VARIANT_FALSE;
        } else if (c.first == First::AnswersZero) {
          // A zero that is not VT_BOOL is no veto, but it still ends the round: the connection
          // goes on and the second sink is not asked.
          result->vt = VT_I4;
          result->lVal = 0;
        } else {
          // Removes the second sink while the round of events is running. The round must notice
          // this and not call a sink that was on the list when it began.
          second.Unadvise();
        }
        return S_OK;
      });
    }
    // Leaves the result untouched, which counts as consent. In the Absent case this sink is the
    // only one, so the count also proves that it can be reached at all.
    second = Advise(connection.get(), DIID__DIZelEvents, [&](DISPID dispid, DISPPARAMS*, VARIANT*) -> HRESULT {
      if (dispid == ZelEventId::OnConnectingServer) ++secondCalls;
      return S_OK;
    });
    Server().ClearCalls();
    // A vetoed case never asks the server, so no answer is prepared for it.
    if (c.connects) ScriptSettings(kSettings);
    const HRESULT hr = connection->InitConnectionEx(Bstr(Address()));
    EXPECT_EQ(hr, c.connects ? S_OK : KX_HR(0x80040708)) << static_cast<int>(c.first);
    // Checks the refusal at the server itself: one request when the connection goes through, none
    // after a veto.
    EXPECT_EQ(Server().CallCount("GetServerSettings"), c.connects ? 1u : 0u) << static_cast<int>(c.first);
    EXPECT_EQ(secondCalls, c.secondCalled ? 1 : 0) << static_cast<int>(c.first);
  }
}

// The settings reach a new transport in one order, each only when set; the cookie, cleared by
// the credential setters after it, is not handed on, and certificate keys win over a certificate.
TEST_F(ConnectionServerTest, SettingsReachANewTransportInOrder) {
  // Must exist before InitConnectionEx, which is the call that makes the transport to be recorded.
  kxtest::RecordingTransport recording(TransportModule());
  CComObject<CConnectionSettings>* settings = nullptr;
  ASSERT_EQ(CComObject<CConnectionSettings>::CreateInstance(&settings), S_OK);
  // ATL's CreateInstance returns an object with a reference count of zero; `held` takes the first
  // reference and destroys the object at the end of the test.
  CComPtr<IConnectionSettings> held(static_cast<IConnectionSettings*>(static_cast<IConnectionSettingsInternal*>(settings)));
  // The cookie has to be set first, since the credential setters below are what clears it.
  // ApplyCookie missing from the recorded calls is the proof.
  ASSERT_EQ(held->SetCookie(Bstr(u"session=1")), S_OK);
  ASSERT_EQ(held->SetWebServerCredentials(Bstr(u"web"), Bstr(u"pw")), S_OK);
  ASSERT_EQ(held->SetProxyCredentials(Bstr(u"proxy"), Bstr(u"pw")), S_OK);
  ASSERT_EQ(held->SetProxy(Bstr(u"http://proxy"), 8080), S_OK);
  // Keys and a certificate are both set, so that the choice between them shows: SetClientCertKeys
  // is recorded and ApplyClientCert is not.
  ASSERT_EQ(held->SetCurrentCertificateKeys(Bytes({1, 2, 3}), Bytes({4, 5})), S_OK);
  ASSERT_EQ(held->put_ClientCert(CComVariant(u"certificate")), S_OK);
  ASSERT_EQ(held->put_ExecutionMode(EXECUTION_MODE_NON_INTERACTIVE), S_OK);
  ASSERT_EQ(held->put_BasicAuthHeaderMode(HEADER_MODE_ONCE), S_OK);
  ASSERT_EQ(held->put_UseInstanceCache(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Connection()->ImportConnectionSettings(held.get()), S_OK);
  // The connection keeps a copy: a later change of the given object is not seen.
  ASSERT_EQ(held->SetCookie(Bstr(u"late=1")), S_OK);

  // The transport is configured before the connecting event; a veto keeps the proxy, which
  // does not exist, from being asked anything.
  AdvisedSink veto = Advise(Connection(), DIID__DIZelEvents, [](DISPID dispid, DISPPARAMS*, VARIANT* result) -> HRESULT {
    if (dispid == ZelEventId::OnConnectingServer && result) {
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_FALSE;
    }
    return S_OK;
  });
  ASSERT_EQ(Connection()->InitConnectionEx(Bstr(Address())), KX_HR(0x80040708)) << KxToUtf8(ErrorText());
  EXPECT_EQ(recording.ObjectsMade(), 1);
  // The filter also names ApplyCookie and ApplyClientCert, which must not occur; without them in
  // the filter a wrong call would go unseen. The calls are compared in the order in which they
  // were made.
  EXPECT_EQ(recording.CallsAmong({u"UseInstanceCache", u"SetServerCredentials", u"SetProxyCredentialsEx", u"SetProxy",
                                  u"ApplyCookie", u"SetClientCertKeys", u"ApplyClientCert", u"SetExecutionMode",
                                  u"SetBasicAuthHeaderModeKey"}),
            (std::vector<std::u16string>{u"UseInstanceCache", u"SetServerCredentials", u"SetProxyCredentialsEx",
                                         u"SetProxy", u"SetClientCertKeys", u"SetExecutionMode",
                                         u"SetBasicAuthHeaderModeKey"}));
  // The handshake comes before the settings; the vetoed session is never opened.
  const auto calls = recording.CallsAmong({u"GetNonce", u"Validate", u"UseInstanceCache", u"KxapiInitEx"});
  EXPECT_EQ(calls, (std::vector<std::u16string>{u"GetNonce", u"Validate", u"UseInstanceCache"}));
  EXPECT_EQ(Server().CallCount("GetServerSettings"), 0u);
}

// A NUL inside the user name or the password cannot travel in the login record (scrambled, the
// password would even hide it): every road of the login refuses it with E_INVALIDARG before
// anything is sent, never a login with the text cut at the NUL.
TEST_F(ConnectionServerTest, ALoginTextHoldingANulIsRefusedOnEveryRoadAndSendsNothing) {
  ScriptSettings(kSettings);
  // The connection is opened first, so the refusals below come from the text and not from a
  // missing session.
  ASSERT_EQ(Connection()->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
  // The lengths are given explicitly because a string built from the bare literal would end at the
  // first NUL and the test would lose its point.
  const std::u16string nulUser(u"bob\0anyone", 11), nulPassword(u"pw\0anything", 12);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(Connection()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // Late bound: the member's HRESULT (DISP_E_EXCEPTION's code) and description.
  const auto lateBound = [&](const char16_t* member, const std::u16string& user, const std::u16string& password,
                             std::u16string& description) -> HRESULT {
    _variant_t texts[2];
    for (auto [value, text] : {std::pair{&texts[0], &user}, std::pair{&texts[1], &password}}) {
      value->vt = VT_BSTR;
      // SysAllocStringLen copies by length and so keeps the part behind the NUL. The _variant_t
      // owns the BSTR and frees it.
      value->bstrVal = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
    }
    try {
      // A failing call is reported as a thrown _com_error, which is turned back into an HRESULT
      // below so that all roads can be compared alike.
      KxDispatchCall(dispatch, member, DISPATCH_METHOD, {texts[0], texts[1]});
      return S_OK;
    } catch (const _com_error& error) {
      const _bstr_t text = error.Description();
        // An error may carry no description. Assigning a null pointer to the string is undefined,
        // so the text is then left empty and the comparison fails in the ordinary way.
        if (static_cast<const WCHAR*>(text)) description = static_cast<const WCHAR*>(text);
      return error.Error();
    }
  };
  // Two members, each called directly and through IDispatch. Every entry returns the HRESULT and
  // hands out the description, so the loop below need not know which road it is on.
  const struct {
    const char* road;
    std::function<HRESULT(const std::u16string&, const std::u16string&, std::u16string&)> login;
  } roads[] = {
      {"Login", [&](const std::u16string& user, const std::u16string& password, std::u16string& description) {
         const HRESULT hr = Connection()->Login(Bstr(user), Bstr(password));
         // The error text is fetched right after the call, before another call could replace it.
         description = ErrorText();
         return hr;
       }},
      {"LoginEx", [&](const std::u16string& user, const std::u16string& password, std::u16string& description) {
         CComPtr<IList> projects;
         const HRESULT hr = Connection()->LoginEx(Bstr(user), Bstr(password), &projects);
         description = ErrorText();
         return hr;
       }},
      {"Login, late bound", [&](const std::u16string& user, const std::u16string& password, std::u16string& description) {
         return lateBound(u"Login", user, password, description);
       }},
      {"LoginEx, late bound", [&](const std::u16string& user, const std::u16string& password,
                                  std::u16string& description) { return lateBound(u"LoginEx", user, password, description); }},
  };
  const struct {
    const char* name;
    std::u16string user, password, what;
  } texts[] = {{"in the password", u"bob", nulPassword, u"password"}, {"in the user name", nulUser, u"pw", u"user name"}};
  for (const auto& road : roads) {
    for (const auto& text : texts) {
      SCOPED_TRACE(std::string(road.road) + ", a NUL " + text.name);
      std::u16string description;
      EXPECT_EQ(road.login(text.user, text.password, description), E_INVALIDARG);
      EXPECT_EQ(description, u"The " + text.what + u" holds a NUL character, which the server cannot receive.");
    }
  }
  // Counted once after all eight combinations of road and text: none of them may have reached the
  // server.
  EXPECT_EQ(Server().CallCount("Login"), 0u);
}

// A setting put while a transport exists goes to the settings object and to that transport.
TEST_F(ConnectionServerTest, SettingsPutLaterGoToTheTransportToo) {
  kxtest::RecordingTransport recording(TransportModule());
  ScriptSettings(kSettings);
  ASSERT_EQ(Connection()->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
  // The initialisation makes transport calls of its own; remembering their number lets the
  // comparison below look only at what the three setters add.
  const size_t before = recording.Calls().size();
  EXPECT_EQ(Connection()->SetExecutionMode(EXECUTION_MODE_INTERACTIVE), S_OK);
  EXPECT_EQ(Connection()->SetBasicAuthHeaderMode(HEADER_MODE_ALWAYS), S_OK);
  EXPECT_EQ(Connection()->ApplyCookie(Bstr(u"c=1")), S_OK);
  const auto calls = recording.Calls();
  EXPECT_EQ(std::vector<std::u16string>(calls.begin() + static_cast<long>(before), calls.end()),
            (std::vector<std::u16string>{u"SetExecutionMode", u"SetBasicAuthHeaderModeKey", u"ApplyCookie"}));
  // A cookie the transport drops answers S_FALSE; invalid modes are refused before the transport
  // hears of them.
  EXPECT_EQ(Connection()->ApplyCookie(Bstr(u"bad name=1")), S_FALSE);
  EXPECT_EQ(Connection()->ApplyCookie(Bstr(u"split=a\r\nX-Injected: 1")), S_FALSE);
  // Taken after the two dropped cookies, because those may still have been handed to the
  // transport. From here the number must not change.
  const size_t afterCookies = recording.Calls().size();
  // The casts make values outside the enumerations, one above and one below, as a caller passing
  // plain numbers could.
  EXPECT_EQ(Connection()->SetExecutionMode(static_cast<KxAPI_EXECUTION_MODES>(3)), E_INVALIDARG);
  EXPECT_EQ(Connection()->SetBasicAuthHeaderMode(static_cast<KxAPI_BASIC_AUTH_HEADER_MODES>(-1)), E_INVALIDARG);
  EXPECT_EQ(recording.Calls().size(), afterCookies);
}

// Before InitConnectionEx the cookie is only kept, yet ApplyCookie tells already which texts the
// transport will drop a piece of (the same check): the answers before and after the transport
// exists are the same, also for a text holding a NUL (handed to the transport whole).
TEST_F(ConnectionServerTest, ADroppedCookieAnswersSFalseBeforeAndAfterInitialisation) {
  // One dropped piece is enough for S_FALSE, as "ok=1; lonely" shows, while the blank rest behind
  // a closing semicolon is not a piece. The length limit counts name, equals sign and value
  // together: 2 + 4094 = 4096 characters pass, 2 + 4095 = 4097 do not.
  const struct {
    const char* name;
    std::u16string cookie;
    HRESULT expected;
  } cases[] = {
      {"one cookie", u"c=1", S_OK},
      {"two cookies and blanks", u" a=1 ;  b=2 ;", S_OK},
      {"an empty text", u"", S_OK},
      {"a TAB inside a value", u"tab=a\tb", S_OK},
      {"a name with a blank", u"bad name=1", S_FALSE},
      {"a CR LF in a value", u"split=a\r\nX-Injected: 1", S_FALSE},
      {"a piece without =", u"ok=1; lonely", S_FALSE},
      {"a name outside ASCII", u"n\u00e4me=1", S_FALSE},
      {"a separator in the name", u"a@b=1", S_FALSE},
      {"a DEL in a value", u"d=\x7f", S_FALSE},
      {"a NUL in a value", std::u16string(u"n=1\0x", 5), S_FALSE},
      {"a pair at the length limit", u"a=" + std::u16string(4094, u'x'), S_OK},
      {"a pair over the length limit", u"a=" + std::u16string(4095, u'x'), S_FALSE},
  };
  // First round, without a transport: the answer can come only from the connection's own check of
  // the text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Connection()->ApplyCookie(Bstr(c.cookie)), c.expected);
  }
  ScriptSettings(kSettings);
  ASSERT_EQ(Connection()->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
  // The same table again, now with a transport to hand each cookie to. If the two checks drift
  // apart, one of the rounds fails, and the trace tells which.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", through the transport");
    EXPECT_EQ(Connection()->ApplyCookie(Bstr(c.cookie)), c.expected);
  }
}

// Invalid modes set before InitConnectionEx are refused by their setters and do not spoil it.
TEST_F(ConnectionServerTest, InvalidModesAreRefusedBeforeInitialisation) {
  EXPECT_EQ(Connection()->SetExecutionMode(static_cast<KxAPI_EXECUTION_MODES>(5)), E_INVALIDARG);
  EXPECT_EQ(Connection()->SetBasicAuthHeaderMode(static_cast<KxAPI_BASIC_AUTH_HEADER_MODES>(9)), E_INVALIDARG);
  ScriptSettings(kSettings);
  // The modes are handed to the transport during this call, so success shows that the refused
  // values were not kept.
  EXPECT_EQ(Connection()->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
}

TEST_F(ConnectionServerTest, KeepConnectionOnlySwitchesTheTransport) {
  kxtest::RecordingTransport recording(TransportModule());
  ScriptSettings(kSettings);
  ASSERT_EQ(Connection()->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(Connection()->put_KeepConnection(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Connection()->put_KeepConnection(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Connection()->put_KeepConnection(VARIANT_TRUE), S_OK);
  VARIANT_BOOL keep = VARIANT_FALSE;
  EXPECT_EQ(Connection()->get_KeepConnection(&keep), S_OK);
  EXPECT_EQ(keep, VARIANT_TRUE);
  // The recorder writes the argument behind the colon: switching on passes "Keep", switching off
  // an empty text. Each put makes one call, in the order of the puts.
  EXPECT_EQ(recording.CallsAmong({u"PingToServer"}),
            (std::vector<std::u16string>{u"PingToServer:Keep", u"PingToServer:", u"PingToServer:Keep"}));
  // Setting the switch must not itself send a ping, so the server has counted none.
  EXPECT_EQ(Server().CallCount("PingToServer"), 0u);
}

// Locked, the connection keeps its server session: a new initialisation and the release refuse.
TEST_F(ConnectionServerTest, TheReconnectLockKeepsTheSessionOpen) {
  kxtest::RecordingTransport recording(TransportModule());
  ScriptSettings(kSettings);
  ASSERT_EQ(Connection()->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
  ASSERT_EQ(Connection()->put_ClientType(Bstr(u"Host")), S_OK);
  ASSERT_EQ(Connection()->put_AllowReconnect(VARIANT_FALSE), S_OK);
  // Even the same address is refused while locked. The counts below show that the refusal comes
  // early: no second settings request and no second transport.
  EXPECT_EQ(Connection()->InitConnectionEx(Bstr(Address())), KX_HR(0x80040436));
  EXPECT_EQ(ErrorText(), u"Reconnection is not allowed");
  EXPECT_EQ(Connection()->ReleaseConnection(), KX_HR(0x80040436));
  EXPECT_EQ(ErrorText(), u"Reconnection is not allowed");
  EXPECT_EQ(Connected(), VARIANT_TRUE);
  EXPECT_EQ(Server().CallCount("GetServerSettings"), 1u);
  EXPECT_TRUE(recording.CallsAmong({u"KxapiRelease"}).empty());
  EXPECT_EQ(recording.ObjectsMade(), 1);
}

TEST_F(ConnectionServerTest, AVetoOfTheDisconnectingEventKeepsTheTransport) {
  kxtest::RecordingTransport recording(TransportModule());
  ScriptSettings(kSettings);
  ASSERT_EQ(Connection()->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
  // Advised only after the initialisation. The handler answers the disconnecting event alone and
  // leaves the result of any other untouched.
  AdvisedSink veto = Advise(Connection(), DIID__DIZelEvents, [](DISPID dispid, DISPPARAMS*, VARIANT* result) -> HRESULT {
    if (dispid == ZelEventId::OnDisconnectingServer && result) {
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_FALSE;
    }
    return S_OK;
  });
  EXPECT_EQ(Connection()->ReleaseConnection(), KX_HR(0x80040708));
  EXPECT_EQ(Connected(), VARIANT_TRUE);
  EXPECT_TRUE(recording.CallsAmong({u"KxapiRelease"}).empty());
  // With the sink gone nothing objects any more. The same release now succeeds, which shows that
  // the vetoed attempt left the connection in working order.
  veto.Unadvise();
  EXPECT_EQ(Connection()->ReleaseConnection(), S_OK);
  // Exactly one release over both attempts, so the vetoed one did not reach the transport.
  EXPECT_EQ(recording.CallsAmong({u"KxapiRelease"}).size(), 1u);
}

// The connection's end closes what a release closes, whatever the reconnect lock says, and
// leaves the monitor holding nothing of it.
TEST_F(ConnectionServerTest, TheLastReleaseClosesTheServerConnection) {
  for (const bool locked : {false, true}) {
    kxtest::RecordingTransport recording(TransportModule());
    CComPtr<kxtest::PerformanceMonitorDouble> monitor = kxtest::MakeFake<kxtest::PerformanceMonitorDouble>();
    Global::SetProcessHelper(static_cast<IKxPerformanceMonitor*>(monitor.get()));
    CComPtr<IKxConnection> connection = MakeConnection();
    // A raw pointer on purpose: a counted one would keep the connection alive past its last
    // release. Later it is only compared, never dereferenced.
    const IDispatch* identity = connection.get();
    // A sink that only the connection keeps: nothing of the test holds the connection but
    // `connection`.
    ZelEventLog events;
    {
      // The container and the point are references to the connection as well; the enclosing block
      // drops them before the end is tested.
      CComPtr<IConnectionPointContainer> container = connection.try_as<IConnectionPointContainer>();
      ASSERT_TRUE(container);
      CComPtr<IConnectionPoint> point;
      ASSERT_EQ(container->FindConnectionPoint(DIID__DIZelEvents, &point), S_OK);
      CComPtr<IDispatch> sink;
      ASSERT_EQ(KxCreateDispatchSink(DIID__DIZelEvents, events.Handler(), &sink), S_OK);
      // The cookie is not kept, because the sink is never unadvised: it has to be still attached
      // when the connection ends, to hear the last two events.
      DWORD cookie = 0;
      ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    }
    ScriptSettings(kSettings);
    ASSERT_EQ(connection->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
    // Under this lock ReleaseConnection would be refused; the end of the object must close the
    // session all the same.
    if (locked) {
      ASSERT_EQ(connection->put_ClientType(Bstr(u"Host")), S_OK);
      ASSERT_EQ(connection->put_AllowReconnect(VARIANT_FALSE), S_OK);
    }

    // Everything checked below has to happen inside this assignment, as the destructor runs here.
    connection = nullptr;  // the last reference
    const auto lines = events.Lines();
    // Guards the step back by two from the end. The connecting events stand at the front of the
    // log, so only the last two lines are compared.
    ASSERT_GE(lines.size(), 2u) << locked;
    EXPECT_EQ(std::vector<std::u16string>(lines.end() - 2, lines.end()),
              (std::vector<std::u16string>{u"OnDisconnectingServer()", u"OnDisconnectServer()"}))
        << locked;
    EXPECT_EQ(recording.CallsAmong({u"KxapiRelease"}).size(), 1u) << locked;
    const auto calls = monitor->Calls();
    ASSERT_FALSE(calls.empty());
    // It has to be the very last call, so that the monitor hears of no connection after it was
    // told to forget it.
    EXPECT_EQ(calls.back().method, u"UnregisterConnection") << locked;
    EXPECT_EQ(calls.back().connection, identity) << locked;
    // Takes the double out of the global before this round's monitor goes out of scope; the next
    // round sets its own.
    Global::SetProcessHelper(nullptr);
  }
}

TEST_F(ConnectionServerTest, TheMonitorHearsOfTheServer) {
  CComPtr<kxtest::PerformanceMonitorDouble> monitor = kxtest::MakeFake<kxtest::PerformanceMonitorDouble>();
  Global::SetProcessHelper(static_cast<IKxPerformanceMonitor*>(monitor.get()));
  CComPtr<IKxConnection> connection = MakeConnection();
  // A copy, so the two additional settings stay within this test.
  FieldItems settings = kSettings;
  settings.push_back({"PERFORMANCE_MONITOR_CLIENT_CONFIGURATION", "sample=5"});
  settings.push_back({"ServerCurrentTime", "2024-03-01 12:00:00"});
  ScriptSettings(settings);
  ASSERT_EQ(connection->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
  ASSERT_EQ(connection->ReleaseConnection(), S_OK);
  // The whole list is compared, so an additional or repeated call fails as well. The client
  // configuration and the time stem from the two settings added above.
  EXPECT_EQ(monitor->Methods(), (std::vector<std::u16string>{u"SetServerName", u"RegisterConnection",
                                                             u"ApplyClientConfiguration", u"SetServerTime",
                                                             u"UnregisterConnection"}));
  const auto calls = monitor->Calls();
  // The monitor is given the plain address, without the endpoint that the connecting event and
  // SERVER carry.
  EXPECT_EQ(calls[0].text, Address());
  EXPECT_EQ(calls[1].connection, static_cast<IDispatch*>(connection.get()));
  EXPECT_EQ(calls[2].text, u"sample=5");
  // An OLE date counts days from 30 December 1899: 1 March 2024 at noon is 45352.5, while 45000
  // falls in March 2023. The wide margin keeps a shift by a time zone from mattering.
  EXPECT_GT(monitor->ServerTime(), 45000.0);  // a date in 2024
}

TEST_F(ConnectionServerTest, ClientPerformanceDataGoesToTheServer) {
  ScriptSettings(kSettings);
  ASSERT_EQ(Connection()->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
  // The answer must be queued before the call, which waits for it and returns its text as the
  // response.
  Server().Enqueue("UpdateClientPerformanceData", kxtest::TextAnswer("noted"));
  OutBstr response;
  EXPECT_EQ(Connection()->UpdateClientPerformanceData(Bstr(u"perf-data"), &response), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(response.Text(), u"noted");
  const auto calls = Server().CallsOf("UpdateClientPerformanceData");
  ASSERT_EQ(calls.size(), 1u);
  // Asserted before the first argument is read, since a call without arguments would leave nothing
  // to index.
  ASSERT_FALSE(calls[0].arguments.empty());
  EXPECT_EQ(calls[0].arguments[0].value, "perf-data");
}

TEST_F(ConnectionServerTest, ProductInformationIsTheConnectionsOwn) {
  CComPtr<_IKxConnectionAccess> access = connection_.try_as<_IKxConnectionAccess>();
  ASSERT_TRUE(access);
  CComPtr<IProductInfo2> first, second;
  ASSERT_EQ(access->ProductInfo(&first), S_OK);
  ASSERT_EQ(access->ProductInfo(&second), S_OK);
  // Both calls must return the same object, not an equal one, hence the comparison of the
  // pointers.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(access->ProductInfo(nullptr), E_POINTER);
}

}  // namespace
