// The connection object on its own: address normalisation, the state it answers before any
// server, the reconnect lock's permission rule, the caller handshake, the process-wide switches
// and monitor, and the addresses it cannot reach.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "connection/kx_connection.h"
#include "kx/codepage.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "kx/errorinfo.h"
#include "kx_connection_fixture.h"
#include "performance_monitor_double.h"
#include "runtime/constants/module_values.h"
#include "runtime/helpers/process_helper.h"
#include "runtime_values.h"
#include "support/com_text.h"
#include "support/recording_transport.h"

namespace {

using kxtest::ErrorText;
using kxtest::OutBstr;
using kxtest::Text;

// CreateInstance hands out an object without a counted reference, as in ATL; QueryInterface takes
// the first one, which the returned pointer then owns. Failures are recorded and give a null
// pointer, so callers assert the result before using it.
CComPtr<IKxConnection> MakeConnection() {
  CComObject<CKxConnection>* object = nullptr;
  EXPECT_EQ(CComObject<CKxConnection>::CreateInstance(&object), S_OK);
  CComPtr<IKxConnection> connection;
  if (object) {
    EXPECT_EQ(object->QueryInterface(IID_IKxConnection, reinterpret_cast<void**>(&connection)), S_OK);
  }
  return connection;
}

std::u16string Normalized(const std::u16string& text) {
  return std::u16string(CKxConnection::NormalizeServerUrl(CBstr(text.c_str())).GetString());
}

TEST(ServerAddress, IsLowerCasedAndWebAddressesNameTheEndpoint) {
  struct Case {
    std::u16string given, kept;
  } cases[] = {
      {u"HTTPS://Srv.Example/ZnBin/", u"https://srv.example/znbin/wcomsrv.dll"},
      {u"http://h/x", u"http://h/x/wcomsrv.dll"},
      {u"http://h/x/", u"http://h/x/wcomsrv.dll"},
      // An address naming the endpoint anywhere is only lower-cased.
      {u"http://h/x/WCOMSRV.DLL?a", u"http://h/x/wcomsrv.dll?a"},
      {u"http://h/wcomsrv.dll.old/x", u"http://h/wcomsrv.dll.old/x"},
      // Not a web address: only lower-cased.
      {u"SRV1", u"srv1"},
      {u"ftp://Host/", u"ftp://host/"},
  };
  for (const Case& c : cases) EXPECT_EQ(Normalized(c.given), c.kept) << KxToUtf8(c.given);
  // No address at all: the computer's own name.
  EXPECT_EQ(Normalized(u""), std::u16string(CKxConnection::ComputerName().GetString()));
  // Without this check two empty texts would satisfy the comparison above.
  EXPECT_FALSE(CKxConnection::ComputerName().IsEmpty());
}

TEST(ServerAddress, TheUrlEndsBeforeTheEndpoint) {
  struct Case {
    std::u16string kept, url;
  } cases[] = {
      {u"https://srv.example/znbin/wcomsrv.dll", u"https://srv.example/znbin"},
      {u"http://h/x/wcomsrv.dll?a", u"http://h/x"},
      {u"/wcomsrv.dll", u"/wcomsrv.dll"},  // only an occurrence after the first character cuts
      {u"srv1", u"srv1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::u16string(CKxConnection::ServerUrlWithoutEndpoint(CBstr(c.kept.c_str())).GetString()), c.url);
}

// Two kinds of "nothing yet" are kept apart: the server and domain texts answer S_FALSE with a
// null text, the brand answers S_OK with an empty one.
TEST(ConnectionState, TextsAreNullAndFlagsClearBeforeAnyServer) {
  CComPtr<IKxConnection> connection = MakeConnection();
  ASSERT_TRUE(connection);
  HRESULT (IKxConnection::*getters[])(BSTR*) = {&IKxConnection::get_ServerName, &IKxConnection::get_ServerURL,
                                                 &IKxConnection::get_ServerAddress, &IKxConnection::get_DomainName};
  for (auto getter : getters) {
    OutBstr text;
    EXPECT_EQ((connection.get()->*getter)(&text), S_FALSE);
    EXPECT_TRUE(text.IsNull());
    EXPECT_EQ((connection.get()->*getter)(nullptr), E_POINTER);
  }
  // The variable holds the opposite of the expected value before each getter, so a getter that
  // left it untouched would fail the check.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(connection->get_Connected(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(connection->get_AllowReconnect(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  OutBstr brand;
  EXPECT_EQ(connection->get_Brand(&brand), S_OK);
  // A null text would come back as the marker "<null>", so this tells an empty string from no
  // string.
  EXPECT_EQ(brand.Text(u"<null>"), u"");
  OutBstr setting;
  EXPECT_EQ(connection->GetServerSetting(kxtest::Bstr(u"BRAND"), &setting), S_OK);
  EXPECT_EQ(setting.Text(u"<null>"), u"");
}

TEST(ConnectionState, KeepConnectionNeedsAServer) {
  CComPtr<IKxConnection> connection = MakeConnection();
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->put_KeepConnection(VARIANT_TRUE), KX_HR(0x80040640));
  EXPECT_EQ(ErrorText(), u"Zel server is not connected.");
  // Only setting the switch needs a server; reading it succeeds at any time, and the refused
  // attempt above has left it off.
  VARIANT_BOOL keep = VARIANT_TRUE;
  EXPECT_EQ(connection->get_KeepConnection(&keep), S_OK);
  EXPECT_EQ(keep, VARIANT_FALSE);
}

// Without a user session only a client that said what it is may set the reconnect lock.
TEST(ReconnectLock, NeedsAClientTypeWithoutUserSession) {
  CComPtr<IKxConnection> connection = MakeConnection();
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->put_AllowReconnect(VARIANT_FALSE), KX_HR(0x80040514));
  EXPECT_EQ(ErrorText(),
            u"You do not have the required permissions to create the Command object. Contact your site administrator "
            u"to make sure that the relevant Command settings are correct.");
  // Starts at the opposite value again, to show that the refused call left reconnection allowed.
  VARIANT_BOOL allowed = VARIANT_FALSE;
  EXPECT_EQ(connection->get_AllowReconnect(&allowed), S_OK);
  EXPECT_EQ(allowed, VARIANT_TRUE);

  // Naming the client is the only thing that changes between the refused attempt and the accepted
  // one.
  EXPECT_EQ(connection->put_ClientType(kxtest::Bstr(u"Host")), S_OK);
  EXPECT_EQ(connection->put_AllowReconnect(VARIANT_FALSE), S_OK);
  EXPECT_EQ(connection->get_AllowReconnect(&allowed), S_OK);
  EXPECT_EQ(allowed, VARIANT_FALSE);
  // Locked: the connection cannot be moved to a server.
  EXPECT_EQ(connection->InitConnectionEx(kxtest::Bstr(u"http://h/x")), KX_HR(0x80040436));
  EXPECT_EQ(ErrorText(), u"Reconnection is not allowed");
  // Releasing is refused by the same lock, even though no server was ever connected.
  EXPECT_EQ(connection->ReleaseConnection(), KX_HR(0x80040436));
}

// An empty text is not hexadecimal here, so an empty nonce fails the check too.
bool IsLowerHex(const std::u16string& text) {
  if (text.empty()) return false;
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  return true;
}

// Only the letters a to f are raised, which is enough for a nonce that has passed IsLowerHex.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

TEST(CallerHandshake, OnlyTheLastNonceValidatesAndTheFlagStays) {
  // The class pointer is needed because Validated() is called on the object and not through an
  // interface. It owns nothing: the interface pointer queried below keeps the object alive.
  CComObject<CKxConnection>* object = nullptr;
  ASSERT_EQ(CComObject<CKxConnection>::CreateInstance(&object), S_OK);
  CComPtr<IKxConnection3> connection;
  ASSERT_EQ(object->QueryInterface(IID_IKxConnection3, reinterpret_cast<void**>(&connection)), S_OK);

  // Before any nonce nothing validates, not even an empty code.
  EXPECT_EQ(connection->Validate(nullptr, kxtest::Bstr(u"")), E_FAIL);
  EXPECT_FALSE(object->Validated());

  OutBstr first, second;
  ASSERT_EQ(connection->GetNonce(nullptr, &first), S_OK);
  // The second nonce replaces the first, which is refused below although it was handed out by the
  // same connection.
  ASSERT_EQ(connection->GetNonce(nullptr, &second), S_OK);
  EXPECT_TRUE(IsLowerHex(first.Text())) << kxtest::Utf8(first.Get());
  EXPECT_TRUE(IsLowerHex(second.Text())) << kxtest::Utf8(second.Get());
  EXPECT_NE(first.Text(), second.Text());
  // This failed request does not replace the current nonce: the second one still validates further
  // down.
  EXPECT_EQ(connection->GetNonce(nullptr, nullptr), E_POINTER);

  EXPECT_EQ(connection->Validate(nullptr, first.Get()), E_FAIL);
  EXPECT_FALSE(object->Validated());
  // The code is compared without regard to case: the nonce was handed out in lower case and is
  // accepted in upper case.
  EXPECT_EQ(connection->Validate(nullptr, kxtest::Bstr(Upper(second.Text()))), S_OK);
  EXPECT_TRUE(object->Validated());
  // A successful validation does not use the nonce up.
  EXPECT_EQ(connection->Validate(nullptr, second.Get()), S_OK);
  EXPECT_EQ(connection->Validate(nullptr, kxtest::Bstr(u"wrong")), E_FAIL);
  // A wrong code fails its own call but does not take back a validation already given.
  EXPECT_TRUE(object->Validated());
}

TEST(CallerHandshake, NoncesOfManyCallsDiffer) {
  // The temporary pointer is released at the end of this statement; the queried interface holds
  // its own reference and keeps the object alive.
  CComPtr<IKxConnection3> connection = MakeConnection().try_as<IKxConnection3>();
  ASSERT_TRUE(connection);
  std::set<std::u16string> seen;
  for (int i = 0; i < 200; ++i) {
    OutBstr nonce;
    ASSERT_EQ(connection->GetNonce(nullptr, &nonce), S_OK);
    seen.insert(nonce.Text());
  }
  // A set drops duplicates, so 200 entries after 200 calls mean that no nonce was repeated.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(ConnectionSwitches, AsyncMailAndProgressAreKept) {
  CComPtr<IKxConnection7> connection = MakeConnection().try_as<IKxConnection7>();
  ASSERT_TRUE(connection);
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(connection->get_AsyncMailEnabled(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(connection->put_AsyncMailEnabled(VARIANT_TRUE), S_OK);
  EXPECT_EQ(connection->get_AsyncMailEnabled(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);

  // The progress switch is the process's: another connection sees it.
  const LONG saved = Global::GetModuleValues().showProgress.load();
  // Made before the switch changes, so it must read the shared value on each call instead of one
  // remembered from its creation.
  CComPtr<IKxConnection> other = MakeConnection();
  EXPECT_EQ(connection->put_UsingProgress(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Global::GetModuleValues().showProgress.load(), 0);
  EXPECT_EQ(other->get_UsingProgress(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(connection->put_UsingProgress(VARIANT_TRUE), S_OK);
  EXPECT_EQ(other->get_UsingProgress(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  Global::GetModuleValues().showProgress.store(saved);
}

// Addresses that are not web addresses go to the old-generation server class, which nothing
// serves here: the remote-request failure, and no JWebRemApiLink is made.
TEST(UnreachableServer, OtherAddressesFailWithoutTheWebTransport) {
  // Has to exist before the first connection is made, so that a web transport created by either
  // case would be counted.
  kxtest::RecordingTransport recording(nullptr);
  // Another host is a remote request; an empty address names this computer, where the class of
  // the older server generation is registered nowhere.
  struct Case {
    std::u16string address;
    HRESULT expected;
  } cases[] = {{u"srv1", CO_E_SERVER_EXEC_FAILURE}, {u"", REGDB_E_CLASSNOTREG}};
  for (const Case& c : cases) {
    // Each address gets a fresh connection, so the first failure cannot influence the second.
    CComPtr<IKxConnection> connection = MakeConnection();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->InitConnectionEx(kxtest::Bstr(c.address)), c.expected)
        << kxtest::Utf8(CComBSTR(c.address.c_str()));
    // Starts as true, so the check shows that the getter reports the failed attempt as not
    // connected.
    VARIANT_BOOL connected = VARIANT_TRUE;
    EXPECT_EQ(connection->get_Connected(&connected), S_OK);
    EXPECT_EQ(connected, VARIANT_FALSE);
  }
  EXPECT_EQ(recording.ObjectsMade(), 0);
}

TEST(ConnectionObjects, CreatesStringMapsAndAnswersErrorSupport) {
  CComPtr<IKxConnection> connection = MakeConnection();
  ASSERT_TRUE(connection);
  CComPtr<IKxConnection_CreateMap> maker = connection.try_as<IKxConnection_CreateMap>();
  ASSERT_TRUE(maker);
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(maker->CreateBSTRMap(&first), S_OK);
  ASSERT_EQ(maker->CreateBSTRMap(&second), S_OK);
  // Both maps are held at this point, so different addresses mean different objects.
  EXPECT_NE(first.get(), second.get());
  EXPECT_TRUE(first.try_as<IBSTRMap>());
  EXPECT_EQ(maker->CreateBSTRMap(nullptr), E_POINTER);

  CComPtr<ISupportErrorInfo> support = connection.try_as<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  const IID answered[] = {IID_IKxConnection, KxIidOf<IUnitTestSupport>(), KxIidOf<IKxProgressNotify>(),
                          KxIidOf<IRequestReporter>(), KxIidOf<IConnectionPointContainer>(),
                          KxIidOf<_IPerformanceMonitorHelper>(), KxIidOf<IKxConnection_CreateMap>()};
  for (const IID& iid : answered) EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_OK);
  // S_FALSE is a success code too, so the answers have to be compared exactly; SUCCEEDED would
  // accept both.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<IDispatch>()), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<_IKxConnectionAccess>()), S_FALSE);
}

TEST(ConnectionObjects, TheLinkReachesTheConnectionObjectItself) {
  CComObject<CKxConnection>* object = nullptr;
  ASSERT_EQ(CComObject<CKxConnection>::CreateInstance(&object), S_OK);
  // Holds the reference that keeps the object alive for the test; the link below is a plain C++
  // reference and counts nothing.
  CComPtr<IUnknown> owner;
  ASSERT_EQ(object->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&owner)), S_OK);
  ILinkConnection& link = *object;
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(link.ConnectionObject(&dispatch), S_OK);
  ASSERT_TRUE(dispatch);
  EXPECT_TRUE(dispatch.try_as<IKxConnection>());
  // COM promises one fixed pointer per object for IUnknown only, so identity is compared through
  // that interface and not through IDispatch.
  EXPECT_EQ(dispatch.try_as<IUnknown>().get(), owner.get());
  EXPECT_EQ(link.ConnectionObject(nullptr), E_POINTER);
}

class ProcessMonitor : public ::testing::Test {
 protected:
  // The monitor belongs to the process and would otherwise reach the connections of later tests.
  // Clearing it here works even when an ASSERT ended the test early.
  void TearDown() override { Global::SetProcessHelper(nullptr); }
};

TEST_F(ProcessMonitor, IsKeptForEveryLaterConnection) {
  CComPtr<IKxConnection> connection = MakeConnection();
  ASSERT_TRUE(connection);
  CComPtr<_IPerformanceMonitorHelper> helper = connection.try_as<_IPerformanceMonitorHelper>();
  ASSERT_TRUE(helper);
  EXPECT_EQ(helper->SetPerformanceMonitor(nullptr), E_POINTER);
  // An object without the monitor interface is refused and changes nothing.
  CComPtr<IKxConnection> notAMonitor = MakeConnection();
  EXPECT_EQ(helper->SetPerformanceMonitor(notAMonitor.get()), E_NOINTERFACE);
  CComPtr<IUnknown> slot;
  // Attach takes over the reference that GetProcessHelper hands out without adding another, so the
  // slot's destructor gives it back exactly once.
  slot.Attach(Global::GetProcessHelper());
  EXPECT_FALSE(slot);

  CComPtr<kxtest::PerformanceMonitorDouble> monitor = kxtest::MakeFake<kxtest::PerformanceMonitorDouble>();
  ASSERT_EQ(helper->SetPerformanceMonitor(static_cast<IKxPerformanceMonitor*>(monitor.get())), S_OK);
  slot.Attach(Global::GetProcessHelper());
  // The cast goes through the monitor interface because an object with several interfaces can have
  // several IUnknown bases; this picks the one that was registered.
  EXPECT_EQ(slot.get(), static_cast<IUnknown*>(static_cast<IKxPerformanceMonitor*>(monitor.get())));

  // A later connection registers itself with it when it opens a transport (here one that fails).
  CComPtr<IKxConnection> later = MakeConnection();
  // The address fails as in the unreachable case, yet both calls below are recorded: the monitor
  // is told before the failure ends the attempt.
  EXPECT_TRUE(FAILED(later->InitConnectionEx(kxtest::Bstr(u"srv1"))));
  const auto calls = monitor->Calls();
  // Asserted and not merely expected, because the lines below index the first two calls. The order
  // counts: the server's name comes before the registration.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, u"SetServerName");
  EXPECT_EQ(calls[0].text, u"srv1");
  EXPECT_EQ(calls[1].method, u"RegisterConnection");
  // The registered connection is the later one and not the one through which the monitor was set,
  // so the monitor was found through the process.
  EXPECT_EQ(calls[1].connection, static_cast<IDispatch*>(later.get()));
}

}  // namespace
