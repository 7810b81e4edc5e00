// The execution-status collection members over a test vector: Item's bounds and copies, and the
// enumerator's snapshot that a refill does not reach.
#include "framework/variant_collection.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework_entity_services.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/fake_object.h"

namespace {

// The collection as the test lab's status object would hold it, filled by the test.
class StatusCollection : public kxtest::FakeRoot,
                         public KxVariantCollection<StatusCollection, IDispatchImpl<IExecutionStatus>> {
 public:
  BEGIN_COM_MAP(StatusCollection)
  COM_INTERFACE_ENTRY(IExecutionStatus)
  COM_INTERFACE_ENTRY2(IDispatch, IExecutionStatus)
  END_COM_MAP()

  void Fill(std::initializer_list<const char16_t*> texts) {
    std::vector<CComVariant> items;
    // Each text becomes a VT_BSTR variant, the type that Walk and the Item test expect back.
    for (const char16_t* text : texts) items.emplace_back(text);
    ReplaceItems(std::move(items));
  }
};

// Reads one item per call until Next answers something other than S_OK, and checks that the
// closing call reports nothing fetched. It moves the enumerator's own position to the end, so each
// enumerator is walked once.
std::vector<std::u16string> Walk(IUnknown* enumeration) {
  CComPtr<IEnumVARIANT> items;
  EXPECT_EQ(enumeration->QueryInterface(KxIidOf<IEnumVARIANT>(), reinterpret_cast<void**>(&items)), S_OK);
  std::vector<std::u16string> out;
  for (;;) {
    // A new variant per round frees the previous text; Next overwrites its target without clearing
    // it.
    CComVariant item;
    ULONG fetched = 0;
    if (items->Next(1, &item, &fetched) != S_OK) {
      EXPECT_EQ(fetched, 0u);
      return out;
    }
    // An item of another type gives a marker text, so that the comparison in the test fails
    // instead of reading a wrong union member.
    out.emplace_back(item.vt == VT_BSTR ? item.bstrVal : u"<not a text>");
  }
}

TEST(VariantCollectionTest, ItemGivesACopyWithinOneToCount) {
  CComPtr<StatusCollection> status = kxtest::MakeFake<StatusCollection>();
  status->Fill({u"Passed", u"Failed"});
  LONG count = 0;
  EXPECT_EQ(status->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);

  CComVariant first;
  ASSERT_EQ(status->get_Item(1, &first), S_OK);
  ASSERT_EQ(first.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(first.bstrVal), u"Passed");
  first.bstrVal[0] = u'X';  // the copy's own text
  CComVariant again;
  ASSERT_EQ(status->get_Item(1, &again), S_OK);
  EXPECT_EQ(std::u16string(again.bstrVal), u"Passed");

  // With two items the valid indexes are 1 and 2, so 0 and 3 are the nearest misses on either side
  // and -1 covers negative input.
  for (LONG index : {0L, -1L, 3L}) {
    SCOPED_TRACE(index);
    // A plain VARIANT holding 77 shows whether a refused call wrote to its target.
    VARIANT untouched;
    untouched.vt = VT_I4;
    untouched.lVal = 77;
    EXPECT_EQ(status->get_Item(index, &untouched), KX_HR(0x80070585u));
    EXPECT_EQ(untouched.vt, VT_I4);
    EXPECT_EQ(untouched.lVal, 77);
  }
  EXPECT_EQ(status->get_Item(1, nullptr), E_POINTER);
  // Index 9 is out of range as well, so this fixes the order of the checks: the null pointer is
  // reported before the index.
  EXPECT_EQ(status->get_Item(9, nullptr), E_POINTER);
  EXPECT_EQ(status->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(status->get__NewEnum(nullptr), E_POINTER);
}

TEST(VariantCollectionTest, AnOpenEnumeratorKeepsTheItemsItWasOpenedOn) {
  CComPtr<StatusCollection> status = kxtest::MakeFake<StatusCollection>();
  status->Fill({u"Passed", u"Failed"});
  CComPtr<IUnknown> opened;
  ASSERT_EQ(status->get__NewEnum(&opened), S_OK);
  // The refill differs in both count and texts, so an enumerator reading the live items would show
  // it at once.
  status->Fill({u"a", u"b", u"c", u"d", u"e"});
  EXPECT_EQ(Walk(opened), (std::vector<std::u16string>{u"Passed", u"Failed"}));

  CComPtr<IUnknown> later;
  ASSERT_EQ(status->get__NewEnum(&later), S_OK);
  EXPECT_EQ(Walk(later).size(), 5u);
}

TEST(VariantCollectionTest, AnEmptyCollectionEndsAtOnce) {
  CComPtr<StatusCollection> status = kxtest::MakeFake<StatusCollection>();
  // Starting at -1 proves that the 0 was written by the call.
  LONG count = -1;
  EXPECT_EQ(status->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  CComPtr<IUnknown> opened;
  ASSERT_EQ(status->get__NewEnum(&opened), S_OK);
  EXPECT_TRUE(Walk(opened).empty());
}

}  // namespace
