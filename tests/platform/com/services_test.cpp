// The Global Interface Table across threads, the free-threaded marshaler, and error information
// at the COM boundary.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include "kx/bstr.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/com/global_interface_table.h"
#include "kx/com/object.h"
#include "kx/com/ocidl.h"
#include "kx/errorinfo.h"
#include "test_interfaces.h"

namespace {

// The map holds only IKxTestA, so a query for IMarshal fails here. The tests recognise the class
// by the 7 that GetA writes.
class CPlain : public IKxTestA, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CPlain)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  HRESULT GetA(LONG* v) override {
    *v = 7;
    return S_OK;
  }
};

// Aggregates the free-threaded marshaler for IMarshal, as the classes that need one do.
class CWithMarshaler : public IKxTestA, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // FinalConstruct passes this object's IUnknown out while the reference count is still zero. The
  // macro holds the count up meanwhile, so a paired AddRef and Release during that call cannot
  // delete the half-built object.
  DECLARE_PROTECT_FINAL_CONSTRUCT()
  BEGIN_COM_MAP(CWithMarshaler)
    COM_INTERFACE_ENTRY(IKxTestA)
    COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, marshaler_)
  END_COM_MAP()
  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetUnknown(), &marshaler_); }
  // Ends the one reference taken when the marshaler was created. The check covers an object whose
  // FinalConstruct obtained none.
  void FinalRelease() {
    if (marshaler_) marshaler_->Release();
  }
  HRESULT GetA(LONG* v) override {
    *v = 8;
    return S_OK;
  }
  // Owning raw pointer to the inner object; the aggregate entry in the map forwards queries for
  // IMarshal through it.
  IUnknown* marshaler_ = nullptr;
};

CComPtr<IKxTestA> NewPlain() {
  CComObject<CPlain>* p = nullptr;
  // CreateInstance leaves the reference count at zero, and the CComPtr built on return takes the
  // first reference. EXPECT is used because ASSERT needs a function that returns void.
  EXPECT_EQ(CComObject<CPlain>::CreateInstance(&p), S_OK);
  return CComPtr<IKxTestA>(p);
}

struct ErrorSeen {
  std::u16string description, source;
  GUID guid = GUID_NULL;
  bool present = false;
};
// Reading empties the slot, because GetErrorInfo hands the object over, so a second call in a row
// reports present as false. An empty slot gives S_FALSE, which is a success code, hence the
// comparison with S_OK.
ErrorSeen TakeError() {
  ErrorSeen seen;
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return seen;
  seen.present = true;
  BSTR text = nullptr;
  info->GetDescription(&text);
  seen.description = text ? text : u"";
  SysFreeString(text);
  // The old pointer has just been freed. With null here, a GetSource that fails without writing
  // leads to an empty source and not to a read of freed text.
  text = nullptr;
  info->GetSource(&text);
  seen.source = text ? text : u"";
  SysFreeString(text);
  info->GetGUID(&seen.guid);
  return seen;
}

// Registers on the main thread, fetches on a second and revokes on a third, then checks that the
// dead cookie is refused.
TEST(GlobalInterfaceTable, RegisterGetAndRevokeAcrossThreads) {
  CComPtr<IGlobalInterfaceTable> git, again;
  ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                             reinterpret_cast<void**>(&git)), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                             reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(git.get(), again.get());  // one table per process

  CComPtr<IKxTestA> object = NewPlain();
  DWORD cookie = 0;
  ASSERT_EQ(git->RegisterInterfaceInGlobal(object, IID_IKxTestA, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  // Starts at 1 so that the check for 0 shows that a refused registration clears the cookie.
  DWORD missing_cookie = 1;
  EXPECT_EQ(git->RegisterInterfaceInGlobal(object, IID_IKxTestMissing, &missing_cookie), E_NOINTERFACE);
  EXPECT_EQ(missing_cookie, 0u);

  // Holds no reference; it is kept only to compare addresses after the local reference is gone.
  IKxTestA* raw = object.get();
  object.Release();  // the table keeps the object alive

  LONG seen = 0;
  HRESULT got_hr = E_FAIL;
  IKxTestA* got_pointer = nullptr;
  // The worker only stores its results, and the checks run after join, which also makes the writes
  // visible to this thread. Its CComPtr drops the fetched reference before the thread ends.
  std::thread worker([&] {
    CComPtr<IKxTestA> got;
    got_hr = git->GetInterfaceFromGlobal(cookie, IID_IKxTestA, reinterpret_cast<void**>(&got));
    got_pointer = got.get();
    if (got) got->GetA(&seen);
  });
  worker.join();
  EXPECT_EQ(got_hr, S_OK);
  // The same address on another thread means that the table handed out the object itself and not a
  // proxy.
  EXPECT_EQ(got_pointer, raw);
  EXPECT_EQ(seen, 7);

  HRESULT revoke_hr = E_FAIL;
  std::thread revoker([&] { revoke_hr = git->RevokeInterfaceFromGlobal(cookie); });
  revoker.join();
  EXPECT_EQ(revoke_hr, S_OK);
  // A junk value that is not null, so the check below proves that the failed lookup cleared it.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IKxTestA, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
  EXPECT_EQ(git->RegisterInterfaceInGlobal(nullptr, IID_IKxTestA, &cookie), E_INVALIDARG);
  // The second argument asks for aggregation into an outer object, which the table refuses. The
  // temporary from NewPlain lives until the end of this statement.
  EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, NewPlain(), CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
            CLASS_E_NOAGGREGATION);
}

TEST(FreeThreadedMarshaler, AnswersIMarshalForItsOuterObject) {
  CComObject<CWithMarshaler>* raw = nullptr;
  ASSERT_EQ(CComObject<CWithMarshaler>::CreateInstance(&raw), S_OK);
  CComPtr<IKxTestA> object(raw);
  CComPtr<IMarshal> marshal = object.try_as<IMarshal>();
  ASSERT_TRUE(marshal);
  // Equality is judged by the IUnknown of each side, so this holds only if the inner marshaler
  // sends QueryInterface on to its outer object.
  EXPECT_TRUE(marshal.IsEqualObject(object));
  EXPECT_EQ(marshal.try_as<IKxTestA>().get(), object.get());
  IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(CoCreateFreeThreadedMarshaler(nullptr, nullptr), E_INVALIDARG);
  // A plain class without the entry does not answer it.
  EXPECT_FALSE(NewPlain().try_as<IMarshal>());
  (void)out;
}

TEST(ErrorAtBoundary, SetsTheThreadsErrorInformation) {
  // Clears whatever an earlier test left in this thread's slot.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(KxErrorAtBoundary(E_INVALIDARG, u"The name is empty.", u"KxTest.Thing", IID_IKxTestA), E_INVALIDARG);
  ErrorSeen seen = TakeError();
  ASSERT_TRUE(seen.present);
  EXPECT_EQ(seen.description, u"The name is empty.");
  EXPECT_EQ(seen.source, u"KxTest.Thing");
  EXPECT_EQ(seen.guid, IID_IKxTestA);
  // A success passes through without touching the slot.
  EXPECT_EQ(KxErrorAtBoundary(S_FALSE, u"not an error"), S_FALSE);
  // TakeError above has already emptied the slot, so finding it empty shows that the S_FALSE call
  // wrote nothing.
  EXPECT_FALSE(TakeError().present);
}

TEST(ErrorAtBoundary, TurnsEscapingExceptionsIntoHResults) {
  // The text of a std::exception is read as UTF-8, so the bytes C3 A9 come out as U+00E9.
  // bad_alloc also derives from std::exception but has its own code and text, and a thrown int
  // carries no text, so it gets a fixed one.
  struct Case {
    std::function<HRESULT()> body;
    HRESULT expected;
    std::u16string description;
  } cases[] = {
      {[] { return S_OK; }, S_OK, u""},
      {[]() -> HRESULT { throw std::runtime_error("disk \xC3\xA9tag\xC3\xA8re full"); }, E_FAIL, u"disk \u00e9tag\u00e8re full"},
      {[]() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, u"Out of memory."},
      {[]() -> HRESULT { throw 42; }, E_UNEXPECTED, u"Unexpected exception."},
  };
  for (const Case& c : cases) {
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(KxComBoundary(IID_IKxTestB, u"KxTest.Source", c.body), c.expected);
    ErrorSeen seen = TakeError();
    // Only a failure fills the slot; the S_OK body must leave it empty.
    EXPECT_EQ(seen.present, FAILED(c.expected));
    EXPECT_EQ(seen.description, c.description);
    if (seen.present) {
      EXPECT_EQ(seen.source, u"KxTest.Source");
      EXPECT_EQ(seen.guid, IID_IKxTestB);
    }
  }
}

TEST(ErrorAtBoundary, TranslatorsAreAskedFirst) {
  struct CodedError {
    HRESULT hr;
  };
  // Nothing here removes the translator again, so later calls in this process may still reach it.
  // It declines everything but the local CodedError, which keeps it from changing their results.
  KxRegisterExceptionTranslator([](const std::exception_ptr& error, REFIID iid, LPCOLESTR source) -> HRESULT {
    try {
      // An exception_ptr does not reveal its type; throwing it again lets the catch clauses sort
      // it.
      std::rethrow_exception(error);
    } catch (const CodedError& e) {
      return KxErrorAtBoundary(e.hr, u"coded", source, iid);
    } catch (...) {
      // Declines the exception, so KxComBoundary goes on to its own mapping. The runtime_error
      // below therefore still ends as E_FAIL with its own text.
      return S_FALSE;
    }
  });
  EXPECT_EQ(KxComBoundary(IID_IKxTestA, nullptr, []() -> HRESULT { throw CodedError{E_ACCESSDENIED}; }), E_ACCESSDENIED);
  EXPECT_EQ(TakeError().description, u"coded");
  EXPECT_EQ(KxComBoundary(IID_IKxTestA, nullptr, []() -> HRESULT { throw std::runtime_error("plain"); }), E_FAIL);
  EXPECT_EQ(TakeError().description, u"plain");
}

// The support classes are bases of COM classes; a trivial IUnknown lets them stand alone.
template <class B>
struct StandAlone : B {
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The instances live on the test's stack, so nothing is counted and Release must not delete.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

TEST(SupportErrorInfo, AnswersForItsInterfaces) {
  StandAlone<ISupportErrorInfoImpl<&IID_IKxTestA>> one;
  StandAlone<KxSupportErrorInfoFor<IKxTestA, IKxTestB>> list;
  StandAlone<KxSupportErrorInfoAll> all;
  // The single form accepts A and refuses B, the list accepts A and B and refuses C, and the last
  // form accepts even an interface that no class implements.
  struct Case {
    ISupportErrorInfo* support;
    IID iid;
    HRESULT expected;
  } cases[] = {
      {&one, IID_IKxTestA, S_OK},      {&one, IID_IKxTestB, S_FALSE},  {&list, IID_IKxTestA, S_OK},
      {&list, IID_IKxTestB, S_OK},     {&list, IID_IKxTestC, S_FALSE}, {&all, IID_IKxTestMissing, S_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(c.support->InterfaceSupportsErrorInfo(c.iid), c.expected);
}

}  // namespace
