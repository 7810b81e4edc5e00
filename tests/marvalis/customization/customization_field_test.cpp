// The customization field over a root double: the step twin, the label, type, size, several
// values, mail, list, sanitization, masks and activation rules, and the failure table.
#include "customization/customization_field.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "field_doubles.h"
#include "kx/com/combstr.h"
#include "support/com_text.h"
#include "support/error_codes.h"
#include "support/error_text.h"
#include "support/string_text.h"

namespace field_test {
namespace {

using kxtest::TakeErrorDescription;
using kxtest::TakeText;

using kxtest::kInvalidParam;
using kxtest::kGenError;
// Expected whenever a change would turn a stored field into a memo or a memo into something else,
// whether it comes by type, size or column type.
const HRESULT kCanUpdateUdfs = static_cast<HRESULT>(0x80040434);
const HRESULT kInvalidEnum = static_cast<HRESULT>(0x800413F1);
const HRESULT kInvalidRequest = static_cast<HRESULT>(0x8004145A);

std::u16string Label(CCustomizationField* field) { return kxtest::Text(field->Snapshot().userLabel); }

// AddField puts a field into the root double's collection and returns it. Without a setup function
// the tests rely on these starting values: a string field of size 40, active, not a system field,
// without a list, labelled with its column name. The setup function changes the state before the
// test sees the field, so it leaves no update mark.
class CustomizationFieldTest : public FieldFixture {};

// ---- Step twins ----

TEST_F(CustomizationFieldTest, ALabelPutReachesTheStepTwinInBothDirections) {
  // Twins are a DESSTEPS and a STEP field whose column names agree after the "DS_" or "ST_"
  // prefix, here USER_01. A put on either one must reach the other.
  CComPtr<CCustomizationField> design = AddField(u"DESSTEPS", u"DS_USER_01");
  CComPtr<CCustomizationField> run = AddField(u"STEP", u"ST_USER_01");

  ASSERT_EQ(design->put_UserLabel(CComBSTR(u"Expected")), S_OK);
  EXPECT_EQ(Label(design), u"Expected");
  EXPECT_EQ(Label(run), u"Expected");
  // The twin is marked as well, since its own state changed too.
  EXPECT_TRUE(run->IsUpdated());

  ASSERT_EQ(run->put_UserLabel(CComBSTR(u"Actual")), S_OK);
  EXPECT_EQ(Label(run), u"Actual");
  EXPECT_EQ(Label(design), u"Actual");
}

// Both tables have a field, but USER_02 and USER_01 differ after the prefix, so the two are not
// twins.
TEST_F(CustomizationFieldTest, AFieldWithoutATwinChangesAlone) {
  CComPtr<CCustomizationField> design = AddField(u"DESSTEPS", u"DS_USER_02");
  CComPtr<CCustomizationField> other = AddField(u"STEP", u"ST_USER_01");
  ASSERT_EQ(design->put_UserLabel(CComBSTR(u"Alone")), S_OK);
  EXPECT_EQ(Label(design), u"Alone");
  EXPECT_EQ(Label(other), u"ST_USER_01");
  EXPECT_FALSE(other->IsUpdated());
}

TEST_F(CustomizationFieldTest, TheTwinPrefixIsFoundInAnyLetterCaseAndOtherColumnsHaveNone) {
  CComPtr<CCustomizationField> design = AddField(u"DESSTEPS", u"DS_DESCRIPTION");
  CComPtr<CCustomizationField> run = AddField(u"STEP", u"st_DESCRIPTION");
  // The same DESCRIPTION ending under a "BG_" prefix: the column has no twin, and the put must
  // succeed without one.
  CComPtr<CCustomizationField> bug = AddField(u"BUG", u"BG_DESCRIPTION");
  ASSERT_EQ(run->put_IsRequired(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(design->Snapshot().isRequired);
  ASSERT_EQ(bug->put_IsRequired(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(bug->Snapshot().isRequired);
}

// Every setter that repeats its change on the twin, and those that do not.
TEST_F(CustomizationFieldTest, TheCommonSettersRepeatOnTheTwinAndTheOthersDoNot) {
  struct Case {
    const char* name;
    std::function<HRESULT(CCustomizationField*)> put;
    // Asked of both fields, so it must be false for a freshly added one. Each put therefore moves
    // its value away from the starting one, which is why IsEdit, IsCustomizable and
    // IsTransitionLogic are put to FALSE.
    std::function<bool(const CCustomizationField::State&)> changed;
    bool twin;
  };
  // AuditUpdate and IsHistory are two setters of one state member, isHistory. The last five rows,
  // from DefaultValue on, are the ones that stay on the field itself.
  const std::vector<Case> cases = {
      {"EditStyle", [](CCustomizationField* f) { return f->put_EditStyle(CComBSTR(u"X")); },
       [](const auto& s) { return kxtest::Text(s.editStyle) == u"X"; }, true},
      {"IsSystem", [](CCustomizationField* f) { return f->put_IsSystem(VARIANT_TRUE); },
       [](const auto& s) { return s.isSystem; }, true},
      {"IsCanFilter", [](CCustomizationField* f) { return f->put_IsCanFilter(VARIANT_TRUE); },
       [](const auto& s) { return s.isCanFilter; }, true},
      {"IsKey", [](CCustomizationField* f) { return f->put_IsKey(VARIANT_TRUE); }, [](const auto& s) { return s.isKey; },
       true},
      {"KeyOrder", [](CCustomizationField* f) { return f->put_KeyOrder(3); },
       [](const auto& s) { return s.keyOrder == 3; }, true},
      {"IsEdit", [](CCustomizationField* f) { return f->put_IsEdit(VARIANT_FALSE); },
       [](const auto& s) { return !s.isEdit; }, true},
      {"IsHistory", [](CCustomizationField* f) { return f->put_IsHistory(VARIANT_TRUE); },
       [](const auto& s) { return s.isHistory; }, true},
      {"AuditUpdate", [](CCustomizationField* f) { return f->put_AuditUpdate(VARIANT_TRUE); },
       [](const auto& s) { return s.isHistory; }, true},
      {"IsMail", [](CCustomizationField* f) { return f->put_IsMail(VARIANT_TRUE); },
       [](const auto& s) { return s.isMail; }, true},
      {"IsVerify", [](CCustomizationField* f) { return f->put_IsVerify(VARIANT_TRUE); },
       [](const auto& s) { return s.isVerify; }, true},
      {"IsByCode", [](CCustomizationField* f) { return f->put_IsByCode(VARIANT_TRUE); },
       [](const auto& s) { return s.isByCode; }, true},
      {"UserColumnType", [](CCustomizationField* f) { return f->put_UserColumnType(CComBSTR(u"number")); },
       [](const auto& s) { return kxtest::Text(s.userColumnType) == u"number"; }, true},
      {"IsKeepValue", [](CCustomizationField* f) { return f->put_IsKeepValue(VARIANT_TRUE); },
       [](const auto& s) { return s.isKeepValue; }, true},
      {"IsCustomizable", [](CCustomizationField* f) { return f->put_IsCustomizable(VARIANT_FALSE); },
       [](const auto& s) { return !s.isCustomizable; }, true},
      {"ColumnType", [](CCustomizationField* f) { return f->put_ColumnType(CComBSTR(u"number")); },
       [](const auto& s) { return kxtest::Text(s.columnType) == u"number"; }, true},
      {"EditMask", [](CCustomizationField* f) { return f->put_EditMask(CComBSTR(u"99")); },
       [](const auto& s) { return kxtest::Text(s.editMask) == u"99"; }, true},
      {"RootId", [](CCustomizationField* f) { return f->put_RootId(CComVariant(12)); },
       [](const auto& s) { return s.rootId.vt == VT_I4 && s.rootId.lVal == 12; }, true},
      {"IsTransitionLogic", [](CCustomizationField* f) { return f->put_IsTransitionLogic(VARIANT_FALSE); },
       [](const auto& s) { return !s.isTransitionLogic; }, true},
      {"IsToSum", [](CCustomizationField* f) { return f->put_IsToSum(VARIANT_TRUE); },
       [](const auto& s) { return s.isToSum; }, true},
      {"IsCanGroup", [](CCustomizationField* f) { return f->put_IsCanGroup(VARIANT_TRUE); },
       [](const auto& s) { return s.isCanGroup; }, true},
      {"FieldSize", [](CCustomizationField* f) { return f->put_FieldSize(60); },
       [](const auto& s) { return s.fieldSize == 60; }, true},
      {"DefaultValue", [](CCustomizationField* f) { return f->put_DefaultValue(CComBSTR(u"d")); },
       [](const auto& s) { return kxtest::Text(s.defaultValue) == u"d"; }, false},
      {"VersionControl", [](CCustomizationField* f) { return f->put_VersionControl(VARIANT_TRUE); },
       [](const auto& s) { return s.versionControl; }, false},
      {"NewCreated", [](CCustomizationField* f) { return f->put_NewCreated(VARIANT_TRUE); },
       [](const auto& s) { return s.newCreated; }, false},
      {"IsSearchable", [](CCustomizationField* f) { return f->put_IsSearchable(VARIANT_TRUE); },
       [](const auto& s) { return s.isSearchable; }, false},
      {"GrantModifyMask", [](CCustomizationField* f) { return f->put_GrantModifyMask(5); },
       [](const auto& s) { return kxtest::Text(s.grantModifyMask) != u"0"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a pair of its own: a DS_X left over from the row before could be found as the
    // twin instead of the new one.
    Root().fields->fields.clear();
    CComPtr<CCustomizationField> design = AddField(u"DESSTEPS", u"DS_X");
    CComPtr<CCustomizationField> run = AddField(u"STEP", u"ST_X");
    ASSERT_EQ(c.put(run), S_OK) << KxToUtf8(TakeErrorDescription());
    EXPECT_TRUE(c.changed(run->Snapshot()));
    EXPECT_TRUE(run->IsUpdated());
    // The put was made on the run field, so the design field shows whether the setter repeated it.
    // Value and update mark must agree in this.
    EXPECT_EQ(c.changed(design->Snapshot()), c.twin);
    EXPECT_EQ(design->IsUpdated(), c.twin);
    // The same value again changes nothing and does not mark the twin.
    design->put_Updated(VARIANT_FALSE);
    ASSERT_EQ(c.put(run), S_OK);
    EXPECT_FALSE(design->IsUpdated());
  }
}

TEST_F(CustomizationFieldTest, AFailingRootFailsTheSetterAndTheOwnChangeStays) {
  CComPtr<CCustomizationField> run = AddField(u"STEP", u"ST_X");
  // Without the fields collection the twin cannot be looked up.
  Root().fields.Release();
  EXPECT_EQ(run->put_IsRequired(VARIANT_TRUE), E_FAIL);
  // The field's own value and mark are set before the twin is sought, and a failure there does not
  // take them back. The size setter, in the next test, behaves differently.
  EXPECT_TRUE(run->Snapshot().isRequired);
  EXPECT_TRUE(run->IsUpdated());
}

// Unlike the other common setters, a size put is undone when the twin refuses it: the field goes
// from 40 to 80 and back to 40, without an update mark.
TEST_F(CustomizationFieldTest, ASizeRefusedByTheTwinIsPutBackAndLeavesTheFieldUnmarked) {
  CComPtr<CCustomizationField> run = AddField(u"STEP", u"ST_MEMO");
  // The twin is a stored memo: it refuses any size but -1.
  CComPtr<CCustomizationField> design = AddField(u"DESSTEPS", u"DS_MEMO", [](CCustomizationField::State& s) {
    s.columnType = u"memo";
    s.fieldSize = -1;
  });
  // The code and the text are those of the twin's refusal, handed on by the field that was put.
  EXPECT_EQ(run->put_FieldSize(80), kCanUpdateUdfs);
  EXPECT_EQ(TakeErrorDescription(), u"Can't change memo field type");
  EXPECT_EQ(run->Snapshot().fieldSize, 40);
  EXPECT_FALSE(run->IsUpdated());
  EXPECT_EQ(design->Snapshot().fieldSize, -1);
}

// ---- UserLabel ----

TEST_F(CustomizationFieldTest, TheOwnLabelWithBlanksAroundItChangesNothing) {
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01", [](auto& s) { s.userLabel = u"Severity"; });
  // The given text is trimmed for the comparison, so it equals the present label. The stored label
  // and the update mark stay as they were.
  ASSERT_EQ(field->put_UserLabel(CComBSTR(u"  Severity\t")), S_OK);
  EXPECT_EQ(Label(field), u"Severity");
  EXPECT_FALSE(field->IsUpdated());
}

// Trimming serves the checks only: a label that passes them is stored with the blanks it came
// with.
TEST_F(CustomizationFieldTest, ANewLabelIsStoredAsGivenWithItsBlanks) {
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01");
  ASSERT_EQ(field->put_UserLabel(CComBSTR(u" Found in ")), S_OK);
  EXPECT_EQ(Label(field), u" Found in ");
  EXPECT_TRUE(field->IsUpdated());
}

TEST_F(CustomizationFieldTest, LabelRefusals) {
  // The only label that can clash with the field under test: same table and active.
  AddField(u"BUG", u"BG_USER_02", [](auto& s) { s.userLabel = u"Found In"; });
  // An inactive field does not reserve its label, so "Inactive" can be taken.
  AddField(u"BUG", u"BG_USER_03", [](auto& s) {
    s.userLabel = u"Inactive";
    s.isActive = false;
  });
  // Labels need to differ within one table only, so a requirement field's label is free for a
  // defect field.
  AddField(u"REQ", u"RQ_USER_01", [](auto& s) { s.userLabel = u"Other table"; });
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01", [](auto& s) { s.userLabel = u"Mine"; });
  struct Case {
    const char16_t* label;
    HRESULT result;
    const char16_t* text;
  };
  // The refused rows must stay ahead of the accepted ones: each of them expects the label still to
  // be "Mine", and an accepted row replaces it.
  const Case cases[] = {
      {u"", kInvalidParam, u"Invalid customization field name"},
      {u"   ", kInvalidParam, u"Invalid customization field name"},
      {u"found in", kInvalidParam, u"Duplicate field name"},
      {u" FOUND IN ", kInvalidParam, u"Duplicate field name"},
      {u"Inactive", S_OK, u""},
      {u"Other table", S_OK, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.label));
    EXPECT_EQ(field->put_UserLabel(CComBSTR(c.label)), c.result);
    if (FAILED(c.result)) {
      EXPECT_EQ(TakeErrorDescription(), c.text);
      EXPECT_EQ(Label(field), u"Mine");
    } else {
      EXPECT_EQ(Label(field), c.label);
    }
  }
  // A null label is treated like an empty one and gives the invalid-parameter code, not the
  // E_POINTER that other text setters give.
  EXPECT_EQ(field->put_UserLabel(nullptr), kInvalidParam);
}

// The rule holds from the other side too: the duplicate check is skipped when the field being
// labelled is itself inactive.
TEST_F(CustomizationFieldTest, AnInactiveFieldMayTakeTheLabelOfAnActiveOne) {
  AddField(u"BUG", u"BG_USER_02", [](auto& s) { s.userLabel = u"Found In"; });
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01", [](auto& s) { s.isActive = false; });
  EXPECT_EQ(field->put_UserLabel(CComBSTR(u"Found In")), S_OK);
}

// ---- Type ----

TEST_F(CustomizationFieldTest, TheTypeReadsTheTypeTextsTheRootIdAndTheEditStyle) {
  // Gives the subject field's root id, 2. A field with the same root id reads as type 11, while
  // another root id, such as 5, reads as type 7.
  AddField(u"TEST", u"TS_SUBJECT", [](auto& s) { s.rootId = 2; });
  struct Case {
    const char16_t* userType;
    const char16_t* columnType;
    LONG rootId;  // 0: none
    const char16_t* editStyle;
    LONG type;
  };
  // The user type text counts first, in any letter case, and the column type stands in when it is
  // blank: "  " with "date" gives 5. A memo column wins over the user type "char" and gives 4. For
  // strings the edit style goes before the root id, so "UserCombo" with root id 5 is 8, not 7, and
  // "TreeCombo" without a root id remains a plain string, 3.
  const Case cases[] = {
      {u"number", u"number", 0, u"", 0},  {u"FLOAT", u"float", 0, u"", 2},     {u"char", u"char", 0, u"", 3},
      {u"", u"memo", 0, u"", 4},          {u"  ", u"date", 0, u"", 5},         {u"time", u"char", 0, u"", 6},
      {u"datetime", u"date", 0, u"", 25}, {u"char", u"memo", 0, u"", 4},       {u"char", u"char", 5, u"", 7},
      {u"char", u"char", 2, u"", 11},     {u"char", u"char", 5, u"UserCombo", 8},
      {u"char", u"char", 0, u"CycleCombo", 9},  {u"char", u"char", 0, u"ReqTypeCombo", 14},
      {u"char", u"char", 0, u"EncryptedFieldEx", 29}, {u"char", u"char", 0, u"TreeCombo", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(std::u16string(c.userType) + u"/" + c.columnType + u"/" + c.editStyle));
    // The collection is not cleared between rows, because the subject field added above must stay
    // for the row with root id 2.
    CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_T", [&](auto& s) {
      s.userColumnType = c.userType;
      s.columnType = c.columnType;
      // A zero leaves the root id empty instead of storing the number 0, so the field counts as
      // having no list.
      if (c.rootId) s.rootId = c.rootId;
      s.editStyle = c.editStyle;
    });
    // No row expects -1, so a getter that wrote nothing would be noticed.
    LONG type = -1;
    ASSERT_EQ(field->get_Type(&type), S_OK);
    EXPECT_EQ(type, c.type);
  }
}

TEST_F(CustomizationFieldTest, AnUnknownTypeTextFailsTheTypeGet) {
  // The text matches none of the known types. The state can hold such a text, and the failure
  // comes when the type is read.
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_T", [](auto& s) { s.userColumnType = u"blob"; });
  LONG type = 0;
  EXPECT_EQ(field->get_Type(&type), kGenError);
  EXPECT_EQ(TakeErrorDescription(), u"Invalid field type definition.");
  EXPECT_EQ(field->get_Type(nullptr), E_POINTER);
}

TEST_F(CustomizationFieldTest, ATypePutSetsWhatTheTypeStandsFor) {
  struct Case {
    LONG type;
    const char16_t* userType;
    const char16_t* editStyle;
    bool canGroup;
    bool canFilter;
    const char16_t* sanitization;
  };
  // Of these rows only 8 and 7 can group, only 27 cannot filter, and only the string, 3, gets the
  // "text" sanitization. The other types get "none".
  const Case cases[] = {
      {8, u"char", u"UserCombo", true, true, u"none"},   {3, u"char", u"", false, true, u"text"},
      {7, u"char", u"TreeCombo", true, true, u"none"},   {5, u"date", u"DateCombo", false, true, u"none"},
      {0, u"number", u"", false, true, u"none"},         {27, u"char", u"EncryptedField", false, false, u"none"},
      {25, u"datetime", u"", false, true, u"none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Root().fields->fields.clear();
    CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01", [](auto& s) {
      // Both flags start as TRUE, so a FALSE in a row proves that the put cleared the flag.
      s.isCanGroup = true;
      s.isCanFilter = true;
    });
    ASSERT_EQ(field->put_Type(c.type), S_OK);
    const CCustomizationField::State s = field->Snapshot();
    EXPECT_EQ(std::u16string(s.userColumnType.GetString()), c.userType);
    EXPECT_EQ(std::u16string(s.editStyle.GetString()), c.editStyle);
    EXPECT_EQ(s.isCanGroup, c.canGroup);
    EXPECT_EQ(s.isCanFilter, c.canFilter);
    EXPECT_EQ(std::u16string(s.outputSanitizationType.GetString()), c.sanitization);
    // Every row marks the field, even type 3, whose user type and edit style are those of a plain
    // string field: its grouping flag changes.
    EXPECT_TRUE(s.updated);
  }
}

// A stored field is a memo or it is not, and none of the three setters that could change this may
// do so. Each is tried in both directions.
TEST_F(CustomizationFieldTest, TheMemoNatureOfAFieldCannotChange) {
  CComPtr<CCustomizationField> text = AddField(u"BUG", u"BG_USER_01");
  CComPtr<CCustomizationField> memo = AddField(u"BUG", u"BG_USER_02", [](auto& s) {
    s.columnType = u"memo";
    s.userColumnType = u"memo";
    s.fieldSize = -1;
  });
  struct Case {
    const char* name;
    std::function<HRESULT()> put;
    const char16_t* text;
  };
  // The rows come in pairs, into a memo and out of it, for type, size and column type. The "MEMO"
  // in capitals shows that the column text is compared without regard to case.
  const Case cases[] = {
      {"Type 4 on char", [&] { return text->put_Type(4); }, u"Can't change field type to memo"},
      {"Type 3 on memo", [&] { return memo->put_Type(3); }, u"Can't change memo field type"},
      {"size -1 on stored 40", [&] { return text->put_FieldSize(-1); }, u"Can't change field type to memo"},
      {"size 40 on stored memo", [&] { return memo->put_FieldSize(40); }, u"Can't change memo field type"},
      {"column memo on char", [&] { return text->put_ColumnType(CComBSTR(u"MEMO")); }, u"Can't change field type to memo"},
      {"column char on memo", [&] { return memo->put_ColumnType(CComBSTR(u"char")); }, u"Can't change memo field type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.put(), kCanUpdateUdfs);
    EXPECT_EQ(TakeErrorDescription(), c.text);
  }
  // One check after six refusals is enough: a mark left by any of them would still be there.
  EXPECT_FALSE(text->IsUpdated());
  EXPECT_FALSE(memo->IsUpdated());
  EXPECT_EQ(text->Snapshot().fieldSize, 40);
  // Type 4 is what the memo already is, so this put does not change its nature and is accepted.
  EXPECT_EQ(memo->put_Type(4), S_OK);
}

// The refusal protects fields already stored. With newCreated set, the size -1 and the memo column
// are both accepted, one after the other.
TEST_F(CustomizationFieldTest, ANewCreatedFieldMayBecomeAMemo) {
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_09", [](auto& s) { s.newCreated = true; });
  EXPECT_EQ(field->put_FieldSize(-1), S_OK);
  EXPECT_EQ(field->Snapshot().fieldSize, -1);
  EXPECT_EQ(field->put_ColumnType(CComBSTR(u"memo")), S_OK);
  EXPECT_TRUE(field->IsUpdated());
}

TEST_F(CustomizationFieldTest, AnUnknownTypePutFailsAndChangesNothing) {
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01");
  // Type 11 is a value that the getter can give for a field sharing the subject field's root id,
  // but it cannot be put.
  EXPECT_EQ(field->put_Type(11), kInvalidEnum);
  EXPECT_EQ(TakeErrorDescription(), u"Invalid field type.");
  EXPECT_FALSE(field->IsUpdated());
}

// A type put whose only change is a derived flag (here the grouping of a user list that could not
// group) still marks the field, so the flag reaches the commit.
TEST_F(CustomizationFieldTest, ATypePutMarksTheFieldWhenOnlyADerivedValueChanged) {
  // The edit style and the sanitization already are what type 8 sets, and the user type is "char"
  // as well, so the grouping flag is the only value left to change.
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01", [](auto& s) {
    s.editStyle = u"UserCombo";
    s.outputSanitizationType = u"none";
    s.isCanGroup = false;
  });
  ASSERT_EQ(field->put_Type(8), S_OK);
  EXPECT_TRUE(field->Snapshot().isCanGroup);
  EXPECT_TRUE(field->IsUpdated());
}

TEST_F(CustomizationFieldTest, ATypeThatCannotHoldSeveralValuesClearsMultiValue) {
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01", [](auto& s) {
    // "CycleCombo" is type 9. The put to type 3 has to drop the several-values flag, since a plain
    // string field cannot have it.
    s.editStyle = u"CycleCombo";
    s.isMultiValue = true;
  });
  ASSERT_EQ(field->put_Type(3), S_OK);
  EXPECT_FALSE(field->Snapshot().isMultiValue);
}

// ---- Several values ----

TEST_F(CustomizationFieldTest, MultiValueOnATreeFieldWidensItAndTurnsTransitionLogicOff) {
  // The widening asks for the field's list: the lists section must answer.
  Root().lists = kxtest::MakeFake<ListsCom>();
  // The root id makes this a tree field, type 7, which is a kind that can hold several values.
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01", [](auto& s) { s.rootId = 12; });
  VARIANT_BOOL can = VARIANT_FALSE;
  ASSERT_EQ(field->get_CanMakeMultiValue(&can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  ASSERT_EQ(field->put_IsMultiValue(VARIANT_TRUE), S_OK);
  CCustomizationField::State s = field->Snapshot();
  EXPECT_TRUE(s.isMultiValue);
  // Widened from the starting size of 40, to make room for several values.
  EXPECT_EQ(s.fieldSize, 255);
  EXPECT_FALSE(s.isTransitionLogic);
  EXPECT_TRUE(s.updated);
  ASSERT_EQ(field->put_IsMultiValue(VARIANT_FALSE), S_OK);
  s = field->Snapshot();
  EXPECT_FALSE(s.isMultiValue);
  // Switching back is not a full undo: transition logic comes on again, but the size stays at 255.
  EXPECT_EQ(s.fieldSize, 255);
  EXPECT_TRUE(s.isTransitionLogic);

  // A list that cannot be looked up fails the widening, and the size stays.
  CComPtr<CCustomizationField> other = AddField(u"BUG", u"BG_USER_02", [](auto& st) { st.rootId = 13; });
  // The second field is set up like the first, so the missing lists section is the only reason for
  // the failure.
  Root().lists.Release();
  EXPECT_EQ(other->put_IsMultiValue(VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(other->Snapshot().fieldSize, 40);
}

TEST_F(CustomizationFieldTest, MultiValueIsRefusedWhereTheFieldCannotHoldSeveralValues) {
  struct Case {
    const char* name;
    std::function<void(CCustomizationField::State&)> setup;
  };
  // The system and the inactive field have a root id, so without that one property they could hold
  // several values. The user list and the string field fail by their type.
  const Case cases[] = {
      {"user list", [](auto& s) { s.editStyle = u"UserCombo"; }},
      {"system field", [](auto& s) {
         s.rootId = 12;
         s.isSystem = true;
       }},
      {"inactive field", [](auto& s) {
         s.rootId = 12;
         s.isActive = false;
       }},
      {"string field", [](auto&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Root().fields->fields.clear();
    CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_02", c.setup);
    EXPECT_EQ(field->put_IsMultiValue(VARIANT_TRUE), kInvalidRequest);
    // The text names the column, not the label, so it identifies the field even after a rename.
    EXPECT_EQ(TakeErrorDescription(), u"MultiValue property of field 'BG_USER_02' can't be changed");
    EXPECT_FALSE(field->Snapshot().isMultiValue);
    EXPECT_FALSE(field->IsUpdated());
  }
}

// ---- Text search ----

// Without a logged-in session that supports text search, no field can be made searchable; a
// field that is neither string nor memo is refused before the session is asked, and a type that
// cannot be read fails the question.
TEST_F(CustomizationFieldTest, CanMakeSearchableRefusesWithoutTextSearch) {
  struct Case {
    const char* name;
    std::function<void(CCustomizationField::State&)> setup;
    // Separate from the answer: "cannot" is a successful call that gives FALSE, and only an
    // unreadable type makes the call itself fail.
    HRESULT result;
  };
  const Case cases[] = {
      {"number", [](auto& s) { s.userColumnType = u"number"; }, S_OK},
      {"string without a session", [](auto&) {}, S_OK},
      {"memo with a reference table", [](auto& s) {
         s.columnType = u"memo";
         s.referenceTable = u"PRIORITIES";
       }, S_OK},
      {"unknown type", [](auto& s) { s.userColumnType = u"blob"; }, kGenError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Root().fields->fields.clear();
    CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01", c.setup);
    // Starts as TRUE in every row, so the getter must write FALSE, also when it fails.
    VARIANT_BOOL can = VARIANT_TRUE;
    EXPECT_EQ(field->get_CanMakeSearchable(&can), c.result);
    EXPECT_EQ(can, VARIANT_FALSE);
  }
}

// On a session that supports text search, a string or memo field without a reference table can
// be made searchable exactly when the root lists its table (in any letter case) among the tables
// whose "SUPPORTS_TEXT_SEARCH" is "Y"; the other fields are refused without asking the root, and
// a root that cannot answer fails the question.
TEST_F(CustomizationFieldTest, CanMakeSearchableFollowsTheRootsSearchableTables) {
  struct Case {
    const char* name;
    std::function<void(CCustomizationField::State&)> setup;
    std::vector<std::u16string> searchable;  // the tables the root lists
    // What the root double answers when asked for its tables. It is separate from the getter's
    // result, which has to pass it on.
    HRESULT rootFailure;
    HRESULT result;
    VARIANT_BOOL can;
    bool rootAsked;
  };
  // "BUGS" in the list does not match table BUG: the whole name counts, not its beginning. The
  // number field and the field with a reference table belong to a listed table, so their refusal
  // comes from the field itself, before the root is asked.
  const std::vector<Case> cases = {
      {"string of a listed table", [](auto&) {}, {u"REQ", u"BUG"}, S_OK, S_OK, VARIANT_TRUE, true},
      {"memo of a listed table", [](auto& s) { s.columnType = u"memo"; }, {u"BUG"}, S_OK, S_OK, VARIANT_TRUE, true},
      {"table listed in other letters", [](auto& s) { s.tableName = u"bug"; }, {u"Bug"}, S_OK, S_OK, VARIANT_TRUE,
       true},
      {"string of a table not listed", [](auto&) {}, {u"REQ", u"BUGS"}, S_OK, S_OK, VARIANT_FALSE, true},
      {"no table listed", [](auto&) {}, {}, S_OK, S_OK, VARIANT_FALSE, true},
      {"number of a listed table", [](auto& s) { s.userColumnType = u"number"; }, {u"BUG"}, S_OK, S_OK,
       VARIANT_FALSE, false},
      {"string with a reference table", [](auto& s) { s.referenceTable = u"PRIORITIES"; }, {u"BUG"}, S_OK, S_OK,
       VARIANT_FALSE, false},
      {"root failing", [](auto&) {}, {u"BUG"}, E_FAIL, E_FAIL, VARIANT_FALSE, true},
  };
  // One session for all rows: session support is given throughout, so the rows differ only in the
  // field and in the root's answer.
  OpenSession(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Root().fields->fields.clear();
    Root().tablesByProperty = c.searchable;
    Root().tablesFailure = c.rootFailure;
    // The double collects its questions, so those of the previous row must go before this row's
    // are compared.
    Root().tableQuestions.clear();
    CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01", c.setup);
    // Starts as the opposite of the expected answer, so each row proves that the getter wrote its
    // result.
    VARIANT_BOOL can = c.can == VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    EXPECT_EQ(field->get_CanMakeSearchable(&can), c.result);
    EXPECT_EQ(can, c.can);
    const std::vector<std::u16string> asked = c.rootAsked ? std::vector<std::u16string>{u"SUPPORTS_TEXT_SEARCH=Y"}
                                                          : std::vector<std::u16string>{};
    // Compares the whole list: one question where the root is needed, and none where the field was
    // already refused.
    EXPECT_EQ(Root().tableQuestions, asked);
  }
}

// The same field on a session without text search is refused before the root is asked.
TEST_F(CustomizationFieldTest, CanMakeSearchableAsksNoRootOnASessionWithoutTextSearch) {
  OpenSession(false);
  // The table is listed and the field is a plain string, so the session is the only thing that can
  // refuse.
  Root().tablesByProperty = {u"BUG"};
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01");
  VARIANT_BOOL can = VARIANT_TRUE;
  EXPECT_EQ(field->get_CanMakeSearchable(&can), S_OK);
  EXPECT_EQ(can, VARIANT_FALSE);
  EXPECT_TRUE(Root().tableQuestions.empty());
}

// ---- Mail, sanitization, root id ----

TEST_F(CustomizationFieldTest, TheMailFieldCannotBeMailedOnChange) {
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_TO_MAIL");
  EXPECT_EQ(field->put_IsMail(VARIANT_TRUE), kGenError);
  EXPECT_EQ(TakeErrorDescription(), u"This Field can't be putted in 'Mail On Change Of'.");
  // Only switching mail on is refused for this column. Putting FALSE is accepted, so code that
  // copies all flags of a field does not fail here.
  EXPECT_EQ(field->put_IsMail(VARIANT_FALSE), S_OK);
  EXPECT_FALSE(field->Snapshot().isMail);
}

TEST_F(CustomizationFieldTest, OutputSanitization) {
  CComPtr<CCustomizationField> text = AddField(u"BUG", u"BG_USER_01");
  CComPtr<CCustomizationField> number = AddField(u"BUG", u"BG_USER_02", [](auto& s) {
    s.columnType = u"number";
    s.userColumnType = u"number";
  });
  ASSERT_EQ(text->put_OutputSanitizationType(CComBSTR(u"HTML")), S_OK);
  // The value is accepted in any letter case and stored in small letters.
  EXPECT_EQ(kxtest::Text(text->Snapshot().outputSanitizationType), u"html");
  EXPECT_TRUE(text->IsUpdated());

  // A value outside the set gives the enumeration code, while a known value on the wrong kind of
  // field, below, gives the invalid-parameter code.
  EXPECT_EQ(text->put_OutputSanitizationType(CComBSTR(u"pdf")), kInvalidEnum);
  EXPECT_EQ(TakeErrorDescription(), u"The parameter value is not in the predefined value set.");
  EXPECT_EQ(number->put_OutputSanitizationType(CComBSTR(u"text")), kInvalidParam);
  EXPECT_EQ(TakeErrorDescription(), u"Sanitization type can only be set for fields of types String or Memo.");
  // "none" is the one value shown to be accepted for a number field, again in any letter case.
  EXPECT_EQ(number->put_OutputSanitizationType(CComBSTR(u"None")), S_OK);
  EXPECT_EQ(kxtest::Text(number->Snapshot().outputSanitizationType), u"none");
  EXPECT_EQ(text->put_OutputSanitizationType(nullptr), E_POINTER);
  // Still the value from the first put: neither the unknown value nor the null pointer touched it.
  EXPECT_EQ(kxtest::Text(text->Snapshot().outputSanitizationType), u"html");
}

TEST_F(CustomizationFieldTest, ARootIdIsANumberOrNothing) {
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01");
  // A text is accepted if it reads as a number, and it is stored as one: "0012" comes back as the
  // long 12, without its zeros.
  ASSERT_EQ(field->put_RootId(CComVariant(u"0012")), S_OK);
  CComVariant root;
  ASSERT_EQ(field->get_RootId(&root), S_OK);
  EXPECT_EQ(root.vt, VT_I4);
  EXPECT_EQ(root.lVal, 12);
  EXPECT_EQ(field->put_RootId(CComVariant(u"twelve")), E_INVALIDARG);
  // An empty variant is how a caller takes the root id away. The getter then gives an empty
  // variant, not 0.
  ASSERT_EQ(field->put_RootId(CComVariant()), S_OK);
  root.Clear();
  ASSERT_EQ(field->get_RootId(&root), S_OK);
  EXPECT_EQ(root.vt, VT_EMPTY);
}

// ---- List ----

TEST_F(CustomizationFieldTest, AListOfAnotherProjectIsRefused) {
  Root().lists = kxtest::MakeFake<ListsCom>();
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01");
  // Here -1001 is refused and -1000, further down, is accepted, so the pair marks the border
  // between lists of other projects and the project's own.
  CComPtr<ListCom> foreign = kxtest::MakeFake<ListCom>([](ListCom& l) { l.rootId = -1001; });
  EXPECT_EQ(field->put_List(foreign), kGenError);
  EXPECT_EQ(TakeErrorDescription(), u"You cannot assign lists from other projects to local project fields.");
  // The refusal comes before the root id is stored, so the field has no list and no mark.
  EXPECT_EQ(field->Snapshot().rootId.vt, VT_EMPTY);
  EXPECT_FALSE(field->IsUpdated());

  CComPtr<ListCom> local = kxtest::MakeFake<ListCom>([](ListCom& l) { l.rootId = -1000; });
  // Putting a list stores the id of its root node in the field. A later get_List starts from that
  // id.
  ASSERT_EQ(field->put_List(local), S_OK);
  EXPECT_EQ(field->Snapshot().rootId.lVal, -1000);
  EXPECT_TRUE(field->IsUpdated());
  // Not yet among the loaded lists: the list put is handed back.
  CComPtr<IDispatch> back;
  ASSERT_EQ(field->get_List(&back), S_OK);
  EXPECT_TRUE(back.IsEqualObject(local));
  // A null list is not an error: it detaches the field from its list by emptying the root id.
  ASSERT_EQ(field->put_List(nullptr), S_OK);
  EXPECT_EQ(field->Snapshot().rootId.vt, VT_EMPTY);
}

TEST_F(CustomizationFieldTest, TheListIsTheLoadedListThatHoldsTheRootNode) {
  Root().lists = kxtest::MakeFake<ListsCom>();
  CComPtr<ListCom> first = kxtest::MakeFake<ListCom>([](ListCom& l) { l.nodeIds = {1, 2}; });
  // Node 7 is the second node of the second list, so the search must go through every list and
  // look at all its nodes.
  CComPtr<ListCom> second = kxtest::MakeFake<ListCom>([](ListCom& l) { l.nodeIds = {3, 7}; });
  Root().lists->lists = {first, second};
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01", [](auto& s) { s.rootId = 7; });
  CComPtr<IDispatch> list;
  ASSERT_EQ(field->get_List(&list), S_OK);
  EXPECT_TRUE(list.IsEqualObject(second));

  CComPtr<CCustomizationField> none = AddField(u"BUG", u"BG_USER_02");
  // Emptied before its address is passed again; otherwise the reference to the list found above
  // could be lost.
  list.Release();
  ASSERT_EQ(none->get_List(&list), S_OK);
  // A field without a root id answers S_OK with no list, so callers must check the pointer and not
  // just the result.
  EXPECT_EQ(list, nullptr);
}

// ---- Group masks ----

TEST_F(CustomizationFieldTest, TheNewDefectMaskStartsAsAllGroups) {
  Root().groups = kxtest::MakeFake<kxtest::GroupsDouble>();
  // Three groups with the ids 0, 1 and 2, named G0 to G2.
  for (LONG id : {0, 1, 2}) Root().groups->Add(id, u"G" + std::u16string(1, static_cast<char16_t>(u'0' + id)));
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01");
  LONG mask = 0;
  ASSERT_EQ(field->get_IsVisibleInNewBug(&mask), S_OK);
  // In the number form group n is bit n, so the groups 0, 1 and 2 give 1 + 2 + 4 = 7.
  EXPECT_EQ(mask, 7);
  CComBSTR text;
  ASSERT_EQ(field->GetVisibleInNewBugMask(&text), S_OK);
  // The text form runs the other way: hexadecimal digits in which group 0 is the highest bit of
  // the first digit. Groups 0 to 2 are the bits 1110, which is "E".
  EXPECT_EQ(TakeText(text.Detach()), u"E");
  // Working out the starting mask is only a read, so it must not make the field look changed.
  EXPECT_FALSE(field->IsUpdated());
  VARIANT_BOOL visible = VARIANT_FALSE;
  // The group is found by its name in any letter case: "g1" is the group G1.
  ASSERT_EQ(field->get_VisibleInNewBugForGroup(CComVariant(u"g1"), &visible), S_OK);
  EXPECT_EQ(visible, VARIANT_TRUE);
}

TEST_F(CustomizationFieldTest, GroupBitsOfTheMasks) {
  Root().groups = kxtest::MakeFake<kxtest::GroupsDouble>();
  Root().groups->Add(0, u"Admin");
  Root().groups->Add(5, u"Viewer");
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01");
  ASSERT_EQ(field->put_GrantModifyForGroup(CComVariant(u"viewer"), VARIANT_TRUE), S_OK);
  // Group 5 falls into the second digit: the bits 0000 0100 give "04". The mask grows by digits as
  // higher group ids are set.
  EXPECT_EQ(kxtest::Text(field->Snapshot().grantModifyMask), u"04");
  EXPECT_TRUE(field->IsUpdated());
  VARIANT_BOOL set = VARIANT_FALSE;
  // The same group, this time by its id: the variant may hold a name or a number.
  ASSERT_EQ(field->get_GrantModifyForGroup(CComVariant(5), &set), S_OK);
  EXPECT_EQ(set, VARIANT_TRUE);
  LONG number = 0;
  ASSERT_EQ(field->get_GrantModifyMask(&number), S_OK);
  EXPECT_EQ(number, 1 << 5);

  // An unknown group fails the call; it is not answered as a group without the right.
  EXPECT_EQ(field->get_OwnerSensibleForGroup(CComVariant(u"Nobody"), &set), kInvalidParam);
  EXPECT_EQ(TakeErrorDescription(), u"Failed to find user group.");

  CComPtr<IList> groups;
  ASSERT_EQ(field->get_AuthorizedModifyForGroups(&groups), S_OK);
  LONG count = 0;
  ASSERT_EQ(groups->get_Count(&count), S_OK);
  // The list holds the groups whose bit is set, so Viewer is in it and Admin is not.
  EXPECT_EQ(count, 1);

  // The number 3 stands for the groups 0 and 1, the bits 1100, so "C" is stored. No group with id
  // 1 was added, and its bit is kept all the same.
  ASSERT_EQ(field->put_VisibleForGroups(3), S_OK);
  EXPECT_EQ(kxtest::Text(field->Snapshot().visibleForGroupsMask), u"C");
}

TEST_F(CustomizationFieldTest, MaskTextsMarkTheFieldOnlyWhenTheyDiffer) {
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01", [](auto& s) { s.grantModifyMask = u"a"; });
  // "a" and "A" are the same hexadecimal digit, so the mask has not changed and the field stays
  // unmarked.
  ASSERT_EQ(field->put_GrantModifyMaskText(CComBSTR(u"A")), S_OK);
  EXPECT_FALSE(field->IsUpdated());
  ASSERT_EQ(field->put_GrantModifyMaskText(CComBSTR(u"F")), S_OK);
  EXPECT_TRUE(field->IsUpdated());
  EXPECT_EQ(field->put_OwnerSensibleMaskText(nullptr), E_POINTER);
  CComBSTR text;
  ASSERT_EQ(field->get_GrantModifyMaskText(&text), S_OK);
  EXPECT_EQ(TakeText(text.Detach()), u"F");
  EXPECT_EQ(field->get_GrantModifyMaskText(nullptr), E_POINTER);
}

// ---- Activation ----

TEST_F(CustomizationFieldTest, DeactivatingAUserFieldResetsIt) {
  // Every value set here differs from what a reset field has, so each check below can fail on its
  // own.
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_03", [](auto& s) {
    s.userLabel = u"Component";
    s.userColumnType = u"number";
    s.editStyle = u"TreeCombo";
    s.rootId = 4;
    s.isRequired = true;
    s.isEdit = false;
    s.keyOrder = 2;
  });
  ASSERT_EQ(field->put_IsActive(VARIANT_FALSE), S_OK);
  const CCustomizationField::State s = field->Snapshot();
  EXPECT_FALSE(s.isActive);
  // The label goes back to the column name, which frees "Component" for other fields of the table.
  EXPECT_EQ(kxtest::Text(s.userLabel), u"BG_USER_03");
  EXPECT_EQ(kxtest::Text(s.userColumnType), u"char");
  EXPECT_EQ(kxtest::Text(s.editStyle), u"");
  // The link to the list goes too, so a field activated again starts as a plain string field.
  EXPECT_EQ(s.rootId.vt, VT_EMPTY);
  EXPECT_FALSE(s.isRequired);
  EXPECT_TRUE(s.isEdit);
  EXPECT_EQ(s.keyOrder, 0);
  EXPECT_TRUE(s.updated);
}

TEST_F(CustomizationFieldTest, DeactivatingASystemFieldOnlyClearsTheFlag) {
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_STATUS", [](auto& s) {
    s.isSystem = true;
    s.userLabel = u"Status";
  });
  CComPtr<CCustomizationField> unrelated = AddField(u"BUG", u"BG_USER_01");
  ASSERT_EQ(field->put_IsActive(VARIANT_FALSE), S_OK);
  EXPECT_FALSE(field->Snapshot().isActive);
  // The label of a system field survives: the reset applies to user fields only.
  EXPECT_EQ(Label(field), u"Status");
}

TEST_F(CustomizationFieldTest, ARequirementFieldJoinsAndLeavesTheRequirementTypes) {
  // The types double records the calls made to it, so the test can check what the field asks for
  // and in which order.
  Root().types = kxtest::MakeFake<TypesCom>();
  CComPtr<CCustomizationField> field = AddField(u"REQ", u"RQ_USER_01", [](auto& s) { s.isActive = false; });
  ASSERT_EQ(field->put_IsActive(VARIANT_TRUE), S_OK);
  ASSERT_EQ(field->put_IsActive(VARIANT_FALSE), S_OK);
  // Activation adds the field to the requirement types and deactivation removes it, one call each,
  // by column name.
  EXPECT_EQ(Root().types->calls, (std::vector<std::u16string>{u"add RQ_USER_01", u"remove RQ_USER_01"}));
}

TEST_F(CustomizationFieldTest, ARequirementFieldWithoutTheTypesSectionFails) {
  CComPtr<CCustomizationField> field = AddField(u"REQ", u"RQ_USER_01", [](auto& s) { s.isActive = false; });
  EXPECT_EQ(field->put_IsActive(VARIANT_TRUE), E_FAIL);
  // The flag is set before the types section is asked, and the failure does not take it back. A
  // caller that gets E_FAIL here has an active field.
  EXPECT_TRUE(field->Snapshot().isActive);
}

TEST_F(CustomizationFieldTest, ActivationReachesTheTwin) {
  CComPtr<CCustomizationField> design = AddField(u"DESSTEPS", u"DS_USER_04", [](auto& s) { s.isActive = false; });
  CComPtr<CCustomizationField> run = AddField(u"STEP", u"ST_USER_04", [](auto& s) { s.isActive = false; });
  // The put is made on the run field; the design field, inactive until now, must follow as with
  // the other common setters.
  ASSERT_EQ(run->put_IsActive(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(design->Snapshot().isActive);
}

// ---- The interfaces ----

TEST_F(CustomizationFieldTest, ErrorInformationIsOfferedForTheFirstThreeInterfacesOnly) {
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_USER_01");
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(field->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<ICustomizationField>()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<ICustomizationField2>()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<ICustomizationField3>()), S_OK);
  // S_FALSE means that callers of this interface cannot count on error information after a failed
  // call, even though the same object serves it.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<ICustomizationField4>()), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<ICustomizationFieldInternal>()), S_FALSE);
  // These can all be queried from the field; support for error information is a separate question,
  // as ICustomizationFieldInternal in both checks shows.
  for (const IID* iid : {&KxIidOf<ICustomizationField7>(), &KxIidOf<ICustomizationByCodeField>(),
                         &KxIidOf<ICustomizationFieldInternal>(), &KxIidOf<IDispatch>()}) {
    CComPtr<IUnknown> answered;
    EXPECT_EQ(field->QueryInterface(*iid, reinterpret_cast<void**>(&answered)), S_OK);
  }
}

TEST_F(CustomizationFieldTest, ByCodeTextsAreStoredWithoutMarkingTheField) {
  CComPtr<CCustomizationField> field = AddField(u"BUG", u"BG_PRIORITY");
  ASSERT_EQ(field->put_ReferenceTable(CComBSTR(u"PRIORITIES")), S_OK);
  ASSERT_EQ(field->put_ReferenceNameColumn(CComBSTR(u"PR_NAME")), S_OK);
  ASSERT_EQ(field->put_ReferenceIdColumn(CComBSTR(u"PR_ID")), S_OK);
  // These three setters differ from the common ones: they store the text but leave the update mark
  // alone, so they do not make the field count as changed.
  EXPECT_FALSE(field->IsUpdated());
  CComBSTR table;
  ASSERT_EQ(field->GetReferenceTable(&table), S_OK);
  EXPECT_EQ(TakeText(table.Detach()), u"PRIORITIES");
  EXPECT_EQ(kxtest::Text(field->Snapshot().referenceIdColumn), u"PR_ID");
}

}  // namespace
}  // namespace field_test
