/*
 * Builds and takes down the connection a test works with. SetUp turns the transport's pings off,
 * loads the transport library, runs its per-user registration and only then makes the connection,
 * and each step stops the set-up when it fails. Tests queue the settings answer on the fixture's
 * server before the connection asks for it, and read the init record back from the calls the same
 * server recorded. Helpers that return a value report problems as non-fatal failures and hand back
 * something empty.
 */
#include "kx_connection_fixture.h"

#include "kx/codepage.h"
#include "kx/com/ocidl.h"
#include "kx/errorinfo.h"
#include "kx/registry.h"
#include "support/build_file.h"

namespace kxtest {

namespace {

// The transport's keep-alive pings are off: no ping reaches the server's record uninvited.
void DisablePings() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Brindle\\Corvana\\WEB", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string no = u"N";
  // The size is in bytes and includes the terminating null: "N" gives (1 + 1) * 2 = 4.
  const LSTATUS written = RegSetValueExW(key, u"PING_ENABLE", 0, REG_SZ, reinterpret_cast<const BYTE*>(no.c_str()),
                                         static_cast<DWORD>((no.size() + 1) * sizeof(char16_t)));
  // Closed before the check, because a failing ASSERT returns at once and would leave the key
  // open.
  RegCloseKey(key);
  ASSERT_EQ(written, ERROR_SUCCESS);
}

}  // namespace

std::u16string ErrorText() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
  BSTR description = nullptr;
  info->GetDescription(&description);
  return TakeText(description);
}

void ConnectionTest::SetUp() {
  DisablePings();
  // A fatal failure in DisablePings ends only that helper, so it has to be asked for here.
  if (HasFatalFailure()) return;
  module_ = LoadLibraryW(KxFromUtf8(FERRANT_LIBRARY_PATH).c_str());
  ASSERT_NE(module_, nullptr) << "cannot load " << FERRANT_LIBRARY_PATH;
  auto registerForUser = KxGetProcAddress<LPFNREGISTERSERVER>(module_, "HKCUDllRegisterServer");
  ASSERT_NE(registerForUser, nullptr);
  ASSERT_EQ(registerForUser(), S_OK);
  connection_ = MakeConnection();
  ASSERT_TRUE(connection_);
}

// The transport module stays loaded, as activation keeps every module it loads: the recording
// wrapper makes its objects without activation, and the module's process-wide state must outlive
// them.
void ConnectionTest::TearDown() { connection_ = nullptr; }

std::u16string ConnectionTest::Address() const { return KxFromUtf8(server_.BaseUrl() + "/znbin"); }

void ConnectionTest::ScriptSettings(const FieldItems& items) {
  server_.Enqueue("GetServerSettings", TextAnswer(WriteFieldRecord(items)));
}

FieldItems ConnectionTest::InitRecordSent(size_t n) {
  const std::vector<ServerCall> calls = server_.CallsOf("GetServerSettings");
  // An index past the recorded calls, or a call without arguments, fails the test and yields an
  // empty record instead of reading out of range.
  if (calls.size() <= n || calls[n].arguments.empty()) {
    ADD_FAILURE() << "the server received no GetServerSettings number " << n;
    return {};
  }
  return ReadFieldRecord(calls[n].arguments[0].value);
}

CComPtr<IKxConnection> ConnectionTest::MakeConnection() {
  CComObject<CKxConnection>* object = nullptr;
  const HRESULT hr = CComObject<CKxConnection>::CreateInstance(&object);
  EXPECT_EQ(hr, S_OK);
  if (FAILED(hr) || !object) return nullptr;
  CComPtr<IKxConnection> connection;
  // The new object starts without a reference; this query takes the first one, which the returned
  // pointer then owns.
  EXPECT_EQ(object->QueryInterface(IID_IKxConnection, reinterpret_cast<void**>(&connection)), S_OK);
  return connection;
}

AdvisedSink ConnectionTest::Advise(IKxConnection* connection, REFIID iid, KxSinkHandler handler) {
  CComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(connection->QueryInterface(KxIidOf<IConnectionPointContainer>(), reinterpret_cast<void**>(&container)),
            S_OK);
  if (!container) return {};
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(iid, &point), S_OK);
  CComPtr<IDispatch> sink;
  EXPECT_EQ(KxCreateDispatchSink(iid, std::move(handler), &sink), S_OK);
  if (!point || !sink) return {};
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(sink.get(), &cookie), S_OK);
  return AdvisedSink(point.get(), sink.get(), cookie);
}

}  // namespace kxtest
