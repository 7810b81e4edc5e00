// Late binding of the generated test type library: names, argument mapping, coercion, by-reference
// values, properties, errors.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "idlgen/not_implemented.h"
#include "kx/errorinfo.h"
#include "support/com_text.h"
#include "support/platform/test_object.h"

namespace {

VARIANT I4(LONG v) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_I4;
  r.lVal = v;
  return r;
}
VARIANT R8(DOUBLE v) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_R8;
  r.dblVal = v;
  return r;
}
// A DATE is a double counted in days, so the payload written by R8 stays valid and only the tag
// changes.
VARIANT Date(DATE v) {
  VARIANT r = R8(v);
  r.vt = VT_DATE;
  return r;
}
// The returned VARIANT owns the new string. Passing it to Args hands that ownership on; otherwise
// the test has to clear it.
VARIANT Str(const char16_t* s) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BSTR;
  r.bstrVal = SysAllocString(s);
  return r;
}
// Stands for an argument left out by the caller: the position in the list stays filled, but the
// value counts as absent.
VARIANT Missing() {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_ERROR;
  r.scode = DISP_E_PARAMNOTFOUND;
  return r;
}
// The target stays the caller's, since clearing a by-reference VARIANT frees nothing. The pointer
// is untyped, so vt must match what it really points to.
VARIANT Ref(VARTYPE vt, void* target) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BYREF | vt;
  r.byref = target;
  return r;
}
// Takes a reference for the VARIANT, which clearing it gives back. A null pointer is allowed and
// yields a VT_DISPATCH that holds no object.
VARIANT Object(IDispatch* d) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_DISPATCH;
  r.pdispVal = d;
  if (d) d->AddRef();
  return r;
}

// An object with IDispatch and nothing else.
class PlainDispatch : public KxNotImplemented<IDispatch> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  // Instances live on the stack, so no count is kept and Release never destroys anything.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};
// Arguments in call order (first argument first) with optional named DISPIDs for the first
// `named.size()` of them; DISPPARAMS gets them reversed as callers pass them.
class Args {
 public:
  // Takes over what the VARIANTs own; the destructor clears them. There must be at least as many
  // arguments as named ids. Args({I4(2), I4(3)}) is stored as {3, 2}, while Args({I4(7), I4(4)},
  // {1}) is stored as {7, 4}, with 7 going to parameter 1 and 4 to parameter 0.
  Args(std::initializer_list<VARIANT> args, std::vector<DISPID> named = {}) : named_(std::move(named)) {
    // Named arguments occupy rgvarg[0..n); the positional ones follow, last argument first.
    std::vector<VARIANT> given(args);
    size_t n = named_.size();
    for (size_t i = 0; i < n; ++i) values_.push_back(given[i]);
    for (size_t i = given.size(); i > n; --i) values_.push_back(given[i - 1]);
    // params_ points into this object's own vectors, so they must not change after construction.
    params_.rgvarg = values_.empty() ? nullptr : values_.data();
    params_.rgdispidNamedArgs = named_.empty() ? nullptr : named_.data();
    params_.cArgs = static_cast<UINT>(values_.size());
    params_.cNamedArgs = static_cast<UINT>(named_.size());
  }
  // A copy would point into the source's vectors and clear the same values twice. Deleting it also
  // suppresses the implicit move, so std::move on an Args merely binds a reference.
  Args(const Args&) = delete;
  ~Args() {
    for (VARIANT& v : values_) VariantClear(&v);
  }
  DISPPARAMS* get() { return &params_; }

 private:
  std::vector<VARIANT> values_;
  std::vector<DISPID> named_;
  DISPPARAMS params_{};
};

class LateBindingTest : public testing::Test {
 protected:
  // The body runs before the members are destroyed, so an interface pointer in result that refers
  // to object is released while object still exists.
  ~LateBindingTest() override {
    VariantClear(&result);
    ClearExcep();
  }
  // SysFreeString accepts null, so unset fields need no check. Zeroing the structure afterwards
  // keeps the next call from freeing the same strings again.
  void ClearExcep() {
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);
    excep = EXCEPINFO{};
  }

  // A failed lookup is recorded but does not stop the test. The message shows just the first
  // character of the name.
  DISPID Id(const char16_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = -99;
    EXPECT_EQ(disp->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK) << std::string(name, name + 1);
    return id;
  }
  // Resets all three outputs first, so that the checks afterwards see this call alone; 12345 marks
  // an argErr that Invoke did not write. Whatever an earlier call left in result or excep is freed
  // here, so it has to be read or copied before calling again.
  HRESULT Call(DISPID id, WORD flags, Args&& args, LCID lcid = 0) {
    VariantClear(&result);
    ClearExcep();
    argErr = 12345;
    return disp->Invoke(id, GUID_NULL, lcid, flags, args.get(), &result, &excep, &argErr);
  }
  HRESULT Call(const char16_t* name, WORD flags, Args&& args) { return Call(Id(name), flags, std::move(args)); }

  TestObject object;
  // Initialised from object, which therefore has to be declared first.
  IDispatch* disp = object.AsTest();
  VARIANT result{};
  EXCEPINFO excep{};
  UINT argErr = 0;
};

// Sent by callers that cannot tell a method without arguments from a property read; either kind of
// accessor may answer.
constexpr WORD kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

TEST_F(LateBindingTest, EarlyBoundCallsReachTheSameMembers) {
  ISample* test = object.AsTest();
  LONG sum = 0;
  EXPECT_EQ(test->Add(2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);
  ITestBase* base = test;
  LONG count = 0;
  EXPECT_EQ(base->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  IUnknown* other = nullptr;
  ASSERT_EQ(test->QueryInterface(KxIidOf<ITestOther>(), reinterpret_cast<void**>(&other)), S_OK);
  // The pointer was written through a void**, so other holds the ITestOther address unadjusted;
  // hence the comparison of raw addresses.
  EXPECT_EQ(static_cast<void*>(other), static_cast<void*>(object.AsOther()));
  other->Release();
}

TEST_F(LateBindingTest, NamesResolveWithoutRegardToCaseAcrossTheInterfaceChain) {
  struct Case {
    const char16_t* name;
    DISPID id;
  } cases[] = {
      {u"count", 1}, {u"Count", 1}, {u"COUNT", 1},   // base interface member
      {u"Name", DISPID_VALUE},  {u"far", 0x10001},  // explicit ids kept verbatim
      {u"_NewEnum", DISPID_NEWENUM},                // standard DISPID
      {u"Add", 2},   {u"Concat", 3}, {u"MakeList", 13},  // numbered in order, skipping used ids
  };
  // The failure message reads three characters, so a name in the table must not be shorter than
  // that.
  for (const Case& c : cases) EXPECT_EQ(Id(c.name), c.id) << std::string(c.name, c.name + 3);

  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"NoSuchMember")};
  DISPID id = 0;
  EXPECT_EQ(disp->GetIDsOfNames(GUID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  // The id is overwritten even on failure, so the initial 0 cannot be mistaken for DISPID_VALUE.
  EXPECT_EQ(id, DISPID_UNKNOWN);

  LPOLESTR withArgs[] = {const_cast<LPOLESTR>(u"add"), const_cast<LPOLESTR>(u"B"), const_cast<LPOLESTR>(u"a"),
                         const_cast<LPOLESTR>(u"sum"), const_cast<LPOLESTR>(u"zzz")};
  DISPID ids[5] = {};
  // The first name is the member and the rest are its parameters, whose ids are zero-based
  // positions: "B" gives 1 and "a" gives 0. One unknown name fails the call, yet the ids that were
  // found are still filled in.
  EXPECT_EQ(disp->GetIDsOfNames(GUID_NULL, withArgs, 5, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(ids[3], DISPID_UNKNOWN);  // a retval is not an argument
  EXPECT_EQ(ids[4], DISPID_UNKNOWN);

  // A property put's value parameter has a name of its own.
  LPOLESTR putNames[] = {const_cast<LPOLESTR>(u"Item"), const_cast<LPOLESTR>(u"value")};
  EXPECT_EQ(disp->GetIDsOfNames(GUID_NULL, putNames, 2, 0, ids), S_OK);
  // The index is parameter 0, so the value of the put follows it as parameter 1.
  EXPECT_EQ(ids[1], 1);

  UINT count = 7;
  EXPECT_EQ(disp->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  // A non-null pointer that is never dereferenced; it shows that GetTypeInfo resets the output
  // even though it fails.
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&count);
  EXPECT_EQ(disp->GetTypeInfo(0, 0, &info), E_NOTIMPL);
  EXPECT_EQ(info, nullptr);
  // The name is unknown too, so this error shows that the interface id, which must be GUID_NULL,
  // is checked first.
  EXPECT_EQ(disp->GetIDsOfNames(IID_ISample, unknown, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(LateBindingTest, ArgumentsArePositionalNamedOptionalAndCoerced) {
  struct Case {
    const char* what;
    Args args;
    LONG sum;
  };
  // With a = 2 the sum of 12 shows that b defaults to 10, and a hole has the same effect as
  // leaving b off. An Args cannot be copied or moved, so each one is built in place in the array.
  Case cases[] = {
      {"positional", Args({I4(2), I4(3)}), 5},
      {"default of b", Args({I4(2)}), 12},
      {"hole for b", Args({I4(2), Missing()}), 12},
      {"named, any order", Args({I4(1), I4(4)}, {1, 0}), 5},
      {"positional then named", Args({I4(7), I4(4)}, {1}), 11},  // named b first in rgvarg
      {"coerced from text and double", Args({Str(u"7"), R8(1.0)}), 8},
  };
  for (Case& c : cases) {
    ASSERT_EQ(Call(u"Add", DISPATCH_METHOD, std::move(c.args)), S_OK) << c.what;
    EXPECT_EQ(result.vt, VT_I4) << c.what;
    EXPECT_EQ(result.lVal, c.sum) << c.what;
  }
}

TEST_F(LateBindingTest, ArgumentErrorsNameTheArgument) {
  struct Case {
    const char* what;
    Args args;
    HRESULT hr;
    UINT argErr;  // rgvarg index, or 12345 when not set
  };
  // argErr counts in rgvarg, which is reversed: of two positional arguments the first is index 1
  // and the second index 0. Named arguments keep their order, so for the parameter named twice the
  // second naming, at index 1, is the one reported.
  Case cases[] = {
      {"text that is no number, first argument", Args({Str(u"abc"), I4(1)}), DISP_E_TYPEMISMATCH, 1},
      {"text that is no number, second argument", Args({I4(1), Str(u"abc")}), DISP_E_TYPEMISMATCH, 0},
      {"no arguments", Args({}), DISP_E_BADPARAMCOUNT, 12345},
      {"too many", Args({I4(1), I4(2), I4(3)}), DISP_E_BADPARAMCOUNT, 12345},
      {"hole for a required one", Args({Missing(), I4(2)}), DISP_E_PARAMNOTOPTIONAL, 12345},
      {"only the optional one named", Args({I4(2)}, {1}), DISP_E_PARAMNOTOPTIONAL, 12345},
      {"named id out of range", Args({I4(2), I4(1)}, {5}), DISP_E_PARAMNOTFOUND, 0},
      {"named twice", Args({I4(2), I4(1)}, {0, 0}), DISP_E_PARAMNOTFOUND, 1},
      {"named DISPID_PROPERTYPUT on a method", Args({I4(2)}, {DISPID_PROPERTYPUT}), DISP_E_PARAMNOTFOUND, 0},
  };
  for (Case& c : cases) {
    EXPECT_EQ(Call(u"Add", DISPATCH_METHOD, std::move(c.args)), c.hr) << c.what;
    EXPECT_EQ(argErr, c.argErr) << c.what;
    EXPECT_EQ(result.vt, VT_EMPTY) << c.what;
  }
}

TEST_F(LateBindingTest, CoercionToEachAutomationType) {
  VARIANT flag = I4(1);  // any non-zero number is true
  ASSERT_EQ(Call(u"Flags", DISPATCH_METHOD, Args({flag, Date(2.5), Str(u"12")})), S_OK);
  EXPECT_EQ(kxtest::MarkedText(result.bstrVal), u"true 2.5 12");

  // 70000 does not fit the third parameter, which is reported as an overflow and not as a type
  // mismatch. The last positional argument is rgvarg[0], hence an argErr of 0.
  EXPECT_EQ(Call(u"Flags", DISPATCH_METHOD, Args({I4(0), Date(2.5), I4(70000)})), DISP_E_OVERFLOW);
  EXPECT_EQ(argErr, 0u);

  // Optional VARIANT: absent and hole both reach the member as the "missing" marker.
  ASSERT_EQ(Call(u"Concat", DISPATCH_METHOD, Args({Str(u"a")})), S_OK);
  EXPECT_EQ(kxtest::MarkedText(result.bstrVal), u"a|missing");
  ASSERT_EQ(Call(u"Concat", DISPATCH_METHOD, Args({Str(u"a"), Missing()})), S_OK);
  EXPECT_EQ(kxtest::MarkedText(result.bstrVal), u"a|missing");
  // The numbers are joined as text, giving "45" and not 9.
  ASSERT_EQ(Call(u"Concat", DISPATCH_METHOD, Args({I4(4), I4(5)})), S_OK);
  EXPECT_EQ(kxtest::MarkedText(result.bstrVal), u"45");
  // A by-reference argument for an [in] parameter is read through.
  LONG seven = 7;
  ASSERT_EQ(Call(u"Add", DISPATCH_METHOD, Args({Ref(VT_I4, &seven), I4(1)})), S_OK);
  EXPECT_EQ(result.lVal, 8);
}

TEST_F(LateBindingTest, ByReferenceArgumentsAreWrittenBack) {
  // Exact by-reference types: the member writes into the caller's storage.
  LONG number = 21;
  BSTR text = SysAllocString(u"x");
  ASSERT_EQ(Call(u"Swap", DISPATCH_METHOD, Args({Ref(VT_I4, &number), Ref(VT_BSTR, &text)})), S_OK);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(kxtest::MarkedText(text), u"x!");
  // After the call the caller owns whatever string text now holds, so the new "x!" is freed here.
  SysFreeString(text);

  // By-reference VARIANTs (what scripts pass): converted in, written back as the parameter's type.
  VARIANT a = Str(u"5"), b = Str(u"y");
  // The text "5" is coerced to the number 5, doubled to 10 and stored back as VT_I4, so the
  // caller's VARIANT changes its type.
  ASSERT_EQ(Call(u"Swap", DISPATCH_METHOD, Args({Ref(VT_VARIANT, &a), Ref(VT_VARIANT, &b)})), S_OK);
  EXPECT_EQ(a.vt, VT_I4);
  EXPECT_EQ(a.lVal, 10);
  EXPECT_EQ(kxtest::MarkedText(b.bstrVal), u"y!");
  VariantClear(&a);
  VariantClear(&b);

  // A value where a reference is needed, and a reference of the wrong type.
  EXPECT_EQ(Call(u"Swap", DISPATCH_METHOD, Args({I4(1), Ref(VT_BSTR, &text)})), DISP_E_TYPEMISMATCH);
  // Swap's first argument sits last in the reversed list, at index 1.
  EXPECT_EQ(argErr, 1u);
  // A typed reference cannot change its type the way a by-reference VARIANT can, so a double is
  // refused where the parameter is a VT_I4 reference.
  DOUBLE wrong = 0;
  text = nullptr;
  EXPECT_EQ(Call(u"Swap", DISPATCH_METHOD, Args({Ref(VT_R8, &wrong), Ref(VT_BSTR, &text)})), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 1u);

  // Pure out-values.
  DOUBLE value = 0;
  VARIANT extra;
  VariantInit(&extra);
  ASSERT_EQ(Call(u"Fetch", DISPATCH_METHOD, Args({Ref(VT_R8, &value), Ref(VT_VARIANT, &extra)})), S_OK);
  EXPECT_EQ(value, 2.5);
  EXPECT_EQ(kxtest::MarkedText(extra.bstrVal), u"extra");
  VariantClear(&extra);
  // "old" could not be coerced to a double, so the success below shows that the incoming value of
  // a pure out-parameter is not converted but replaced.
  VARIANT holder = Str(u"old");
  ASSERT_EQ(Call(u"Fetch", DISPATCH_METHOD, Args({Ref(VT_VARIANT, &holder), Ref(VT_VARIANT, &extra)})), S_OK);
  EXPECT_EQ(holder.vt, VT_R8);
  EXPECT_EQ(holder.dblVal, 2.5);
  VariantClear(&extra);
}

TEST_F(LateBindingTest, PropertiesIndexedAndByValue) {
  // The getter and the putter share one DISPID, so a single lookup serves both.
  DISPID item = Id(u"item");
  ASSERT_EQ(Call(item, DISPATCH_PROPERTYGET, Args({I4(1)})), S_OK);
  EXPECT_EQ(kxtest::MarkedText(result.bstrVal), u"b");
  // put: the value is the named DISPID_PROPERTYPUT argument, the index positional.
  ASSERT_EQ(Call(item, DISPATCH_PROPERTYPUT, Args({Str(u"B"), I4(1)}, {DISPID_PROPERTYPUT})), S_OK);
  EXPECT_EQ(object.items[1], u"B");
  // Without the named argument the last positional argument is the value.
  ASSERT_EQ(Call(item, DISPATCH_PROPERTYPUT, Args({I4(2), Str(u"C")})), S_OK);
  EXPECT_EQ(object.items[2], u"C");
  // The value alone is not enough, because the index is required as well.
  EXPECT_EQ(Call(item, DISPATCH_PROPERTYPUT, Args({Str(u"B")}, {DISPID_PROPERTYPUT})), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(item, DISPATCH_PROPERTYGET, Args({})), DISP_E_BADPARAMCOUNT);

  // DISPID_VALUE member, get and put.
  ASSERT_EQ(Call(DISPID_VALUE, DISPATCH_PROPERTYPUT, Args({Str(u"renamed")}, {DISPID_PROPERTYPUT})), S_OK);
  ASSERT_EQ(Call(DISPID_VALUE, kGet, Args({})), S_OK);
  EXPECT_EQ(kxtest::MarkedText(result.bstrVal), u"renamed");

  // Enum property: VT_I4 on the wire.
  ASSERT_EQ(Call(u"Colour", DISPATCH_PROPERTYPUT, Args({Str(u"16")}, {DISPID_PROPERTYPUT})), S_OK);
  EXPECT_EQ(object.colour, tcBlue);
  ASSERT_EQ(Call(u"Colour", DISPATCH_PROPERTYGET, Args({})), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 16);
}

TEST_F(LateBindingTest, InvokeKindsSelectTheAccessor) {
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    HRESULT hr;
  } cases[] = {
      {"get of a read-only property", 1, DISPATCH_PROPERTYGET, S_OK},
      {"method or get", 1, kGet, S_OK},
      {"method call of a property", 1, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND},
      {"put of a read-only property", 1, DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
      {"unknown DISPID", 999, kGet, DISP_E_MEMBERNOTFOUND},
      {"put by reference of a by-value property", DISPID_VALUE, DISPATCH_PROPERTYPUTREF, DISP_E_MEMBERNOTFOUND},
      {"standard enumerator DISPID", DISPID_NEWENUM, kGet, S_OK},
      {"explicit high id", 0x10001, kGet, S_OK},
  };
  // The cases pass no arguments, so the refused puts also show that a missing accessor is reported
  // before a missing value.
  for (const Case& c : cases) EXPECT_EQ(Call(c.id, c.flags, Args({})), c.hr) << c.what;
  // Checks what the last case of the loop returned, so the entry for 0x10001 has to stay last.
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 99);

  ASSERT_EQ(Call(DISPID_NEWENUM, kGet, Args({})), S_OK);
  ASSERT_EQ(result.vt, VT_UNKNOWN);
  EXPECT_EQ(static_cast<void*>(result.punkVal), static_cast<void*>(object.AsTest()));

  // Without a result VARIANT the value is dropped, not leaked.
  Args none({});
  // The temporary Args lives until the end of the full expression, so the pointer from get() stays
  // valid throughout Invoke.
  EXPECT_EQ(disp->Invoke(2, GUID_NULL, 0, DISPATCH_METHOD, Args({I4(1), I4(2)}).get(), nullptr, nullptr, nullptr), S_OK);
  // A null DISPPARAMS is refused even though this member takes no arguments.
  EXPECT_EQ(disp->Invoke(1, GUID_NULL, 0, kGet, nullptr, &result, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(disp->Invoke(1, IID_ISample, 0, kGet, none.get(), &result, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(LateBindingTest, InterfaceArgumentsAreQueriedForTheirInterface) {
  TestOther* peer = new TestOther;
  peer->onHeap = true;
  DISPID id = Id(u"Peer");
  // A put by reference also names its value DISPID_PROPERTYPUT; there is no separate id for it.
  ASSERT_EQ(Call(id, DISPATCH_PROPERTYPUTREF, Args({Object(peer)}, {DISPID_PROPERTYPUT})), S_OK);
  EXPECT_EQ(object.peer, peer);
  ASSERT_EQ(Call(id, DISPATCH_PROPERTYGET, Args({})), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  EXPECT_EQ(result.pdispVal, static_cast<IDispatch*>(peer));
  // Peer can be set by reference only, so a plain put finds no accessor.
  EXPECT_EQ(Call(id, DISPATCH_PROPERTYPUT, Args({Object(peer)}, {DISPID_PROPERTYPUT})), DISP_E_MEMBERNOTFOUND);
  peer->Release();  // the object and the result hold it now

  // An object that does not answer ITestOther, a value that is no object, and Nothing.
  PlainDispatch stranger;
  // The refused QueryInterface surfaces as a type mismatch of the argument, not as E_NOINTERFACE.
  EXPECT_EQ(Call(id, DISPATCH_PROPERTYPUTREF, Args({Object(&stranger)}, {DISPID_PROPERTYPUT})), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  EXPECT_EQ(Call(id, DISPATCH_PROPERTYPUTREF, Args({I4(3)}, {DISPID_PROPERTYPUT})), DISP_E_TYPEMISMATCH);
  // Neither refused put has disturbed the stored object.
  EXPECT_EQ(object.peer, peer);
  ASSERT_EQ(Call(id, DISPATCH_PROPERTYPUTREF, Args({Object(nullptr)}, {DISPID_PROPERTYPUT})), S_OK);
  EXPECT_EQ(object.peer, nullptr);
}

TEST_F(LateBindingTest, LocaleArraysAndResults) {
  // The locale reaches the member from Invoke's own parameter: 0x409 + 1 = 0x40A. It does not
  // count as an argument, so passing a second one below is an error.
  ASSERT_EQ(Call(Id(u"Locale"), DISPATCH_METHOD, Args({I4(1)}), 0x409), S_OK);
  EXPECT_EQ(result.lVal, 0x40A);
  EXPECT_EQ(Call(Id(u"Locale"), DISPATCH_METHOD, Args({I4(1), I4(2)})), DISP_E_BADPARAMCOUNT);

  // Holds 10, 20 and 30, which add up to 60.
  SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 3);
  for (LONG i = 0; i < 3; ++i) {
    LONG v = 10 * (i + 1);
    SafeArrayPutElement(numbers, &i, &v);
  }
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_I4;
  array.parray = numbers;
  // The Args takes over the array and destroys it after the call, so neither array nor numbers may
  // be freed or used afterwards.
  ASSERT_EQ(Call(u"Sum", DISPATCH_METHOD, Args({array})), S_OK);
  EXPECT_EQ(result.lVal, 60);

  ASSERT_EQ(Call(u"MakeList", DISPATCH_METHOD, Args({I4(2)})), S_OK);
  ASSERT_EQ(result.vt, VT_ARRAY | VT_BSTR);
  LONG upper = -1;
  SafeArrayGetUBound(result.parray, 1, &upper);
  // Two elements counted from 0 give an upper bound of 1.
  EXPECT_EQ(upper, 1);
  // An array of the wrong element type is a type mismatch.
  VARIANT strings;
  VariantInit(&strings);
  // A real copy is needed because Call clears result before invoking; passing result itself would
  // hand over an array already destroyed.
  VariantCopy(&strings, &result);
  EXPECT_EQ(Call(u"Sum", DISPATCH_METHOD, Args({strings})), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
}

TEST_F(LateBindingTest, FailingMemberGivesExceptionWithItsErrorInformation) {
  // Invoke returns the general DISP_E_EXCEPTION, while the member's own HRESULT travels in
  // excep.scode.
  ASSERT_EQ(Call(u"Fail", DISPATCH_METHOD, Args({Str(u"it broke")})), DISP_E_EXCEPTION);
  EXPECT_EQ(kxtest::MarkedText(excep.bstrDescription), u"it broke");
  EXPECT_EQ(kxtest::MarkedText(excep.bstrSource), u"KxTest.TestObject");
  EXPECT_EQ(excep.scode, KX_HR(0x80040123));
  EXPECT_EQ(result.vt, VT_EMPTY);

  ASSERT_EQ(Call(u"Fail", DISPATCH_METHOD, Args({})), DISP_E_EXCEPTION);
  EXPECT_EQ(kxtest::MarkedText(excep.bstrDescription), u"failed");  // the declared default text

  // Error information left from before is not taken for the member's.
  object.setErrorInfo = false;
  // Leaves error information behind before the call, while the member is told to set none. The
  // description must then stay null, though scode still carries the failure code.
  SetTestError(u"stale", u"elsewhere");
  ASSERT_EQ(Call(u"Fail", DISPATCH_METHOD, Args({})), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.bstrDescription, nullptr);
  EXPECT_EQ(excep.scode, KX_HR(0x80040123));

  // Without an EXCEPINFO the member's own HRESULT comes back.
  object.setErrorInfo = true;
  Args args({Str(u"x")});
  EXPECT_EQ(disp->Invoke(Id(u"Fail"), GUID_NULL, 0, DISPATCH_METHOD, args.get(), nullptr, nullptr, nullptr),
            KX_HR(0x80040123));

  // The index is well-formed, so the member itself rejects 9. That is why E_INVALIDARG arrives in
  // scode and not as an argument error from Invoke.
  ASSERT_EQ(Call(Id(u"Item"), DISPATCH_PROPERTYGET, Args({I4(9)})), DISP_E_EXCEPTION);
  EXPECT_EQ(kxtest::MarkedText(excep.bstrDescription), u"Index out of range");
  EXPECT_EQ(excep.scode, E_INVALIDARG);
}

TEST(GeneratedLibraryTest, ConstantsEnumsAndDescriptions) {
  // A derived id is pinned: changing the derivation would change every released one.
  const IID expected = {0x4E924679, 0xB87C, 0x5FF3, {0xA8, 0xED, 0xB4, 0xF8, 0xF0, 0x9E, 0xD2, 0x5D}};
  EXPECT_EQ(IID_ITestOther, expected);
  EXPECT_EQ(KxIidOf<ISample>(), IID_ISample);
  EXPECT_EQ(KxIidOf<_DTestEvents>(), DIID__DTestEvents);
  EXPECT_EQ(tcAll, 19);
  EXPECT_EQ(tcNone, -1);
  EXPECT_EQ(KxClass_TestObject::Clsid(), CLSID_TestObject);
  EXPECT_EQ(KxClass_TestObject::DefaultInterface(), IID_ISample);
  EXPECT_EQ(KxClass_TestObject::DefaultSource(), DIID__DTestEvents);
  EXPECT_EQ(KxTypeLib_KxTestLib.major, 1);

  // The event interface has a table that describes its members, but the entry checked here has no
  // thunk, so there is nothing to call through it.
  const KxDispTable& events = KxDispTableOf<_DTestEvents>();
  ASSERT_EQ(events.memberCount, 2u);
  EXPECT_EQ(std::u16string(events.members[1].name), u"OnNamed");
  EXPECT_EQ(events.members[1].dispid, 2);
  EXPECT_EQ(events.members[1].params[1].flags & (KX_PARAM_IN | KX_PARAM_OUT), KX_PARAM_IN | KX_PARAM_OUT);
  EXPECT_EQ(events.members[1].thunk, nullptr);
  // Compares addresses: the chain must link to the one shared table of ITestBase, not to an equal
  // copy.
  EXPECT_EQ(KxDispTableOf<ISample>().base, &KxDispTableOf<ITestBase>());
}

}  // namespace
