// Calls into the transport's project interfaces through the generated raising wrappers: arguments
// and outs pass unchanged, a non-negative HRESULT comes back, a negative one is raised as a
// _com_error that carries the HRESULT, the object called and the IID of the interface whose member
// failed, with the object's error information when it keeps one for that interface.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <algorithm>
#include <string>
#include <vector>

#include "ferrant_api_raising.h"
#include "ferrant_api_server_calls.h"
#include "kx/com/combstr.h"
#include "kx/com/comvariant.h"
#include "kx/com/error_info.h"
#include "kx/errorinfo.h"
#include "support/com_text.h"

namespace {

// A project API object: every member records its name and answers `result`; a failing member
// leaves error information naming its own interface, as the transport's boundary does.
class FakeRemApi final : public KxServerCalls<IKxServerApi4, IKxServerApi4>, public ISupportErrorInfo {
 public:
  // The IUnknown, IKxServerApi and later versions all get the same pointer, as each version
  // extends the one before. Going through IKxServerApi4 also settles which of the two bases
  // supplies IUnknown, so the object has one identity. With offersSupport off, ISupportErrorInfo
  // is refused with E_NOINTERFACE.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKxServerApi || iid == IID_IKxServerApi2 || iid == IID_IKxServerApi3 ||
        iid == IID_IKxServerApi4) {
      *out = static_cast<IKxServerApi4*>(this);
    } else if (iid == IID_ISupportErrorInfo && offersSupport) {
      *out = static_cast<ISupportErrorInfo*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Does not delete at zero: the fixture owns the object as a plain member. The count exists for
  // the tests, which read it to see who still holds a reference.
  ULONG Release() override { return --refs; }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
    // S_OK means that error information is kept for this interface, S_FALSE that it is not; tests
    // change the list to get either answer.
    return std::find(supported.begin(), supported.end(), iid) != supported.end() ? S_OK : S_FALSE;
  }

  // Members that this class does not write itself, such as PostBug, arrive here from the generated
  // base, with their name in the row. They are reported as members of IKxServerApi.
  HRESULT CallServerRow(const TServerFunctionRow& row, const TServerCall&) override {
    return Answer(row.Member, IID_IKxServerApi);
  }
  // The common end of the members: records the name, then answers the preset result. Only a
  // failing result leaves error information, under the interface given in own. With E_FAIL,
  // PostBug leaves the description "failed: PostBug". The name must be stored first because the
  // description is built from it.
  HRESULT Answer(std::u16string member, REFIID own) {
    called = std::move(member);
    if (FAILED(result)) KxErrorAtBoundary(result, (u"failed: " + called).c_str(), u"Fake.RemApi", own);
    return result;
  }

// Turns one line into an override that ignores its arguments; the parameters are types without
// names. The name is made into a UTF-16 literal, so Logout records u"Logout". The iid must be that
// of the interface declaring the member, because the error information carries it.
#define FAKE_MEMBER(iid, name, ...) \
  HRESULT name(__VA_ARGS__) override { return Answer(u## #name, iid); }
  FAKE_MEMBER(IID_IKxServerApi, KxapiRelease)
  FAKE_MEMBER(IID_IKxServerApi, KxapiInit, BSTR)
  FAKE_MEMBER(IID_IKxServerApi, KxapiInitEx, BSTR, BSTR*)
  FAKE_MEMBER(IID_IKxServerApi, PingToServer, BSTR, BSTR*)
  FAKE_MEMBER(IID_IKxServerApi, Login, BSTR, BSTR*)
  FAKE_MEMBER(IID_IKxServerApi, Logout)
  FAKE_MEMBER(IID_IKxServerApi, CancelRequest)
  FAKE_MEMBER(IID_IKxServerApi, GenericStreamDownloadCall, BSTR, BSTR, BSTR, BSTR*)
  FAKE_MEMBER(IID_IKxServerApi, GenericStreamUploadCall, BSTR, BSTR, BSTR, BSTR*)
  FAKE_MEMBER(IID_IKxServerApi, SetLoginMode, VARIANT_BOOL, INT)
  FAKE_MEMBER(IID_IKxServerApi, Clone, IKxServerApi**)
  FAKE_MEMBER(IID_IKxServerApi, GenericStreamDownloadCallWithAlternativeTimeout, BSTR, BSTR, BSTR, BSTR, BSTR*)
  FAKE_MEMBER(IID_IKxServerApi2, SetProxyCredentials, BSTR, INT, BSTR, BSTR)
  FAKE_MEMBER(IID_IKxServerApi3, ApplyClientCert, VARIANT)
  FAKE_MEMBER(IID_IKxServerApi3, SetExecutionMode, KxAPI_EXECUTION_MODES)
  FAKE_MEMBER(IID_IKxServerApi4, UseInstanceCache)
  FAKE_MEMBER(IID_IKxServerApi4, SetProxyCredentialsEx, BSTR, BSTR)
  FAKE_MEMBER(IID_IKxServerApi4, SetProxy, BSTR, INT)
  FAKE_MEMBER(IID_IKxServerApi4, GetClientCert, VARIANT*)
  FAKE_MEMBER(IID_IKxServerApi4, SetClientCertKeys, VARIANT, VARIANT)
  FAKE_MEMBER(IID_IKxServerApi4, GetClientCertKeys, VARIANT*, VARIANT*)
  FAKE_MEMBER(IID_IKxServerApi4, SetBasicAuthHeaderModeKey, INT)
#undef FAKE_MEMBER

  // The members whose arguments the tests look at.
  HRESULT GenericFRecCall(BSTR FunctionName, BSTR Request, BSTR* Response) override {
    functionName = kxtest::MarkedText(FunctionName);
    request = kxtest::MarkedText(Request);
    // Written before the result is looked at, so a failing call fills the reply too and the caller
    // has to free it in both cases.
    if (Response) *Response = SysAllocString(u"{\r\nANSWER:1\r\n}\r\n");
    return Answer(u"GenericFRecCall", IID_IKxServerApi);
  }
  HRESULT SetServerCredentials(BSTR UserName, BSTR) override {
    userName = kxtest::MarkedText(UserName);
    return Answer(u"SetServerCredentials", IID_IKxServerApi2);
  }
  HRESULT ApplyCookie(VARIANT Cookie) override {
    // Only the type is kept, which is enough to see that the VARIANT arrived as it was passed.
    cookieType = Cookie.vt;
    return Answer(u"ApplyCookie", IID_IKxServerApi3);
  }
  HRESULT GetBasicAuthHeaderModeKey(INT* key) override {
    if (key) *key = 3;
    return Answer(u"GetBasicAuthHeaderModeKey", IID_IKxServerApi4);
  }

  IKxServerApi4* Api() { return this; }
  // The same pointer that QueryInterface gives for IUnknown, so tests can compare it with the
  // object an error names.
  IUnknown* Identity() { return static_cast<IKxServerApi4*>(this); }

  // Starts at 1 for the fixture's own hold; anything above that belongs to a wrapper, an error or
  // a caller.
  std::atomic<ULONG> refs{1};
  bool offersSupport = true;
  std::vector<IID> supported{IID_IKxServerApi, IID_IKxServerApi2, IID_IKxServerApi3, IID_IKxServerApi4};
  HRESULT result = S_OK;
  std::u16string called, functionName, request, userName;
  VARTYPE cookieType = VT_EMPTY;
};

// One member of each level of the interface chain, called through the newest interface's wrapper.
struct MemberCase {
  const char16_t* name;
  // The interface that declares the member, which may be older than IKxServerApi4, through which
  // it is called. Errors are expected to name this one.
  const IID* declaring;
  std::function<HRESULT(const KxRaising<IKxServerApi4>&)> call;
};

// The names must match what the fake records, since they are compared with called and with the
// error's description. PostBug stands for the members that go through CallServerRow; the others
// have overrides of their own.
const MemberCase kMembers[] = {
    {u"GenericFRecCall", &IID_IKxServerApi,
     [](const KxRaising<IKxServerApi4>& api) {
       CComBSTR reply;
       return api.GenericFRecCall(CComBSTR(u"CreateTarnAuthToken"), CComBSTR(u""), &reply);
     }},
    {u"PostBug", &IID_IKxServerApi,
     [](const KxRaising<IKxServerApi4>& api) {
       CComBSTR reply;
       return api.PostBug(CComBSTR(u"{}"), &reply);
     }},
    {u"SetServerCredentials", &IID_IKxServerApi2,
     [](const KxRaising<IKxServerApi4>& api) {
       return api.SetServerCredentials(CComBSTR(u"alice"), CComBSTR(u"secret"));
     }},
    {u"ApplyCookie", &IID_IKxServerApi3,
     [](const KxRaising<IKxServerApi4>& api) { return api.ApplyCookie(CComVariant(u"c=1")); }},
    {u"GetBasicAuthHeaderModeKey", &IID_IKxServerApi4,
     [](const KxRaising<IKxServerApi4>& api) {
       INT key = 0;
       return api.GetBasicAuthHeaderModeKey(&key);
     }},
};

class RaisingWrappersTest : public ::testing::Test {
 protected:
  // GetErrorInfo hands over what is left in the thread's slot and empties it, so one test's error
  // information cannot reach the next test on this thread. The count must be back at 1, as
  // wrappers and errors are gone by then.
  void TearDown() override {
    IErrorInfo* left = nullptr;
    if (GetErrorInfo(0, &left) == S_OK && left) left->Release();
    EXPECT_EQ(api.refs.load(), 1u) << "a reference was kept";
  }
  FakeRemApi api;
};

TEST_F(RaisingWrappersTest, AFailingMemberOfEveryLevelIsRaisedWithItsInterface) {
  // Each value has the top bit set and is therefore negative as an HRESULT, which is what makes
  // the wrapper raise it.
  const HRESULT failures[] = {E_FAIL, E_UNEXPECTED, KX_HR(0x80040481u), KX_HR(0x80000481u), KX_HR(0x80070005u)};
  for (const MemberCase& member : kMembers) {
    for (HRESULT failure : failures) {
      // Narrows the name character by character for the trace, which works because the member
      // names are plain ASCII.
      SCOPED_TRACE(testing::Message() << std::string(member.name, member.name + std::char_traits<char16_t>::length(member.name))
                                      << " " << std::hex << failure);
      api.result = failure;
      KxRaising<IKxServerApi4> wrapper(api.Api());
      try {
        member.call(wrapper);
        ADD_FAILURE() << "no exception";
      } catch (const KxInterfaceError& error) {
        // The HRESULT, interface and object describe the call itself. The description, GUID and
        // source further down are read from the error information that Answer left, so they also
        // show that it was taken.
        EXPECT_EQ(error.Error(), failure);
        EXPECT_EQ(error.InterfaceId(), *member.declaring);
        EXPECT_EQ(error.Object(), api.Identity());
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(error.Description())),
                  std::u16string(u"failed: ") + member.name);
        EXPECT_EQ(error.GUID(), *member.declaring);
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(error.Source())), u"Fake.RemApi");
      }
      // Shows that the wrapper called the member of its own name and not a neighbour in the method
      // table.
      EXPECT_EQ(api.called, member.name);
    }
  }
}

TEST_F(RaisingWrappersTest, CallersCatchItAsTheCompilerSupportError) {
  api.result = KX_HR(0x80040481u);
  try {
    CComBSTR reply;
    // The cast selects the oldest interface, and the wrapper's type is deduced from it as
    // KxRaising<IKxServerApi>. This covers a wrapper other than the IKxServerApi4 one.
    KxRaising(static_cast<IKxServerApi*>(api.Api())).GenericFRecCall(CComBSTR(u"F"), CComBSTR(u""), &reply);
    ADD_FAILURE() << "no exception";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), KX_HR(0x80040481u));
    EXPECT_EQ(error.GUID(), IID_IKxServerApi);
  }
}

TEST_F(RaisingWrappersTest, ANonNegativeResultIsReturned) {
  // Success is decided by the sign, not by comparing with S_OK: 1 (S_FALSE), 2 and 0x7FFFFFFF, the
  // largest positive value, must all come back as they are.
  for (HRESULT result : {S_OK, S_FALSE, static_cast<HRESULT>(2), static_cast<HRESULT>(0x7FFFFFFF)}) {
    SCOPED_TRACE(result);
    api.result = result;
    for (const MemberCase& member : kMembers) EXPECT_EQ(member.call(KxRaising<IKxServerApi4>(api.Api())), result);
  }
}

TEST_F(RaisingWrappersTest, ArgumentsAndOutsPassUnchanged) {
  KxRaising<IKxServerApi4> wrapper(api.Api());
  CComBSTR reply;
  EXPECT_EQ(wrapper.GenericFRecCall(CComBSTR(u"CreateTarnAuthToken"), CComBSTR(u"{\r\n}\r\n"), &reply), S_OK);
  EXPECT_EQ(api.functionName, u"CreateTarnAuthToken");
  EXPECT_EQ(api.request, u"{\r\n}\r\n");
  EXPECT_EQ(kxtest::MarkedText(reply), u"{\r\nANSWER:1\r\n}\r\n");
  EXPECT_EQ(wrapper.SetServerCredentials(CComBSTR(u"alice"), CComBSTR(u"x")), S_OK);
  EXPECT_EQ(api.userName, u"alice");
  EXPECT_EQ(wrapper.ApplyCookie(CComVariant(u"c=1")), S_OK);
  // CComVariant makes a BSTR from the string literal, so the fake must have seen VT_BSTR.
  EXPECT_EQ(api.cookieType, VT_BSTR);
  INT key = 0;
  EXPECT_EQ(wrapper.GetBasicAuthHeaderModeKey(&key), S_OK);
  // The fake writes 3, so the initial 0 shows whether the out pointer reached it.
  EXPECT_EQ(key, 3);
  EXPECT_EQ(wrapper.Interface(), api.Api());
}

TEST_F(RaisingWrappersTest, ErrorInformationIsTakenOnlyWhenTheObjectKeepsItForThatInterface) {
  struct Case {
    bool offersSupport;
    std::vector<IID> supported;
    bool taken;
  } cases[] = {
      {true, {IID_IKxServerApi4}, true},
      {true, {IID_IKxServerApi}, false},  // the failing member is IKxServerApi4's
      {true, {}, false},
      {false, {IID_IKxServerApi4}, false},  // no ISupportErrorInfo at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offersSupport << " " << c.supported.size());
    api.offersSupport = c.offersSupport;
    api.supported = c.supported;
    api.result = E_FAIL;
    try {
      KxRaising<IKxServerApi4>(api.Api()).UseInstanceCache();
      ADD_FAILURE() << "no exception";
    } catch (const KxInterfaceError& error) {
      // The interface comes from the wrapper, so it is known even when no error information was
      // taken.
      EXPECT_EQ(error.InterfaceId(), IID_IKxServerApi4);
      IErrorInfo* info = error.ErrorInfo();
      EXPECT_EQ(info != nullptr, c.taken);
      // ErrorInfo() hands out a reference of its own, which the caller must release.
      if (info) info->Release();
    }
    // What was not taken stays in the thread's slot for whoever asks next.
    IErrorInfo* left = nullptr;
    // Taking the information empties the slot, so GetErrorInfo then answers S_FALSE; otherwise it
    // answers S_OK and returns the object. Reading it here also clears the slot for the next case.
    EXPECT_EQ(GetErrorInfo(0, &left), c.taken ? S_FALSE : S_OK);
    if (left) left->Release();
  }
}

// Follows the count through the error's life: 1 for the fixture, 2 with the caught error, 3 with a
// copy and 4 after the assignment. It returns to 2 when the inner block ends and to 1 when the
// handler does.
TEST_F(RaisingWrappersTest, TheErrorHoldsTheObjectWhileItLives) {
  api.result = E_FAIL;
  try {
    KxRaising<IKxServerApi4>(api.Api()).Logout();
    ADD_FAILURE() << "no exception";
  } catch (const KxInterfaceError& error) {
    EXPECT_EQ(api.refs.load(), 2u);
    {
      KxInterfaceError copy(error);
      EXPECT_EQ(api.refs.load(), 3u);
      // Starts without an object, so the assignment has to take a new reference and has none to
      // give up.
      KxInterfaceError assigned(E_FAIL, nullptr, nullptr, IID_IKxServerApi);
      assigned = copy;
      EXPECT_EQ(api.refs.load(), 4u);
      EXPECT_EQ(assigned.InterfaceId(), IID_IKxServerApi);
      EXPECT_EQ(assigned.Object(), api.Identity());
    }
    EXPECT_EQ(api.refs.load(), 2u);
  }
  // The exception object is destroyed when its handler ends, and its reference goes with it.
  EXPECT_EQ(api.refs.load(), 1u);
}

// The constructor itself raises E_POINTER, so no member has to be called to find out. The newest
// and the oldest interface of the chain are both tried.
TEST_F(RaisingWrappersTest, ANullInterfaceIsRefusedBeforeAnyCall) {
  try {
    KxRaising<IKxServerApi4> wrapper(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_POINTER);
  }
  try {
    KxRaising<IKxServerApi> wrapper(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_POINTER);
  }
}

}  // namespace
