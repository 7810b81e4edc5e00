// The items of a removal: array elements, list items, or the one value.
#include <gtest/gtest.h>

#include <vector>

#include "framework/removal_items.h"
#include "kx/safearray.h"

namespace {

// A one-dimensional array of VARIANTs holding the numbers.
_variant_t ArrayOf(const std::vector<LONG>& numbers) {
  // For no numbers this makes an array of zero elements, not a null pointer, so the empty case is
  // still an array.
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(numbers.size()));
  for (LONG i = 0; i < static_cast<LONG>(numbers.size()); ++i) {
    _variant_t value(numbers[static_cast<size_t>(i)]);
    // SafeArrayPutElement stores a copy of the VARIANT, so value may end with each pass.
    EXPECT_EQ(SafeArrayPutElement(array, &i, &value), S_OK);
  }
  VARIANT wrapped;
  VariantInit(&wrapped);
  wrapped.vt = VT_ARRAY | VT_VARIANT;
  wrapped.parray = array;
  // False means attach without copying: the result owns the array and destroys it, so wrapped must
  // not be cleared as well.
  return _variant_t(wrapped, false);
}

std::vector<LONG> Numbers(const std::vector<_variant_t>& items) {
  std::vector<LONG> numbers;
  // An item of another type shows up as -999, so the comparisons check the items' type along with
  // their values.
  for (const _variant_t& item : items) numbers.push_back(item.vt == VT_I4 ? item.lVal : -999);
  return numbers;
}

TEST(RemovalItemsTest, ArraysListsAndSingleValuesGiveTheirItemsInOrder) {
  std::vector<_variant_t> items;
  ASSERT_EQ(Global::CollectRemovalItems(ArrayOf({5, 7, -2}), items), S_OK);
  EXPECT_EQ(Numbers(items), (std::vector<LONG>{5, 7, -2}));

  // items still holds 5, 7 and -2 here; an empty result proves that a call replaces the old
  // contents and does not append.
  ASSERT_EQ(Global::CollectRemovalItems(ArrayOf({}), items), S_OK);
  EXPECT_TRUE(items.empty());

  _variant_t array = ArrayOf({9});
  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_BYREF | VT_VARIANT;
  // The reference only points at array, which must outlive it and stays the owner.
  byReference.pvarVal = &array;
  ASSERT_EQ(Global::CollectRemovalItems(byReference, items), S_OK);
  EXPECT_EQ(Numbers(items), std::vector<LONG>{9}) << "followed once";

  ASSERT_EQ(Global::CollectRemovalItems(_variant_t(static_cast<LONG>(12)), items), S_OK);
  EXPECT_EQ(Numbers(items), std::vector<LONG>{12});
}

TEST(RemovalItemsTest, EmptyValuesAndArraysOfOtherTypesAreRefused) {
  std::vector<_variant_t> items;
  EXPECT_EQ(Global::CollectRemovalItems(_variant_t(), items), E_INVALIDARG);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  EXPECT_EQ(Global::CollectRemovalItems(null, items), E_INVALIDARG);
  _variant_t empty;
  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_BYREF | VT_VARIANT;
  // A reference is judged by the value it leads to, so one to an empty value is refused like the
  // empty value itself.
  byReference.pvarVal = &empty;
  EXPECT_EQ(Global::CollectRemovalItems(byReference, items), E_INVALIDARG);

  VARIANT numbers;
  VariantInit(&numbers);
  // The elements are plain LONGs, not VARIANTs; an array flag alone is not enough to be accepted.
  numbers.vt = VT_ARRAY | VT_I4;
  numbers.parray = SafeArrayCreateVector(VT_I4, 0, 2);
  EXPECT_EQ(Global::CollectRemovalItems(numbers, items), E_INVALIDARG);
  // A bare VARIANT has no destructor, so the array is freed here.
  VariantClear(&numbers);
}

}  // namespace
