// Customization fields behind the real customization root, made by the project data over the
// logged-in link and loaded from the test server's answer: a field's step twin, its groups and
// its reset are reached through the root's own fields and groups sections.
#include "customization_fields.h"
#include "customization_fixture.h"
#include "framework/list.h"
#include "kx/codepage.h"
#include "kx/com/comvariant.h"
#include "kx/dispatch/dispatch_call.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/link_answers.h"
#include "support/marvalis/groups_actions_text.h"
#include "support/marvalis/real_customization.h"
#include "support/seam_guard.h"
#include "support/server/fields_section.h"

namespace custtest {
namespace {

// Loads a real customization with five fields and three groups before each test. DS_USER_01 and
// ST_USER_01 form a step pair, while DS_USER_02 has no partner in STEP.
class FieldRealRootTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    // A fatal assertion returns only from the function it is in, so the derived set-up has to
    // check for it and stop by itself.
    if (HasFatalFailure()) return;
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    // The two flags of a row are active and then system. BG_USER_03 gets a type and an edit style
    // other than the defaults, so that a reset of them can be seen.
    const std::string fields = kxtest::FieldsSectionText(
        "f-1", {
                   kxtest::FieldRow("DESSTEPS", "DS_USER_01", "Expected", "char", true, false),
                   kxtest::FieldRow("STEP", "ST_USER_01", "Expected", "char", true, false),
                   kxtest::FieldRow("DESSTEPS", "DS_USER_02", "Alone", "char", true, false),
                   kxtest::FieldRow("BUG", "BG_USER_03", "Component", "char", true, false,
                                    {{"SF_USER_COLUMN_TYPE", "number"}, {"SF_EDIT_STYLE", "TreeCombo"}}),
                   kxtest::FieldRow("BUG", "BG_STATUS", "Status", "char", true, true),
               });
    Server().Enqueue("GetByCodeValue", kxtest::TextAnswer(""));
    kxtest::LoadRealCustomization(
        Server(), ServerLink(),
        {{u"Fields", KxFromUtf8(fields)},
         {u"Groups", kxtest::GroupsSectionText(u"g-1", {{u"0", u"Admin", u"", u"Y", u"N"},
                                                       {u"1", u"Developer", u"", u"Y", u"N"},
                                                       {u"2", u"Viewer", u"", u"N", u"N"}})}},
        seams_, customization_);
    // The loader's assertions do not leave this function either; without this check a failed load
    // would go on to use a null customization_.
    if (HasFatalFailure()) return;
    ASSERT_EQ(customization_->get_Fields(&fields_), S_OK);
    ASSERT_TRUE(fields_);
  }
  void TearDown() override {
    // Members are destroyed only after TearDown has returned, so without these releases the
    // section and the root would outlive the base class's clean-up.
    fields_.Release();
    customization_.Release();
    CustomizationTest::TearDown();
  }

  // Returns null after a recorded failure when the field is not found, so callers assert the
  // pointer before they use it.
  CComPtr<ICustomizationField7> Field(const char16_t* table, const char16_t* column) {
    CComPtr<IDispatch> found;
    EXPECT_EQ(fields_->get_Field(CComBSTR(table), CComBSTR(column), &found), S_OK);
    CComPtr<ICustomizationField7> field;
    // The query is made only on a found object, since calling through a null pointer would end the
    // whole test run.
    if (found) { EXPECT_EQ(found.QueryInterface(&field), S_OK); }
    return field;
  }
  static std::u16string Label(ICustomizationField* field) {
    kxtest::OutBstr label;
    EXPECT_EQ(field->get_UserLabel(&label), S_OK);
    return label.Text();
  }

  kxtest::SeamGuards seams_;
  CComPtr<ICustomization3> customization_;
  CComPtr<ICustomizationFields> fields_;
};

// Each side of the pair is written once and read from the other, so a link that worked in one
// direction only would fail. The lower-case "st_user_01" also shows that the real section finds
// columns in any letter case.
TEST_F(FieldRealRootTest, ALabelReachesTheStepTwinThroughTheRootInBothDirections) {
  CComPtr<ICustomizationField7> design = Field(u"DESSTEPS", u"DS_USER_01");
  CComPtr<ICustomizationField7> run = Field(u"STEP", u"st_user_01");
  ASSERT_TRUE(design && run);
  ASSERT_EQ(design->put_UserLabel(CComBSTR(u"Expected result")), S_OK);
  EXPECT_EQ(Label(run), u"Expected result");
  ASSERT_EQ(run->put_UserLabel(CComBSTR(u"Actual result")), S_OK);
  EXPECT_EQ(Label(design), u"Actual result");

  // With no ST_USER_02 loaded, the missing twin must not turn the setter into a failure.
  CComPtr<ICustomizationField7> alone = Field(u"DESSTEPS", u"DS_USER_02");
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->put_UserLabel(CComBSTR(u"Still alone")), S_OK);
  EXPECT_EQ(Label(alone), u"Still alone");

  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
}

TEST_F(FieldRealRootTest, TheLabelOfAnotherActiveFieldIsRefused) {
  CComPtr<ICustomizationField7> field = Field(u"BUG", u"BG_USER_03");
  ASSERT_TRUE(field);
  // "STATUS" differs from BG_STATUS's label "Status" only in case, so the duplicate check has to
  // ignore case. The label read below shows that a refused put changes nothing.
  EXPECT_EQ(field->put_UserLabel(CComBSTR(u"STATUS")), static_cast<HRESULT>(0x800413EC));
  EXPECT_EQ(TakeErrorDescription(), u"Duplicate field name");
  EXPECT_EQ(Label(field), u"Component");
}

TEST_F(FieldRealRootTest, TheNewDefectMaskOfALoadedFieldIsEveryGroup) {
  CComPtr<ICustomizationField7> field = Field(u"BUG", u"BG_STATUS");
  ASSERT_TRUE(field);
  LONG mask = 0;
  ASSERT_EQ(field->get_IsVisibleInNewBug(&mask), S_OK);
  // Groups 0, 1 and 2 each have one bit: 1 + 2 + 4 = 7.
  EXPECT_EQ(mask, 7);
  VARIANT_BOOL visible = VARIANT_FALSE;
  // The group is given by name in another letter case; "viewer" finds group 2, whose bit 4 is set
  // in 7.
  ASSERT_EQ(field->get_VisibleInNewBugForGroup(CComVariant(u"viewer"), &visible), S_OK);
  EXPECT_EQ(visible, VARIANT_TRUE);
}

// For the user field the label falls back to the column name, the type goes from "number" to
// "char" and the edit style from "TreeCombo" to empty. The system field goes through the same call
// and keeps its label.
TEST_F(FieldRealRootTest, DeactivatingAUserFieldResetsItAndASystemFieldKeepsItsLabel) {
  CComPtr<ICustomizationField7> field = Field(u"BUG", u"BG_USER_03");
  ASSERT_TRUE(field);
  ASSERT_EQ(field->put_IsActive(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Label(field), u"BG_USER_03");
  kxtest::OutBstr type, style;
  ASSERT_EQ(field->get_UserColumnType(&type), S_OK);
  EXPECT_EQ(type.Text(), u"char");
  ASSERT_EQ(field->get_EditStyle(&style), S_OK);
  EXPECT_EQ(style.Text(), u"");

  CComPtr<ICustomizationField7> status = Field(u"BUG", u"BG_STATUS");
  ASSERT_TRUE(status);
  ASSERT_EQ(status->put_IsActive(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Label(status), u"Status");
}

TEST_F(FieldRealRootTest, AFieldIsReachedByLateBinding) {
  CComPtr<IDispatch> found;
  ASSERT_EQ(fields_->get_Field(CComBSTR(u"BUG"), CComBSTR(u"BG_STATUS"), &found), S_OK);
  // The property is looked up by name through IDispatch, the way a script calls it, so this also
  // covers the field's dispatch map.
  _variant_t label = KxDispatchCall(found, u"UserLabel", DISPATCH_PROPERTYGET);
  EXPECT_EQ(kxtest::BstrText(label), u"Status");
  _variant_t hiding = KxDispatchCall(found, u"IsSupportDataHiding", DISPATCH_PROPERTYGET);
  // Only the variant's type is checked; the value of the flag is left open.
  EXPECT_EQ(hiding.vt, VT_BOOL);
}

}  // namespace
}  // namespace custtest
