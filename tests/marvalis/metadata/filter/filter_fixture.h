// The fixture of the filter tests: the system fields over a small BUG table (a list column
// BG_STATUS labelled "Status", text, number, two date, subject-tree and user columns, one column
// that cannot be filtered), LN_ENTITY_TYPE, a column of table CYCLE and CR_REF_SUBTYPE, and the
// project's real customization with the user group "QA" and the table label "Defect" of BUG.
#pragma once

#include <string>

#include "customization/section_text.h"
#include "framework/list.h"
#include "kx/codepage.h"
#include "metadata/filter/base_filter.h"
#include "metadata/filter/system_fields_filter_columns.h"
#include "../system_fields_fixture.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/cfrec_items.h"
#include "support/marvalis/groups_actions_text.h"
#include "support/marvalis/real_customization.h"
#include "support/seam_guard.h"

namespace filter_test {

using sf_doubles::Row;

// The trailing number on each of these lines is the low 16 bits of the HRESULT in decimal:
// 0x8004053D ends in 0x053D, which is 1341. The 0x8004 half marks a failure in FACILITY_ITF, so
// FAILED() holds for each of them.
constexpr HRESULT kInvalidValue = KX_HR(0x8004053D);     // 1341
constexpr HRESULT kInvalidPathAttr = KX_HR(0x80040541);  // 1345
constexpr HRESULT kBadFormat = KX_HR(0x800413EC);        // 5100
constexpr HRESULT kGroupNotFound = KX_HR(0x800405C8);    // 1480
constexpr HRESULT kNotVerified = KX_HR(0x80040519);      // 1305

// Each row gives a column name, its table and the section attributes that set its kind. The two
// date columns differ in SF_IS_SYSTEM, which BG_DETECTION_DATE has and BG_USER_01 lacks.
// BG_DESCRIPTION is the one row with SF_IS_CANFILTER "N". Tests refer to these names and labels
// literally, so changing a row changes what they expect.
inline std::vector<Row> BugRows() {
  // Row values are strings, so the numeric root id is turned into text here. The std::u16string
  // copies the characters before the temporary CBstr is destroyed at the end of the statement.
  const std::u16string subject = std::u16string(CBstr(static_cast<int>(sf_test::kSubjectId)).GetString());
  return {
      Row(u"BG_STATUS", u"BUG",
          {{u"SF_USER_LABEL", u"Status"}, {u"SF_COLUMN_TYPE", u"char"}, {u"SF_EDIT_STYLE", u"ListCombo"},
           {u"SF_IS_CANFILTER", u"Y"}}),
      Row(u"BG_PRIORITY", u"BUG",
          {{u"SF_USER_LABEL", u"Priority"}, {u"SF_COLUMN_TYPE", u"char"}, {u"SF_IS_CANFILTER", u"Y"}}),
      Row(u"BG_SUMMARY", u"BUG",
          {{u"SF_USER_LABEL", u"Summary"}, {u"SF_COLUMN_TYPE", u"char"}, {u"SF_IS_CANFILTER", u"Y"}}),
      Row(u"BG_ESTIMATED_FIX_TIME", u"BUG",
          {{u"SF_USER_LABEL", u"Estimated Fix Time"}, {u"SF_COLUMN_TYPE", u"number"}, {u"SF_IS_CANFILTER", u"Y"}}),
      Row(u"BG_DETECTION_DATE", u"BUG",
          {{u"SF_USER_LABEL", u"Detected on Date"}, {u"SF_COLUMN_TYPE", u"date"}, {u"SF_IS_SYSTEM", u"Y"},
           {u"SF_IS_CANFILTER", u"Y"}}),
      Row(u"BG_USER_01", u"BUG",
          {{u"SF_USER_LABEL", u"Target Date"}, {u"SF_COLUMN_TYPE", u"date"}, {u"SF_IS_CANFILTER", u"Y"}}),
      Row(u"BG_SUBJECT", u"BUG",
          {{u"SF_USER_LABEL", u"Subject"}, {u"SF_COLUMN_TYPE", u"number"}, {u"SF_IS_BY_CODE", u"Y"},
           {u"SF_ROOT_ID", subject}, {u"SF_EDIT_STYLE", u"TreeCombo"}, {u"SF_IS_CANFILTER", u"Y"}}),
      Row(u"BG_RESPONSIBLE", u"BUG",
          {{u"SF_USER_LABEL", u"Assigned To"}, {u"SF_COLUMN_TYPE", u"char"}, {u"SF_EDIT_STYLE", u"UserCombo"},
           {u"SF_IS_CANFILTER", u"Y"}}),
      Row(u"BG_DESCRIPTION", u"BUG",
          {{u"SF_USER_LABEL", u"Description"}, {u"SF_COLUMN_TYPE", u"memo"}, {u"SF_IS_CANFILTER", u"N"}}),
      Row(u"LN_ENTITY_TYPE", u"LINK",
          {{u"SF_USER_LABEL", u"Entity Type"}, {u"SF_COLUMN_TYPE", u"char"}, {u"SF_IS_CANFILTER", u"Y"}}),
      Row(u"CY_CYCLE", u"CYCLE",
          {{u"SF_USER_LABEL", u"Test Set"}, {u"SF_COLUMN_TYPE", u"char"}, {u"SF_IS_CANFILTER", u"Y"}}),
      Row(u"CR_REF_SUBTYPE", u"CROS_REF",
          {{u"SF_USER_LABEL", u"Subtype"}, {u"SF_COLUMN_TYPE", u"number"}, {u"SF_IS_CANFILTER", u"Y"}}),
  };
}

// Replaces the rows of the base fixture with BugRows(), loads the customization, and keeps a
// column view over the resulting fields for Write().
class FilterTest : public sf_test::SystemFieldsTest {
 protected:
  void SetUp() override {
    SystemFieldsTest::SetUp();
    // An ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    // The section is shared state outside the fixture, and the rows must be in place before
    // Build() below makes the fields.
    sf_doubles::section.rows = BugRows();
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    // The first record names the columns by giving each one its own name as its value; the second
    // is the data row that labels BUG as "Defect".
    std::u16string tables =
        kx::test::WriteWithCFRec({{u"TB_TABLE_NAME", u"TB_TABLE_NAME"}, {u"TB_USER_LABEL", u"TB_USER_LABEL"}}) +
        kx::test::WriteWithCFRec({{u"TB_TABLE_NAME", u"BUG"}, {u"TB_USER_LABEL", u"Defect"}});
    const std::u16string groups =
        kxtest::GroupsSectionText(u"g-1", {{u"1", u"TDAdmin", u"", u"Y", u"N"}, {u"7", u"QA", u"", u"N", u"N"}});
    // A local reference, released when SetUp returns; the fixture keeps no pointer to the
    // customization.
    CComPtr<IDispatch> customization;
    kxtest::LoadRealCustomization(
        Server(), ServerLink(),
        {{u"Groups", groups}, {u"Tables", Global::MakeSectionText(u"tb-1", tables.c_str()).GetString()}}, seams_,
        customization);
    if (HasFatalFailure()) return;
    fields_ = Build();
    ASSERT_TRUE(fields_);
    columns_ = std::make_unique<CSystemFieldsFilterColumns>(fields_, ServerLink());
  }
  // Tears down in reverse: the column view over fields_ goes first, then the seams are restored,
  // and the base fixture ends last.
  void TearDown() override {
    columns_.reset();
    seams_.Restore();
    SystemFieldsTest::TearDown();
  }

  // Writes the filter against this fixture's columns, with a null second argument, and returns the
  // result as a string that is easy to compare.
  std::u16string Write(const CBaseFilter& filter, bool requestForm = false) {
    return kxtest::Text(filter.WriteText(requestForm, nullptr, *columns_));
  }

  kxtest::SeamGuards seams_;
  std::unique_ptr<CSystemFieldsFilterColumns> columns_;
};

}  // namespace filter_test
