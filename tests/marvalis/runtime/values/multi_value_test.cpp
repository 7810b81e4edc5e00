// The multi-value object: its text and its list always hold the same sorted values.
#include "runtime/values/multi_value.h"

#include <gtest/gtest.h>

#include "kx/comerror.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/com_text.h"
#include "support/seam_guard.h"
#include "value_lists.h"

namespace values_test {
namespace {

using Texts = std::vector<std::u16string>;

class MultiValueTest : public ValueListsTest {
 protected:
  // The base must run first: CreateMultiValue asks the installed maker for its list. Exactly one
  // list is made, and list_ keeps the concrete double so that tests can look at its items, read
  // its removals and script its failures.
  void SetUp() override {
    ValueListsTest::SetUp();
    ASSERT_EQ(Global::CreateMultiValue(u"", &value_), S_OK);
    ASSERT_EQ(made.size(), 1u);
    list_ = made[0];
  }

  std::u16string Text() {
    kxtest::OutBstr text;
    EXPECT_EQ(value_->get_Text(&text), S_OK);
    return text.Text(kxtest::kNull);
  }
  HRESULT PutText(std::u16string_view text) { return value_->put_Text(kxtest::Bstr(text)); }

  // A list made by the test (not through the maker) holding these items.
  static CComPtr<RemovableList> Source(std::initializer_list<_variant_t> items) {
    CComPtr<RemovableList> source = fakes::MakeFake<RemovableList>();
    for (const _variant_t& item : items) source->items.push_back(item);
    return source;
  }

  CComPtr<IMultiValue> value_;
  CComPtr<RemovableList> list_;
};

TEST_F(MultiValueTest, ANewValueHasAnEmptyTextAndAnEmptyList) {
  EXPECT_EQ(Text(), u"");
  EXPECT_EQ(ItemTexts(list_), Texts{});
}

TEST_F(MultiValueTest, TextIsSortedAndTheListHoldsTheSameTexts) {
  ASSERT_EQ(PutText(u"b;a"), S_OK);
  EXPECT_EQ(Text(), u"a;b");
  CComPtr<IList> list;
  ASSERT_EQ(value_->get_List(&list), S_OK);
  // get_List hands out the object's own list, not a copy, so a client that holds it sees later
  // changes.
  EXPECT_EQ(static_cast<IList*>(list), static_cast<IList*>(list_));
  EXPECT_EQ(ItemTexts(list), (Texts{u"a", u"b"}));
  EXPECT_EQ(ItemTypes(list), (std::vector<VARTYPE>{VT_BSTR, VT_BSTR}));
}

TEST_F(MultiValueTest, TextsSplitAtSemicolonsWithoutEmptyPieces) {
  struct Case {
    std::u16string_view text;
    std::u16string_view read;
    Texts items;
  };
  // All cases run on the same value, so each one also replaces what the case before it left.
  // "c;;a;" splits into c, an empty piece, a and an empty piece; the empty ones are dropped and
  // the rest sorted to "a;c". Duplicates are kept.
  const Case cases[] = {
      {u"", u"", {}},
      {u";;", u"", {}},
      {u"c;;a;", u"a;c", {u"a", u"c"}},
      {u"b;B;a", u"B;a;b", {u"B", u"a", u"b"}},  // ascending by UTF-16 unit: capitals first
      {u"x y;x", u"x;x y", {u"x", u"x y"}},
      {u"same;same", u"same;same", {u"same", u"same"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(std::u16string(c.text)));
    ASSERT_EQ(PutText(c.text), S_OK);
    EXPECT_EQ(Text(), c.read);
    EXPECT_EQ(ItemTexts(list_), c.items);
  }
}

TEST_F(MultiValueTest, NewValuesReplaceTheOldOnesInTheSameListRemovedFromTheLastItemOn) {
  ASSERT_EQ(PutText(u"c;b;a"), S_OK);
  CComPtr<IList> held;
  ASSERT_EQ(value_->get_List(&held), S_OK);
  // Forgets removals recorded so far, so that the check below sees only those of the next
  // put_Text.
  list_->removed.clear();
  ASSERT_EQ(PutText(u"z"), S_OK);
  // Indexes are one-based, and removing from the end keeps the remaining ones valid. Going upwards
  // through three items, Remove(3) would come when only one is left and would be refused.
  EXPECT_EQ(list_->removed, (std::vector<LONG>{3, 2, 1}));
  EXPECT_EQ(ItemTexts(held), Texts{u"z"});
  EXPECT_EQ(Text(), u"z");
  ASSERT_EQ(PutText(u""), S_OK);
  EXPECT_EQ(ItemTexts(held), Texts{});
  EXPECT_EQ(made.size(), 1u);  // one list for the object's life
}

TEST_F(MultiValueTest, PuttingAListReadsItsItemsAsTexts) {
  // The number 5 is there to show the conversion to text: it is stored as a VT_BSTR "5" and sorts
  // before the letters.
  CComPtr<RemovableList> source = Source({_variant_t(u"z"), _variant_t(LONG{5}), _variant_t(u"m")});
  ASSERT_EQ(value_->put_List(source), S_OK);
  EXPECT_EQ(Text(), u"5;m;z");
  EXPECT_EQ(ItemTexts(list_), (Texts{u"5", u"m", u"z"}));
  EXPECT_EQ(ItemTypes(list_), (std::vector<VARTYPE>{VT_BSTR, VT_BSTR, VT_BSTR}));
  EXPECT_EQ(ItemTexts(source), (Texts{u"z", u"5", u"m"}));  // the source is only read
}

TEST_F(MultiValueTest, ASourceThatFailsIsAnsweredWithItsFailureAndChangesNothing) {
  ASSERT_EQ(PutText(u"keep"), S_OK);
  struct Case {
    const char* what;
    HRESULT count;
    LONG failItemFrom;
  };
  // A distinct code, so that equality shows the source's own failure being passed on rather than
  // replaced by a general one.
  const HRESULT kFailure = static_cast<HRESULT>(0x80041234);
  // In the last case item 1 is read successfully before item 2 fails. For "keep" to survive that,
  // the whole source has to be read before any old value is removed.
  const Case cases[] = {{"Count", kFailure, 0}, {"first Item", S_OK, 1}, {"second Item", S_OK, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<RemovableList> source = Source({_variant_t(u"x"), _variant_t(u"y")});
    source->countResult = c.count;
    source->failItemFrom = c.failItemFrom;
    source->itemResult = kFailure;
    EXPECT_EQ(value_->put_List(source), kFailure);
    EXPECT_EQ(Text(), u"keep");
    EXPECT_EQ(ItemTexts(list_), Texts{u"keep"});
  }
  // VT_NULL has no text form, so here the calls on the source succeed and the conversion of the
  // second item fails. Again nothing may have changed.
  _variant_t null;
  null.vt = VT_NULL;
  CComPtr<RemovableList> noText = Source({_variant_t(u"x"), null});
  EXPECT_TRUE(FAILED(value_->put_List(noText)));
  EXPECT_EQ(Text(), u"keep");
}

TEST_F(MultiValueTest, ARefusingListFailsTheChange) {
  // This time the object's own list refuses, not a source. Only the returned code is checked; the
  // test promises nothing about the values left behind.
  list_->addResult = E_ACCESSDENIED;
  EXPECT_EQ(PutText(u"a"), E_ACCESSDENIED);
}

TEST_F(MultiValueTest, NullArgumentsAreRefused) {
  EXPECT_EQ(value_->get_Text(nullptr), E_POINTER);
  EXPECT_EQ(value_->get_List(nullptr), E_POINTER);
  // Null is treated differently by the two setters: a null list is an invalid argument, while a
  // null BSTR below is the usual COM spelling of the empty text.
  EXPECT_EQ(value_->put_List(nullptr), E_INVALIDARG);
  ASSERT_EQ(value_->put_Text(nullptr), S_OK);
  EXPECT_EQ(Text(), u"");
}

TEST_F(MultiValueTest, LateBoundTextAndErrorInformation) {
  // The property put goes through the same sorting as a direct put_Text, so "q;p" reads back as
  // "p;q".
  KxDispatchCall(value_, u"text", DISPATCH_PROPERTYPUT, {_variant_t(u"q;p")});
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(value_, u"Text", DISPATCH_PROPERTYGET)), u"p;q");
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(value_->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IMultiValue), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(MultiValueTest, WithoutPlainListsNoValueIsMade) {
  kxtest::SeamGuard noLists(&Global::SetPlainListMaker, nullptr);
  IMultiValue* value = reinterpret_cast<IMultiValue*>(0x1);
  // Creation needs a list at once, so without a maker it fails as a whole and nulls the out
  // pointer instead of giving a value without a list.
  EXPECT_EQ(Global::CreateMultiValue(u"a", &value), E_NOTIMPL);
  EXPECT_EQ(value, nullptr);
}

}  // namespace
}  // namespace values_test
