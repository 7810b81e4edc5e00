// The site-administration API late-bound through IDispatch by name and by its fixed dispatch ids,
// and its members that differ from the project API: its servlet path, the members allowed
// before a login, and the integer out of TestConnection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/jweb_dom_api.h"
#include "api_test_support.h"
#include "kx/variant.h"

namespace kxtest {
namespace {

// Calls go to api_ while server_ plays the other end: a test queues an answer under a function
// name with Enqueue, makes the call, then reads back what arrived. IdOf and InvokeRule split late
// binding into its two halves, name to id and id to call, so a failure shows which half broke. How
// far a test goes first (nothing, Validate, Initialise or LogIn) decides which members may answer.
// The later tests leave IDispatch aside and use the typed methods on the same object.
class DomApiTest : public ApiTest<TJWebDomApi> {
 protected:
  // The cast names IDomApi4 as the way to IDispatch, so the late-bound tests use that interface's
  // table and no other.
  IDispatch* Dispatch() { return static_cast<IDispatch*>(static_cast<IDomApi4*>(api_.get())); }

  // A failed lookup is recorded but does not stop the test; the caller then gets whatever the
  // lookup left in id, which starts as DISPID_UNKNOWN.
  DISPID IdOf(const char16_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(Dispatch()->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK) << KxToUtf8(name);
    return id;
  }

  // A late-bound rule member (Request in, text out) by dispatch id.
  HRESULT InvokeRule(DISPID id, const char16_t* request, OutBstr& response, EXCEPINFO* info = nullptr) {
    // text owns the request string for the whole call. The variant below only borrows it, so the
    // variants are not cleared here: VariantClear would free a string that text still owns.
    Bstr text(request);
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_BYREF | VT_BSTR;  // arguments go in reverse order
    args[0].pbstrVal = &response;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = text;
    // Both arguments are positional; the null and the 0 say that there are no named ones.
    DISPPARAMS params{args, nullptr, 2, 0};
    EXCEPINFO ignored{};
    const HRESULT hr = Dispatch()->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                                          info ? info : &ignored, nullptr);
    // Invoke hands the strings of the exception record to its caller. They are freed here when the
    // test did not ask for the record; a test that passes info must free them itself.
    // SysFreeString accepts null, so a record left empty needs no check.
    if (!info) {
      SysFreeString(ignored.bstrSource);
      SysFreeString(ignored.bstrDescription);
      SysFreeString(ignored.bstrHelpFile);
    }
    return hr;
  }
};

TEST_F(DomApiTest, MembersAreReachedByNameInAnyLetterCaseAndByTheirFixedIds) {
  LogIn();
  // The letter case of the names varies on purpose, while function is the exact spelling under
  // which the server sees the call.
  const struct {
    const char16_t* name;
    DISPID id;
    const char* function;
  } cases[] = {
      {u"CreateDomain", 1, "CreateDomain"},       {u"getdbserversproperties", 11, "GetDBServersProperties"},
      {u"GETADMINPARAMS", 43, "GetAdminParams"},   {u"UpdateProjectTextIndexes", 97, "UpdateProjectTextIndexes"},
      {u"GetLdapServers", 1011, "GetLdapServers"}, {u"UpdateLdapServer", 1009, "UpdateLdapServer"},
      {u"DiscoverMailSettings", 1017, "DiscoverMailSettings"},
  };
  for (const auto& c : cases) {
    const DISPID id = IdOf(c.name);
    EXPECT_EQ(id, c.id) << c.function;
    // The answer text contains the function name, so an id wired to the wrong member cannot pass
    // by returning some other member's answer.
    server_.Enqueue(c.function, TextAnswer(std::string("answer of ") + c.function));
    OutBstr response;
    ASSERT_EQ(InvokeRule(id, u"request", response), S_OK) << c.function << ": " << ErrorText();
    EXPECT_EQ(KxToUtf8(response.Text()), std::string("answer of ") + c.function);
    const std::vector<ServerCall> calls = server_.CallsOf(c.function);
    ASSERT_EQ(calls.size(), 1u) << c.function;
    EXPECT_EQ(calls[0].arguments.at(0).value, "request");
    // LogIn() without arguments leaves session 31, and a late-bound call has to carry it just as a
    // typed call does.
    EXPECT_EQ(calls[0].sessionId, 31);
  }
}

TEST_F(DomApiTest, UnusedDispatchIdsReachNoMember) {
  // With a login in place, a refusal can only come from the id and not from a lacking session.
  LogIn();
  // Counted after the login, so that the comparison at the end concerns the refused ids alone.
  const size_t before = server_.Calls().size();
  // These ids lie in gaps or just past a used one: 1018, for example, follows DiscoverMailSettings
  // at 1017.
  for (DISPID id : {9, 40, 41, 42, 52, 53, 98, 1018}) {
    OutBstr response;
    EXPECT_EQ(InvokeRule(id, u"x", response), DISP_E_MEMBERNOTFOUND) << id;
  }
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"NoSuchMember")};
  DISPID id = 0;
  EXPECT_EQ(Dispatch()->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(server_.Calls().size(), before);
}

TEST_F(DomApiTest, ALateBoundCallBeforeTheHandshakeCarriesItsErrorInTheExceptionRecord) {
  OutBstr response;
  EXCEPINFO info{};
  // Id 46 is GetDomainsList. Invoke itself answers DISP_E_EXCEPTION, and the member's own result,
  // E_UNEXPECTED, travels in scode.
  EXPECT_EQ(InvokeRule(46, u"r", response, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, E_UNEXPECTED);
  // Has to be an ASSERT: building a string from a null description on the next line would be
  // undefined.
  ASSERT_NE(info.bstrDescription, nullptr);
  EXPECT_EQ(std::u16string(info.bstrDescription), u"Unauthorized use");
  EXPECT_TRUE(response.IsNull());
  // This test passed its own record to InvokeRule, so freeing the strings falls to it.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  EXPECT_EQ(server_.CallCount("GetDomainsList"), 0u);
}

TEST_F(DomApiTest, AdminParamsAndAuthModeWorkBeforeALoginTheOtherRulesDoNot) {
  // Initialise makes the handshake without a login, the state in which the two groups of members
  // differ.
  Initialise();
  server_.Enqueue("SetAdminParams", TextAnswer("set"));
  server_.Enqueue("GetAuthModeInfo", TextAnswer("mode"));
  OutBstr set, mode, refused;
  ASSERT_EQ(api_->SetAdminParams(Bstr(u"p"), &set), S_OK) << ErrorText();
  ASSERT_EQ(api_->GetAuthModeInfo(Bstr(u"m"), &mode), S_OK) << ErrorText();
  EXPECT_EQ(set.Text(), u"set");
  EXPECT_EQ(mode.Text(), u"mode");
  // Only failure is required here, not a particular code; the zero call count below shows that the
  // refusal came before anything was sent.
  EXPECT_NE(api_->CreateDomain(Bstr(u"d"), &refused), S_OK);
  EXPECT_TRUE(refused.IsNull());
  EXPECT_EQ(server_.CallCount("CreateDomain"), 0u);
}

TEST_F(DomApiTest, TestConnectionAnswersAnIntegerAndKeepsTheCallersOnFailure) {
  LogIn();
  server_.Enqueue("TestConnection", {.packets = {FinalAnswer({TypedItem::Pint(17)})}});
  LONG result = -1;
  // The single integer item of the answer, 17, lands in result, whose -1 would show a call that
  // wrote nothing.
  ASSERT_EQ(api_->TestConnection(Bstr(u"db"), &result), S_OK) << ErrorText();
  EXPECT_EQ(result, 17);
  // The code is 0x8004025C as a signed number and has to come back as the HRESULT unchanged.
  server_.Enqueue("TestConnection", {.packets = {ErrorAnswer(-2147220900, "no database")}});
  // 99 marks the caller's value: a failing call that wrote 0 or a partial result would overwrite
  // it.
  result = 99;
  EXPECT_EQ(api_->TestConnection(Bstr(u"db"), &result), static_cast<HRESULT>(-2147220900));
  EXPECT_EQ(result, 99);
}

TEST_F(DomApiTest, TheServerAddressTakesTheSiteAdministrationServlet) {
  // Only the validation step is done beforehand, because this test makes the KxapiInit call itself
  // with an address of its own.
  Validate();
  const std::string address = server_.BaseUrl() + "/znbin/wdomsrv.dll";
  ASSERT_EQ(api_->KxapiInit(Bstr(InitRecord(address))), S_OK) << ErrorText();
  std::vector<std::string> paths;
  for (const HttpRequest& request : server_.Http().Requests())
    if (request.method == "GET") paths.push_back(request.path);
  ASSERT_EQ(paths.size(), 1u);
  // The directory of the given address stays and its last part is replaced: /znbin/wdomsrv.dll
  // turns into /znbin/servlet/kxsiteadminservlet.
  EXPECT_EQ(paths[0], "/znbin/servlet/kxsiteadminservlet");
}

TEST_F(DomApiTest, OnlySinksOfTheSiteProgressInterfaceGetTheNotices) {
  LogIn();
  auto sink = CountingSink<IDomApiProgressNotify>::Make();
  auto stranger = CountingSink<IKxProgressNotify>::Make();
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(api_->FindConnectionPoint(IID_IDomApiProgressNotify, &point), S_OK);
  DWORD cookie = 0, strangerCookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IDomApiProgressNotify*>(sink.get()), &cookie), S_OK);
  // The result is left unchecked because the point may either refuse this sink or take it and pass
  // it over; both are right as long as its counters stay at 0.
  point->Advise(static_cast<IKxProgressNotify*>(stranger.get()), &strangerCookie);
  server_.Enqueue("GetDomainsList", TextAnswer("domains"));
  OutBstr out;
  ASSERT_EQ(api_->GetDomainsList(Bstr(u""), &out), S_OK) << ErrorText();
  EXPECT_GE(sink->progress.load(), 2);
  EXPECT_EQ(sink->dataAvailable.load(), 1);
  EXPECT_EQ(stranger->progress.load() + stranger->dataAvailable.load(), 0);
  point->Unadvise(cookie);
  // A refused Advise leaves the cookie at 0, and then there is nothing to undo.
  if (strangerCookie) point->Unadvise(strangerCookie);
}

TEST_F(DomApiTest, TheOwnerWindowAndCookieAreKept) {
  Initialise();  // the cookie store keeps cookies for the server's address
  EXPECT_EQ(api_->SetOwnerHWND(0x1234), S_OK);
  // The handle is just a number here; it is compared and never used as a window.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(api_->GetOwnerWindow()), 0x1234u);
  CComVariant cookie(u"name=value");
  EXPECT_EQ(api_->SetCookie(cookie), S_OK);
  EXPECT_NE(api_->GetCookieFromStoreText().find(u"name=value"), std::u16string::npos);
  CComVariant unreadable;
  // A variant that claims to be a byte array but has no array behind it must be refused, not read.
  unreadable.vt = VT_ARRAY | VT_UI1;
  unreadable.parray = nullptr;
  EXPECT_TRUE(FAILED(api_->SetCookie(unreadable)));
  // Reset to empty so that the destructor of CComVariant does not try to clear an array that does
  // not exist.
  unreadable.vt = VT_EMPTY;
}

}  // namespace
}  // namespace kxtest
