// Counted pointers and value wrappers: CComPtr/CComQIPtr, _com_ptr_t with as/try_as, KxCheck,
// CComBSTR and CComVariant.
#include <gtest/gtest.h>

#include "kx/com/combstr.h"
#include "kx/com/com_ptr.h"
#include "kx/com/comptr.h"
#include "kx/com/comvariant.h"
#include "kx/com/error_info.h"
#include "kx/com/object.h"
#include "test_interfaces.h"

namespace {

// Checks who owns a reference or a value while the wrappers copy, move, attach, detach and convert
// it. CCounted supplies objects that answer IKxTestA and IKxTestB but not IKxTestC, which serves
// as the failing query. NewRaw returns an object nobody holds yet, the wrapper under test takes
// the first reference, and CountOf reads the result. Comparing the live object count before and
// after a block shows whether everything was released.
class CCounted : public IKxTestA, public IKxTestB, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CCounted)
    COM_INTERFACE_ENTRY(IKxTestA)
    COM_INTERFACE_ENTRY(IKxTestB)
  END_COM_MAP()
  HRESULT GetA(LONG* v) override {
    *v = 1;
    return S_OK;
  }
  HRESULT GetB(LONG* v) override {
    *v = 2;
    return S_OK;
  }
};

_COM_SMARTPTR_TYPEDEF(IKxTestA, IID_IKxTestA);
_COM_SMARTPTR_TYPEDEF(IKxTestB, IID_IKxTestB);
_COM_SMARTPTR_TYPEDEF(IKxTestC, IID_IKxTestC);

// The count is still 0, so the result must go to a pointer that adds a reference; Attach would
// take over one that does not exist.
IKxTestA* NewRaw() {
  CComObject<CCounted>* p = nullptr;
  EXPECT_EQ(CComObject<CCounted>::CreateInstance(&p), S_OK);
  return p;
}

LONG CountOf(IUnknown* p) {
  p->AddRef();
  return static_cast<LONG>(p->Release());
}

TEST(Pointers, CComPtrOwnsExactlyOneReference) {
  LONG objects = KxLiveObjectCount();
  {
    CComPtr<IKxTestA> a(NewRaw());
    EXPECT_EQ(CountOf(a), 1);
    CComPtr<IKxTestA> copy = a;
    EXPECT_EQ(CountOf(a), 2);
    CComPtr<IKxTestA> moved = std::move(copy);
    // The move hands over the reference of copy, so the count stays at 2: a and moved.
    EXPECT_FALSE(copy);
    EXPECT_EQ(CountOf(a), 2);
    IKxTestA* detached = moved.Detach();
    // Detach does not release; the raw pointer now owns the second reference until Attach takes it
    // over.
    EXPECT_EQ(CountOf(a), 2);
    CComPtr<IKxTestA> attached;
    attached.Attach(detached);
    EXPECT_EQ(CountOf(a), 2);
    CComQIPtr<IKxTestB> b(a.get());
    ASSERT_TRUE(b);
    CComQIPtr<IKxTestC> c(a.get());
    EXPECT_FALSE(c);
    EXPECT_TRUE(b.IsEqualObject(a));
    a = a;  // self-assignment keeps the reference
    // The holders are a, attached and b; copy and moved are empty by now.
    EXPECT_EQ(CountOf(a), 3);
  }
  EXPECT_EQ(KxLiveObjectCount(), objects);
}

TEST(Pointers, ComPtrTRaisesWhereAsked) {
  IKxTestAPtr a(NewRaw());  // a new object has count 0: the pointer takes the first reference
  EXPECT_EQ(CountOf(a), 1);
  IKxTestBPtr b = a.as<IKxTestB>();
  ASSERT_TRUE(b);
  EXPECT_FALSE(a.try_as<IKxTestC>());
  try {
    a.as<IKxTestC>();
    ADD_FAILURE() << "as<> of a missing interface returned";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_NOINTERFACE);
  }
  IKxTestCPtr empty;
  // The arrow on an empty pointer throws before GetC is called, so the null argument is never
  // used.
  EXPECT_THROW(empty->GetC(nullptr), _com_error);
  IKxTestBPtr converted = a;  // conversion by QueryInterface
  EXPECT_EQ(converted.GetInterfacePtr(), b.GetInterfacePtr());
  // Unlike as<>, the conversion does not throw when the interface is missing but yields an empty
  // pointer.
  IKxTestCPtr none = a;
  EXPECT_FALSE(none);
}

TEST(Pointers, KxCheckRaisesWithTheErrorInformation) {
  EXPECT_EQ(KxCheck(S_FALSE), S_FALSE);
  // Leaves the description for KxCheck to pick up, so it has to come first.
  KxErrorAtBoundary(E_ACCESSDENIED, u"not allowed", u"KxTest");
  try {
    KxCheck(E_ACCESSDENIED);
    ADD_FAILURE() << "KxCheck returned for a failure";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_ACCESSDENIED);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(e.Description())), u"not allowed");
  }
}

TEST(Values, CComBSTRCopiesAppendsAndHandsOut) {
  CComBSTR empty;
  EXPECT_EQ(empty.Length(), 0u);
  EXPECT_TRUE(!empty);
  CComBSTR text(u"abc");
  CComBSTR copy = text;
  EXPECT_NE(copy.str_, text.str_);
  EXPECT_TRUE(copy == text);
  copy += u"def";
  EXPECT_TRUE(copy == u"abcdef");
  EXPECT_EQ(copy.Length(), 6u);
  BSTR out = nullptr;
  ASSERT_EQ(copy.CopyTo(&out), S_OK);
  EXPECT_EQ(SysStringLen(out), 6u);
  SysFreeString(out);
  BSTR detached = copy.Detach();
  EXPECT_TRUE(!copy);
  CComBSTR holder;
  *(&holder) = detached;
  EXPECT_TRUE(holder == u"abcdef");
  // The explicit length of 3 keeps the embedded null; reading up to the terminator would give 1.
  CComBSTR with_nul(std::u16string_view(u"a\0b", 3));
  EXPECT_EQ(with_nul.Length(), 3u);
}

TEST(Values, CComVariantOwnsItsValue) {
  CComVariant text(u"value");
  EXPECT_EQ(text.vt, VT_BSTR);
  CComVariant copy = text;
  EXPECT_NE(copy.bstrVal, text.bstrVal);
  CComVariant number(LONG(42));
  ASSERT_EQ(number.ChangeType(VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(number.bstrVal), u"42");
  LONG objects = KxLiveObjectCount();
  {
    CComPtr<IKxTestA> a(NewRaw());
    CComVariant held(static_cast<IUnknown*>(a.get()));
    EXPECT_EQ(CountOf(a), 2);
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(held.Detach(&out), S_OK);
    EXPECT_EQ(held.vt, VT_EMPTY);
    // The reference moved into out, so the count is unchanged until VariantClear drops it to 1.
    EXPECT_EQ(CountOf(a), 2);
    VariantClear(&out);
    EXPECT_EQ(CountOf(a), 1);
  }
  EXPECT_EQ(KxLiveObjectCount(), objects);
  CComVariant b(true);
  // VARIANT_TRUE is -1, so storing the bool as 1 would fail here.
  EXPECT_EQ(b.boolVal, VARIANT_TRUE);
}

}  // namespace
