// The field-property object: the columns it converts, the label prefixes and required answers of
// related-table fields, visibility, modify permission and the required-by-type answer.
#include <gtest/gtest.h>

#include "kx/dispatch/dispatch_call.h"
#include "metadata/field_object.h"
#include "support/com_text.h"
#include "support/marvalis/field_objects_fixture.h"

namespace fieldtest {
namespace {

// Checks what a field-property object answers for definitions chosen to hit one rule each. Fields
// supplies the rows, grouped by made-up or real table names, and the tests look a column up by
// name, either as a field of its own table or as a related one. Label and Answer fetch the
// property and read one value; tables of cases then compare the results. The related flag matters
// most: it changes the label, the required answer and the modify permission of the same
// definition.
Definition Def(const std::u16string& table, const std::u16string& column, Definition more = {}) {
  more[u"SF_TABLE_NAME"] = table;
  more[u"SF_COLUMN_NAME"] = column;
  return more;
}

class FieldPropertyTest : public FieldObjectsTest {
 protected:
  // The rows with user labels are marked required, so that a related field answering otherwise
  // shows the rule and not its definition. TC_STATUS uses a small y on purpose, since flags are
  // read in either case.
  Definitions Fields() const override {
    return {
        Def(u"TESTCYCL", u"TC_STATUS", {{u"SF_USER_LABEL", u"Status"}, {u"SF_IS_REQUIRED", u"y"}}),
        Def(u"TEST", u"TS_NAME", {{u"SF_USER_LABEL", u"Test Name"}, {u"SF_IS_REQUIRED", u"Y"}}),
        Def(u"CYCLE", u"CY_CYCLE", {{u"SF_USER_LABEL", u"Cycle"}, {u"SF_IS_REQUIRED", u"Y"}}),
        Def(u"KPI", u"KPI_NAME", {{u"SF_USER_LABEL", u"KPI Name"}, {u"SF_IS_REQUIRED", u"Y"}}),
        Def(u"BUG", u"BG_SUMMARY",
              {{u"SF_USER_LABEL", u"Summary"}, {u"SF_IS_REQUIRED", u"Y"}, {u"SF_GRANT_MODIFY", u"1"}}),
        Def(u"REQ", u"RQ_REQ_NAME", {{u"SF_USER_LABEL", u"Name"}, {u"SF_IS_REQUIRED", u"Y"}}),
        Def(u"TEST_CONFIGS", u"TSC_NAME", {{u"SF_USER_LABEL", u"Config"}, {u"SF_IS_REQUIRED", u"Y"}}),
        Def(u"RELEASE_SCOPE_ITEMS", u"SCI_NAME", {{u"SF_USER_LABEL", u"Scope"}, {u"SF_IS_REQUIRED", u"Y"}}),
        // Flags, numbers and texts.
        Def(u"FLAGS", u"F_UPPER", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_KEY_ORDER", u"12"}, {u"SF_FIELD_SIZE", u"-1"}}),
        Def(u"FLAGS", u"F_LOWER", {{u"SF_IS_SYSTEM", u"y"}, {u"SF_EDIT_STYLE", u"TreeCombo"}}),
        Def(u"FLAGS", u"F_YES", {{u"SF_IS_SYSTEM", u"Yes"}, {u"SF_KEY_ORDER", u"x"}}),
        Def(u"FLAGS", u"F_NO", {{u"SF_IS_SYSTEM", u"N"}}),
        Def(u"FLAGS", u"F_EMPTY", {}),
        // Visibility: the user's group mask is "1".
        Def(u"VIS", u"V_OPEN", {{u"SF_IS_ACTIVE", u"Y"}}),
        Def(u"VIS", u"V_MISSED", {{u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VISIBLE_FOR_GROUPS", u"2"}}),
        Def(u"VIS", u"V_MET", {{u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VISIBLE_FOR_GROUPS", u"3"}}),
        Def(u"VIS", u"V_INACTIVE", {{u"SF_IS_ACTIVE", u"N"}, {u"SF_IS_VISIBLE_IN_NEW_BUG", u"1"}}),
        // Modify permission.
        Def(u"MOD", u"M_GRANTED", {{u"SF_GRANT_MODIFY", u"1"}}),
        Def(u"MOD", u"M_OWNER", {{u"SF_GRANT_MODIFY", u"2"}, {u"SF_OWNER_SENSIBLE", u"1"}}),
        Def(u"MOD", u"M_NEITHER", {{u"SF_GRANT_MODIFY", u"2"}, {u"SF_OWNER_SENSIBLE", u"4"}}),
        Def(u"MOD", u"M_KEY", {{u"SF_GRANT_MODIFY", u"1"}, {u"SF_IS_KEY", u"Y"}}),
    };
  }

  // A missing property gives a text that no case expects, so the comparison fails without a null
  // access. A null label is likewise turned into a marker, which keeps it apart from an empty one.
  std::u16string Label(const std::u16string& field, bool related) {
    CComPtr<IFieldProperty7> property = Property(field, related);
    if (!property) return u"<no property>";
    kxtest::OutBstr label;
    EXPECT_EQ(property->get_UserLabel(&label), S_OK);
    return label.Text(kxtest::kNull);
  }

  // Takes a member pointer so that one helper serves all the Boolean getters. The start value 7 is
  // neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an unwritten answer is caught, and so is a
  // 1. A missing property answers false.
  template <class Getter>
  bool Answer(const std::u16string& field, bool related, Getter getter) {
    CComPtr<IFieldProperty7> property = Property(field, related);
    if (!property) return false;
    VARIANT_BOOL value = 7;
    EXPECT_EQ(((*property).*getter)(&value), S_OK) << KxToUtf8(field);
    EXPECT_TRUE(value == VARIANT_TRUE || value == VARIANT_FALSE) << KxToUtf8(field) << " answers " << value;
    return value == VARIANT_TRUE;
  }
};

// The prefix depends on the field's table and on the related flag together: TS_NAME is Test: Test
// Name when related and Test Name otherwise. TC_STATUS shows a table that adds no prefix even when
// related.
TEST_F(FieldPropertyTest, RelatedFieldsLabelsCarryTheirTablesPrefix) {
  struct Case {
    const char16_t* field;
    bool related;
    const char16_t* label;
  };
  const Case cases[] = {
      {u"TS_NAME", true, u"Test: Test Name"},
      {u"ts_name", true, u"Test: Test Name"},  // the prefix and the field are found in any letter case
      {u"CY_CYCLE", true, u"Test Set:Cycle"},  // no blank after the colon
      {u"KPI_NAME", true, u"KPI Name"},        // the KPI prefix is empty
      {u"BG_SUMMARY", true, u"Defect: Summary"},
      {u"RQ_REQ_NAME", true, u"Req: Name"},
      {u"TSC_NAME", true, u"Configuration: Config"},
      {u"SCI_NAME", true, u"Scope Item: Scope"},
      {u"TC_STATUS", true, u"Status"},
      {u"TS_NAME", false, u"Test Name"},
      {u"  CY_CYCLE ", false, u"Cycle"},  // the name is trimmed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Label(c.field, c.related), c.label) << KxToUtf8(c.field) << (c.related ? " related" : "");
  }
}

// The definition alone does not decide. TS_NAME is marked required and answers true for its own
// table, but false as a related field. Related defect, requirement and cycle fields keep their
// required answer, and F_EMPTY shows that a missing flag means not required.
TEST_F(FieldPropertyTest, RequiredFieldsOfRelatedTestConfigurationScopeAndKpiTablesAreNotRequired) {
  struct Case {
    const char16_t* field;
    bool related;
    bool required;
  };
  const Case cases[] = {
      {u"TS_NAME", true, false},    {u"TSC_NAME", true, false},   {u"SCI_NAME", true, false},
      {u"KPI_NAME", true, false},   {u"BG_SUMMARY", true, true},  {u"RQ_REQ_NAME", true, true},
      {u"CY_CYCLE", true, true},    {u"TS_NAME", false, true},    {u"TC_STATUS", false, true},
      {u"F_EMPTY", false, false},   {u"KPI_NAME", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Answer(c.field, c.related, &IFieldProperty7::get_IsRequired), c.required)
        << KxToUtf8(c.field) << (c.related ? " related" : "");
  }
}

// The whole text has to be the single letter: Yes begins with Y and is still false, as is a flag
// that is not defined.
TEST_F(FieldPropertyTest, FlagsAreTrueOnlyForYInAnyCase) {
  struct Case {
    const char16_t* field;
    bool flag;
  };
  for (const Case& c : {Case{u"F_UPPER", true}, Case{u"F_LOWER", true}, Case{u"F_YES", false},
                        Case{u"F_NO", false}, Case{u"F_EMPTY", false}}) {
    EXPECT_EQ(Answer(c.field, false, &IFieldProperty7::get_IsSystem), c.flag) << KxToUtf8(c.field);
  }
}

// A text that is no number, such as x, and a missing entry both read as 0, so a caller cannot tell
// them from a real 0. A sign is kept, as in -1.
TEST_F(FieldPropertyTest, NumbersAreReadAsDecimalAndTextsAsTheyAre) {
  struct Case {
    const char16_t* field;
    LONG keyOrder;
    LONG size;
  };
  for (const Case& c : {Case{u"F_UPPER", 12, -1}, Case{u"F_YES", 0, 0}, Case{u"F_EMPTY", 0, 0}}) {
    CComPtr<IFieldProperty7> property = Property(c.field, false);
    ASSERT_NE(property, nullptr);
    // Both values start at a number that no case expects, so a getter that leaves its result
    // unwritten fails.
    LONG keyOrder = 99;
    LONG size = 99;
    EXPECT_EQ(property->get_KeyOrder(&keyOrder), S_OK);
    EXPECT_EQ(property->get_FieldSize(&size), S_OK);
    EXPECT_EQ(keyOrder, c.keyOrder) << KxToUtf8(c.field);
    EXPECT_EQ(size, c.size) << KxToUtf8(c.field);
  }
  // The edit style keeps its mixed case, and the table and column names come back as they were
  // defined.
  CComPtr<IFieldProperty7> property = Property(u"F_LOWER", false);
  ASSERT_NE(property, nullptr);
  kxtest::OutBstr style;
  kxtest::OutBstr table;
  kxtest::OutBstr column;
  EXPECT_EQ(property->get_EditStyle(&style), S_OK);
  EXPECT_EQ(property->get_DBTableName(&table), S_OK);
  EXPECT_EQ(property->get_DBColumnName(&column), S_OK);
  EXPECT_EQ(style.Text(), u"TreeCombo");
  EXPECT_EQ(table.Text(), u"FLAGS");
  EXPECT_EQ(column.Text(), u"F_LOWER");
}

TEST_F(FieldPropertyTest, TemplateAndReferencedIdColumnAreUnsetWithoutAHandler) {
  for (const char16_t* field : {u"TS_NAME", u"F_UPPER", u"M_KEY"}) {
    CComPtr<IFieldProperty7> property = Property(field, false);
    ASSERT_NE(property, nullptr);
    // Starts as true so that the getter has to write its false; the missing column is a success
    // with an empty text, not an error.
    VARIANT_BOOL isTemplate = VARIANT_TRUE;
    kxtest::OutBstr column;
    EXPECT_EQ(property->get_IsTemplate(&isTemplate), S_OK);
    EXPECT_EQ(property->get_ReferencedIdColumn(&column), S_OK);
    EXPECT_EQ(isTemplate, VARIANT_FALSE) << KxToUtf8(field);
    EXPECT_EQ(column.Text(), u"") << KxToUtf8(field);
  }
}

// A field is visible when it has no group mask or when its mask shares a bit with the user's. With
// the user's mask 1, mask 2 shares none (2 & 1 = 0) and hides the field, while mask 3 does (3 & 1
// = 1). V_MISSED is therefore not active although its own flag says so.
TEST_F(FieldPropertyTest, ActiveFieldsMustAlsoBeVisibleToTheUsersGroups) {
  struct Case {
    const char16_t* field;
    bool visible;
    bool active;
    bool visibleInNewBug;
  };
  const Case cases[] = {
      {u"V_OPEN", true, true, false},
      {u"V_MISSED", false, false, false},
      {u"V_MET", true, true, false},
      {u"V_INACTIVE", true, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Answer(c.field, false, &IFieldProperty7::get_IsVisible), c.visible) << KxToUtf8(c.field);
    EXPECT_EQ(Answer(c.field, false, &IFieldProperty7::get_IsActive), c.active) << KxToUtf8(c.field);
    EXPECT_EQ(Answer(c.field, false, &IFieldProperty7::get_IsVisibleInNewBug), c.visibleInNewBug)
        << KxToUtf8(c.field);
  }
}

// With the user's mask 1, M_GRANTED passes by its grant mask. M_OWNER fails that one (2 & 1 = 0)
// but passes by its owner mask, and M_NEITHER fails both (2 & 1 and 4 & 1 are 0). M_KEY has the
// grant but is read-only as a key field.
TEST_F(FieldPropertyTest, ModifyNeedsTheGrantOrOwnerMaskAndNeverAppliesToReadOnlyOrRelatedFields) {
  struct Case {
    const char16_t* field;
    bool related;
    bool readOnly;
    bool modify;
  };
  const Case cases[] = {
      {u"M_GRANTED", false, false, true},  {u"M_OWNER", false, false, true},
      {u"M_NEITHER", false, false, false}, {u"M_KEY", false, true, false},
      {u"BG_SUMMARY", false, false, true}, {u"BG_SUMMARY", true, false, false},
  };
  for (const Case& c : cases) {
    // The related BG_SUMMARY is not read-only and still cannot be modified, so the two answers
    // have to be checked apart.
    EXPECT_EQ(Answer(c.field, c.related, &IFieldProperty7::get_ReadOnly), c.readOnly) << KxToUtf8(c.field);
    EXPECT_EQ(Answer(c.field, c.related, &IFieldProperty7::get_IsModify), c.modify)
        << KxToUtf8(c.field) << (c.related ? " related" : "");
  }
}

// M_NEITHER is used because its masks refuse the user. Login kind 0 therefore answers false, and a
// true answer for kinds 1 and 2 can come only from the login kind.
TEST_F(FieldPropertyTest, ASystemUserMayModifyWithoutTheMasks) {
  for (LONG kind : {0, 1, 2}) {
    CRemApiLinkXPtr link = SecondLink(link_, kind, u"1");
    CComPtr<IKxField> field;
    // The field is made on the second link itself, because the login kind that decides the answer
    // was given to that link.
    ASSERT_EQ(Global::CreateFieldObject(nullptr, link, u"M_NEITHER", 3, false, &field), S_OK);
    CComPtr<IDispatch> object;
    ASSERT_EQ(field->get_Property(&object), S_OK);
    CComPtr<IFieldProperty> property;
    ASSERT_EQ(object->QueryInterface(KxIidOf<IFieldProperty>(), reinterpret_cast<void**>(&property)), S_OK);
    VARIANT_BOOL modify = 7;
    ASSERT_EQ(property->get_IsModify(&modify), S_OK);
    EXPECT_EQ(modify, kind == 0 ? VARIANT_FALSE : VARIANT_TRUE) << "login kind " << kind;
  }
}

// Having a stored answer is kept apart from its value: storing 0 is not the same as storing
// nothing. BG_SUMMARY is required by definition, answers true with nothing stored, and answers
// false once 0 is stored. Since VARIANT_TRUE is -1, a stored 1 also counts as not required.
TEST_F(FieldPropertyTest, RequiredByTypeIsTheStoredAnswerOnceOneIsSet) {
  struct Case {
    const char16_t* field;
    bool related;
    VARIANT_BOOL stored;  // 0 leaves nothing stored when `store` is false
    bool store;
    bool answer;
  };
  const Case cases[] = {
      {u"BG_SUMMARY", false, 0, false, true},           // nothing stored: IsRequired
      {u"TS_NAME", true, 0, false, false},              // nothing stored: IsRequired of a related field
      {u"BG_SUMMARY", false, 0, true, false},           // stored "not required" wins over required
      {u"F_EMPTY", false, VARIANT_TRUE, true, true},    // stored "required" wins over not required
      {u"BG_SUMMARY", false, 1, true, false},           // only VARIANT_TRUE stores required
  };
  for (const Case& c : cases) {
    CComPtr<IFieldProperty7> property = Property(c.field, c.related);
    ASSERT_NE(property, nullptr);
    if (c.store) {
      // The setter belongs to an internal interface of the same object, so what is stored through
      // it shows in the property that was queried.
      CComPtr<_IFieldPropertyInt_> internal;
      ASSERT_EQ(property->QueryInterface(KxIidOf<_IFieldPropertyInt_>(), reinterpret_cast<void**>(&internal)), S_OK);
      ASSERT_EQ(internal->SetRequiredByType(c.stored), S_OK);
    }
    VARIANT_BOOL answer = 7;
    ASSERT_EQ(property->GetRequiredByType(&answer), S_OK);
    EXPECT_EQ(answer, c.answer ? VARIANT_TRUE : VARIANT_FALSE) << KxToUtf8(c.field) << " stored " << c.stored;
  }
}

// Calls by name through IDispatch have to give the same answers as the typed getters for this
// related field. The name isrequired is written in lower case to show that member names are found
// in any case, and GetRequiredByType is called as a method whose out value becomes the result.
TEST_F(FieldPropertyTest, LateBoundCallsReachTheMembersOfEveryInterface) {
  CComPtr<IFieldProperty7> property = Property(u"TS_NAME", true);
  ASSERT_NE(property, nullptr);
  CComPtr<IDispatch> object;
  ASSERT_EQ(property->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(object, u"UserLabel", DISPATCH_PROPERTYGET)), u"Test: Test Name");
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(object, u"isrequired", DISPATCH_PROPERTYGET)), u"false");
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(object, u"GetRequiredByType", DISPATCH_METHOD)), u"false");
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(object, u"IsTransient", DISPATCH_PROPERTYGET)), u"false");
}

// A client asks this before it trusts the thread's error object for an interface. S_FALSE means
// no, yet passes SUCCEEDED, so the exact code is compared. IKxField stands for an interface
// outside the property family.
TEST_F(FieldPropertyTest, ErrorInformationIsKeptForTheFirstTwoInterfacesOnly) {
  CComPtr<IFieldProperty7> property = Property(u"TS_NAME", false);
  ASSERT_NE(property, nullptr);
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(property->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<IFieldProperty>()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<IFieldProperty2>()), S_OK);
  for (const IID& other : {KxIidOf<IFieldProperty3>(), KxIidOf<IFieldProperty7>(), KxIidOf<IKxField>()}) {
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(other), S_FALSE);
  }
}

// One getter is tried for each kind of result: text, number, flag, the stored-answer method and
// the root object.
TEST_F(FieldPropertyTest, NullOutPointersAreRefused) {
  CComPtr<IFieldProperty7> property = Property(u"TS_NAME", false);
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->get_UserLabel(nullptr), E_POINTER);
  EXPECT_EQ(property->get_KeyOrder(nullptr), E_POINTER);
  EXPECT_EQ(property->get_IsRequired(nullptr), E_POINTER);
  EXPECT_EQ(property->GetRequiredByType(nullptr), E_POINTER);
  EXPECT_EQ(property->get_Root(nullptr), E_POINTER);
}

}  // namespace
}  // namespace fieldtest
