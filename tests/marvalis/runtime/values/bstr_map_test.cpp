// The text map: values by exact key, a missing key, and the list of keys in key order.
#include "runtime/values/bstr_map.h"

#include <gtest/gtest.h>

#include "kx/dispatch/dispatch_call.h"
#include "support/com_text.h"
#include "support/seam_guard.h"
#include "value_lists.h"

namespace values_test {
namespace {

using Texts = std::vector<std::u16string>;

class BSTRMapTest : public ValueListsTest {
 protected:
  // The base goes first because it installs the list maker that get_KeyList depends on.
  void SetUp() override {
    ValueListsTest::SetUp();
    ASSERT_EQ(Global::CreateBSTRMap(&map_), S_OK);
  }
  HRESULT Put(std::u16string_view key, std::u16string_view value) {
    return map_->Put(kxtest::Bstr(key), kxtest::Bstr(value));
  }
  // Get's answer and its value ("<null>" for a null value).
  std::pair<HRESULT, std::u16string> Get(std::u16string_view key) {
    kxtest::OutBstr value;
    const HRESULT hr = map_->Get(kxtest::Bstr(key), &value);
    return {hr, value.Text(kxtest::kNull)};
  }

  CComPtr<IBSTRMap> map_;
};

TEST_F(BSTRMapTest, AMissingKeyAnswersOneAndANullValue) {
  BSTR value = reinterpret_cast<BSTR>(0x1);  // must be overwritten
  // The 1 is S_FALSE, which is a success code: SUCCEEDED() would take a missing key for a found
  // one, so callers have to compare with S_OK.
  EXPECT_EQ(map_->Get(kxtest::Bstr(u"absent"), &value), 1);
  EXPECT_EQ(value, nullptr);
  ASSERT_EQ(Put(u"present", u"v"), S_OK);
  EXPECT_EQ(Get(u"absent"), std::make_pair(S_FALSE, std::u16string(kxtest::kNull)));
}

TEST_F(BSTRMapTest, PutStoresOrReplacesUnderTheExactKey) {
  ASSERT_EQ(Put(u"key", u"one"), S_OK);
  ASSERT_EQ(Put(u"KEY", u"capital"), S_OK);
  ASSERT_EQ(Put(u"key", u"two"), S_OK);
  ASSERT_EQ(Put(u"", u"empty key"), S_OK);
  // The explicit length 4 keeps the inner and the trailing NUL; built from the bare literal, the
  // text would stop after "a" and the test would prove nothing about stored lengths.
  const std::u16string zeros(u"a\0b\0", 4);
  ASSERT_EQ(Put(u"zeros", zeros), S_OK);
  EXPECT_EQ(Get(u"key"), std::make_pair(S_OK, std::u16string(u"two")));
  EXPECT_EQ(Get(u"KEY"), std::make_pair(S_OK, std::u16string(u"capital")));
  EXPECT_EQ(Get(u"Key").first, S_FALSE);
  EXPECT_EQ(Get(u""), std::make_pair(S_OK, std::u16string(u"empty key")));
  EXPECT_EQ(Get(u"zeros"), std::make_pair(S_OK, zeros));
  // A null key or value counts as the empty text.
  ASSERT_EQ(map_->Put(nullptr, nullptr), S_OK);
  // The null key met the entry stored under u"" and replaced "empty key". The answer is S_OK with
  // an empty text, not S_FALSE, so an empty value still counts as present.
  EXPECT_EQ(Get(u""), std::make_pair(S_OK, std::u16string()));
}

TEST_F(BSTRMapTest, KeyListIsANewListOfTheKeysInKeyOrder) {
  // The keys go in unsorted, so the order read back comes from the map. "B" (0x42) sorts before
  // "a" (0x61) because the comparison is by code unit and not alphabetical.
  for (std::u16string_view key : {u"b", u"a", u"c", u"B"}) ASSERT_EQ(Put(key, u"v"), S_OK);
  CComPtr<IList> first;
  ASSERT_EQ(map_->get_KeyList(&first), S_OK);
  EXPECT_EQ(ItemTexts(first), (Texts{u"B", u"a", u"b", u"c"}));
  EXPECT_EQ(ItemTypes(first), (std::vector<VARTYPE>{VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR}));
  // A key added after the first list was made must show up only in the second: four items against
  // five.
  ASSERT_EQ(Put(u"d", u"v"), S_OK);
  CComPtr<IList> second;
  ASSERT_EQ(map_->get_KeyList(&second), S_OK);
  EXPECT_NE(static_cast<IList*>(first), static_cast<IList*>(second));
  EXPECT_EQ(ItemTexts(first).size(), 4u);
  EXPECT_EQ(ItemTexts(second), (Texts{u"B", u"a", u"b", u"c", u"d"}));
}

TEST_F(BSTRMapTest, KeyListFailuresAreAnswered) {
  EXPECT_EQ(map_->get_KeyList(nullptr), E_POINTER);
  EXPECT_EQ(map_->Get(kxtest::Bstr(u"k"), nullptr), E_POINTER);
  // Takes the list maker away until the end of the test. get_KeyList then has nothing to build its
  // answer with, and must also null the out pointer, which starts as a junk address to make that
  // visible.
  kxtest::SeamGuard noLists(&Global::SetPlainListMaker, nullptr);
  IList* keys = reinterpret_cast<IList*>(0x1);
  EXPECT_EQ(map_->get_KeyList(&keys), E_NOTIMPL);
  EXPECT_EQ(keys, nullptr);
}

TEST_F(BSTRMapTest, LateBoundPutAndGet) {
  // The member is called "put" here and "Put" in the interface, so this also covers name lookup
  // that ignores case.
  KxDispatchCall(map_, u"put", DISPATCH_METHOD, {_variant_t(u"k"), _variant_t(u"v")});
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(map_, u"Get", DISPATCH_METHOD, {_variant_t(u"k")})), u"v");
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(map_->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IBSTRMap), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IMultiValue), S_FALSE);
}

}  // namespace
}  // namespace values_test
