// The filter engine through the filter objects of a factory double: the list request and its
// cached list, the setters that make it stale, the refusals, cross and union filters, limits,
// clone, the sorted list text, the list-cache marks, the history filter and the entity types.
#include "filter_engine_fixture.h"

namespace filter_test {
namespace {

// The form in which a condition travels to the factory: one block per column, lines ended by CR
// LF, and no VisualFilter line. The tests use it both as the expected request and as input for
// put_Text.
const std::u16string kOpenRequest =
    u"[Filter]{\r\nTableName:BUG,\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open,\r\nNO_CASE:\r\n}\r\n";

// Checks the defaults of a new filter, then follows its requests: one with the refresh marker, one
// after a change with the marker off, and one that the cached list answers without reaching the
// factory.
TEST_F(FilterEngineTest, AFreshFilterAndItsListRequest) {
  CComPtr<IKxFilter2> filter = NewFilter();
  ASSERT_TRUE(filter);
  CComPtr<_ISupportForceRefresh> force;
  CComPtr<_ISupportDataLimit> data;
  CComPtr<ISupportFetchLimit> fetch;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_ISupportForceRefresh>(), reinterpret_cast<void**>(&force)), S_OK);
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_ISupportDataLimit>(), reinterpret_cast<void**>(&data)), S_OK);
  ASSERT_EQ(filter->QueryInterface(KxIidOf<ISupportFetchLimit>(), reinterpret_cast<void**>(&fetch)), S_OK);
  // The start value is none of the expected ones, so a getter that returns S_OK without writing is
  // noticed.
  LONG value = 99;
  EXPECT_EQ(force->get_ForceRefresh(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(data->get_DataLimit(&value), S_OK);
  EXPECT_EQ(value, -2);
  EXPECT_EQ(fetch->get_FetchLimit(&value), S_OK);
  EXPECT_EQ(value, 0);
  VARIANT_BOOL clear = VARIANT_FALSE;
  EXPECT_EQ(filter->IsClear(&clear), S_OK);
  EXPECT_EQ(clear, VARIANT_TRUE);
  CComBSTR table;
  EXPECT_EQ(filter->get_DataType(&table), S_OK);
  EXPECT_EQ(kxtest::Text(table), u"BUG");

  // ForceRefresh starts at 1, so even a filter without conditions sends the marker in front of its
  // bare text. This list is held until the end because the identity check below needs both objects
  // alive: a freed object's address could be used again.
  CComPtr<IList> first = ListOf(filter);
  EXPECT_EQ(factory_->texts, (std::vector<std::u16string>{u"[force_refresh][Filter]"}));

  // Turning the flag off removes the marker from the next request, which lets the text be compared
  // with the plain request form.
  ASSERT_EQ(force->put_ForceRefresh(0), S_OK);
  ASSERT_EQ(filter->put_Filter(CComBSTR(u"BG_STATUS"), CComBSTR(u"Open")), S_OK);
  CComPtr<IList> second = ListOf(filter);
  ASSERT_EQ(factory_->texts.size(), 2u);
  EXPECT_EQ(factory_->texts[1], kOpenRequest) << "the request form, without VisualFilter and without the marker";
  // Without a change the cached list is handed out again.
  CComPtr<IList> third = ListOf(filter);
  // COM identity is compared through IUnknown, since two interface pointers of one object need not
  // be equal.
  EXPECT_TRUE(CComPtr<IUnknown>(second).IsEqualObject(third));
  EXPECT_FALSE(CComPtr<IUnknown>(first).IsEqualObject(second));
  EXPECT_EQ(factory_->texts.size(), 2u);
}

// Each case makes one change to a filter that already has a cached list, then expects exactly one
// more request and a different list object.
TEST_F(FilterEngineTest, EachChangeOfTheItemsMakesTheNextListAskAgain) {
  struct Case {
    const char* name;
    std::function<HRESULT(IKxFilter2*)> change;
  } cases[] = {
      {"Filter", [](IKxFilter2* f) { return f->put_Filter(CComBSTR(u"BG_STATUS"), CComBSTR(u"Fixed")); }},
      {"Order", [](IKxFilter2* f) { return f->put_Order(CComBSTR(u"BG_STATUS"), 2); }},
      {"OrderDirection", [](IKxFilter2* f) { return f->put_OrderDirection(CComBSTR(u"BG_STATUS"), 1); }},
      {"CaseSensitive", [](IKxFilter2* f) { return f->put_CaseSensitive(CComBSTR(u"BG_STATUS"), VARIANT_TRUE); }},
      {"Clear", [](IKxFilter2* f) { return f->Clear(); }},
      {"Text", [](IKxFilter2* f) { return f->put_Text(CComBSTR(kOpenRequest.c_str())); }},
      {"XFilter", [](IKxFilter2* f) { return f->put_XFilter(CComBSTR(u"REQ"), CComBSTR(u"[Filter]X")); }},
      {"UFilter", [](IKxFilter2* f) { return f->put_UFilter(CComBSTR(u"REQ"), CComBSTR(u"[Filter]U")); }},
      {"FetchLimit",
       [](IKxFilter2* f) {
         // The fetch limit has an interface of its own, so this change has to ask for it first. A
         // failed query is returned and stops the case at the assertion on the change.
         CComPtr<ISupportFetchLimit> fetch;
         HRESULT hr = f->QueryInterface(KxIidOf<ISupportFetchLimit>(), reinterpret_cast<void**>(&fetch));
         return FAILED(hr) ? hr : fetch->put_FetchLimit(10);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IKxFilter2> filter = NewFilter();
    // The starting condition gives Clear something to remove. The Text case then puts this very
    // condition again and must still cause a request, so putting a text makes the list stale even
    // when it says the same.
    ASSERT_EQ(filter->put_Filter(CComBSTR(u"BG_STATUS"), CComBSTR(u"Open")), S_OK);
    CComPtr<IList> before = ListOf(filter);
    // The factory is shared by all cases and its record of texts keeps growing, so the count is
    // compared with the one taken just before the change.
    const size_t asked = factory_->texts.size();
    ASSERT_EQ(c.change(filter), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IList> after = ListOf(filter);
    EXPECT_EQ(factory_->texts.size(), asked + 1);
    EXPECT_FALSE(CComPtr<IUnknown>(before).IsEqualObject(after));
  }
}

// Unlike the fetch limit, the data limit doesn't make the cached list stale. It waits until
// another change causes a request and then travels as a block of its own at the end of the text.
TEST_F(FilterEngineTest, TheDataLimitKeepsTheListAndGoesWithTheNextRequest) {
  CComPtr<IKxFilter2> filter = NewFilter();
  CComPtr<_ISupportDataLimit> data;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_ISupportDataLimit>(), reinterpret_cast<void**>(&data)), S_OK);
  CComPtr<IList> before = ListOf(filter);
  ASSERT_EQ(data->put_DataLimit(5), S_OK);
  CComPtr<IList> after = ListOf(filter);
  // The same object and a single recorded text show that putting the limit caused no request.
  EXPECT_TRUE(CComPtr<IUnknown>(before).IsEqualObject(after));
  EXPECT_EQ(factory_->texts.size(), 1u);
  LONG limit = 0;
  EXPECT_EQ(data->get_DataLimit(&limit), S_OK);
  EXPECT_EQ(limit, 5);

  // This change makes the list stale; the limit put earlier goes out with the request that
  // follows.
  ASSERT_EQ(filter->put_Filter(CComBSTR(u"BG_STATUS"), CComBSTR(u"Open")), S_OK);
  ListOf(filter);
  ASSERT_EQ(factory_->texts.size(), 2u);
  // The marker is still there in the second request because nothing turned ForceRefresh off:
  // sending a request doesn't reset the flag.
  EXPECT_EQ(factory_->texts[1], u"[force_refresh]" + kOpenRequest + u"{\r\nLIMIT:5\r\n}\r\n");
  // The default of -2 can be put back explicitly and is read back as such.
  ASSERT_EQ(data->put_DataLimit(-2), S_OK);
  EXPECT_EQ(data->get_DataLimit(&limit), S_OK);
  EXPECT_EQ(limit, -2);
}

// The option lives both in a property and as a marker in the text. The test moves it through each
// and checks that the two agree, and that a real change of the property makes the list stale.
TEST_F(FilterEngineTest, TheHierarchyOptionAsksAgainAndMarksTheText) {
  // The argument makes the factory double create a hierarchy filter, which answers
  // IHierarchyFilter.
  CComPtr<IKxFilter2> plain = NewFilter(true);
  CComPtr<IHierarchyFilter> filter;
  ASSERT_EQ(plain->QueryInterface(KxIidOf<IHierarchyFilter>(), reinterpret_cast<void**>(&filter)), S_OK);
  CComPtr<IList> before = ListOf(filter);
  ASSERT_EQ(filter->put_KeepHierarchical(VARIANT_TRUE), S_OK);
  CComPtr<IList> after = ListOf(filter);
  ASSERT_EQ(factory_->texts.size(), 2u);
  EXPECT_EQ(factory_->texts[1], u"[force_refresh][Filter][Keep_Hierarchical]");
  EXPECT_FALSE(CComPtr<IUnknown>(before).IsEqualObject(after));
  // Putting the same value again changes nothing.
  ASSERT_EQ(filter->put_KeepHierarchical(VARIANT_TRUE), S_OK);
  // The returned list is dropped, since the unchanged request count below is what matters.
  ListOf(filter);
  EXPECT_EQ(factory_->texts.size(), 2u);
  EXPECT_EQ(TextOf(filter), u"[Filter][Keep_Hierarchical]");

  // Clear turns the option off; a text with the marker turns it on again.
  ASSERT_EQ(filter->Clear(), S_OK);
  // Starts as true so that the false expected after Clear must really have been written by the
  // getter.
  VARIANT_BOOL keep = VARIANT_TRUE;
  EXPECT_EQ(filter->get_KeepHierarchical(&keep), S_OK);
  EXPECT_EQ(keep, VARIANT_FALSE);
  ASSERT_EQ(filter->put_Text(CComBSTR(u"[Filter][Keep_Hierarchical]")), S_OK);
  EXPECT_EQ(filter->get_KeepHierarchical(&keep), S_OK);
  EXPECT_EQ(keep, VARIANT_TRUE);
  // A text without it, read through Clear, leaves the option off.
  ASSERT_EQ(filter->put_Text(CComBSTR(kOpenRequest.c_str())), S_OK);
  EXPECT_EQ(filter->get_KeepHierarchical(&keep), S_OK);
  EXPECT_EQ(keep, VARIANT_FALSE);
  // The marker behind the records turns it on too, and the text is written in the usual form.
  ASSERT_EQ(filter->put_Text(CComBSTR((kOpenRequest + u"[Keep_Hierarchical]").c_str())), S_OK);
  EXPECT_EQ(filter->get_KeepHierarchical(&keep), S_OK);
  EXPECT_EQ(keep, VARIANT_TRUE);
  // Searching backwards from position 0 can match at the very start and nowhere else, so a result
  // of 0 means that the text begins with this string.
  EXPECT_EQ(TextOf(filter).rfind(u"[Filter][Keep_Hierarchical]{", 0), 0u);
  // The marker was read from behind the records, but it is written in front of them and must not
  // appear a second time at its old place.
  EXPECT_EQ(TextOf(filter).find(u"}\r\n[Keep_Hierarchical]"), std::u16string::npos);
  // Any value but VARIANT_TRUE is off.
  ASSERT_EQ(filter->put_KeepHierarchical(1), S_OK);
  // VARIANT_TRUE is -1, so the 1 just put counts as off. CaseSensitive differs: there a 5 is read
  // back as VARIANT_TRUE.
  EXPECT_EQ(filter->get_KeepHierarchical(&keep), S_OK);
  EXPECT_EQ(keep, VARIANT_FALSE);
}

// Covers arguments that are refused, the unchecked internal setter, and columns without a
// definition, which some setters accept and the getters answer with S_FALSE.
TEST_F(FilterEngineTest, Refusals) {
  CComPtr<IKxFilter2> filter = NewFilter();
  const HRESULT kRange = KX_HR(0x800413EEu);
  // The sort order runs from 0 to 99 inclusive: 100 and -1 fail with the same code and message,
  // while both ends are accepted below.
  EXPECT_EQ(filter->put_Order(CComBSTR(u"BG_STATUS"), 100), kRange);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Order range 0 - 99");
  EXPECT_EQ(filter->put_Order(CComBSTR(u"BG_STATUS"), -1), kRange);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Order range 0 - 99");
  EXPECT_EQ(filter->put_Order(CComBSTR(u"BG_STATUS"), 0), S_OK);
  EXPECT_EQ(filter->put_Order(CComBSTR(u"BG_STATUS"), 99), S_OK);
  LONG order = 0;
  // The column is found whatever its letter case, and the later put of 99 has replaced the 0.
  EXPECT_EQ(filter->get_Order(CComBSTR(u"bg_status"), &order), S_OK);
  EXPECT_EQ(order, 99);
  EXPECT_EQ(filter->put_OrderDirection(CComBSTR(u"BG_STATUS"), 2), E_INVALIDARG);
  EXPECT_EQ(filter->put_Filter(CComBSTR(u"BG_DESCRIPTION"), CComBSTR(u"x")), kInvalidValue);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Filter error in field < Description > : This Field can't be filtered");

  // The internal put stores the condition unchecked; the logical form joins its tokens.
  CComPtr<_IKxFilterInternal2> internal;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_IKxFilterInternal2>(), reinterpret_cast<void**>(&internal)), S_OK);
  // The public setter refuses two words without an operator. This one takes them, and get_Filter
  // hands back the typed text with its three blanks.
  EXPECT_EQ(internal->_put_Filter(CComBSTR(u"BG_PRIORITY"), CComBSTR(u"Open   Fixed")), S_OK);
  CComBSTR condition;
  EXPECT_EQ(filter->get_Filter(CComBSTR(u"BG_PRIORITY"), &condition), S_OK);
  EXPECT_EQ(kxtest::Text(condition), u"Open   Fixed");
  // The tokens are joined to "Open Fixed". That contains a blank, so the value is written in
  // quotes and reads back as one value.
  EXPECT_NE(TextOf(filter).find(u"ColumnName:BG_PRIORITY,\r\nLogicalFilter:\"Open Fixed\","), std::u16string::npos)
      << KxToUtf8(TextOf(filter));
  EXPECT_EQ(filter->put_Filter(CComBSTR(u"BG_PRIORITY"), CComBSTR(u"Open Fixed")), kInvalidValue);

  // Unknown columns.
  condition.Empty();
  // A column without a record answers S_FALSE and a null string, so a caller has to look at the
  // result code and not just for failure.
  EXPECT_EQ(filter->get_Filter(CComBSTR(u"BG_UNKNOWN"), &condition), S_FALSE);
  EXPECT_EQ(static_cast<BSTR>(condition), nullptr);
  // The 7 shows that the getter writes 0 even when it answers S_FALSE.
  order = 7;
  EXPECT_EQ(filter->get_Order(CComBSTR(u"BG_UNKNOWN"), &order), S_FALSE);
  EXPECT_EQ(order, 0);
  VARIANT_BOOL sensitive = VARIANT_FALSE;
  // Without a record the answer is VARIANT_TRUE. A record made by another setter starts with
  // VARIANT_FALSE, as the next lines show, so the two states read differently.
  EXPECT_EQ(filter->get_CaseSensitive(CComBSTR(u"BG_UNKNOWN"), &sensitive), S_FALSE);
  EXPECT_EQ(sensitive, VARIANT_TRUE);
  // The order setter doesn't check the column against the definitions, and even the order 0 makes
  // a record. The getter therefore answers S_OK from here on.
  EXPECT_EQ(filter->put_Order(CComBSTR(u"BG_UNKNOWN"), 0), S_OK);
  EXPECT_EQ(filter->get_CaseSensitive(CComBSTR(u"BG_UNKNOWN"), &sensitive), S_OK);
  EXPECT_EQ(sensitive, VARIANT_FALSE);
  // A value other than zero is normalized: 5 goes in and VARIANT_TRUE, which is -1, comes out.
  EXPECT_EQ(filter->put_CaseSensitive(CComBSTR(u"BG_UNKNOWN"), 5), S_OK);
  EXPECT_EQ(filter->get_CaseSensitive(CComBSTR(u"BG_UNKNOWN"), &sensitive), S_OK);
  EXPECT_EQ(sensitive, VARIANT_TRUE);
}

// Cross and union filters are kept per table name beside the column conditions. A cross filter
// also carries an exists flag, which put_XFilter leaves at VARIANT_TRUE and SetXFilter takes as an
// argument.
TEST_F(FilterEngineTest, CrossAndUnionFilters) {
  CComPtr<IKxFilter2> filter = NewFilter();
  const CComBSTR bug(u"BUG");
  const CComBSTR t(u"[Filter]T");
  const CComBSTR u(u"[Filter]U");
  ASSERT_EQ(filter->put_XFilter(bug, t), S_OK);
  VARIANT_BOOL exists = VARIANT_FALSE;
  CComBSTR text;
  EXPECT_EQ(filter->GetXFilter(bug, &exists, &text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"[Filter]T");
  EXPECT_EQ(exists, VARIANT_TRUE);
  // A bare marker, in any letter case, and a text of blanks carry no filter. Both are answered
  // with S_FALSE and change nothing: the former text stays, and so does its flag, although
  // VARIANT_FALSE was passed along.
  for (const char16_t* none : {u"[filter]", u"  "}) {
    SCOPED_TRACE(KxToUtf8(none));
    EXPECT_EQ(filter->SetXFilter(bug, VARIANT_FALSE, CComBSTR(none)), S_FALSE);
    // Emptied before the getter runs; otherwise a getter that writes nothing would leave the
    // former text behind and the check would still pass.
    text.Empty();
    EXPECT_EQ(filter->GetXFilter(bug, &exists, &text), S_OK);
    EXPECT_EQ(kxtest::Text(text), u"[Filter]T");
    EXPECT_EQ(exists, VARIANT_TRUE);
  }
  // A text with content replaces both the stored text and the flag.
  EXPECT_EQ(filter->SetXFilter(bug, VARIANT_FALSE, u), S_OK);
  text.Empty();
  EXPECT_EQ(filter->GetXFilter(bug, &exists, &text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"[Filter]U");
  EXPECT_EQ(exists, VARIANT_FALSE);
  text.Empty();
  // The plain getter reads the same stored text as GetXFilter, without the flag.
  EXPECT_EQ(filter->get_XFilter(bug, &text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"[Filter]U");

  text.Empty();
  // Starts as false because the getter must write VARIANT_TRUE for a table that has no cross
  // filter.
  exists = VARIANT_FALSE;
  EXPECT_EQ(filter->GetXFilter(CComBSTR(u"TEST"), &exists, &text), S_FALSE);
  EXPECT_EQ(static_cast<BSTR>(text), nullptr);
  EXPECT_EQ(exists, VARIANT_TRUE);
  EXPECT_EQ(filter->get_XFilter(CComBSTR(u"TEST"), &text), S_FALSE);
  EXPECT_EQ(filter->get_UFilter(CComBSTR(u"REQ"), &text), S_FALSE);
  EXPECT_EQ(static_cast<BSTR>(text), nullptr);
  EXPECT_EQ(filter->put_UFilter(CComBSTR(u"REQ"), u), S_OK);
  // The union filter was put under REQ and is found under req, so the table name is compared
  // without regard to case.
  EXPECT_EQ(filter->get_UFilter(CComBSTR(u"req"), &text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"[Filter]U");
  VARIANT_BOOL clear = VARIANT_TRUE;
  // No column condition was ever put here: a cross or union filter is enough to make the filter
  // count as not clear.
  EXPECT_EQ(filter->IsClear(&clear), S_OK);
  EXPECT_EQ(clear, VARIANT_FALSE);
}

// The first half shows how the limit is written and that it doesn't count as content. The second
// half fills every part of the filter so that Clear can be seen resetting them together.
TEST_F(FilterEngineTest, TheFetchLimitAndClear) {
  CComPtr<IKxFilter2> filter = NewFilter();
  CComPtr<ISupportFetchLimit> fetch;
  CComPtr<_ISupportForceRefresh> force;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<ISupportFetchLimit>(), reinterpret_cast<void**>(&fetch)), S_OK);
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_ISupportForceRefresh>(), reinterpret_cast<void**>(&force)), S_OK);
  ASSERT_EQ(fetch->put_FetchLimit(10), S_OK);
  // The limit is written as its own block behind the marker, and a limit of 0 takes that block out
  // again.
  EXPECT_EQ(TextOf(filter), u"[Filter]{\r\nFETCH_LIMIT:10\r\n}\r\n");
  LONG value = 0;
  EXPECT_EQ(fetch->get_FetchLimit(&value), S_OK);
  EXPECT_EQ(value, 10);
  VARIANT_BOOL clear = VARIANT_FALSE;
  EXPECT_EQ(filter->IsClear(&clear), S_OK);
  EXPECT_EQ(clear, VARIANT_TRUE) << "a limit alone leaves the filter clear";
  ASSERT_EQ(fetch->put_FetchLimit(0), S_OK);
  EXPECT_EQ(TextOf(filter), u"[Filter]");

  // The text brings the refresh marker along, which the check on the start of Text relies on
  // further down.
  ASSERT_EQ(filter->put_Text(CComBSTR((u"[force_refresh]" + kOpenRequest).c_str())), S_OK);
  ASSERT_EQ(filter->put_XFilter(CComBSTR(u"REQ"), CComBSTR(u"[Filter]X")), S_OK);
  ASSERT_EQ(filter->put_UFilter(CComBSTR(u"REQ"), CComBSTR(u"[Filter]U")), S_OK);
  ASSERT_EQ(fetch->put_FetchLimit(3), S_OK);
  ASSERT_EQ(force->put_ForceRefresh(0), S_OK);
  // Text still starts with the marker although ForceRefresh was just set to 0: a marker that came
  // in with put_Text is kept apart from the flag. A new filter shows the reverse, with the flag at
  // 1 and no marker in its Text.
  EXPECT_EQ(TextOf(filter).rfind(u"[force_refresh][Filter]{", 0), 0u);
  ASSERT_EQ(filter->Clear(), S_OK);
  // Nothing but the bare marker is left, so the condition, the cross and union filters, the limit
  // and the refresh marker are gone. The flag, set to 0 before, is back at its default of 1.
  EXPECT_EQ(TextOf(filter), u"[Filter]");
  EXPECT_EQ(force->get_ForceRefresh(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(filter->IsClear(&clear), S_OK);
  EXPECT_EQ(clear, VARIANT_TRUE);
  // The flag is normalized as well: any 7 put here is read back as 1.
  EXPECT_EQ(force->put_ForceRefresh(7), S_OK);
  EXPECT_EQ(force->get_ForceRefresh(&value), S_OK);
  EXPECT_EQ(value, 1);
}

// The clone must be a separate object with the same text and case setting, while its refresh flag
// starts afresh.
TEST_F(FilterEngineTest, CloneCarriesTheTextButNotTheRefreshFlag) {
  CComPtr<IKxFilter2> filter = NewFilter();
  ASSERT_EQ(filter->put_Filter(CComBSTR(u"BG_STATUS"), CComBSTR(u"Open")), S_OK);
  ASSERT_EQ(filter->put_CaseSensitive(CComBSTR(u"BG_STATUS"), VARIANT_TRUE), S_OK);
  CComPtr<_ISupportForceRefresh> force;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_ISupportForceRefresh>(), reinterpret_cast<void**>(&force)), S_OK);
  // The original is set to 0, away from the default. The 1 read from the clone at the end then
  // proves that the flag was not copied.
  ASSERT_EQ(force->put_ForceRefresh(0), S_OK);
  CComPtr<_IKxFilterInternal2> internal;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_IKxFilterInternal2>(), reinterpret_cast<void**>(&internal)), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(internal->_get_Clone(&made), S_OK);
  CComPtr<IKxFilter2> clone;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IKxFilter2>(), reinterpret_cast<void**>(&clone)), S_OK);
  // Identity is checked before the texts, because a clone that returned the filter itself would
  // have an equal text too.
  EXPECT_FALSE(CComPtr<IUnknown>(clone).IsEqualObject(filter));
  EXPECT_EQ(TextOf(clone), TextOf(filter));
  VARIANT_BOOL sensitive = VARIANT_FALSE;
  EXPECT_EQ(clone->get_CaseSensitive(CComBSTR(u"BG_STATUS"), &sensitive), S_OK);
  EXPECT_EQ(sensitive, VARIANT_TRUE);
  CComPtr<_ISupportForceRefresh> cloneForce;
  ASSERT_EQ(clone->QueryInterface(KxIidOf<_ISupportForceRefresh>(), reinterpret_cast<void**>(&cloneForce)), S_OK);
  LONG value = 0;
  EXPECT_EQ(cloneForce->get_ForceRefresh(&value), S_OK);
  EXPECT_EQ(value, 1);
}

// The method takes a filter text and a name field, and adds a sort by that field when the text
// sorts by nothing yet.
TEST_F(FilterEngineTest, TheSortedListText) {
  CComPtr<IKxFilter2> filter = NewFilter();
  CComPtr<_IKxFilterInternal> internal;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_IKxFilterInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
  const CComBSTR summary(u"BG_SUMMARY");
  // Texts without the filter marker can't take a sort, so they come back unchanged with S_FALSE.
  // S_OK below means the text was read as a filter.
  for (const char16_t* text : {u"[empty]", u"[Special]x", u"abc"}) {
    SCOPED_TRACE(KxToUtf8(text));
    CComBSTR ordered;
    EXPECT_EQ(internal->_GetOrderByFilterText(CComBSTR(text), summary, &ordered), S_FALSE);
    EXPECT_EQ(kxtest::Text(ordered), text);
  }
  // The result is the full text form, so the condition block gains a VisualFilter line that the
  // input didn't have. The sort follows as a second block for BG_SUMMARY with order 1 and
  // direction 0.
  const std::u16string sortedBySummary =
      u"[Filter]{\r\nTableName:BUG,\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open,\r\nVisualFilter:Open,\r\n"
      u"NO_CASE:\r\n}\r\n{\r\nTableName:BUG,\r\nColumnName:BG_SUMMARY,\r\nSortOrder:1,\r\nSortDirection:0,\r\n"
      u"NO_CASE:\r\n}\r\n";
  CComBSTR ordered;
  EXPECT_EQ(internal->_GetOrderByFilterText(CComBSTR(kOpenRequest.c_str()), summary, &ordered), S_OK);
  EXPECT_EQ(kxtest::Text(ordered), sortedBySummary);

  // A text sorted by another field of the factory gets no sort of the name field.
  const std::u16string byStatus =
      u"[Filter]{\r\nTableName:BUG,\r\nColumnName:BG_STATUS,\r\nSortOrder:2,\r\nSortDirection:1,\r\nNO_CASE:\r\n}\r\n";
  ordered.Empty();
  // The existing sort by BG_STATUS wins and the text comes back exactly as it went in, yet with
  // S_OK, unlike the texts that are no filter.
  EXPECT_EQ(internal->_GetOrderByFilterText(CComBSTR(byStatus.c_str()), summary, &ordered), S_OK);
  EXPECT_EQ(kxtest::Text(ordered), byStatus);

  // The refresh marker stays in front.
  ordered.Empty();
  EXPECT_EQ(internal->_GetOrderByFilterText(CComBSTR((u"[force_refresh]" + kOpenRequest).c_str()), summary, &ordered),
            S_OK);
  EXPECT_EQ(kxtest::Text(ordered), u"[force_refresh]" + sortedBySummary);
}

// The method answers two questions about a text: whether it is to be skipped and whether it stands
// for an empty list. In these cases an empty text and the bare marker aren't skipped, while a
// marker with something behind it is. The second mark is set for [EMPTY] alone, whatever its
// letter case.
TEST_F(FilterEngineTest, TheListCacheMarks) {
  CComPtr<IKxFilter2> filter = NewFilter();
  CComPtr<_IKxFilterInternal> internal;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_IKxFilterInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
  struct Case {
    const char16_t* text;
    LONG skip;
    LONG empty;
  } cases[] = {{u"", 0, 0},          {u"[EMPTY]", 1, 1},  {u"[unattached]x", 1, 0},
               {u"abc", 1, 0},       {u"[filter]x", 1, 0}, {u"[Filter]", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.text));
    // Both start at 9, which is neither answer, so each has to be written even when the expected
    // value is 0.
    LONG skip = 9, empty = 9;
    EXPECT_EQ(internal->_IsEmptySkipList(CComBSTR(c.text), &skip, &empty), S_OK);
    EXPECT_EQ(skip, c.skip);
    EXPECT_EQ(empty, c.empty);
  }
  // Both out pointers are required. With the second one null the call fails, but the first has
  // already been set to 0, so a caller doesn't go on with a stale value.
  LONG skip = 9;
  EXPECT_EQ(internal->_IsEmptySkipList(CComBSTR(u"[empty]"), &skip, nullptr), E_POINTER);
  EXPECT_EQ(skip, 0);
  EXPECT_EQ(internal->_IsEmptySkipList(CComBSTR(u"[empty]"), nullptr, &skip), E_POINTER);
}

// A history filter shares the text form and the cached list, but its table name is HISTORY and its
// requests go to the history object. Fields, typed fields, refresh, clone and sorted text have no
// real answer here, and each has its own way of saying so.
TEST_F(FilterEngineTest, TheHistoryFilter) {
  CComPtr<HistoryDouble> owner = kxtest::MakeFake<HistoryDouble>();
  CComPtr<IDispatch> made;
  ASSERT_EQ(Global::CreateHistoryFilter(owner, project_, ServerLink(), &made), S_OK);
  CComPtr<IKxFilter2> filter;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IKxFilter2>(), reinterpret_cast<void**>(&filter)), S_OK);
  ASSERT_EQ(filter->put_Filter(CComBSTR(u"BG_STATUS"), CComBSTR(u"Open")), S_OK);
  EXPECT_NE(TextOf(filter).find(u"TableName:HISTORY,"), std::u16string::npos);

  CComPtr<IList> first = ListOf(filter);
  CComPtr<IList> second = ListOf(filter);
  EXPECT_TRUE(CComPtr<IUnknown>(first).IsEqualObject(second));
  // One text for two lists shows the cache at work. The request has no refresh marker although
  // nothing turned it off, unlike the first request of a factory filter.
  EXPECT_EQ(owner->texts,
            (std::vector<std::u16string>{
                u"[Filter]{\r\nTableName:HISTORY,\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open,\r\nNO_CASE:\r\n}\r\n"}));

  CComPtr<IList> fields;
  // Success with a null list: a caller has to test the pointer even after S_OK. GetTypedFields
  // below behaves the same way.
  EXPECT_EQ(filter->get_Fields(&fields), S_OK);
  EXPECT_EQ(fields, nullptr);
  EXPECT_EQ(filter->Refresh(), S_FALSE);
  CComPtr<ISupportEntityTypes> types;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<ISupportEntityTypes>(), reinterpret_cast<void**>(&types)), S_OK);
  CComPtr<IList> typed;
  EXPECT_EQ(types->GetTypedFields(CComBSTR(u"1"), &typed), S_OK);
  EXPECT_EQ(typed, nullptr);
  CComPtr<_IKxFilterInternal2> internal;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_IKxFilterInternal2>(), reinterpret_cast<void**>(&internal)), S_OK);
  CComPtr<IDispatch> clone;
  // Clone and the sorted text fail outright with E_NOTIMPL, and their out values stay null.
  EXPECT_EQ(internal->_get_Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  CComPtr<_IKxFilterInternal> order;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_IKxFilterInternal>(), reinterpret_cast<void**>(&order)), S_OK);
  CComBSTR ordered;
  EXPECT_EQ(order->_GetOrderByFilterText(CComBSTR(kOpenRequest.c_str()), CComBSTR(u"BG_SUMMARY"), &ordered), E_NOTIMPL);
  EXPECT_EQ(static_cast<BSTR>(ordered), nullptr);
}

// The filter answers ISupportEntityTypes itself and passes the questions on. The test asks first
// while the factory double denies the interface, then again after it offers it.
TEST_F(FilterEngineTest, EntityTypeQuestionsGoToTheFactoryThatHasThem) {
  CComPtr<IKxFilter2> filter = NewFilter();
  CComPtr<ISupportEntityTypes> types;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<ISupportEntityTypes>(), reinterpret_cast<void**>(&types)), S_OK);
  CComPtr<IList> typed;
  VARIANT_BOOL answer = VARIANT_TRUE;
  // The typed list is asked of a factory that lacks the interface, so the refusal comes from the
  // filter. For the yes-or-no question it also sets the answer to VARIANT_FALSE, overwriting the
  // true it started with.
  EXPECT_EQ(types->GetTypedFields(CComBSTR(u"2"), &typed), E_NOTIMPL);
  EXPECT_EQ(types->IsFieldRelevantToType(CComBSTR(u"BG_STATUS"), CComBSTR(u"2"), &answer), E_NOTIMPL);
  EXPECT_EQ(answer, VARIANT_FALSE);
  EXPECT_TRUE(factory_->typeCalls.empty());

  // The filter and its interface pointer were obtained before this switch and still reach the
  // factory afterwards, so the factory is asked at each call and its answer isn't remembered.
  factory_->entityTypes = true;
  EXPECT_EQ(types->GetTypedFields(CComBSTR(u"2"), &typed), S_OK);
  EXPECT_NE(typed, nullptr);
  EXPECT_EQ(types->IsFieldRelevantToType(CComBSTR(u"BG_STATUS"), CComBSTR(u"3"), &answer), S_OK);
  EXPECT_EQ(answer, VARIANT_TRUE);
  EXPECT_EQ(types->IsFieldRequiredInType(CComBSTR(u"BG_SUMMARY"), CComBSTR(u"4"), &answer), S_OK);
  // The fields and types arrive unchanged and in call order; the refused calls from before the
  // switch left no entry.
  EXPECT_EQ(factory_->typeCalls,
            (std::vector<std::u16string>{u"typed 2", u"relevant BG_STATUS 3", u"required BG_SUMMARY 4"}));
  // The double writes through this pointer without a check, so the null has to be refused by the
  // filter before the call is passed on.
  EXPECT_EQ(types->GetTypedFields(CComBSTR(u"2"), nullptr), E_POINTER);
}

// The date converter object also answers IKxFilter2 but has neither factory nor history behind it.
// What needs an owner returns E_NOTIMPL and leaves the list null.
TEST_F(FilterEngineTest, AFilterWithoutOwnerSendsNothing) {
  CComPtr<_IDateConverter2> converter;
  ASSERT_EQ(Global::MakeDateConverter(project_.Get(), ServerLink(), &converter), S_OK);
  CComPtr<IKxFilter2> filter;
  ASSERT_EQ(converter->QueryInterface(KxIidOf<IKxFilter2>(), reinterpret_cast<void**>(&filter)), S_OK);
  CComPtr<IList> list;
  EXPECT_EQ(filter->NewList(&list), E_NOTIMPL);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(filter->get_Fields(&list), E_NOTIMPL);
  CComPtr<_IKxFilterInternal2> internal;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_IKxFilterInternal2>(), reinterpret_cast<void**>(&internal)), S_OK);
  CComPtr<IDispatch> clone;
  EXPECT_EQ(internal->_get_Clone(&clone), E_NOTIMPL);
  // Starts with a text so that the empty table name must come from the getter.
  CComBSTR table(u"x");
  EXPECT_EQ(filter->get_DataType(&table), S_OK);
  EXPECT_EQ(kxtest::Text(table), u"");
}

// Reading or checking conditions needs the column definitions, which come through the project and
// its link. With neither at hand, those calls must fail with the not-connected code instead of
// working without definitions.
TEST_F(FilterEngineTest, WithoutAProjectTheSystemFieldsAreMissed) {
  // A link without session stands for the project the filter outlived.
  CComPtr<IDispatch> made;
  ASSERT_EQ(Global::CreateFactoryFilter(false, factory_, ProjectDataRef(), CBstr(u"BUG"), CBstr(), CRemApiLinkXPtr(),
                                        &made),
            S_OK);
  CComPtr<IKxFilter2> filter;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IKxFilter2>(), reinterpret_cast<void**>(&filter)), S_OK);
  const HRESULT kNotConnected = KX_HR(0x800403FDu);  // 1021
  CComBSTR text;
  // Even a filter without any condition needs the definitions to write its text.
  EXPECT_EQ(filter->get_Text(&text), kNotConnected);
  EXPECT_EQ(filter->put_Filter(CComBSTR(u"BG_STATUS"), CComBSTR(u"Open")), kNotConnected);
  CComPtr<IList> list;
  EXPECT_EQ(filter->NewList(&list), kNotConnected);
  // The request fails while its text is being made, so the factory is never asked.
  EXPECT_TRUE(factory_->texts.empty());
  // What needs no column still works.
  EXPECT_EQ(filter->put_Order(CComBSTR(u"BG_STATUS"), 1), S_OK);
  CComPtr<_IDateConverter2> dates;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_IDateConverter2>(), reinterpret_cast<void**>(&dates)), S_OK);
  CComBSTR converted;
  // The date conversion gets no column here and needs no definitions; it gives the padded form, as
  // a conversion without a column does elsewhere.
  EXPECT_EQ(dates->ConvertVisualToLogicalDateType(5, VARIANT_FALSE, CComBSTR(u"3/5/2024"), &converted), S_OK);
  EXPECT_EQ(kxtest::Text(converted), u"2024-03-05");
}

// One filter object is used before and after the definitions change. It must look them up again
// for each condition and not hold on to those it saw first.
TEST_F(FilterEngineTest, AFilterReadsTheDefinitionsOfAFieldsCommitMadeAfterIt) {
  CComPtr<IKxFilter2> filter = NewFilter();
  // The column isn't defined yet, so the condition is refused.
  EXPECT_EQ(filter->put_Filter(CComBSTR(u"BG_USER_02"), CComBSTR(u"x")), kInvalidValue);
  // Takes the refusal's message away, so that a failure of the later put can't print this older
  // one.
  kxtest::TakeErrorDescription();
  // The commit of a new filterable column: the project builds its system fields again.
  std::vector<Row> rows = BugRows();
  // The new row marks the column as filterable, which is what lets the same condition pass
  // afterwards.
  rows.push_back(Row(u"BG_USER_02", u"BUG",
                     {{u"SF_USER_LABEL", u"Found In"}, {u"SF_COLUMN_TYPE", u"char"}, {u"SF_IS_CANFILTER", u"Y"}}));
  sf_doubles::section.rows = rows;
  // Drops the system fields the project has built. The next put_Filter makes it build them again
  // from the rows set just above, so those have to be in place by then.
  project_->ReleaseSystemFields();
  EXPECT_EQ(filter->put_Filter(CComBSTR(u"BG_USER_02"), CComBSTR(u"x")), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
}

// The result goes to an out string that is written on success and otherwise keeps its content, so
// a caller can preset a fallback.
TEST(FilterDateTextTest, ADateIsWrittenInTheUsersLocaleAndAnythingElseLeavesTheOutAlone) {
  CBstr out(u"untouched");
  // The time of day is dropped, and month and day lose their leading zeros: "2024-03-05 10:20:30"
  // becomes "3/5/2024".
  CBaseFilter::DateToLocaleText(CBstr(u"2024-03-05 10:20:30"), out);
  EXPECT_EQ(kxtest::Text(out), u"3/5/2024");
  out = u"untouched";
  CBaseFilter::DateToLocaleText(CBstr(u"no date"), out);
  EXPECT_EQ(kxtest::Text(out), u"untouched");
}

}  // namespace
}  // namespace filter_test
