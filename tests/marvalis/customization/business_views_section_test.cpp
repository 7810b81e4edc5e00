// The business views over their section text without a root: additions and revivals, the records
// they send, the lookup's log record, the text puts and the loads.
#include <gtest/gtest.h>

#include "customization/business_views_section.h"
#include "customization/section_maker.h"
#include "keyed_section_text.h"
#include "framework_lists.h"
#include "kx/com/comptr.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/marvalis/log_capture.h"

namespace custtest {
namespace views_test {

using kxtest::Bstr;
using kxtest::OutBstr;

// Every test starts from a fresh section holding two loaded views, "Open defects" with ID 3 and
// "Closed" with ID 4, and drives it through the collection's own interface. What a call changed is
// judged by the records parsed from the section's changes text, so an empty record list means the
// call left nothing to send. Refusals are told apart by these exact codes. No test depends on
// another, because the fixture builds and loads the section anew each time.
constexpr HRESULT kDuplicate = static_cast<HRESULT>(0x800424B8);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x800424B9);
constexpr HRESULT kEmptyName = static_cast<HRESULT>(0x800424BA);
constexpr HRESULT kCannotLoad = static_cast<HRESULT>(0x800424BB);
constexpr HRESULT kEmptyLabel = static_cast<HRESULT>(0x800424BD);

// Cells pair with the columns by position, so each row needs all seven in this order. There is no
// description or label mapping column here, although both appear in the records sent.
std::u16string ViewsText(const std::u16string& digest, const std::vector<TextRow>& rows) {
  return KeyedSectionText(digest,
                          {u"BV_ID", u"BV_NAME", u"BV_LABEL", u"BV_DQL", u"BV_IS_PUBLISHED", u"IS_TEMPLATE",
                           u"BV_KEYWORDS"},
                          rows);
}

class BusinessViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MakeCustomizationSection<CCustomizationBusinessViews>(&object_, &section_), S_OK);
    // The cast is unchecked and holds only because the section was made as this very class in the
    // line above.
    views_ = static_cast<CCustomizationBusinessViews*>(section_);
    // The published flag of the first view is a lower-case "y" and the template flag of the second
    // an upper-case "Y"; the column test expects both to read as true.
    ASSERT_EQ(Load(ViewsText(u"bv-1", {{u"3", u"Open defects", u"Open", u"SELECT 1", u"y", u"N", u"k"},
                                       {u"4", u"Closed", u"Closed", u"SELECT 2", u"N", u"Y", u""}})),
              S_OK);
  }
  HRESULT Load(const std::u16string& text) { return section_->LoadSection(CBstr(text.c_str())); }
  std::vector<kx::test::RecordItems> Records() {
    CBstr changes;
    EXPECT_EQ(section_->GetChangesText(changes), S_OK);
    return ChangesRecords(changes.GetString());
  }
  // An ASSERT cannot be used in a function that returns a value, so a failed lookup is only
  // recorded here and the test goes on with whatever pointer came back.
  CComPtr<ICustomizationBusinessView> View(const char16_t* name) {
    CComPtr<ICustomizationBusinessView> view;
    EXPECT_EQ(views_->get_BusinessView(Bstr(name), &view), S_OK);
    return view;
  }

  // The only counted reference in the fixture; the two raw pointers below do not keep the section
  // alive by themselves.
  CComPtr<IUnknown> object_;
  CCustomizationSection* section_ = nullptr;
  CCustomizationBusinessViews* views_ = nullptr;
};

TEST_F(BusinessViewsTest, LoadedViewsReadTheirColumns) {
  // The view was loaded as "Open defects", so this also shows that the lookup by name ignores
  // case.
  CComPtr<ICustomizationBusinessView> view = View(u"OPEN DEFECTS");
  LONG id = 0;
  ASSERT_EQ(view->get_ID(&id), S_OK);
  EXPECT_EQ(id, 3);
  OutBstr text;
  ASSERT_EQ(view->get_Dql(&text), S_OK);
  EXPECT_EQ(text.Text(), u"SELECT 1");
  ASSERT_EQ(view->get_Keywords(&text), S_OK);
  EXPECT_EQ(text.Text(), u"k");
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(view->get_IsPublished(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  CComPtr<ICustomizationBusinessView> byId;
  ASSERT_EQ(views_->get_BusinessViewByID(4, &byId), S_OK);
  ASSERT_EQ(byId->get_IsTemplate(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  // Emptied before it is passed out again, so the failing lookup starts from a null pointer and no
  // held reference is overwritten.
  byId.Release();
  EXPECT_EQ(views_->get_BusinessViewByID(5, &byId), kNotFound);
  // Reading properties must not mark a view as changed.
  EXPECT_TRUE(Records().empty());
}

TEST_F(BusinessViewsTest, AddingChecksNameLabelAndKey) {
  struct Case {
    const char16_t* name;
    const char16_t* label;
    HRESULT result;
  };
  // Each case breaks one rule alone. The last collides with the loaded "Closed" although the case
  // differs.
  for (const Case& c : {Case{u"", u"L", kEmptyName}, Case{u"v", u"", kEmptyLabel}, Case{u"closed", u"L", kDuplicate}}) {
    CComPtr<ICustomizationBusinessView> added;
    EXPECT_EQ(views_->AddBusinessView(Bstr(c.name), Bstr(c.label), &added), c.result);
    // All three refusals give the same general description, so only the returned code tells a
    // caller which check failed.
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Unexpected Error : error code has no string attached");
    EXPECT_FALSE(added);
  }
  EXPECT_TRUE(Records().empty());
}

TEST_F(BusinessViewsTest, ALoadedViewRemovedAndAddedAgainIsTheSameViewWithTheNewLabel) {
  CComPtr<ICustomizationBusinessView> loaded = View(u"Closed");
  ASSERT_EQ(views_->RemoveBusinessView(Bstr(u"Closed")), S_OK);
  // A removed view that came from the loaded text can still be found by name; only its deleted
  // flag tells that it is gone.
  CComPtr<ICustomizationBusinessView> found = View(u"closed");
  VARIANT_BOOL deleted = VARIANT_FALSE;
  ASSERT_EQ(found->get_Deleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_TRUE);
  CComPtr<ICustomizationBusinessView> again;
  ASSERT_EQ(views_->AddBusinessView(Bstr(u"CLOSED"), Bstr(u"Done"), &again), S_OK);
  // Comparing the raw pointers proves that adding revived the existing object, so references taken
  // before the removal stay current.
  EXPECT_EQ(again.p, loaded.p);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(ItemValue(records[0], u"BV_LABEL"), u"Done");
  EXPECT_EQ(ItemValue(records[0], u"Updated"), u"Y");
  EXPECT_EQ(ItemValue(records[0], u"Deleted"), u"<none>");
  EXPECT_EQ(ItemValue(records[0], u"New"), u"<none>");
  EXPECT_EQ(views_->RemoveBusinessView(Bstr(u"nothing")), kNotFound);
}

TEST_F(BusinessViewsTest, AViewAddedAndRemovedIsSentWithAllThreeMarks) {
  CComPtr<ICustomizationBusinessView> first, second;
  ASSERT_EQ(views_->AddBusinessView(Bstr(u"v1"), Bstr(u"L1"), &first), S_OK);
  ASSERT_EQ(views_->AddBusinessView(Bstr(u"v2"), Bstr(u"L2"), &second), S_OK);
  LONG ids[2] = {0, 0};
  ASSERT_EQ(first->get_ID(&ids[0]), S_OK);
  ASSERT_EQ(second->get_ID(&ids[1]), S_OK);
  // Added views get negative IDs that count down, so they cannot meet the loaded 3 and 4: if the
  // first got -5, the second would get -6.
  EXPECT_LT(ids[0], 0);
  EXPECT_EQ(ids[1], ids[0] - 1);
  ASSERT_EQ(views_->RemoveBusinessView(Bstr(u"v1")), S_OK);
  const auto records = Records();
  // The removed view was never loaded, yet its record is not dropped: both views are sent, in the
  // order they were added.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(ItemNames(records[0]),
            (std::vector<std::u16string>{u"BV_ID", u"BV_NAME", u"BV_LABEL", u"BV_DQL", u"BV_DESCRIPTION",
                                         u"BV_COLUMN_LABEL_MAPPING", u"BV_KEYWORDS", u"BV_IS_PUBLISHED", u"Deleted",
                                         u"Updated", u"New"}));
  EXPECT_EQ(ItemValue(records[0], u"BV_IS_PUBLISHED"), u"N");
  EXPECT_EQ(ItemValue(records[1], u"Deleted"), u"<none>");
  EXPECT_EQ(ItemValue(records[1], u"New"), u"Y");
}

TEST_F(BusinessViewsTest, TheLookupLogsWhetherItFoundTheView) {
  kxtest::LogCapture log;
  ASSERT_EQ(views_->RemoveBusinessView(Bstr(u"Closed")), S_OK);
  // Reads off what the removal logged, so that the next text is about the lookup.
  log.Text();
  CComPtr<ICustomizationBusinessView> view;
  ASSERT_EQ(views_->get_BusinessView(Bstr(u"closed"), &view), S_OK);
  std::u16string text = log.Text();
  EXPECT_NE(text.find(u"CCustomizationBusinessViews::get_BusinessView"), std::u16string::npos);
  // The ">" directly before "found" matters: a search for "found" alone would also match the "not
  // found" record. The view was removed above, so a deleted view still counts as found.
  EXPECT_NE(text.find(u"UT::CCustomizationBusinessViews::get_BusinessView>found"), std::u16string::npos);
  view.Release();
  EXPECT_EQ(views_->get_BusinessView(Bstr(u"missing"), &view), kNotFound);
  text = log.Text();
  EXPECT_NE(text.find(u"UT::CCustomizationBusinessViews::get_BusinessView>not found"), std::u16string::npos);
  EXPECT_NE(text.find(u"missing"), std::u16string::npos);
}

TEST_F(BusinessViewsTest, TextPutsRefuseANullText) {
  CComPtr<ICustomizationBusinessView> view = View(u"Closed");
  // The puts share one signature, so one loop over member pointers covers them all.
  for (auto put : {&ICustomizationBusinessView::put_Dql, &ICustomizationBusinessView::put_Description,
                   &ICustomizationBusinessView::put_Label, &ICustomizationBusinessView::put_ColumnLabelMapping,
                   &ICustomizationBusinessView::put_Keywords, &ICustomizationBusinessView::put_Name}) {
    EXPECT_EQ((view.p->*put)(nullptr), E_POINTER);
  }
  EXPECT_TRUE(Records().empty());
  ASSERT_EQ(view->put_Description(Bstr(u"about")), S_OK);
  // The loaded text had no description column, yet the put value is sent. Using at() makes a
  // missing record throw instead of reading past the end.
  EXPECT_EQ(ItemValue(Records().at(0), u"BV_DESCRIPTION"), u"about");
}

TEST_F(BusinessViewsTest, ATextWithoutARecordKeepsTheViewsAndAnEmptyDataLeavesNone) {
  EXPECT_EQ(Load(u"no record"), kCannotLoad);
  // The result is dropped on purpose: the helper itself checks that the view is still found after
  // the refused load.
  View(u"Closed");
  EXPECT_EQ(section_->DigestHolder(u"BusinessViews")->GetDigest(), CBstr(u"bv-1"));
  // A text with neither columns nor rows is a valid load, unlike the one above, and replaces both
  // views.
  ASSERT_EQ(Load(KeyedSectionText(u"bv-2", {}, {})), S_OK);
  CComPtr<IList> all;
  ASSERT_EQ(views_->get_BusinessViews(&all), S_OK);
  // Starts at -1 so that a count that was never written cannot pass as 0.
  LONG count = -1;
  ASSERT_EQ(all->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace views_test
}  // namespace custtest
