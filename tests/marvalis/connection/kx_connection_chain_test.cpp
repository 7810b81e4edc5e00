// The connection's dual interface chain IKxConnection .. IKxConnection12: every version answered
// by one object with one identity and error information, and the members whose version clients
// rely on declared in that version, reached through its vtable and late-bound by name.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "connection/kx_connection.h"
#include "framework_seams.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "kx/dispatch/table_dispatch.h"
#include "support/com_text.h"

namespace {

// The interface that declares a member (not one that only inherits it).
template <class M>
struct DeclaringInterface;
// The type of &I::Member names the class that declares the member, not the one it was written
// with. For example, &IKxConnection5::GetNonce is a pointer to a member of IKxConnection3, so C,
// and with it type, is IKxConnection3.
template <class R, class C, class... A>
struct DeclaringInterface<R (C::*)(A...)> {
  typedef C type;
};
// Since C++17 noexcept is part of a function's type, so a noexcept member would not match the
// specialization above and needs its own.
template <class R, class C, class... A>
struct DeclaringInterface<R (C::*)(A...) noexcept> {
  typedef C type;
};

// Fails the build when a member moves to another version, even though calls written against a
// later interface would still compile. The member must not be overloaded, or taking its address
// would be ambiguous.
#define KX_DECLARED_IN(I, Member)                                                                \
  static_assert(std::is_same_v<DeclaringInterface<decltype(&I::Member)>::type, I>, #Member " is " \
                                                                                     "declared in " #I)

// Members whose version clients name: declared in exactly that version.
KX_DECLARED_IN(IKxConnection, InitConnection);
KX_DECLARED_IN(IKxConnection, InitConnectionEx);
KX_DECLARED_IN(IKxConnection, ReleaseConnection);
KX_DECLARED_IN(IKxConnection, get_Connected);
KX_DECLARED_IN(IKxConnection, get_ServerName);
KX_DECLARED_IN(IKxConnection, get_ServerURL);
KX_DECLARED_IN(IKxConnection, get_ServerAddress);
KX_DECLARED_IN(IKxConnection, get_DomainName);
KX_DECLARED_IN(IKxConnection, get_Brand);
KX_DECLARED_IN(IKxConnection, get_BrandDisplayName);
KX_DECLARED_IN(IKxConnection, get_AllowReconnect);
KX_DECLARED_IN(IKxConnection, put_AllowReconnect);
KX_DECLARED_IN(IKxConnection, get_KeepConnection);
KX_DECLARED_IN(IKxConnection, put_KeepConnection);
KX_DECLARED_IN(IKxConnection, get_UsingProgress);
KX_DECLARED_IN(IKxConnection, put_UsingProgress);
KX_DECLARED_IN(IKxConnection, put_ClientType);
KX_DECLARED_IN(IKxConnection, put_ClientVersion);
KX_DECLARED_IN(IKxConnection, ImportConnectionSettings);
KX_DECLARED_IN(IKxConnection, get_Command);
KX_DECLARED_IN(IKxConnection, get_DBManager);
KX_DECLARED_IN(IKxConnection, get_ActionPermission);
KX_DECLARED_IN(IKxConnection3, GetNonce);
KX_DECLARED_IN(IKxConnection3, Validate);
KX_DECLARED_IN(IKxConnection3, GetExtensions);
KX_DECLARED_IN(IKxConnection4, get_ComparisonFactory);
KX_DECLARED_IN(IKxConnection4, get_ComparisonNodeFactory);
KX_DECLARED_IN(IKxConnection4, get_CrossProjectAPI);
KX_DECLARED_IN(IKxConnection5, get_DeletedAssetInfoFactory);
KX_DECLARED_IN(IKxConnection5, get_BPParamFactory);
KX_DECLARED_IN(IKxConnection5, get_StepFactory);
KX_DECLARED_IN(IKxConnection5, GenericOneParamCall);
KX_DECLARED_IN(IKxConnection7, get_AsyncMailEnabled);
KX_DECLARED_IN(IKxConnection7, put_AsyncMailEnabled);
KX_DECLARED_IN(IKxConnection7, get_BPStepParamFactory);

// The chain in order: each version derives from the one before it.
static_assert(std::is_base_of_v<IDispatch, IKxConnection>);
// This is the compile-time half of the order. The links between the dispatch tables are a separate
// matter, checked at run time in EachVersionAddsMembersToTheOneBefore.
static_assert(std::is_base_of_v<IKxConnection, IKxConnection2> && std::is_base_of_v<IKxConnection2, IKxConnection3> &&
              std::is_base_of_v<IKxConnection3, IKxConnection4> && std::is_base_of_v<IKxConnection4, IKxConnection5> &&
              std::is_base_of_v<IKxConnection5, IKxConnection6> && std::is_base_of_v<IKxConnection6, IKxConnection7> &&
              std::is_base_of_v<IKxConnection7, IKxConnection8> && std::is_base_of_v<IKxConnection8, IKxConnection9> &&
              std::is_base_of_v<IKxConnection9, IKxConnection10> &&
              std::is_base_of_v<IKxConnection10, IKxConnection11> &&
              std::is_base_of_v<IKxConnection11, IKxConnection12>);

// One row of the chain. A row's position in kVersions matters: the tests take the row before it as
// the version it extends, so a new version belongs at the end.
struct Version {
  const char* name;
  const IID* iid;
  // Given as a function, so the table is fetched while a test runs and not while the static array
  // is being set up.
  const KxDispTable& (*table)();
};

// The twelve versions, oldest first.
const Version kVersions[] = {
    {"IKxConnection", &IID_IKxConnection, &KxDispTableOf<IKxConnection>},
    {"IKxConnection2", &IID_IKxConnection2, &KxDispTableOf<IKxConnection2>},
    {"IKxConnection3", &IID_IKxConnection3, &KxDispTableOf<IKxConnection3>},
    {"IKxConnection4", &IID_IKxConnection4, &KxDispTableOf<IKxConnection4>},
    {"IKxConnection5", &IID_IKxConnection5, &KxDispTableOf<IKxConnection5>},
    {"IKxConnection6", &IID_IKxConnection6, &KxDispTableOf<IKxConnection6>},
    {"IKxConnection7", &IID_IKxConnection7, &KxDispTableOf<IKxConnection7>},
    {"IKxConnection8", &IID_IKxConnection8, &KxDispTableOf<IKxConnection8>},
    {"IKxConnection9", &IID_IKxConnection9, &KxDispTableOf<IKxConnection9>},
    {"IKxConnection10", &IID_IKxConnection10, &KxDispTableOf<IKxConnection10>},
    {"IKxConnection11", &IID_IKxConnection11, &KxDispTableOf<IKxConnection11>},
    {"IKxConnection12", &IID_IKxConnection12, &KxDispTableOf<IKxConnection12>},
};

// Gives a new connection with no server behind it. Failures are recorded with EXPECT, because
// ASSERT cannot be used in a function that returns a value; the result is then null, and callers
// assert on it before going on.
CComPtr<IUnknown> MakeConnectionObject() {
  CComObject<CKxConnection>* object = nullptr;
  EXPECT_EQ(CComObject<CKxConnection>::CreateInstance(&object), S_OK);
  CComPtr<IUnknown> connection;
  if (object) {
    // No Release follows: as with ATL's CreateInstance, the object starts without a counted
    // reference, and the one taken here belongs to the returned pointer.
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&connection)), S_OK);
  }
  return connection;
}

TEST(ConnectionChain, EveryVersionIsAnsweredWithOneIdentityAndErrorInformation) {
  CComPtr<IUnknown> connection = MakeConnectionObject();
  ASSERT_TRUE(connection);
  CComPtr<ISupportErrorInfo> support = connection.try_as<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  CComPtr<IDispatch> dispatch = connection.try_as<IDispatch>();
  ASSERT_TRUE(dispatch);
  for (const Version& version : kVersions) {
    SCOPED_TRACE(version.name);
    // Each version derives from IUnknown, so one raw pointer type can receive any of them. It owns
    // a reference, which is given back by hand at the end of the round.
    IUnknown* answered = nullptr;
    ASSERT_EQ(connection->QueryInterface(*version.iid, reinterpret_cast<void**>(&answered)), S_OK);
    ASSERT_NE(answered, nullptr);
    CComPtr<IUnknown> identity;
    EXPECT_EQ(answered->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // COM identity is defined by the IUnknown pointer alone, so both sides compare what a query
    // for IID_IUnknown gave.
    EXPECT_EQ(identity.get(), connection.get());
    // Every version is the one dual part: the same pointer as the newest version and IDispatch.
    EXPECT_EQ(static_cast<void*>(answered), static_cast<void*>(dispatch.get()));
    answered->Release();
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(*version.iid), S_OK);
  }
  // A client that asks the class for its default interface gets the newest version.
  EXPECT_EQ(KxClass_KxConnection::DefaultInterface(), IID_IKxConnection12);
}

// Checks the run-time tables that late binding reads: each carries its own version's IID, has
// members of its own and links to the table before it.
TEST(ConnectionChain, EachVersionAddsMembersToTheOneBefore) {
  // No version is empty: its table holds members its base's table does not.
  for (size_t i = 0; i < std::size(kVersions); ++i) {
    SCOPED_TRACE(kVersions[i].name);
    const KxDispTable& table = kVersions[i].table();
    EXPECT_EQ(*table.iid, *kVersions[i].iid);
    EXPECT_GT(table.memberCount, 0u);
    // Compares addresses, so the table function must return the same object on each call. The
    // first version has no base table: IDispatch, its C++ base, is not part of the table chain.
    EXPECT_EQ(table.base, i == 0 ? nullptr : &kVersions[i - 1].table());
  }
}

// A member call through the vtable of its version: its HRESULT, with what it handed out freed.
template <class I>
CComPtr<I> As(IUnknown* connection) {
  CComPtr<I> version;
  EXPECT_EQ(connection->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&version)), S_OK);
  return version;
}

// The overloads let Get release whatever a getter hands out, chosen by the type of its out
// parameter. Null is accepted in each pointer case, as a failed getter leaves it. A property of a
// new type needs an overload here.
void Free(BSTR text) { SysFreeString(text); }
void Free(IDispatch* object) {
  if (object) object->Release();
}
void Free(IList* list) {
  if (list) list->Release();
}
void Free(VARIANT_BOOL) {}

template <class I, class T>
HRESULT Get(IUnknown* connection, HRESULT (I::*getter)(T*)) {
  // Starts as null or zero, so Free has a defined value to work on even when the getter fails
  // without writing one.
  T out{};
  const HRESULT hr = (As<I>(connection)->*getter)(&out);
  Free(out);
  return hr;
}

// One member described twice, for the late-bound call by name, flags and args, and for the vtable
// call by direct. Both must pass the same values, or the two results cannot be compared.
struct Member {
  const char* version;  // the version that declares it
  const char16_t* name;
  WORD flags;
  std::vector<_variant_t> args;  // in call order; a put's value last
  HRESULT (*direct)(IUnknown* connection);
};

// Builds the row for a readable property. KX_GET_ROW(IKxConnection, Brand) gives the name
// u"Brand", no arguments and a call of get_Brand. The lambda captures nothing, so it converts to
// the plain function pointer in Member.
#define KX_GET_ROW(I, Property)                                                                    \
  Member {                                                                                         \
    #I, u## #Property, DISPATCH_PROPERTYGET, {}, [](IUnknown* c) { return Get(c, &I::get_##Property); } \
  }

// The rows hold no expected result. The calls run on a connection without a server, so a member
// may well fail; what counts is that both ways of calling it give the same HRESULT.
std::vector<Member> Members() {
  return {
      KX_GET_ROW(IKxConnection, Connected),
      KX_GET_ROW(IKxConnection, ServerName),
      KX_GET_ROW(IKxConnection, ServerURL),
      KX_GET_ROW(IKxConnection, ServerAddress),
      KX_GET_ROW(IKxConnection, DomainName),
      KX_GET_ROW(IKxConnection, Brand),
      KX_GET_ROW(IKxConnection, BrandDisplayName),
      KX_GET_ROW(IKxConnection, AllowReconnect),
      KX_GET_ROW(IKxConnection, KeepConnection),
      KX_GET_ROW(IKxConnection, UsingProgress),
      KX_GET_ROW(IKxConnection, Command),
      KX_GET_ROW(IKxConnection, DBManager),
      KX_GET_ROW(IKxConnection, ActionPermission),
      {"IKxConnection", u"ClientVersion", DISPATCH_PROPERTYPUT, {_variant_t(u"9.1")},
       [](IUnknown* c) { return As<IKxConnection>(c)->put_ClientVersion(_bstr_t(u"9.1")); }},
      {"IKxConnection3", u"GetNonce", DISPATCH_METHOD, {_variant_t(u"client")},
       [](IUnknown* c) {
         BSTR nonce = nullptr;
         const HRESULT hr = As<IKxConnection3>(c)->GetNonce(_bstr_t(u"client"), &nonce);
         Free(nonce);
         return hr;
       }},
      {"IKxConnection3", u"Validate", DISPATCH_METHOD, {_variant_t(u"client"), _variant_t(u"no such nonce")},
       [](IUnknown* c) { return As<IKxConnection3>(c)->Validate(_bstr_t(u"client"), _bstr_t(u"no such nonce")); }},
      {"IKxConnection3", u"GetExtensions", DISPATCH_METHOD, {_variant_t(1)},
       [](IUnknown* c) {
         IList* list = nullptr;
         const HRESULT hr = As<IKxConnection3>(c)->GetExtensions(1, &list);
         Free(list);
         return hr;
       }},
      KX_GET_ROW(IKxConnection4, ComparisonFactory),
      KX_GET_ROW(IKxConnection4, ComparisonNodeFactory),
      KX_GET_ROW(IKxConnection4, CrossProjectAPI),
      KX_GET_ROW(IKxConnection5, DeletedAssetInfoFactory),
      KX_GET_ROW(IKxConnection5, StepFactory),
      KX_GET_ROW(IKxConnection5, BPParamFactory),
      {"IKxConnection5", u"GenericOneParamCall", DISPATCH_METHOD, {_variant_t(u"GetServerTime"), _variant_t(u"")},
       [](IUnknown* c) {
         BSTR reply = nullptr;
         const HRESULT hr = As<IKxConnection5>(c)->GenericOneParamCall(_bstr_t(u"GetServerTime"), _bstr_t(u""), &reply);
         Free(reply);
         return hr;
       }},
      KX_GET_ROW(IKxConnection7, AsyncMailEnabled),
      {"IKxConnection7", u"AsyncMailEnabled", DISPATCH_PROPERTYPUT, {_variant_t(true)},
       [](IUnknown* c) { return As<IKxConnection7>(c)->put_AsyncMailEnabled(VARIANT_TRUE); }},
      KX_GET_ROW(IKxConnection7, BPStepParamFactory),
  };
}

// Returns a pointer into kVersions itself, so the caller can work out the position from it. The
// names are compared as text, since equal literals need not share an address. An unknown name
// gives null.
const Version* VersionNamed(const char* name) {
  for (const Version& version : kVersions)
    if (std::string(version.name) == name) return &version;
  return nullptr;
}

// The member by name through the object's IDispatch: GetIDsOfNames, then Invoke. A failure is
// given as the member's own HRESULT (the exception's code).
HRESULT LateBound(IDispatch* dispatch, const Member& member, DISPID* dispid) {
  // GetIDsOfNames takes non-const strings, hence the cast.
  LPOLESTR names[] = {const_cast<LPOLESTR>(member.name)};
  *dispid = DISPID_UNKNOWN;
  HRESULT hr = dispatch->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, dispid);
  if (FAILED(hr)) return hr;
  // DISPPARAMS lists arguments last to first. Validate("client", "no such nonce") is sent with "no
  // such nonce" at index 0 and "client" at index 1. These are flat copies: the strings still
  // belong to member.args, so nothing here may clear them.
  std::vector<VARIANTARG> args(member.args.rbegin(), member.args.rend());
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  // Automation expects the new value of a put as an argument named DISPID_PROPERTYPUT. Named
  // arguments come first in the array, which the reversal has arranged, because the value is the
  // last entry of args.
  if (member.flags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  _variant_t result;
  EXCEPINFO exception = {};
  UINT argErr = 0;
  hr = dispatch->Invoke(*dispid, GUID_NULL, LOCALE_USER_DEFAULT, member.flags, &params, &result, &exception, &argErr);
  // The caller owns the strings in EXCEPINFO. The structure was zeroed, so those that Invoke left
  // alone are null, which SysFreeString ignores.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  // Invoke reports a failing member only as DISP_E_EXCEPTION. Taking scode instead gives the
  // HRESULT that the vtable call returns directly, so the two can be compared.
  return hr == DISP_E_EXCEPTION ? exception.scode : hr;
}

TEST(ConnectionChain, MembersSitInTheirVersionAndAreReachedByName) {
  for (const Member& member : Members()) {
    SCOPED_TRACE(KxToUtf8(member.name));
    const Version* version = VersionNamed(member.version);
    ASSERT_NE(version, nullptr);
    // GetNonce, declared in IKxConnection3, has index 2, so the table at index 1, that of
    // IKxConnection2, must not know the name.
    const size_t index = static_cast<size_t>(version - kVersions);

    // Known from its version on, and unknown to the version before it.
    LPOLESTR names[] = {const_cast<LPOLESTR>(member.name)};
    DISPID own = DISPID_UNKNOWN;
    ASSERT_EQ(KxGetIDsOfNamesFromTable(version->table(), names, 1, &own), S_OK);
    // The first version has no earlier table to ask.
    if (index > 0) {
      DISPID before = DISPID_UNKNOWN;
      EXPECT_EQ(KxGetIDsOfNamesFromTable(kVersions[index - 1].table(), names, 1, &before), DISP_E_UNKNOWNNAME);
    }

    // The vtable call of its version and the late-bound call of a fresh connection each reach it
    // alike.
    CComPtr<IUnknown> direct = MakeConnectionObject();
    ASSERT_TRUE(direct);
    const HRESULT expected = member.direct(direct);
    // A second object, so that state changed by the direct call, such as the value set by
    // put_AsyncMailEnabled, cannot affect the late-bound one.
    CComPtr<IUnknown> late = MakeConnectionObject();
    ASSERT_TRUE(late);
    DISPID dispid = DISPID_UNKNOWN;
    EXPECT_EQ(LateBound(late.try_as<IDispatch>(), member, &dispid), expected);
    // The id found through the object's IDispatch must be the one in the declaring version's
    // table, so a later version may not give the name a new id.
    EXPECT_EQ(dispid, own);
  }
}

}  // namespace
