// The project API's members through its own method tables against the loopback server: the
// handshake and session rules, the project session, discarded answers, file transfers, failures
// that leave the outs empty, Clone, the event sinks and the connection settings.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/caller_settings.h"
#include "api/jweb_rem_api_link.h"
#include "api_test_support.h"
#include "kx/files.h"
#include "kx/safearray.h"
#include "kx/variant.h"

namespace kxtest {
namespace {

using RemApiTest = ApiTest<TJWebRemApiLink>;

// A test queues answers on server_, calls members through one of the object's two interface
// tables, and checks three things: the result, the outs, and the call as the server received it.
// Api gives the newest table and FirstTable the oldest, while state that the interfaces do not
// show is read from api_ directly. The members build on one another: handshake, login, project
// session, and a clone that takes these over. The settings tests near the end mostly need no
// server answer, and the last one checks a plain function without an object.
IKxServerApi4* Api(TJWebRemApiLink& object) { return &object; }
// IKxServerApi is reachable both through IKxServerApi4 and through TLegacyTable, so a direct
// conversion would be ambiguous; naming the path picks the table.
IKxServerApi* FirstTable(TJWebRemApiLink& object) { return static_cast<TJWebRemApiLink::TLegacyTable*>(&object); }

TEST_F(RemApiTest, ARuleMemberBeforeTheHandshakeIsRefusedWithItsOutEmpty) {
  // Both tables run through the same checks, so a refusal that works in only one of them is
  // caught.
  for (IKxServerApi* table : {static_cast<IKxServerApi*>(Api(*api_)), FirstTable(*api_)}) {
    OutBstr out;
    EXPECT_EQ(table->PostBug(Bstr(u"record"), &out), E_UNEXPECTED);
    EXPECT_TRUE(out.IsNull());
    EXPECT_EQ(ErrorDescription(), u"Unauthorized use");
  }
  // The refusal is local: not even a failing request may reach the server before the handshake.
  EXPECT_TRUE(server_.Calls().empty());
}

TEST_F(RemApiTest, MembersWithTheSessionCheckNeedALoginTheOthersDoNot) {
  // Handshake only. GetKxParam needs more than that, whereas GetDomainList and GetProjectList
  // serve a client that has not logged in yet.
  Initialise();
  OutBstr refused;
  EXPECT_NE(Api(*api_)->GetKxParam(Bstr(u"p"), &refused), S_OK);
  EXPECT_TRUE(refused.IsNull());
  // The member is turned away before sending, so the server never sees the call.
  EXPECT_EQ(server_.CallCount("GetKxParam"), 0u);

  server_.Enqueue("GetDomainList", TextAnswer("domains"));
  server_.Enqueue("GetProjectList", TextAnswer("projects"));
  OutBstr domains, projects;
  ASSERT_EQ(Api(*api_)->GetDomainList(&domains), S_OK) << ErrorText();
  ASSERT_EQ(Api(*api_)->GetProjectList(Bstr(u"D1"), 1, &projects), S_OK) << ErrorText();
  EXPECT_EQ(domains.Text(), u"domains");
  EXPECT_EQ(projects.Text(), u"projects");
  const ServerCall call = server_.CallsOf("GetProjectList").at(0);
  // At least two, because a template for the out may follow the two arguments.
  ASSERT_GE(call.arguments.size(), 2u);
  EXPECT_EQ(call.arguments[0].value, "D1");
  // Numbers travel as text: the integer 1 arrives as "1".
  EXPECT_EQ(call.arguments[1].value, "1");
}

TEST_F(RemApiTest, MixedKindsTravelInOrderAndComeBackConverted) {
  LogIn();
  // The answer lists its items in the order of the member's outs: two integers, then two texts. A
  // swap would put 3 into actual and 12 into affected.
  server_.Enqueue("RunQuery", {.packets = {FinalAnswer({TypedItem::Pint(12), TypedItem::Pint(3),
                                                        TypedItem::Str("structure"), TypedItem::Str("data")})}});
  // Both start at -5, a value the answer does not contain, so an out that was never written stands
  // out.
  LONG actual = -5, affected = -5;
  OutBstr structure, data;
  ASSERT_EQ(Api(*api_)->RunQuery(Bstr(u"select 1"), 50, VARIANT_TRUE, Bstr(u"params"), &actual, &affected, &structure,
                                 &data),
            S_OK)
      << ErrorText();
  EXPECT_EQ(actual, 12);
  EXPECT_EQ(affected, 3);
  EXPECT_EQ(structure.Text(), u"structure");
  EXPECT_EQ(data.Text(), u"data");
  const ServerCall call = server_.CallsOf("RunQuery").at(0);
  ASSERT_EQ(call.arguments.size(), 8u);  // four arguments, four out templates
  EXPECT_EQ(call.arguments[0].value, "select 1");
  EXPECT_EQ(call.arguments[1].value, "50");
  // VARIANT_TRUE is -1 in memory but goes over the wire as "1".
  EXPECT_EQ(call.arguments[2].value, "1");
  EXPECT_EQ(call.arguments[3].value, "params");
  EXPECT_EQ(call.sessionId, 31);
}

TEST_F(RemApiTest, AnAnswerValueThatIsNoTextFailsTheMemberAndLeavesItsOutEmpty) {
  LogIn();
  // A byte stream where the member expects text.
  server_.Enqueue("GetBugValue", {.packets = {FinalAnswer({TypedItem::Stream("AAEC")})}});
  OutBstr out;
  // The call itself succeeds on the server; it is the conversion of the answer that fails, and the
  // member must report that instead of handing out something half converted.
  EXPECT_TRUE(FAILED(Api(*api_)->GetBugValue(Bstr(u"1"), &out)));
  EXPECT_TRUE(out.IsNull());
  // The error text names the member, which is how a caller can tell whose answer was unusable.
  EXPECT_NE(ErrorDescription().find(u"GetBugValue"), std::u16string::npos) << ErrorText();
}

TEST_F(RemApiTest, AServerErrorFailsTheMemberWithItsCodeAndNoOut) {
  LogIn();
  // The code is 0x80040202 written as a signed number. It must reach the caller as it is, not
  // replaced by a general failure.
  server_.Enqueue("PostBug", {.packets = {ErrorAnswer(-2147220990, "Bug is locked", "locked by someone")}});
  OutBstr out;
  EXPECT_EQ(Api(*api_)->PostBug(Bstr(u"record"), &out), static_cast<HRESULT>(-2147220990));
  EXPECT_TRUE(out.IsNull());
}

TEST_F(RemApiTest, ANullOutIsRefusedBeforeAnythingIsSent) {
  LogIn();
  // After a login the session check passes, so E_POINTER can only come from the null out.
  EXPECT_EQ(Api(*api_)->GetBugValue(Bstr(u"1"), nullptr), E_POINTER);
  EXPECT_EQ(server_.CallCount("GetBugValue"), 0u);
}

TEST_F(RemApiTest, ConnectProjectKeepsTheProjectSessionAndDisconnectEndsItEvenWhenItFails) {
  LogIn();
  // Of the two items only the text goes to the caller; the integer 808 stays in the object as the
  // project session.
  server_.Enqueue("ConnectProject", {.packets = {FinalAnswer({TypedItem::Str("connected"), TypedItem::Pint(808)})}});
  OutBstr connected;
  ASSERT_EQ(Api(*api_)->ConnectProject(Bstr(u"project"), &connected), S_OK) << ErrorText();
  EXPECT_EQ(connected.Text(), u"connected");
  EXPECT_EQ(api_->ProjectSessionId(), 808);

  server_.Enqueue("GetBugValue", TextAnswer("bug"));
  OutBstr bug;
  ASSERT_EQ(Api(*api_)->GetBugValue(Bstr(u"1"), &bug), S_OK);
  // Later calls carry the project session on their own; the caller never passes it.
  EXPECT_EQ(server_.CallsOf("GetBugValue").at(0).projectSessionId, 808);

  // The server refuses, and the caller gets that code, 0x80040201, but the object forgets the
  // project session all the same. Otherwise later calls would go on sending 808.
  server_.Enqueue("DisconnectProject", {.packets = {ErrorAnswer(-2147220991, "refused")}});
  EXPECT_EQ(Api(*api_)->DisconnectProject(), static_cast<HRESULT>(-2147220991));
  EXPECT_EQ(api_->ProjectSessionId(), -1);
}

TEST_F(RemApiTest, SsprSendMailWorksBeforeALoginAndDiscardsItsAnswer) {
  Initialise();
  server_.Enqueue("SSPRSendMail", TextAnswer("ignored"));
  // The member has no out parameter, yet a template for the answer's text is sent and the text
  // that comes back is dropped.
  EXPECT_EQ(Api(*api_)->SSPRSendMail(Bstr(u"mail")), S_OK) << ErrorText();
  const ServerCall call = server_.CallsOf("SSPRSendMail").at(0);
  ASSERT_EQ(call.arguments.size(), 2u);  // the request and one out template
  EXPECT_EQ(call.arguments[0].value, "mail");
}

TEST_F(RemApiTest, RepositoryFilesMoveWithTheirCalls) {
  LogIn();
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Files", nullptr));
  {
    // The block closes the stream before the upload, so the bytes are on disk when the member
    // opens the file. The test writes through the host's path, the member reads through the
    // platform's.
    std::ofstream file(KxHostPath(u"C:\\Files\\up.bin"), std::ios::binary);
    file << "upload bytes";
  }
  server_.Enqueue("UploadRepositoryFiles", TextAnswer("uploaded"));
  OutBstr uploaded;
  ASSERT_EQ(Api(*api_)->UploadRepositoryFiles(Bstr(u"up-request"), Bstr(u"C:\\Files\\up.bin"), &uploaded), S_OK)
      << ErrorText();
  EXPECT_EQ(uploaded.Text(), u"uploaded");
  const ServerCall up = server_.CallsOf("UploadRepositoryFiles").at(0);
  // The file travels with the call itself, so the server's record of this one call holds both the
  // request and the bytes.
  EXPECT_TRUE(up.upload);
  EXPECT_EQ(up.uploadedFile, "upload bytes");
  EXPECT_EQ(up.arguments.at(0).value, "up-request");

  WireAnswer answer = TextAnswer("downloaded");
  // The download is attached to an ordinary text answer: the text fills the out and the bytes go
  // to the file named in the call.
  answer.download = Download{.bytes = "file part"};
  server_.Enqueue("DownloadRepositoryFiles", answer);
  OutBstr downloaded;
  ASSERT_EQ(Api(*api_)->DownloadRepositoryFiles(Bstr(u"down-request"), Bstr(u"C:\\Files\\down.bin"), &downloaded),
            S_OK)
      << ErrorText();
  EXPECT_EQ(downloaded.Text(), u"downloaded");
  // Read in binary, so the comparison sees the bytes exactly as the member wrote them.
  std::ifstream file(KxHostPath(u"C:\\Files\\down.bin"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "file part");
}

TEST_F(RemApiTest, ACloneOfALoggedInObjectSendsAtOnceWithoutAPingThread) {
  // The setting has to be in place before LogIn, because the object is expected to have its ping
  // thread right after it.
  WriteKxRegistryString(u"WEB", u"PING_ENABLE", u"Y");
  // Session 64 differs from the 31 that LogIn() gives without arguments, so a clone showing 64 can
  // only have it from the original.
  LogIn(64, "s64");
  ASSERT_TRUE(api_->HasPingThread());
  // The project session 5 is opened before cloning, since the clone has to take it over as well.
  server_.Enqueue("ConnectProject", {.packets = {FinalAnswer({TypedItem::Str("c"), TypedItem::Pint(5)})}});
  OutBstr connected;
  ASSERT_EQ(Api(*api_)->ConnectProject(Bstr(u"p"), &connected), S_OK);

  CComPtr<IKxServerApi> clone;
  ASSERT_EQ(Api(*api_)->Clone(&clone), S_OK) << ErrorText();
  ASSERT_TRUE(clone);
  // The clone's pointer is its newest interface.
  CComPtr<IKxServerApi4> newest;
  ASSERT_EQ(clone->QueryInterface(IID_IKxServerApi4, reinterpret_cast<void**>(&newest)), S_OK);
  EXPECT_EQ(static_cast<void*>(newest.get()), static_cast<void*>(clone.get()));
  // This cast down to the class holds only because the clone was made inside this program and is
  // known to be a TJWebRemApiLink.
  auto* object = static_cast<TJWebRemApiLink*>(newest.get());
  // The original has a ping thread and the clone must not start a second one, although it counts
  // as authorized from the start.
  EXPECT_FALSE(object->HasPingThread());
  EXPECT_TRUE(object->Authorized());
  EXPECT_FALSE(object->KeepConnection());

  server_.Enqueue("GetBugValue", TextAnswer("from the clone"));
  OutBstr out;
  ASSERT_EQ(clone->GetBugValue(Bstr(u"7"), &out), S_OK) << ErrorText();
  EXPECT_EQ(out.Text(), u"from the clone");
  const ServerCall call = server_.CallsOf("GetBugValue").at(0);
  // No login or project call was made on the clone, so these three values were copied from the
  // original.
  EXPECT_EQ(call.sessionId, 64);
  EXPECT_EQ(call.sessionText, "s64");
  EXPECT_EQ(call.projectSessionId, 5);
  clone->KxapiRelease();
}

TEST_F(RemApiTest, SinksOfTheProgressInterfaceGetTheNoticesOthersArePassedOver) {
  LogIn();
  auto sink = CountingSink<IKxProgressNotify>::Make();
  auto stranger = CountingSink<IDomApiProgressNotify>::Make();
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(api_->FindConnectionPoint(IID_IKxProgressNotify, &point), S_OK);
  DWORD cookie = 0, strangerCookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IKxProgressNotify*>(sink.get()), &cookie), S_OK);
  // Whether the point accepts a sink of the other interface is left open, so the result is not
  // checked; what counts is that no notice reaches it.
  point->Advise(static_cast<IDomApiProgressNotify*>(stranger.get()), &strangerCookie);
  server_.Enqueue("GetBugValue", TextAnswer("bug"));
  OutBstr out;
  ASSERT_EQ(Api(*api_)->GetBugValue(Bstr(u"1"), &out), S_OK) << ErrorText();
  EXPECT_GE(sink->progress.load(), 2);  // 1 of 100 and 100 of 100
  EXPECT_EQ(sink->dataAvailable.load(), 1);
  EXPECT_EQ(stranger->progress.load(), 0);
  EXPECT_EQ(stranger->dataAvailable.load(), 0);
  point->Unadvise(cookie);
  // A cookie of 0 means the sink was not taken, so there is no connection to end.
  if (strangerCookie) point->Unadvise(strangerCookie);
}

// --- Connection settings ----------------------------------------------------------------------

TEST_F(RemApiTest, TheSecureLoginModeNeedsAPortNumber) {
  // With the mode on, the port has to be a real one: 0 is too low and 70000 lies above 65535, the
  // highest port number. With the mode off, 0 is accepted.
  const struct {
    VARIANT_BOOL force;
    INT port;
    HRESULT result;
  } cases[] = {{VARIANT_TRUE, 8443, S_OK}, {VARIANT_TRUE, 0, E_INVALIDARG}, {VARIANT_TRUE, 70000, E_INVALIDARG},
               {VARIANT_FALSE, 0, S_OK}};
  for (const auto& c : cases) {
    // Reset for each case, so a true left by the 8443 case cannot hide that a refused call changed
    // the setting.
    api_->GetProperties().UseSecurePort = false;
    EXPECT_EQ(Api(*api_)->SetLoginMode(c.force, c.port), c.result) << c.port;
    // True is expected for the first case only: the two refused ones must leave the mode off, and
    // the last one asks for it to be off.
    EXPECT_EQ(api_->GetProperties().UseSecurePort, c.result == S_OK && c.force == VARIANT_TRUE) << c.port;
  }
  // The last case, mode off with port 0, leaves 0 behind, so the 8443 of the first case does not
  // linger.
  EXPECT_EQ(api_->GetProperties().SecurePort, 0);
}

TEST_F(RemApiTest, TheBasicAuthenticationKeyTakesTheThreeModesOnly) {
  INT key = -1;
  ASSERT_EQ(Api(*api_)->GetBasicAuthHeaderModeKey(&key), S_OK);
  EXPECT_EQ(key, 0);
  // Starts with 2 because the key is 0 at first; setting 0 straight away would pass even if the
  // setter did nothing.
  for (INT mode : {2, 1, 0}) {
    ASSERT_EQ(Api(*api_)->SetBasicAuthHeaderModeKey(mode), S_OK);
    ASSERT_EQ(Api(*api_)->GetBasicAuthHeaderModeKey(&key), S_OK);
    EXPECT_EQ(key, mode);
  }
  // 256 is among the refused values because cut to one byte it would become 0, a valid mode. The
  // check has to see the whole integer.
  for (INT mode : {3, -1, 256}) EXPECT_EQ(Api(*api_)->SetBasicAuthHeaderModeKey(mode), E_INVALIDARG) << mode;
  ASSERT_EQ(Api(*api_)->GetBasicAuthHeaderModeKey(&key), S_OK);
  EXPECT_EQ(key, 0);
}

TEST_F(RemApiTest, ClientCertificatesTravelAsHandlesOrBytesNeverAsAddresses) {
  CComVariant none;
  ASSERT_EQ(Api(*api_)->GetClientCert(&none), S_OK);
  // Having no certificate is reported as the integer 0, not as an empty variant, so a caller can
  // always read lVal here.
  EXPECT_EQ(none.vt, VT_I4);
  EXPECT_EQ(none.lVal, 0);

  CComVariant unknown;
  unknown.vt = VT_I4;
  // An arbitrary number that was never given out as a handle. It must be refused and not followed
  // as if it were a pointer.
  unknown.lVal = 0x1234567;
  EXPECT_EQ(Api(*api_)->ApplyClientCert(unknown), E_INVALIDARG);
  // Text is refused too, even when it looks like an address.
  CComVariant text(u"0x7fff0000");
  EXPECT_EQ(Api(*api_)->ApplyClientCert(text), E_INVALIDARG);
  CComVariant empty;
  // An empty variant is a valid request for no certificate, unlike the two values before it.
  EXPECT_EQ(Api(*api_)->ApplyClientCert(empty), S_OK);
}

TEST_F(RemApiTest, CertificateKeysTravelAsByteArrays) {
  // Keys of a certificate the store does not hold: taken, and no certificate is in use after.
  const std::vector<uint8_t> serial = {0x01, 0x02, 0x03}, issuer = {0x30, 0x00};
  // Builds a variant that owns a new byte array; the caller has to clear it with VariantClear.
  auto bytes = [](const std::vector<uint8_t>& data) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(data.size()));
    void* raw = nullptr;
    // The array stays locked between access and unaccess, and raw may be used only within that
    // span.
    SafeArrayAccessData(value.parray, &raw);
    std::memcpy(raw, data.data(), data.size());
    SafeArrayUnaccessData(value.parray);
    return value;
  };
  VARIANT serialValue = bytes(serial), issuerValue = bytes(issuer);
  EXPECT_EQ(Api(*api_)->SetClientCertKeys(serialValue, issuerValue), S_OK) << ErrorText();
  // The arrays are still the caller's after the call, so they are cleared here.
  VariantClear(&serialValue);
  VariantClear(&issuerValue);

  CComVariant serialOut, issuerOut;
  ASSERT_EQ(Api(*api_)->GetClientCertKeys(&serialOut, &issuerOut), S_OK);
  for (const VARIANT* value : {static_cast<VARIANT*>(&serialOut), static_cast<VARIANT*>(&issuerOut)}) {
    ASSERT_EQ(value->vt, VT_ARRAY | VT_UI1);
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(value->parray, 1, &lower);
    SafeArrayGetUBound(value->parray, 1, &upper);
    // An empty array has an upper bound one below its lower bound: with 0 and -1 the length is -1
    // - 0 + 1 = 0. The outs are therefore real arrays without elements, not empty variants.
    EXPECT_EQ(upper - lower + 1, 0);
  }

  const struct {
    VARIANT value;
    HRESULT result;
  } cases[] = {{CComVariant(5), DISP_E_TYPEMISMATCH}, {CComVariant(u"01 02"), DISP_E_TYPEMISMATCH},
               {CComVariant(), S_OK}};
  for (const auto& c : cases) EXPECT_EQ(Api(*api_)->SetClientCertKeys(c.value, c.value), c.result) << c.value.vt;
}

TEST_F(RemApiTest, TheExecutionModeTakesTheThreeModesOnly) {
  EXPECT_EQ(Api(*api_)->SetExecutionMode(EXECUTION_MODE_NON_INTERACTIVE), S_OK);
  EXPECT_EQ(api_->ExecutionMode(), 2);
  // 3 is the first number past the non-interactive mode, 2; the cast is needed because the
  // enumeration has no name for it.
  EXPECT_EQ(Api(*api_)->SetExecutionMode(static_cast<KxAPI_EXECUTION_MODES>(3)), E_INVALIDARG);
  // A refused mode leaves the earlier one in force.
  EXPECT_EQ(api_->ExecutionMode(), 2);
}

// A cookie text the store takes whole answers S_OK; one with a piece it drops (a name that is no
// token, a CR or LF in a value, no "=") answers S_FALSE, and the valid pieces are kept either way.
TEST_F(RemApiTest, ACookieWithADroppedPieceAnswersSFalse) {
  Initialise();  // the cookie store keeps cookies for the server's address
  const struct {
    const char16_t* cookie;
    HRESULT result;
    const char16_t* kept;  // a cookie the store then holds, or null
  } cases[] = {
      {u"whole=1", S_OK, u"whole=1"},
      {u"one=1; two=2", S_OK, u"two=2"},
      {u"", S_OK, nullptr},
      {u"bad name=1; beside=1", S_FALSE, u"beside=1"},
      {u"semi:colon=1", S_FALSE, nullptr},
      {u"header=a\r\nX-Injected: 1", S_FALSE, nullptr},
      {u"feed=a\nb", S_FALSE, nullptr},
      {u"flag", S_FALSE, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.cookie));
    EXPECT_EQ(Api(*api_)->ApplyCookie(CComVariant(c.cookie)), c.result);
    // Searches instead of comparing the whole text, because the store is not emptied between the
    // cases and still holds what earlier ones left.
    if (c.kept) { EXPECT_NE(api_->GetCookieFromStoreText().find(c.kept), std::u16string::npos); }
  }
  // Checked after the loop: the line after the CR LF in the "header" case must not have slipped
  // into the store as a piece of its own.
  EXPECT_EQ(api_->GetCookieFromStoreText().find(u"Injected"), std::u16string::npos);
}

TEST_F(RemApiTest, CredentialsGivenByTheCallerAreKeptAsSetFromOutside) {
  // Neither a handshake nor a login comes first, so a caller can set credentials before
  // connecting.
  EXPECT_EQ(Api(*api_)->SetServerCredentials(Bstr(u"alice"), Bstr(u"pw")), S_OK);
  EXPECT_EQ(Api(*api_)->SetProxyCredentials(Bstr(u"proxy.example"), 3128, Bstr(u"bob"), Bstr(u"pw2")), S_OK);
  const QuillonObjectProperties& properties = api_->GetProperties();
  EXPECT_TRUE(properties.WebServ.Locked);
  EXPECT_TRUE(properties.Proxy.Locked);
  // SetProxyCredentials takes an address and a login in one call, and the proxy has a separate
  // flag for its credentials.
  EXPECT_TRUE(properties.Proxy.CredentialsLocked);
}

TEST(CookieLogText, ShowsTheNamesAndHidesEveryValue) {
  // A name ends at the first "=", so in "SESSION=abc=def" the second "=" belongs to the hidden
  // value. Empty pieces vanish and a leading space is cut, while a space before "=" stays. "last="
  // also shows as "last=***", so the log does not tell an empty value from a set one. A piece
  // without "=" has no value to hide and appears as it is.
  const struct {
    const char16_t* cookie;
    const char16_t* logged;
  } cases[] = {
      {u"a=1; b=two", u"a=***; b=***"},
      {u"SESSION=abc=def", u"SESSION=***"},
      {u" spaced = x ;;last=", u"spaced =***; last=***"},
      {u"flag", u"flag"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(CookieLogText(c.cookie), c.logged) << KxToUtf8(c.cookie);
}

}  // namespace
}  // namespace kxtest
