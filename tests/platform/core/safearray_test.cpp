/*
 * Checks the SAFEARRAY functions: bounds, locking, element access, resizing, and arrays held in
 * VARIANTs. Elements go in and come out as copies, so the tests free their own BSTRs and VARIANTs,
 * and destroying the array frees what it holds. CountedObject makes the references held by VARIANT
 * elements visible. The two-dimensional test also fixes the order of elements in memory and of
 * bounds in the descriptor.
 */
#include <gtest/gtest.h>

#include <string>

#include "counted_object.h"
#include "kx/bstr.h"
#include "kx/safearray.h"

namespace {

TEST(SafeArray, DescriptorFacts) {
  // Four elements from lower bound 1 give the upper bound 1 + 4 - 1 = 4.
  SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 1, 4);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(SafeArrayGetDim(a), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(a), 1u);
  VARTYPE vt = 0;
  EXPECT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
  EXPECT_EQ(vt, VT_UI1);
  LONG lower = 0, upper = 0;
  EXPECT_EQ(SafeArrayGetLBound(a, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(a, 1, &upper), S_OK);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 4);
  // Dimensions are numbered from 1, and a vector has no second one.
  EXPECT_EQ(SafeArrayGetUBound(a, 2, &upper), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);

  SAFEARRAY* empty = SafeArrayCreateVector(VT_VARIANT, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SafeArrayGetUBound(empty, 1, &upper), S_OK);
  // An empty array has its upper bound one below the lower: 0 + 0 - 1 = -1.
  EXPECT_EQ(upper, -1);
  EXPECT_EQ(SafeArrayGetElemsize(empty), sizeof(VARIANT));
  EXPECT_EQ(SafeArrayDestroy(empty), S_OK);

  SAFEARRAYBOUND none[1] = {{2, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, none), nullptr);  // at least one dimension
  // Each bound is an element count followed by a lower bound, so the second one would end at
  // 2147483647 + 2 - 1, which a LONG can't hold.
  SAFEARRAYBOUND past[2] = {{2, 0}, {2, 0x7FFFFFFF}};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 2, past), nullptr);  // the second dimension's upper bound past LONG
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_UI1, 0x7FFFFFFF, 2), nullptr);  // upper bound past LONG
}

TEST(SafeArray, BytesThroughAccessData) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 3);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
  static_cast<BYTE*>(data)[1] = 0xAB;
  // SafeArrayAccessData holds a lock, which blocks destroying and resizing. Both refusals must
  // leave the array intact, as it is used further below.
  EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
  SAFEARRAYBOUND bound{5, 0};
  EXPECT_EQ(SafeArrayRedim(a, &bound), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
  // SafeArrayUnaccessData already dropped the only lock, so there is none left to release.
  EXPECT_EQ(SafeArrayUnlock(a), E_UNEXPECTED);
  LONG index = 1;
  BYTE b = 0;
  EXPECT_EQ(SafeArrayGetElement(a, &index, &b), S_OK);
  EXPECT_EQ(b, 0xAB);
  // One past the end, since three elements from 0 have the indices 0 to 2.
  index = 3;
  EXPECT_EQ(SafeArrayGetElement(a, &index, &b), DISP_E_BADINDEX);
  index = -1;
  EXPECT_EQ(SafeArrayPutElement(a, &index, &b), DISP_E_BADINDEX);
  // The same bound that was refused under the lock now gives five elements, and index 4 is the
  // last.
  EXPECT_EQ(SafeArrayRedim(a, &bound), S_OK);
  index = 4;
  EXPECT_EQ(SafeArrayGetElement(a, &index, &b), S_OK);
  EXPECT_EQ(b, 0);  // grown elements are zero
  index = 1;
  EXPECT_EQ(SafeArrayGetElement(a, &index, &b), S_OK);
  EXPECT_EQ(b, 0xAB);  // kept elements survive
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, BstrElementsAreCopied) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, 2);
  BSTR text = SysAllocString(u"first");
  LONG index = 0;
  EXPECT_EQ(SafeArrayPutElement(a, &index, text), S_OK);  // the BSTR itself, copied
  SysFreeString(text);
  text = SysAllocString(u"second");
  EXPECT_EQ(SafeArrayPutElement(a, &index, text), S_OK);  // replaces (and frees) the first
  SysFreeString(text);
  BSTR out = nullptr;
  EXPECT_EQ(SafeArrayGetElement(a, &index, &out), S_OK);
  EXPECT_EQ(std::u16string(out), u"second");
  SysFreeString(out);
  SAFEARRAY* copy = nullptr;
  // The copy has strings of its own: the source is shrunk and destroyed before the copy is read.
  EXPECT_EQ(SafeArrayCopy(a, &copy), S_OK);
  SAFEARRAYBOUND shrink{1, 0};
  EXPECT_EQ(SafeArrayRedim(a, &shrink), S_OK);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
  EXPECT_EQ(SafeArrayGetElement(copy, &index, &out), S_OK);
  EXPECT_EQ(std::u16string(out), u"second");
  SysFreeString(out);
  // The copy was made before the shrink, so it still has index 1.
  index = 1;
  EXPECT_EQ(SafeArrayGetElement(copy, &index, &out), S_OK);
  EXPECT_EQ(out, nullptr);  // never-set elements are null BSTRs
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArray, VariantElementsAndVariantsHoldingArrays) {
  // Starts with one reference, so a count of 1 at the end shows that the arrays gave back all of
  // theirs.
  CountedObject object;
  SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = &object;
  LONG index = 0;
  // The array adds its own reference, 1 + 1 = 2. The pointer in v was never counted, so v is
  // overwritten next without being cleared.
  EXPECT_EQ(SafeArrayPutElement(a, &index, &v), S_OK);
  EXPECT_EQ(object.references, 2u);
  index = 1;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"text");
  EXPECT_EQ(SafeArrayPutElement(a, &index, &v), S_OK);
  // Frees the test's BSTR only; the array keeps its copy.
  VariantClear(&v);

  VARIANT holder, copy;
  VariantInit(&holder);
  VariantInit(&copy);
  holder.vt = VT_ARRAY | VT_VARIANT;
  // From here holder owns the array, so clearing holder destroys it and no SafeArrayDestroy
  // follows.
  holder.parray = a;
  EXPECT_EQ(VariantCopy(&copy, &holder), S_OK);
  EXPECT_NE(copy.parray, a);
  // Copying the array copies its object element too, which adds the third reference.
  EXPECT_EQ(object.references, 3u);
  // Left uninitialised, so SafeArrayGetElement has to fill it without clearing old contents first.
  VARIANT element;
  EXPECT_EQ(SafeArrayGetElement(copy.parray, &index, &element), S_OK);
  ASSERT_EQ(element.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(element.bstrVal), u"text");
  VariantClear(&element);
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(VariantClear(&holder), S_OK);
  EXPECT_EQ(object.references, 1u);
}

TEST(SafeArray, TwoDimensionalBstrTable) {
  // Three rows (dimension 1, from 1) of two columns (dimension 2, from 0).
  SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, 0}};
  SAFEARRAY* a = SafeArrayCreate(VT_BSTR, 2, bounds);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(SafeArrayGetDim(a), 2u);
  struct BoundCase {
    UINT dim;
    LONG lower, upper;
  };
  for (const BoundCase& c : {BoundCase{1, 1, 3}, BoundCase{2, 0, 1}}) {
    // -9 matches no expected bound, so a value that was never written would show.
    LONG lower = -9, upper = -9;
    EXPECT_EQ(SafeArrayGetLBound(a, c.dim, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, c.dim, &upper), S_OK);
    EXPECT_EQ(lower, c.lower) << "dimension " << c.dim;
    EXPECT_EQ(upper, c.upper) << "dimension " << c.dim;
  }
  LONG ignored = 0;
  EXPECT_EQ(SafeArrayGetLBound(a, 3, &ignored), DISP_E_BADINDEX);
  // The descriptor keeps the bounds of the last dimension first.
  EXPECT_EQ(a->rgsabound[0].cElements, 2u);
  EXPECT_EQ(a->rgsabound[1].cElements, 3u);

  for (LONG row = 1; row <= 3; ++row) {
    for (LONG column = 0; column <= 1; ++column) {
      // Each text names its place: the letter is 'a' + row and the word tells the column, so row
      // 2, column 1 holds "cvalue".
      std::u16string text = std::u16string(1, static_cast<char16_t>(u'a' + row)) + (column ? u"value" : u"name");
      BSTR b = SysAllocString(text.c_str());
      // Indices go first dimension first, the reverse of the order in which the descriptor keeps
      // the bounds.
      LONG at[2] = {row, column};
      EXPECT_EQ(SafeArrayPutElement(a, at, b), S_OK);
      SysFreeString(b);
    }
  }
  // The first dimension varies fastest in the data.
  BSTR* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)), S_OK);
  // An element sits at (row - 1) + 3 * column, so "cvalue" of row 2, column 1 is at 1 + 3 = 4.
  const char16_t* expected[6] = {u"bname", u"cname", u"dname", u"bvalue", u"cvalue", u"dvalue"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::u16string(data[i]), expected[i]) << i;
  EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);

  struct IndexCase {
    LONG row, column;
    HRESULT result;
  };
  // One step outside each end of both dimensions, then the last valid element. Rows run from 1 to
  // 3 and columns from 0 to 1.
  for (const IndexCase& c : {IndexCase{0, 0, DISP_E_BADINDEX}, IndexCase{4, 0, DISP_E_BADINDEX},
                             IndexCase{1, -1, DISP_E_BADINDEX}, IndexCase{1, 2, DISP_E_BADINDEX},
                             IndexCase{3, 1, S_OK}}) {
    LONG at[2] = {c.row, c.column};
    BSTR out = nullptr;
    EXPECT_EQ(SafeArrayGetElement(a, at, &out), c.result) << c.row << "," << c.column;
    // Runs for refused indices as well, where out is null; SysFreeString accepts null.
    SysFreeString(out);
  }

  // Copies keep every dimension; VariantCopy goes through the same path.
  VARIANT holder, copy;
  VariantInit(&holder);
  VariantInit(&copy);
  holder.vt = VT_ARRAY | VT_BSTR;
  // holder now owns the table, and clearing it at the end is what frees it.
  holder.parray = a;
  ASSERT_EQ(VariantCopy(&copy, &holder), S_OK);
  EXPECT_EQ(SafeArrayGetDim(copy.parray), 2u);
  LONG at[2] = {2, 1};
  BSTR out = nullptr;
  EXPECT_EQ(SafeArrayGetElement(copy.parray, at, &out), S_OK);
  EXPECT_EQ(std::u16string(out), u"cvalue");
  SysFreeString(out);

  // Redim changes the last dimension and keeps the elements of the indices it keeps.
  SAFEARRAYBOUND one_column{1, 0};
  EXPECT_EQ(SafeArrayRedim(copy.parray, &one_column), S_OK);
  // at still names column 1, which is gone now that only column 0 is left.
  EXPECT_EQ(SafeArrayGetElement(copy.parray, at, &out), DISP_E_BADINDEX);
  at[1] = 0;
  EXPECT_EQ(SafeArrayGetElement(copy.parray, at, &out), S_OK);
  EXPECT_EQ(std::u16string(out), u"cname");
  SysFreeString(out);
  SAFEARRAYBOUND three_columns{3, 0};
  EXPECT_EQ(SafeArrayRedim(copy.parray, &three_columns), S_OK);
  // Column 2 is beyond even the original two columns, so it has never held a string.
  at[1] = 2;
  EXPECT_EQ(SafeArrayGetElement(copy.parray, at, &out), S_OK);
  EXPECT_EQ(out, nullptr);  // grown elements are null
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(VariantClear(&holder), S_OK);  // frees every BSTR of the table (checked by the sanitizer)
}

}  // namespace
