// The report project templates over their section text without a root: keys of name and
// category in any letter case, additions, removals and revivals, the field list read and written,
// the records sent and a failed load.
#include <gtest/gtest.h>

#include "customization/report_templates_section.h"
#include "customization/section_maker.h"
#include "keyed_section_text.h"
#include "framework_lists.h"
#include "kx/com/comptr.h"
#include "runtime/containers/list_items.h"
#include "support/com_text.h"
#include "support/error_text.h"

namespace custtest {
namespace templates_test {

using kxtest::Bstr;
using kxtest::OutBstr;

// Drives the report templates through their COM methods, with every test starting from the same
// two loaded rows. A test looks up, adds, changes or removes templates, then checks the outcome
// twice over where it matters: through the lookups, and through the changes text parsed into
// records. A template that is merely loaded or read yields no record, while an added, updated or
// removed one yields a record with a marker item naming what happened to it.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80042EE0);
constexpr HRESULT kDuplicate = static_cast<HRESULT>(0x80042EE1);
constexpr HRESULT kIllegalName = static_cast<HRESULT>(0x80042EE2);
constexpr HRESULT kLoadFailed = static_cast<HRESULT>(0x80042EE3);
constexpr HRESULT kIsTemplate = static_cast<HRESULT>(0x80042EE4);

std::u16string TemplatesText(const std::u16string& digest, const std::vector<TextRow>& rows) {
  return KeyedSectionText(digest,
                          {u"RPT_ID", u"RPT_NAME", u"RPT_CATEGORY", u"IS_TEMPLATE", u"RPT_FIELD_LIST", u"RPT_FILENAME",
                           u"RPT_IS_DEFAULT"},
                          rows);
}

// Turns each list item into text and keeps empty items as empty strings, so gaps in a field list
// stay visible to the comparison.
std::vector<std::u16string> Texts(IList* list) {
  std::vector<std::u16string> texts;
  EXPECT_EQ(Global::ForEachListItem(list, [&](const VARIANT& item) -> HRESULT {
              texts.push_back(kxtest::BstrText(item));
              return S_OK;
            }),
            S_OK);
  return texts;
}

class ReportTemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MakeCustomizationSection<CCustomizationReportProjectTemplates>(&object_, &section_), S_OK);
    // The maker was asked for exactly this class, which is what makes the downcast valid.
    templates_ = static_cast<CCustomizationReportProjectTemplates*>(section_);
    // The rows differ on purpose. Summary is an ordinary template with a lower-case default flag,
    // a gap and a trailing comma in its field list, while Standard carries IS_TEMPLATE "Y", which
    // the removal test needs.
    ASSERT_EQ(Load(TemplatesText(u"rt-1", {{u"17", u"Summary", u"Tests", u"N", u"A,,B,", u"s.docx", u"y"},
                                           {u"18", u"Standard", u"Tests", u"Y", u"", u"t.docx", u"N"}})),
              S_OK);
  }
  HRESULT Load(const std::u16string& text) { return section_->LoadSection(CBstr(text.c_str())); }
  std::vector<kx::test::RecordItems> Records() {
    CBstr changes;
    EXPECT_EQ(section_->GetChangesText(changes), S_OK);
    return ChangesRecords(changes.GetString());
  }
  CComPtr<ICustomizationReportProjectTemplate> Get(const char16_t* name, const char16_t* category) {
    CComPtr<ICustomizationReportProjectTemplate> found;
    EXPECT_EQ(templates_->GetReportProjectTemplate(Bstr(name), Bstr(category), &found), S_OK);
    return found;
  }
  VARIANT_BOOL Exists(const char16_t* name, const char16_t* category) {
    // 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that succeeds without
    // writing its result cannot pass a check.
    VARIANT_BOOL exists = 2;
    EXPECT_EQ(templates_->IsReportProjectTemplateExist(Bstr(name), Bstr(category), &exists), S_OK);
    return exists;
  }

  // Of these three only object_ holds a reference. The two raw pointers below are usable just as
  // long as it does.
  CComPtr<IUnknown> object_;
  CCustomizationSection* section_ = nullptr;
  CCustomizationReportProjectTemplates* templates_ = nullptr;
};

TEST_F(ReportTemplatesTest, NamesAndCategoriesInAnyCaseAddressOneTemplate) {
  CComPtr<ICustomizationReportProjectTemplate> found = Get(u"SUMMARY", u"tests");
  // The pointers are compared, not the contents: both spellings must lead to the same object.
  EXPECT_EQ(found.p, Get(u"summary", u"TESTS").p);
  LONG id = 0;
  ASSERT_EQ(found->get_ID(&id), S_OK);
  EXPECT_EQ(id, 17);
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(found->get_IsDefault(&flag), S_OK);
  // The row was loaded with a lower-case "y", which counts as yes.
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(Exists(u"Summary", u"Other"), VARIANT_FALSE);
  CComPtr<IList> fields;
  ASSERT_EQ(found->get_Fields(&fields), S_OK);
  // "A,,B," splits into three entries. The empty one in the middle is kept, but the trailing comma
  // does not open a fourth.
  EXPECT_EQ(Texts(fields), (std::vector<std::u16string>{u"A", u"", u"B"}));
  EXPECT_TRUE(Records().empty());
}

TEST_F(ReportTemplatesTest, AddingChecksTheNameCategoryAndKey) {
  struct Case {
    const char16_t* name;
    const char16_t* category;
    HRESULT result;
  };
  // A name of one blank counts as no name, an empty category is refused with the same code, and
  // "summary" with "TESTS" collides with the loaded Summary despite the letter case.
  for (const Case& c : {Case{u" ", u"Tests", kIllegalName}, Case{u"New", u"", kIllegalName},
                        Case{u"summary", u"TESTS", kDuplicate}}) {
    CComPtr<ICustomizationReportProjectTemplate> added;
    EXPECT_EQ(templates_->AddReportProjectTemplate(Bstr(c.name), Bstr(c.category), &added), c.result);
    // All three refusals carry this same general text, so only the result code tells them apart.
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Unexpected Error : error code has no string attached");
    EXPECT_FALSE(added);
  }
  CComPtr<ICustomizationReportProjectTemplate> added;
  ASSERT_EQ(templates_->AddReportProjectTemplate(Bstr(u"New"), Bstr(u"Tests"), &added), S_OK);
  CComPtr<IList> fields;
  ASSERT_EQ(added->get_Fields(&fields), S_OK);
  // A new template has no fields at all, rather than one field with an empty name.
  EXPECT_TRUE(Texts(fields).empty());
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  // The order of the items is checked too. IS_TEMPLATE is read on loading but is not among the
  // items sent, and the closing New item marks the record as an addition.
  EXPECT_EQ(ItemNames(records[0]),
            (std::vector<std::u16string>{u"RPT_ID", u"RPT_NAME", u"RPT_CATEGORY", u"RPT_TEMPLATE_TYPE", u"RPT_FILENAME",
                                         u"RPT_IS_DEFAULT", u"RPT_MODIFIED_BY", u"RPT_FILE_LAST_MODIFIED",
                                         u"RPT_FIELD_LIST", u"New"}));
  // A template that has not been stored yet is sent with id -1.
  EXPECT_EQ(ItemValue(records[0], u"RPT_ID"), u"-1");
  EXPECT_EQ(ItemValue(records[0], u"RPT_FIELD_LIST"), u"");
  EXPECT_EQ(ItemValue(records[0], u"RPT_IS_DEFAULT"), u"N");
}

TEST_F(ReportTemplatesTest, ARemovedTemplateIsHiddenUntilItIsAddedAgain) {
  // Taken before the removal, so that the object brought back later can be compared with it.
  CComPtr<ICustomizationReportProjectTemplate> loaded = Get(u"Summary", u"Tests");
  ASSERT_EQ(templates_->RemoveReportProjectTemplate(Bstr(u"summary"), Bstr(u"tests")), S_OK);
  EXPECT_EQ(Exists(u"Summary", u"Tests"), VARIANT_FALSE);
  CComPtr<ICustomizationReportProjectTemplate> hidden;
  EXPECT_EQ(templates_->GetReportProjectTemplate(Bstr(u"Summary"), Bstr(u"Tests"), &hidden), kNotFound);
  // A removed template counts as absent for a second removal as well.
  EXPECT_EQ(templates_->RemoveReportProjectTemplate(Bstr(u"Summary"), Bstr(u"Tests")), kNotFound);
  CComPtr<IList> all;
  ASSERT_EQ(templates_->get_ReportProjectTemplates(&all), S_OK);
  LONG count = 0;
  ASSERT_EQ(all->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  // Hidden from the lookups and the list, the template is still kept in the section, because its
  // deletion has to be sent.
  EXPECT_EQ(ItemValue(Records().at(0), u"Deleted"), u"Y");

  CComPtr<ICustomizationReportProjectTemplate> again;
  ASSERT_EQ(templates_->AddReportProjectTemplate(Bstr(u"SUMMARY"), Bstr(u"Tests"), &again), S_OK);
  // Adding the same key in another letter case revives the removed object instead of making a
  // second one, so pointers taken earlier stay valid for it.
  EXPECT_EQ(again.p, loaded.p);
  EXPECT_EQ(Exists(u"Summary", u"Tests"), VARIANT_TRUE);
  // One from the project's template cannot be removed.
  EXPECT_EQ(templates_->RemoveReportProjectTemplate(Bstr(u"Standard"), Bstr(u"Tests")), kIsTemplate);
}

TEST_F(ReportTemplatesTest, TheFieldListIsWrittenWithoutATrailingComma) {
  CComPtr<ICustomizationReportProjectTemplate> summary = Get(u"Summary", u"Tests");
  // An equal text changes nothing; another one marks the template updated.
  ASSERT_EQ(summary->put_FileName(Bstr(u"s.docx")), S_OK);
  EXPECT_TRUE(Records().empty());
  // File names are compared with regard to letter case, unlike names and categories, so this is a
  // change.
  ASSERT_EQ(summary->put_FileName(Bstr(u"S.docx")), S_OK);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  // Only the file name was changed, yet the record carries the field list too. The loaded "A,,B,"
  // is written back without its last comma and with its gap.
  EXPECT_EQ(ItemValue(records[0], u"RPT_FIELD_LIST"), u"A,,B");
  EXPECT_EQ(ItemValue(records[0], u"RPT_FILENAME"), u"S.docx");
  EXPECT_EQ(ItemValue(records[0], u"Updated"), u"Y");
  // Fields holds the list given.
  CComPtr<IList> given;
  ASSERT_EQ(summary->get_Fields(&given), S_OK);
  _variant_t extra(u"C");
  ASSERT_EQ(given->Add(extra), S_OK);
  ASSERT_EQ(summary->put_Fields(given), S_OK);
  ASSERT_EQ(given->Add(extra), S_OK);
  // The first C was in the list when it was put. The second was added afterwards with no further
  // put, and it is sent all the same, so later changes to a list that was put reach the template.
  EXPECT_EQ(ItemValue(Records().at(0), u"RPT_FIELD_LIST"), u"A,,B,C,C");
}

TEST_F(ReportTemplatesTest, ATextWithoutARecordKeepsTheTemplates) {
  EXPECT_EQ(Load(u"no record"), kLoadFailed);
  EXPECT_EQ(Exists(u"Summary", u"Tests"), VARIANT_TRUE);
  // The digest must stay with the content it describes: a failed load changes neither.
  EXPECT_EQ(section_->DigestHolder(u"ReportProjectTemplates")->GetDigest(), CBstr(u"rt-1"));
  // A DATA without records keeps them too.
  ASSERT_EQ(Load(KeyedSectionText(u"rt-2", {}, {})), S_OK);
  EXPECT_EQ(Exists(u"Summary", u"Tests"), VARIANT_TRUE);
}

}  // namespace templates_test
}  // namespace custtest
