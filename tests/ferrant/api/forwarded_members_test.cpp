// The members the transport object answers, reached through every method table of the API
// classes and late-bound by name: the generated forwarding template hands each call to the
// transport object, whatever table it came through.
#include <gtest/gtest.h>

#include <string>

#include "api/jweb_dom_api.h"
#include "api/jweb_rem_api_link.h"
#include "api_test_support.h"

namespace kxtest {
namespace {

using RemApiForwardingTest = ApiTest<TJWebRemApiLink>;
using DomApiForwardingTest = ApiTest<TJWebDomApi>;

// One generic call through `call`, answered by the server; checks the answer came back.
template <class Call>
void ExpectGenericCallArrives(ProtocolServer& server, const std::u16string& function, Call call) {
  server.Enqueue(KxToUtf8(function), TextAnswer("answer of " + KxToUtf8(function)));
  OutBstr response;
  ASSERT_EQ(call(Bstr(function), &response), S_OK) << KxToUtf8(function) << ": " << ErrorText();
  EXPECT_EQ(KxToUtf8(response.Text()), "answer of " + KxToUtf8(function));
  EXPECT_EQ(server.CallsOf(KxToUtf8(function)).size(), 1u) << KxToUtf8(function);
}

TEST_F(RemApiForwardingTest, BothMethodTablesReachTheTransportObject) {
  LogIn();
  IKxServerApi* legacy = static_cast<TJWebRemApiLink::TLegacyTable*>(api_.get());
  IKxServerApi4* newest = api_.get();
  ASSERT_NE(static_cast<void*>(legacy), static_cast<void*>(static_cast<IKxServerApi*>(newest)));
  ExpectGenericCallArrives(server_, u"FirstTableCall", [&](BSTR function, BSTR* response) {
    return legacy->GenericFRecCall(function, Bstr(u"q"), response);
  });
  ExpectGenericCallArrives(server_, u"NewestTableCall", [&](BSTR function, BSTR* response) {
    return newest->GenericFRecCall(function, Bstr(u"q"), response);
  });
  // The transport object's Logout through the first table: the server's failure comes back
  // unchanged, and the session ends all the same.
  server_.Enqueue("Logout", {.packets = {ErrorAnswer(static_cast<long long>(static_cast<int32_t>(0x80040999u)),
                                                     "cannot log out")}});
  EXPECT_EQ(legacy->Logout(), static_cast<HRESULT>(0x80040999u));
  EXPECT_EQ(server_.CallCount("Logout"), 1u);
  EXPECT_EQ(api_->LoginSessionId(), -1);
}

TEST_F(DomApiForwardingTest, TheMethodTableAndLateBindingReachTheTransportObject) {
  LogIn();
  IDomApi4* table = api_.get();
  ExpectGenericCallArrives(server_, u"TableCall", [&](BSTR function, BSTR* response) {
    return table->GenericFRecCall(function, Bstr(u"q"), response);
  });
  ExpectGenericCallArrives(server_, u"LateBoundCall", [&](BSTR function, BSTR* response) {
    IDispatch* dispatch = table;
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"genericfreccall")};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    EXPECT_EQ(id, 1000);
    Bstr request(u"q");
    VARIANT args[3];  // in reverse order
    for (VARIANT& arg : args) VariantInit(&arg);
    args[0].vt = VT_BYREF | VT_BSTR;
    args[0].pbstrVal = response;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = request;
    args[2].vt = VT_BSTR;
    args[2].bstrVal = function;
    DISPPARAMS params{args, nullptr, 3, 0};
    return dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  });
}

}  // namespace
}  // namespace kxtest
