// User-defined fields through the fields section inside the real root: a free field taken, new
// fields numbered and named (template projects, the design-step twin), the limits, the default
// masks, label and support flags, and the template question.
#include <algorithm>

#include "fields_fixture.h"
#include "runtime/permissions/hex_mask.h"

namespace fieldstest {
namespace {

using kxtest::Bstr;

// User columns carry at least two digits: 3 gives "03", 10 gives "10". Without the zero the rows
// would not match the names the section builds.
std::string Two(int number) { return number < 10 ? "0" + std::to_string(number) : std::to_string(number); }

// User fields of BUG numbered from..to, active unless listed in `inactive`.
std::vector<FieldsRow> UserRows(int from, int to, const std::string& type = "char", std::vector<int> inactive = {}) {
  // Both ends are included, and `from` above `to` gives no rows. An inactive row is an existing
  // column not in use, which the section may hand out as a free field.
  std::vector<FieldsRow> rows;
  for (int n = from; n <= to; ++n) {
    const bool active = std::find(inactive.begin(), inactive.end(), n) == inactive.end();
    rows.push_back(FieldRow("BUG", "BG_USER_" + Two(n), "Label " + std::to_string(n), type, active, false));
  }
  return rows;
}

// Takes `rows` by value, so the caller's list stays as it was. The order is kept, with `more` at
// the end.
std::vector<FieldsRow> With(std::vector<FieldsRow> rows, const std::vector<FieldsRow>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// The column name serves as the label too. The last flag is what sets these rows apart from the
// user fields above, which pass false.
FieldsRow System(const std::string& table, const std::string& column) {
  return FieldRow(table, column, column, "char", true, true);
}

// The mask texts are on the internal interface only. If the query fails, the failure is recorded
// and an empty text comes back instead of a call through a null pointer.
std::u16string MaskText(ICustomizationField7* field, HRESULT (ICustomizationFieldInternal::*get)(BSTR*)) {
  CComPtr<ICustomizationFieldInternal> internal;
  EXPECT_EQ(CComPtr<ICustomizationField7>(field).QueryInterface(&internal), S_OK);
  kxtest::OutBstr text;
  if (internal) { EXPECT_EQ((internal->*get)(&text), S_OK); }
  return text.Text();
}

class FieldsUserFieldsTest : public FieldsRootTest {
 protected:
  // The member pointer lets one helper serve string and memo fields. A failed add is recorded here
  // and gives a null field, so callers check the result before they use it.
  CComPtr<ICustomizationField7> Added(HRESULT (ICustomizationFields3::*add)(BSTR, IDispatch**), const char16_t* table) {
    CComPtr<IDispatch> object;
    // ->* does not go through the smart pointer's operator->, so the raw pointer is named.
    EXPECT_EQ((fields_.p->*add)(Bstr(table), &object), S_OK) << kxtest::Utf8(Bstr(kxtest::TakeErrorDescription().c_str()));
    CComPtr<ICustomizationField7> field;
    if (object) { EXPECT_EQ(object.QueryInterface(&field), S_OK); }
    return field;
  }
  CComPtr<ICustomizationField7> AddString(const char16_t* table) { return Added(&ICustomizationFields3::AddActiveField, table); }
  static std::u16string Column(ICustomizationField7* field) {
    kxtest::OutBstr name;
    // A missing field gives a text no column has, so the comparison fails readably instead of
    // crashing.
    if (!field) return u"<none>";
    EXPECT_EQ(field->get_ColumnName(&name), S_OK);
    return name.Text();
  }
  static bool Flag(ICustomizationField7* field, HRESULT (ICustomizationField7::*get)(VARIANT_BOOL*)) {
    VARIANT_BOOL flag = 2;
    EXPECT_EQ((field->*get)(&flag), S_OK);
    return flag == VARIANT_TRUE;
  }
};

TEST_F(FieldsUserFieldsTest, AFreeFieldIsTakenWithTheDefaultsOfItsTable) {
  // Column 3 exists but is inactive, which makes it free. The system row is there to show that it
  // is not taken.
  LoadRoot(With(UserRows(1, 3, "char", {3}), {System("BUG", "BG_STATUS")}));
  CComPtr<ICustomizationField7> field = AddString(u"BUG");
  ASSERT_TRUE(field);
  EXPECT_EQ(Column(field), u"BG_USER_03");
  EXPECT_TRUE(Flag(field, &ICustomizationField7::get_IsActive));
  // The column came with the loaded data, so taking it is an update and not a creation. A field
  // made for a new number answers true here.
  EXPECT_FALSE(Flag(field, &ICustomizationField7::get_NewCreated));
  LONG type = -1;
  ASSERT_EQ(field->get_Type(&type), S_OK);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(MaskText(field, &ICustomizationFieldInternal::get_GrantModifyMaskText), u"4");  // BUG's TB_GRANT_MODIFY
  EXPECT_EQ(MaskText(field, &ICustomizationFieldInternal::get_OwnerSensibleMaskText), u"0");
  // The mask of the groups 0 to 2.
  EXPECT_EQ(Global::HexMaskToLong(MaskText(field, &ICustomizationFieldInternal::get_VisibleForGroupsMaskText).c_str()), 7);
  EXPECT_TRUE(Flag(field, &ICustomizationField7::get_IsSupportsHistory));
  EXPECT_TRUE(Flag(field, &ICustomizationField7::get_Updated));
  // The same object as the section hands out.
  EXPECT_EQ(Column(Field(u"BUG", u"BG_USER_03")), u"BG_USER_03");
}

TEST_F(FieldsUserFieldsTest, ANewFieldTakesTheLowestFreeNumber) {
  // Rows 1, 2 and 4 leave a gap, and 3 fills it instead of 5 following the highest number. Rows 1
  // to 9 have no gap, so the next is 10, written without a leading zero. No row is inactive, which
  // is why a column has to be created at all.
  struct Case {
    std::vector<FieldsRow> rows;
    const char16_t* column;
  } cases[] = {
      {With(UserRows(1, 2), UserRows(4, 4)), u"BG_USER_03"},
      {UserRows(1, 9), u"BG_USER_10"},
  };
  for (const Case& c : cases) {
    LoadRoot(c.rows);
    CComPtr<ICustomizationField7> field = AddString(u"BUG");
    ASSERT_TRUE(field);
    EXPECT_EQ(Column(field), c.column);
    EXPECT_TRUE(Flag(field, &ICustomizationField7::get_NewCreated));
    EXPECT_TRUE(Flag(field, &ICustomizationField7::get_Updated));
    EXPECT_TRUE(Flag(field, &ICustomizationField7::get_VersionControl));
    kxtest::OutBstr text;
    ASSERT_EQ(field->get_UserColumnType(&text), S_OK);
    EXPECT_EQ(text.Text(), u"char");
    LONG size = 0;
    ASSERT_EQ(field->get_FieldSize(&size), S_OK);
    // The default size of a string field made here, where a transient field gets 255 and a memo
    // field -1.
    EXPECT_EQ(size, 40);
    EXPECT_EQ(MaskText(field, &ICustomizationFieldInternal::get_GrantModifyMaskText), u"4");
    // The section finds the new field by name at once, before anything is committed.
    VARIANT_BOOL exists = VARIANT_FALSE;
    EXPECT_EQ(fields_->get_FieldExists(Bstr(u"BUG"), Bstr(c.column), &exists), S_OK);
    EXPECT_EQ(exists, VARIANT_TRUE);
  }
}

TEST_F(FieldsUserFieldsTest, TheDefaultLabelCountsOnFromTheLabelsOfActiveFields) {
  // Rows 3 and 4 keep "Label 3" and "Label 4". Only the first two carry labels of the form the new
  // column would get.
  std::vector<FieldsRow> rows = UserRows(1, 4);
  rows[0] = FieldRow("BUG", "BG_USER_01", "BG_USER_05(1)", "char", true, false);
  rows[1] = FieldRow("BUG", "BG_USER_02", "BG_USER_05(2)", "char", true, false);
  LoadRoot(rows);
  // The new column is BG_USER_05, whose default label is taken from its own name. "BG_USER_05(1)"
  // and "BG_USER_05(2)" are in use by other columns, so the count goes on to 3.
  CComPtr<ICustomizationField7> field = AddString(u"BUG");
  ASSERT_TRUE(field);
  EXPECT_EQ(Column(field), u"BG_USER_05");
  kxtest::OutBstr label;
  ASSERT_EQ(field->get_UserLabel(&label), S_OK);
  EXPECT_EQ(label.Text(), u"BG_USER_05(3)");
}

TEST_F(FieldsUserFieldsTest, ATemplateProjectNamesNewFieldsWithTheTemplateToken) {
  TemplateStatusDouble::isTemplate = true;
  // The plain user fields are no user fields here, but give the prefix.
  LoadRoot(UserRows(1, 2));
  // Numbering starts at 01 although BG_USER_01 and BG_USER_02 are loaded, because only columns
  // with the template token count in a template project.
  CComPtr<ICustomizationField7> field = AddString(u"BUG");
  ASSERT_TRUE(field);
  EXPECT_EQ(Column(field), u"BG_USER_TEMPLATE_01");
  // The answer is kept.
  ASSERT_TRUE(AddString(u"BUG"));
  // Two adds, one question: the second add uses the stored answer.
  EXPECT_EQ(TemplateStatusDouble::asked, 1);
}

TEST_F(FieldsUserFieldsTest, AFailingTemplateQuestionFailsTheAddAndIsAskedAgain) {
  LoadRoot(UserRows(1, 2));
  // Set only after the load, so that it is the add that meets the failure.
  TemplateStatusDouble::failure = E_ACCESSDENIED;
  CComPtr<IDispatch> object;
  // The error code of the question reaches the caller unchanged, and no object is handed out.
  EXPECT_EQ(fields_->AddActiveField(Bstr(u"BUG"), &object), E_ACCESSDENIED);
  EXPECT_FALSE(object);
  TemplateStatusDouble::failure = S_OK;
  CComPtr<ICustomizationField7> field = AddString(u"BUG");
  // The failed add used up no number: after 01 and 02 the retry still gets 03.
  EXPECT_EQ(Column(field), u"BG_USER_03");
  // One question for the failed add and one for the retry, so a failure is not stored as an
  // answer.
  EXPECT_EQ(TemplateStatusDouble::asked, 2);
}

TEST_F(FieldsUserFieldsTest, ARunStepFieldIsCreatedAfterItsDesignStepTwin) {
  // Both tables have user field 01, so the run step and its design step twin can both take 02. The
  // caller asks for STEP alone.
  LoadRoot({FieldRow("STEP", "ST_USER_01", "One", "char", true, false),
            FieldRow("STEP", "ST_STEP_NAME", "Name", "char", true, true),
            FieldRow("DESSTEPS", "DS_USER_01", "One", "char", true, false)});
  CComPtr<ICustomizationField7> field = AddString(u"STEP");
  EXPECT_EQ(Column(field), u"ST_USER_02");
  // Nobody added this field directly. It must be there under the same number, marked as new, and
  // with the grant mask of its own table instead of a copy of the run step's.
  CComPtr<ICustomizationField7> twin = Field(u"DESSTEPS", u"DS_USER_02");
  ASSERT_TRUE(twin);
  EXPECT_TRUE(Flag(twin, &ICustomizationField7::get_NewCreated));
  EXPECT_EQ(MaskText(twin, &ICustomizationFieldInternal::get_GrantModifyMaskText), u"2");  // DESSTEPS's own
  EXPECT_EQ(MaskText(field, &ICustomizationFieldInternal::get_GrantModifyMaskText), u"6");
}

TEST_F(FieldsUserFieldsTest, TheLimitsOfStringAndMemoFields) {
  // The first two cases stand exactly at the limit with each field active. The third has five
  // active memo fields and a sixth that is free: activating it would make six, so a free field
  // does not get round the limit.
  struct Case {
    const char* name;
    std::vector<FieldsRow> rows;
    bool memo;
    const char16_t* description;
  } cases[] = {
      {"99 string fields", UserRows(1, 99), false, u"Can not create more than 99 string UDFs per entity"},
      {"5 memo fields", UserRows(1, 5, "memo"), true, u"Cannot create more than 5 memo UDFs per entity."},
      {"a free memo field beyond the limit", UserRows(1, 6, "memo", {6}), true,
       u"Cannot create more than 5 memo UDFs per entity."},
  };
  for (const Case& c : cases) {
    LoadRoot(c.rows);
    CComPtr<IDispatch> object;
    const HRESULT hr = c.memo ? fields_->AddActiveMemoField(Bstr(u"BUG"), &object)
                              : fields_->AddActiveField(Bstr(u"BUG"), &object);
    // Both limits share one code, so only the description tells which one was met.
    EXPECT_EQ(hr, kCanUpdateUdfs) << c.name;
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description) << c.name;
    EXPECT_FALSE(object);
  }
}

TEST_F(FieldsUserFieldsTest, ATableWithoutFieldsHasNoUserFields) {
  LoadRoot(UserRows(1, 2));
  // BUG is loaded, so the section as a whole has fields. An empty name and an unknown table are
  // refused alike.
  for (const char16_t* table : {u"", u"NONE"}) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(fields_->AddActiveField(Bstr(table), &object), kGenError);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"There are no customization fields for the specified entity.");
  }
}

class FieldsExtendedMemoTest : public FieldsUserFieldsTest {
 protected:
  // Set in the constructor because the test framework runs SetUp only after it, and the flag has
  // to be in place by then.
  FieldsExtendedMemoTest() { extendedMemos_ = true; }
};

TEST_F(FieldsExtendedMemoTest, TheLoginParameterRaisesTheMemoLimit) {
  // Five active memo fields are the normal limit. Memo and string columns share one numbering:
  // memo fields hold 1 to 5, a string field holds 7, so the new memo field gets 6.
  LoadRoot(With(UserRows(1, 5, "memo"), UserRows(7, 7)));
  CComPtr<ICustomizationField7> field = Added(&ICustomizationFields3::AddActiveMemoField, u"BUG");
  ASSERT_TRUE(field);
  EXPECT_EQ(Column(field), u"BG_USER_06");
  LONG size = 0;
  ASSERT_EQ(field->get_FieldSize(&size), S_OK);
  // A memo field has no length of its own and reports -1.
  EXPECT_EQ(size, -1);
  kxtest::OutBstr type;
  ASSERT_EQ(field->get_ColumnType(&type), S_OK);
  EXPECT_EQ(type.Text(), u"memo");
}

class FieldsWithoutExtendedUdfsTest : public FieldsUserFieldsTest {
 protected:
  // Like the memo flag above, this has to be set before SetUp runs.
  FieldsWithoutExtendedUdfsTest() { extendedUdfs_ = false; }
};

TEST_F(FieldsWithoutExtendedUdfsTest, OnlyFreeFieldsCanBeTaken) {
  LoadRoot(UserRows(1, 3, "char", {3}));
  // Taking the inactive column 3 needs no new column, so it works without the extended support.
  EXPECT_EQ(Column(AddString(u"BUG")), u"BG_USER_03");
  CComPtr<IDispatch> object;
  // No free field is left, and the next one would have to be created. Number 4 is available, so it
  // is the database support that refuses and not a limit. Memo fields get the same answer.
  EXPECT_EQ(fields_->AddActiveField(Bstr(u"BUG"), &object), kCanUpdateUdfs);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Database does not support unlimited number of UDFs");
  EXPECT_EQ(fields_->AddActiveMemoField(Bstr(u"BUG"), &object), kCanUpdateUdfs);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Database does not support unlimited number of UDFs");
}

}  // namespace
}  // namespace fieldstest
