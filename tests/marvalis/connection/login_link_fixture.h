// The server link's session requests against the loopback server: a link over the logged-in
// transport with a context of its own that knows a connection, as a connection's link has after
// InitConnection, with no login info yet. The connection hands out a product information with a
// fixed version (12.5.3, build 1234) and records the transfer words the link sets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "connection/link_connection.h"
#include "connection/server_link.h"
#include "connection_seams.h"
#include "connection_seams_doubles.h"
#include "idlgen/not_implemented.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/constants/project_map.h"
#include "server_link_test_support.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "support/server/field_record.h"
#include "support/string_text.h"

namespace logintest {

class FixedProductInfo : public kxtest::FakeRoot, public KxNotImplemented<IProductInfo2, IDispatchImpl<IProductInfo2>> {
 public:
  BEGIN_COM_MAP(FixedProductInfo)
    COM_INTERFACE_ENTRY(IProductInfo2)
    COM_INTERFACE_ENTRY2(IDispatch, IProductInfo2)
  END_COM_MAP()
  HRESULT get_ZnVersionEx(LONG* major, LONG* minor, LONG* minorMinor, LONG* build) override {
    if (FAILED(result)) return result;
    *major = 12;
    *minor = 5;
    *minorMinor = 3;
    *build = 1234;
    return S_OK;
  }

  HRESULT result = S_OK;
};

// The connection object as the link meets it: IDispatch and the access interface.
class ConnectionObject : public kxtest::FakeRoot,
                         public KxNotImplemented<IDispatch>,
                         public KxNotImplemented<_IKxConnectionAccess> {
 public:
  BEGIN_COM_MAP(ConnectionObject)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(_IKxConnectionAccess)
  END_COM_MAP()
  HRESULT ProductInfo(IProductInfo2** out) override {
    *out = nullptr;
    if (!info) return E_FAIL;
    IProductInfo2* handed = info.p;
    handed->AddRef();
    *out = handed;
    return S_OK;
  }

  CComPtr<FixedProductInfo> info = kxtest::MakeFake<FixedProductInfo>();
};

class FakeLinkConnection : public ILinkConnection {
 public:
  VARIANT_BOOL Fire_OnAddingItem(BSTR, VARIANT) override { return VARIANT_TRUE; }
  void Fire_OnAddItem(BSTR, VARIANT) override {}
  void Fire_OnUpdateItem(BSTR, VARIANT) override {}
  void SetTransferWord(LONG value) override { transferWords.push_back(value); }
  HRESULT ConnectionObject(IDispatch** out) override {
    *out = nullptr;
    IDispatch* handed = static_cast<IDispatch*>(object.p);
    handed->AddRef();
    *out = handed;
    return S_OK;
  }

  CComPtr<logintest::ConnectionObject> object = kxtest::MakeFake<logintest::ConnectionObject>();
  std::vector<LONG> transferWords;
};

// The login answer the transport hands the link: the answer record, then the transport's own
// session values (kept as the fixture's, so its log-out still matches).
inline kxtest::WireAnswer LoginReplyAnswer(const kxtest::FieldItems& reply) {
  return {.packets = {kxtest::FinalAnswer({kxtest::TypedItem::Str(kxtest::WriteFieldRecord(reply)),
                                           kxtest::TypedItem::Pint(31), kxtest::TypedItem::Str("s31"),
                                           kxtest::TypedItem::Pint(0), kxtest::TypedItem::Pint(0)})}};
}

// A server error answer (code and message).
inline kxtest::WireAnswer ServerError(long long code, const std::string& message) {
  return {.packets = {kxtest::ErrorAnswer(code, message)}};
}

inline std::u16string U16(const std::string& text) { return KxFromUtf8(text); }

class LoginLinkTest : public kxtest::LoggedInLinkTest {
 protected:
  void SetUp() override {
    kxtest::LoggedInLinkTest::SetUp();
    if (HasFatalFailure()) return;
    Global::CreateProjectMap();
    link = servertest::NewContextLink(link_, &connection);
    // The fixture's own login and set-up are not the test's calls.
    Server().ClearCalls();
  }
  void TearDown() override {
    link.ReleaseUserSession();
    link.ReleaseLoginInfo();
    link = CRemApiLinkXPtr();
    kxtest::LoggedInLinkTest::TearDown();
  }

  // The items of the n-th call of a function, as the server read them.
  kxtest::FieldItems RecordOfCall(const std::string& function, size_t n = 0) {
    auto calls = Server().CallsOf(function);
    if (n >= calls.size()) {
      ADD_FAILURE() << function << " was not called " << (n + 1) << " times";
      return {};
    }
    return kxtest::ReadFieldRecord(calls[n].arguments[0].value);
  }

  FakeLinkConnection connection;
  CRemApiLinkXPtr link;
};

}  // namespace logintest
