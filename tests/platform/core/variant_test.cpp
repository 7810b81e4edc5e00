/*
 * Checks who owns the contents of a VARIANT when it is cleared, copied or dereferenced, and which
 * type tags are refused. Ownership shows up in two ways: through the reference count of a stack
 * object, and through AddressSanitizer, which reports strings and arrays that leak or are freed
 * twice. The tests fill in vt and the matching union member by hand, so the two must agree before
 * the VARIANT is next cleared or copied.
 */
#include <gtest/gtest.h>

#include <string>

#include "counted_object.h"
#include "kx/bstr.h"
#include "kx/oaidl.h"
#include "kx/safearray.h"

namespace {

TEST(Variant, ClearReleasesWhatItOwns) {
  CountedObject object;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = &object;
  // The VARIANT needs a reference of its own, because VariantClear releases one: the count goes
  // from 1 to 2 here and back to 1.
  object.AddRef();
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(object.references, 1u);
  EXPECT_EQ(v.vt, VT_EMPTY);

  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"owned");  // ASan reports a leak if Clear does not free it
  EXPECT_EQ(VariantClear(&v), S_OK);

  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(Variant, ByReferenceTargetsAreNotOwned) {
  BSTR text = SysAllocString(u"mine");
  CountedObject object;
  IUnknown* unknown = &object;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR | VT_BYREF;
  v.pbstrVal = &text;
  VARIANT copy;
  VariantInit(&copy);
  EXPECT_EQ(VariantCopy(&copy, &v), S_OK);
  EXPECT_EQ(copy.pbstrVal, &text);  // the reference is copied, not the string
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(std::u16string(text), u"mine");  // a freed string would fail under ASan here
  v.vt = VT_UNKNOWN | VT_BYREF;
  v.ppunkVal = &unknown;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(object.references, 1u);
  SysFreeString(text);
}

TEST(Variant, CopyIsDeep) {
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  const char16_t with_nul[] = {u'x', 0, u'y'};
  a.vt = VT_BSTR;
  // The explicit length keeps the embedded null; a copy that stopped at it would hold only "x" and
  // fail the three-character comparison below.
  a.bstrVal = SysAllocStringLen(with_nul, 3);
  EXPECT_EQ(VariantCopy(&b, &a), S_OK);
  ASSERT_EQ(b.vt, VT_BSTR);
  EXPECT_NE(b.bstrVal, a.bstrVal);
  EXPECT_EQ(std::u16string(b.bstrVal, SysStringLen(b.bstrVal)), std::u16string(with_nul, 3));
  EXPECT_EQ(VariantCopy(&a, &a), S_OK);  // self copy leaves the value alone
  EXPECT_EQ(SysStringLen(a.bstrVal), 3u);
  CountedObject object;
  VariantClear(&b);
  b.vt = VT_UNKNOWN;
  b.punkVal = &object;
  object.AddRef();
  EXPECT_EQ(VariantCopy(&a, &b), S_OK);  // a's BSTR is freed first
  // Three holders: the object's initial reference, the one taken by hand for b, and the one
  // VariantCopy added for a.
  EXPECT_EQ(object.references, 3u);
  VariantClear(&a);
  VariantClear(&b);
  EXPECT_EQ(object.references, 1u);
}

TEST(Variant, CopyIndDereferences) {
  LONG number = 42;
  VARIANT ref, out;
  VariantInit(&ref);
  VariantInit(&out);
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &number;
  EXPECT_EQ(VariantCopyInd(&out, &ref), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 42);

  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_BSTR;
  inner.bstrVal = SysAllocString(u"inner");
  ref.vt = VT_VARIANT | VT_BYREF;
  ref.pvarVal = &inner;
  EXPECT_EQ(VariantCopyInd(&out, &ref), S_OK);
  ASSERT_EQ(out.vt, VT_BSTR);
  // Distinct pointers mean that out has its own string, so both can be cleared at the end without
  // a double free.
  EXPECT_NE(out.bstrVal, inner.bstrVal);
  EXPECT_EQ(std::u16string(out.bstrVal), u"inner");
  // In place: the reference is replaced by its value.
  EXPECT_EQ(VariantCopyInd(&ref, &ref), S_OK);
  ASSERT_EQ(ref.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(ref.bstrVal), u"inner");
  VariantClear(&ref);
  VariantClear(&out);
  VariantClear(&inner);
}

TEST(Variant, InvalidTypesAreRefused) {
  VARIANT v, out;
  VariantInit(&v);
  VariantInit(&out);
  for (VARTYPE bad : {VARTYPE(VT_VARIANT), VARTYPE(15), VARTYPE(VT_DECIMAL), VARTYPE(0x1000 | VT_I4), VARTYPE(99)}) {
    v.vt = bad;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << bad;
    EXPECT_EQ(VariantCopy(&out, &v), DISP_E_BADVARTYPE) << bad;
  }
  v.vt = VT_EMPTY;
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

}  // namespace
