// The search options: the one option's conversion and storage, its S_FALSE before any put, the
// filter it accepts, the record text, and the search-in-steps question the factories ask of it.
#include <gtest/gtest.h>

#include <string>

#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/search_in_steps.h"
#include "metadata/search_options.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/marvalis/attached_filter_double.h"

namespace {

class SearchOptionsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(KxCreate<CSearchOptions>(&options_), S_OK); }
  std::u16string Text() {
    // Starts as null, so a getter that succeeds without giving a text is not read as one that gave
    // an empty text.
    BSTR text = nullptr;
    EXPECT_EQ(options_->get_Text(&text), S_OK);
    return kxtest::TakeText(text, kxtest::kNull);
  }
  // The flag starts as true, so a call that left it alone would not look like the option being
  // off. The result is tested with SUCCEEDED because S_FALSE is acceptable too.
  bool InSteps() {
    bool inSteps = true;
    EXPECT_TRUE(SUCCEEDED(Global::IsSearchInSteps(options_, &inSteps)));
    return inSteps;
  }

  CComPtr<ISearchOptions> options_;
};

TEST_F(SearchOptionsTest, AFreshObjectHasTheEmptyRecordAndNoOption) {
  EXPECT_EQ(Text(), u"{\r\n}\r\n");
  // The variant is filled beforehand to show that S_FALSE leaves it alone: a caller must look at
  // the result before using the value.
  VARIANT untouched;
  untouched.vt = VT_I4;
  untouched.lVal = 77;
  EXPECT_EQ(options_->get_Property(SEARCH_IN_STEPS, &untouched), S_FALSE);
  EXPECT_EQ(untouched.vt, VT_I4);
  EXPECT_EQ(untouched.lVal, 77);
  // An option that was never put counts as off.
  EXPECT_FALSE(InSteps());
  CComPtr<IDispatch> filter;
  // A missing filter is reported differently from a missing option: S_OK with a null object
  // instead of S_FALSE.
  EXPECT_EQ(options_->get_Filter(&filter), S_OK);
  EXPECT_EQ(filter, nullptr);
}

TEST_F(SearchOptionsTest, OnlyOptionZeroIsKnown) {
  _variant_t value;
  // The cast makes a value the enumeration has no name for; both the getter and the putter refuse
  // it.
  EXPECT_EQ(options_->get_Property(static_cast<SEARCH_OPTIONS>(1), &value), E_INVALIDARG);
  EXPECT_EQ(options_->put_Property(static_cast<SEARCH_OPTIONS>(1), _variant_t(true)), E_INVALIDARG);
  EXPECT_EQ(options_->get_Property(SEARCH_IN_STEPS, nullptr), E_POINTER);
  EXPECT_EQ(options_->get_Text(nullptr), E_POINTER);
  EXPECT_EQ(options_->get_Filter(nullptr), E_POINTER);
}

TEST_F(SearchOptionsTest, ValuesAreStoredAsBooleansAndABadOneKeepsTheFormer) {
  // The expected values alternate between on and off, so each put has to change what the one
  // before it stored. The text form writes them as Y and N.
  const struct {
    const char* what;
    _variant_t value;
    VARIANT_BOOL stored;
    const char16_t* text;
  } cases[] = {
      {"True", _variant_t(true), VARIANT_TRUE, u"{\r\nSearchInSteps:Y\r\n}\r\n"},
      {"0", _variant_t(0L), VARIANT_FALSE, u"{\r\nSearchInSteps:N\r\n}\r\n"},
      {"1", _variant_t(1L), VARIANT_TRUE, u"{\r\nSearchInSteps:Y\r\n}\r\n"},
      {"\"False\"", _variant_t(u"False"), VARIANT_FALSE, u"{\r\nSearchInSteps:N\r\n}\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(options_->put_Property(SEARCH_IN_STEPS, c.value), S_OK);
    _variant_t stored;
    ASSERT_EQ(options_->get_Property(SEARCH_IN_STEPS, &stored), S_OK);
    // The value comes back as a boolean whatever type was put.
    EXPECT_EQ(stored.vt, VT_BOOL);
    EXPECT_EQ(stored.boolVal, c.stored);
    // A number put as 1 is stored as VARIANT_TRUE, which is -1, so comparing with VARIANT_TRUE
    // works for it as well.
    EXPECT_EQ(InSteps(), c.stored == VARIANT_TRUE);
    EXPECT_EQ(Text(), c.text);
  }
  // The last case left the option off. It is turned on first, so that the refused text below can
  // be seen to keep it on and not to reset it.
  ASSERT_EQ(options_->put_Property(SEARCH_IN_STEPS, _variant_t(true)), S_OK);
  EXPECT_TRUE(FAILED(options_->put_Property(SEARCH_IN_STEPS, _variant_t(u"abc"))));
  EXPECT_NE(kxtest::TakeErrorDescription(), u"<none>");
  EXPECT_TRUE(InSteps());
}

TEST_F(SearchOptionsTest, OnlyAFilterObjectAttachesAndItsTextComesFirst) {
  // A live object that is not a filter: it has to be refused just as null is.
  CComPtr<kxtest::FakeOuter> other = kxtest::MakeFake<kxtest::FakeOuter>();
  EXPECT_EQ(options_->put_Filter(nullptr), E_INVALIDARG);
  EXPECT_EQ(options_->put_Filter(other), E_INVALIDARG);
  CComPtr<kxtest::AttachedFilterDouble> filter = kxtest::MakeFake<kxtest::AttachedFilterDouble>();
  filter->text = u"[Filter]{\r\nBG_STATUS:Open\r\n}";
  ASSERT_EQ(options_->put_Filter(filter->AsDispatch()), S_OK);
  EXPECT_EQ(options_->put_Filter(other), E_INVALIDARG);  // the filter stays
  ASSERT_EQ(options_->put_Property(SEARCH_IN_STEPS, _variant_t(true)), S_OK);
  // The filter's text holds braces and line breaks, so the expected record is made with CFRec,
  // which applies the same quoting. FILTER must stand before SearchInSteps.
  CFRec expected;
  expected.AddItem(u"FILTER", filter->text.c_str());
  expected.AddItem(u"SearchInSteps", u"Y");
  EXPECT_EQ(Text(), expected.GetRecordString().GetString());
  CComPtr<IDispatch> attached;
  ASSERT_EQ(options_->get_Filter(&attached), S_OK);
  // The getter gives back the very object that was attached, not a copy.
  EXPECT_EQ(attached.p, filter->AsDispatch());

  // The filter is asked for its text at each get_Text. After a good read its failure is passed on
  // unchanged, and no partial text is handed out.
  filter->textResult = E_ACCESSDENIED;
  BSTR text = nullptr;
  EXPECT_EQ(options_->get_Text(&text), E_ACCESSDENIED);
  EXPECT_EQ(text, nullptr);
}

TEST_F(SearchOptionsTest, ScriptsReachTheMembersByNameWithErrorInformation) {
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(options_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // The option number comes first and the value second, as in put_Property.
  KxDispatchCall(dispatch, u"Property", DISPATCH_PROPERTYPUT, {_variant_t(0L), _variant_t(true)});
  // The member is named "text" in lower case, so names are found without regard to case.
  EXPECT_EQ(kxtest::BstrText(KxDispatchCall(dispatch, u"text", DISPATCH_PROPERTYGET)), u"{\r\nSearchInSteps:Y\r\n}\r\n");
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(options_->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<ISearchOptions>()), S_OK);
  // Error information is promised for the object's own interface only, not for the general
  // IDispatch.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  // The order of the interface map is fixed by this test: moving one of its first three entries
  // fails it.
  const IID order[] = {IID_IDispatch, KxIidOf<ISearchOptions>(), IID_ISupportErrorInfo};
  const KxComMapEntry* entries = CSearchOptions::_GetEntries();
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(entries[i].iid, order[i]) << i;
}

}  // namespace
