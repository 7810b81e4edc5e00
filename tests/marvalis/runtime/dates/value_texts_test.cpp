// Lists, arrays and VARIANTs as texts and numbers.
#include <gtest/gtest.h>

#include "kx/com/comptr.h"
#include "kx/safearray.h"
#include "runtime/dates/value_texts.h"
#include "support/marvalis/framework_fakes.h"
#include "support/string_text.h"

namespace {

// An entity contributes its value, here 42. An empty VARIANT and an object that is no entity
// contribute empty texts but keep their separators, hence the three semicolons in a row before
// 1.5.
TEST(ListToTextTest, ItemsJoinedBySemicolons) {
  CComPtr<IList> list;
  auto items = fakes::MakeFake<fakes::List>();
  list = items;
  CComPtr<IBaseField> entity;
  entity = fakes::MakeEntity(_variant_t(42));
  CComPtr<IProjectProperties> other;
  other = fakes::MakeFake<fakes::Plain>();
  items->items.push_back(fakes::DispatchValue(entity));
  items->items.push_back(_variant_t(7));
  items->items.push_back(_variant_t(u"text"));
  items->items.push_back(_variant_t());
  items->items.push_back(fakes::DispatchValue(other));  // not an entity and no value: empty
  items->items.push_back(_variant_t(1.5));
  EXPECT_EQ(kxtest::Text(Global::ListToText(list)), u"42;7;text;;;1.5");
}

// Null, an object that is not a list, and a list without items all give the same empty text, so a
// caller cannot tell them apart by the result.
TEST(ListToTextTest, NoListGivesEmpty) {
  EXPECT_EQ(kxtest::Text(Global::ListToText(nullptr)), u"");
  CComPtr<IBaseField> entity;
  entity = fakes::MakeEntity(_variant_t(1));
  EXPECT_EQ(kxtest::Text(Global::ListToText(entity)), u"");
  CComPtr<IList> empty;
  empty = fakes::MakeFake<fakes::List>();
  EXPECT_EQ(kxtest::Text(Global::ListToText(empty)), u"");
}

// Builds a one-dimensional array of VARIANTs whose indexes start at `lower`; the caller must
// destroy it. SafeArrayPutElement stores copies, so `values` keeps its own contents, and the
// const_cast only satisfies the parameter type.
SAFEARRAY* VariantArray(const std::vector<_variant_t>& values, LONG lower = 0) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, lower, static_cast<ULONG>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    LONG index = lower + static_cast<LONG>(i);
    SafeArrayPutElement(array, &index, const_cast<_variant_t*>(&values[i]));
  }
  return array;
}

// Numbers are added behind what the text already holds, with commas only between them, so "pre:"
// gets no comma after it. Only integer VARIANTs pass in these cases: the text "6" and the double
// 2.0 are refused although both could be converted.
TEST(ArrayToTextTest, NumbersAppendedWithCommas) {
  struct Case {
    std::vector<_variant_t> values;
    // A lower bound of 1 checks that the walk starts at the array's own first index and not at 0.
    LONG lower;
    HRESULT expected;
    const char16_t* text;
  } cases[] = {
      {{_variant_t(5), _variant_t(static_cast<short>(7)), _variant_t(-3)}, 0, S_OK, u"pre:5,7,-3"},
      {{_variant_t(5)}, 1, S_OK, u"pre:5"},
      {{}, 0, S_OK, u"pre:"},
      // A text stops the walk; what came before stays.
      {{_variant_t(5), _variant_t(u"6"), _variant_t(7)}, 0, E_INVALIDARG, u"pre:5"},
      {{_variant_t(2.0)}, 0, E_INVALIDARG, u"pre:"},
  };
  for (const auto& c : cases) {
    SAFEARRAY* array = VariantArray(c.values, c.lower);
    CBstr text(u"pre:");
    EXPECT_EQ(Global::ArrayToText(text, array), c.expected);
    EXPECT_EQ(kxtest::Text(text), c.text);
    SafeArrayDestroy(array);
  }
  CBstr text;
  EXPECT_EQ(Global::ArrayToText(text, nullptr), E_INVALIDARG);
  SAFEARRAY* longs = SafeArrayCreateVector(VT_I4, 0, 2);
  EXPECT_EQ(Global::ArrayToText(text, longs), E_INVALIDARG);  // not an array of VARIANTs
  SafeArrayDestroy(longs);
}

// The four VARIANTs lead to one array: `twice` points to `throughVariant`, that to `byReference`,
// and that to the local `array` pointer. The call hands out the very same SAFEARRAY and not a
// copy, so the single destroy at the end is enough and a caller must not free `found` separately.
TEST(ArrayFromVariantTest, ByValueByReferenceAndThroughAReference) {
  SAFEARRAY* array = VariantArray({_variant_t(1)});
  VARIANT byValue;
  VariantInit(&byValue);
  byValue.vt = VT_ARRAY | VT_VARIANT;
  byValue.parray = array;
  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
  byReference.pparray = &array;
  VARIANT throughVariant;
  VariantInit(&throughVariant);
  throughVariant.vt = VT_BYREF | VT_VARIANT;
  throughVariant.pvarVal = &byReference;
  VARIANT twice;
  VariantInit(&twice);
  twice.vt = VT_BYREF | VT_VARIANT;
  twice.pvarVal = &throughVariant;
  for (const VARIANT* v : {&byValue, &byReference, &throughVariant, &twice}) {
    SAFEARRAY* found = nullptr;
    EXPECT_EQ(Global::ArrayFromVariant(*v, &found), S_OK);
    EXPECT_EQ(found, array);
  }
  SafeArrayDestroy(array);
}

// Each refusal must also leave `found` null. An array of another element type is refused as firmly
// as a plain number, and a null reference must be noticed before it is followed.
TEST(ArrayFromVariantTest, RefusesOtherValues) {
  VARIANT empty;
  VariantInit(&empty);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  VARIANT longs;
  VariantInit(&longs);
  longs.vt = VT_ARRAY | VT_I4;
  longs.parray = nullptr;
  VARIANT nullReference;
  VariantInit(&nullReference);
  nullReference.vt = VT_BYREF | VT_VARIANT;
  nullReference.pvarVal = nullptr;
  VARIANT selfReference;
  VariantInit(&selfReference);
  selfReference.vt = VT_BYREF | VT_VARIANT;
  selfReference.pvarVal = &selfReference;  // a cycle ends, it does not hang
  VARIANT nullArray;
  VariantInit(&nullArray);
  nullArray.vt = VT_ARRAY | VT_VARIANT;
  for (const VARIANT* v : {&empty, &null, &number, &longs, &nullReference, &selfReference, &nullArray}) {
    SAFEARRAY* found = nullptr;
    EXPECT_EQ(Global::ArrayFromVariant(*v, &found), E_INVALIDARG);
    EXPECT_EQ(found, nullptr);
  }
  // The VARIANT would be refused too, so E_POINTER shows that the output pointer is checked first.
  EXPECT_EQ(Global::ArrayFromVariant(empty, nullptr), E_POINTER);
}

// -1 reports a value that gives no LONG: a text without a number, an object that is no entity, or
// 1e12, which exceeds the LONG maximum of 2147483647. An empty VARIANT is no failure and gives 0.
// An entity is converted through its value, so one holding "not a number" fails like a plain text.
TEST(VariantToLongTest, EntitiesNumbersAndFailures) {
  CComPtr<IBaseField> entity;
  entity = fakes::MakeEntity(_variant_t(42));
  CComPtr<IBaseField> textId;
  textId = fakes::MakeEntity(_variant_t(u"not a number"));
  CComPtr<IProjectProperties> other;
  other = fakes::MakeFake<fakes::Plain>();
  struct Case {
    _variant_t value;
    LONG expected;
  } cases[] = {
      {fakes::DispatchValue(entity), 42},
      {fakes::DispatchValue(textId), -1},
      {fakes::DispatchValue(other), -1},
      {_variant_t(7), 7},
      {_variant_t(static_cast<short>(-2)), -2},
      {_variant_t(u"123"), 123},
      {_variant_t(u"abc"), -1},
      {_variant_t(1e12), -1},
      {_variant_t(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Global::VariantToLong(c.value), c.expected);
}

}  // namespace
