// A class that serves a dual chain through the generated forwarding template: calls through the
// method table and late-bound calls reach the implementation part's operations with their
// parameters unchanged and hand back what the part answers; the members the class answers itself
// win over the part's; the part may be a member or a base of the class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KxForwardTest_forward.h"
#include "KxForwardTest_forward.inl"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/com/object.h"
#include "kx/comerror.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/com_text.h"

namespace {


// The implementation part: plain C++ operations named as the interface members. Records each
// call and the values it was given.
class TestPart {
 public:
  HRESULT get_Name(BSTR* name) {
    calls.push_back(u"get_Name");
    *name = SysAllocString(name_.c_str());
    return S_OK;
  }
  HRESULT put_Name(BSTR name) {
    calls.push_back(u"put_Name");
    name_ = kxtest::MarkedText(name);
    return S_OK;
  }
  HRESULT Reset() {
    calls.push_back(u"Reset");
    return resetAnswer;
  }
  HRESULT Add(LONG a, LONG b, LONG* sum) {
    calls.push_back(u"Add");
    seenA = a;
    seenB = b;
    *sum = a + b;
    return S_OK;
  }
  HRESULT Swap(LONG* a, BSTR* b) {
    calls.push_back(u"Swap");
    *a = -*a;
    std::u16string swapped = kxtest::MarkedText(*b) + u"!";
    SysFreeString(*b);
    *b = SysAllocString(swapped.c_str());
    return S_OK;
  }
  HRESULT get_Peer(IForwardBase** peer) {
    calls.push_back(u"get_Peer");
    *peer = peer_.get();
    if (*peer) (*peer)->AddRef();
    return S_OK;
  }
  HRESULT putref_Peer(IForwardBase* peer) {
    calls.push_back(u"putref_Peer");
    peer_ = peer;
    return S_OK;
  }
  HRESULT Describe(BSTR* text) {
    calls.push_back(u"Describe");
    *text = SysAllocString(u"part");
    return S_OK;
  }

  std::vector<std::u16string> calls;
  LONG seenA = 0;
  LONG seenB = 0;
  HRESULT resetAnswer = S_OK;

 private:
  std::u16string name_ = u"initial";
  CComPtr<IForwardBase> peer_;
};

// The part is a member (as an entity's data object is). Describe is answered here although the
// part has it; Twice, which the part lacks, too.
class TForwardedObject : public CComObjectRootEx<CComMultiThreadModel>,
                         public KxForward<IForwarded, TForwardedObject, IDispatchImpl<IForwarded>> {
 public:
  BEGIN_COM_MAP(TForwardedObject)
    COM_INTERFACE_ENTRY(IForwarded)
    COM_INTERFACE_ENTRY(IForwardBase)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  TestPart& KxImpl() { return part; }

  HRESULT Describe(BSTR* text) override {
    *text = SysAllocString(u"class");
    return S_OK;
  }
  HRESULT Twice(LONG value, LONG* result) override {
    *result = 2 * value;
    return S_OK;
  }

  TestPart part;
};

// The part is a base (as the transport object is for the transport's API classes), under the
// template, whose members hide the part's in the class's scope.
class TBaseServedObject
    : public CComObjectRootEx<CComMultiThreadModel>,
      public KxForward<IForwardBase, TBaseServedObject, KxBases<TestPart, IDispatchImpl<IForwardBase>>> {
 public:
  BEGIN_COM_MAP(TBaseServedObject)
    COM_INTERFACE_ENTRY(IForwardBase)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  TestPart& KxImpl() { return *this; }
};

// A live object and its interface; the pointer keeps the one reference.
template <class T, class I>
struct Made {
  Made() {
    EXPECT_EQ(CComObject<T>::CreateInstance(&object), S_OK);
    EXPECT_EQ(object->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&itf)), S_OK);
  }
  CComObject<T>* object = nullptr;
  CComPtr<I> itf;
};

}  // namespace

template class KxForward<IForwarded, TForwardedObject, IDispatchImpl<IForwarded>>;
template class KxForward<IForwardBase, TBaseServedObject, KxBases<TestPart, IDispatchImpl<IForwardBase>>>;

namespace {

TEST(ForwardingTemplate, CallsThroughTheMethodTableReachThePartWithTheirParameters) {
  Made<TForwardedObject, IForwarded> made;
  IForwarded* api = made.itf.get();
  TestPart& part = made.object->part;

  LONG sum = 0;
  EXPECT_EQ(api->Add(2, 40, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  EXPECT_EQ(part.seenA, 2);
  EXPECT_EQ(part.seenB, 40);

  LONG a = 7;
  BSTR b = SysAllocString(u"text");
  EXPECT_EQ(api->Swap(&a, &b), S_OK);
  EXPECT_EQ(a, -7);
  EXPECT_EQ(kxtest::MarkedText(b), u"text!");
  SysFreeString(b);

  EXPECT_EQ(api->put_Name(CComBSTR(u"named")), S_OK);
  BSTR name = nullptr;
  EXPECT_EQ(api->get_Name(&name), S_OK);
  EXPECT_EQ(kxtest::MarkedText(name), u"named");
  SysFreeString(name);

  Made<TBaseServedObject, IForwardBase> peer;
  EXPECT_EQ(api->putref_Peer(peer.itf.get()), S_OK);
  CComPtr<IForwardBase> back;
  EXPECT_EQ(api->get_Peer(&back), S_OK);
  EXPECT_EQ(back.get(), peer.itf.get());

  // The part's HRESULT comes back unchanged, also through the base interface's table.
  part.resetAnswer = KX_HR(0x80040155);
  CComPtr<IForwardBase> base;
  ASSERT_EQ(made.object->QueryInterface(IID_IForwardBase, reinterpret_cast<void**>(&base)), S_OK);
  EXPECT_EQ(base->Reset(), KX_HR(0x80040155));
  part.resetAnswer = S_FALSE;
  EXPECT_EQ(api->Reset(), S_FALSE);

  EXPECT_EQ(part.calls, (std::vector<std::u16string>{u"Add", u"Swap", u"put_Name", u"get_Name", u"putref_Peer",
                                                     u"get_Peer", u"Reset", u"Reset"}));
}

TEST(ForwardingTemplate, LateBoundCallsReachThePart) {
  Made<TForwardedObject, IDispatch> made;
  IDispatch* d = made.itf.get();
  TestPart& part = made.object->part;

  // The optional b takes its default; the part sees it.
  EXPECT_EQ(KxDispatchCall(d, u"Add", DISPATCH_METHOD, {_variant_t(5)}).lVal, 15);
  EXPECT_EQ(part.seenB, 10);
  KxDispatchCall(d, u"Name", DISPATCH_PROPERTYPUT, {_variant_t(u"late")});
  _variant_t name = KxDispatchCall(d, u"name", DISPATCH_PROPERTYGET);
  EXPECT_EQ(kxtest::MarkedText(name.bstrVal), u"late");
  part.resetAnswer = KX_HR(0x80040156);
  try {
    KxDispatchCall(d, u"Reset", DISPATCH_METHOD);
    ADD_FAILURE() << "the part's failure did not come back";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), KX_HR(0x80040156));
  }
  EXPECT_EQ(part.calls, (std::vector<std::u16string>{u"Add", u"put_Name", u"get_Name", u"Reset"}));
}

TEST(ForwardingTemplate, MembersTheClassAnswersItselfWin) {
  Made<TForwardedObject, IForwarded> made;
  BSTR text = nullptr;
  EXPECT_EQ(made.itf->Describe(&text), S_OK);
  EXPECT_EQ(kxtest::MarkedText(text), u"class");
  SysFreeString(text);
  EXPECT_EQ(kxtest::MarkedText(KxDispatchCall(made.itf.get(), u"Describe", DISPATCH_METHOD).bstrVal), u"class");
  LONG twice = 0;
  EXPECT_EQ(made.itf->Twice(21, &twice), S_OK);
  EXPECT_EQ(twice, 42);
  EXPECT_TRUE(made.object->part.calls.empty());
}

TEST(ForwardingTemplate, APartThatIsABaseOfTheClass) {
  Made<TBaseServedObject, IForwardBase> made;
  EXPECT_EQ(made.itf->put_Name(CComBSTR(u"base")), S_OK);
  EXPECT_EQ(kxtest::MarkedText(KxDispatchCall(made.itf.get(), u"Name", DISPATCH_PROPERTYGET).bstrVal), u"base");
  made.object->resetAnswer = S_FALSE;
  EXPECT_EQ(made.itf->Reset(), S_FALSE);
  // Called by name on the class, the member is the forwarded one, not ambiguous with the part's.
  made.object->resetAnswer = KX_HR(0x80040157);
  EXPECT_EQ(made.object->Reset(), KX_HR(0x80040157));
  EXPECT_EQ(made.object->calls, (std::vector<std::u16string>{u"put_Name", u"get_Name", u"Reset", u"Reset"}));
}

// A wrapper around another IForwarded: every member, those of the base included, goes through
// KxDelegateCall with its name, and the call made there reaches the target with the parameters
// unchanged and hands its answer back.
class TDelegatingObject : public CComObjectRootEx<CComMultiThreadModel>,
                          public KxDelegate<IForwarded, TDelegatingObject, IDispatchImpl<IForwarded>> {
 public:
  BEGIN_COM_MAP(TDelegatingObject)
    COM_INTERFACE_ENTRY(IForwarded)
    COM_INTERFACE_ENTRY(IForwardBase)
  END_COM_MAP()

  template <class F>
  HRESULT KxDelegateCall(const char16_t* member, F&& call) {
    seen.push_back(member);
    return call(target.get());
  }

  CComPtr<IForwarded> target;
  std::vector<std::u16string> seen;
};

TEST(DelegationTemplate, EveryMemberReachesTheTargetByName) {
  Made<TForwardedObject, IForwarded> inner;
  Made<TDelegatingObject, IForwarded> wrapper;
  wrapper.object->target = inner.itf;
  IForwarded* api = wrapper.itf.get();

  LONG sum = 0;
  EXPECT_EQ(api->Add(3, 4, &sum), S_OK);
  EXPECT_EQ(sum, 7);
  LONG a = 5;
  BSTR b = SysAllocString(u"x");
  EXPECT_EQ(api->Swap(&a, &b), S_OK);
  EXPECT_EQ(a, -5);
  EXPECT_EQ(kxtest::MarkedText(b), u"x!");
  SysFreeString(b);
  // The target's own answer and its HRESULT come back.
  BSTR text = nullptr;
  EXPECT_EQ(api->Describe(&text), S_OK);
  EXPECT_EQ(kxtest::MarkedText(text), u"class");
  SysFreeString(text);
  inner.object->part.resetAnswer = KX_HR(0x80040157);
  CComPtr<IForwardBase> base;
  ASSERT_EQ(wrapper.object->QueryInterface(IID_IForwardBase, reinterpret_cast<void**>(&base)), S_OK);
  EXPECT_EQ(base->Reset(), KX_HR(0x80040157));

  EXPECT_EQ(wrapper.object->seen, (std::vector<std::u16string>{u"Add", u"Swap", u"Describe", u"Reset"}));
  EXPECT_EQ(inner.object->part.calls, (std::vector<std::u16string>{u"Add", u"Swap", u"Reset"}));
}

}  // namespace
