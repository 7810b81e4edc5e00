// The system fields' data types, roots of tree and list fields, and flag queries.
#include "metadata_system_fields.h"
#include "system_fields_fixture.h"

using sf_doubles::Row;
using sf_doubles::section;
using sf_test::Text;

namespace {

typedef std::map<std::u16string, std::u16string> Columns;

class SystemFieldsTypeTest : public sf_test::SystemFieldsTest {
 protected:
  // The object over one field F of table BUG with the given columns.
  CComPtr<CSystemFields> Over(const std::u16string& field, const Columns& columns) {
    // Replaces all rows, so every object built this way knows exactly one field.
    section.rows = {Row(field, u"BUG", columns)};
    return Build();
  }
};

// The edit style is the strongest input: ReleaseMultiTreeCombo wins although the field is by code
// with root 7. Next comes the root, which counts only with SF_IS_BY_CODE set. The column type
// decides last, and SF_USER_COLUMN_TYPE can change it for "char" only: "number" with user type
// "date" stays KxOLE_LONG.
TEST_F(SystemFieldsTypeTest, ColumnTypeRootAndEditStyleDecideTheDataType) {
  // The subject root is compared as text from the column, so the id is turned into text once. That
  // root gives KxOLE_SUBJECT_TREENODE, another root such as 7 gives KxOLE_TREENODE, and 0 or none
  // leaves the plain number type.
  const std::u16string subject = Text(CBstr(static_cast<int>(sf_test::kSubjectId)));
  struct Case {
    const char* what;
    std::u16string field;
    Columns columns;
    LONG expected;
  } cases[] = {
      {"char", u"F", {{u"SF_COLUMN_TYPE", u"char"}}, KxOLE_STRING},
      {"char as number", u"F", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_USER_COLUMN_TYPE", u"number"}}, KxOLE_LONG},
      {"char, user type empty", u"F", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_USER_COLUMN_TYPE", u""}}, KxOLE_STRING},
      {"char, user type blank", u"F", {{u"SF_COLUMN_TYPE", u"CHAR"}, {u"SF_USER_COLUMN_TYPE", u"  "}}, KxOLE_STRING},
      {"number keeps its type", u"F", {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_USER_COLUMN_TYPE", u"date"}}, KxOLE_LONG},
      {"float", u"F", {{u"SF_COLUMN_TYPE", u"Float"}}, KxOLE_FLOAT},
      {"memo", u"F", {{u"SF_COLUMN_TYPE", u"memo"}}, KxOLE_MEMO},
      {"date", u"F", {{u"SF_COLUMN_TYPE", u"date"}}, KxOLE_DATE},
      {"time", u"F", {{u"SF_COLUMN_TYPE", u"time"}}, KxOLE_TIMESTAMP},
      {"datetime", u"F", {{u"SF_COLUMN_TYPE", u"datetime"}}, KxOLE_DATETIME},
      {"by code, root 0", u"F", {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_IS_BY_CODE", u"Y"}, {u"SF_ROOT_ID", u"0"}},
       KxOLE_LONG},
      {"by code, no root", u"F", {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_IS_BY_CODE", u"Y"}}, KxOLE_LONG},
      {"by code, subject root", u"F",
       {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_IS_BY_CODE", u"y"}, {u"SF_ROOT_ID", subject}}, KxOLE_SUBJECT_TREENODE},
      {"by code, other root", u"F", {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_IS_BY_CODE", u"Y"}, {u"SF_ROOT_ID", u"7"}},
       KxOLE_TREENODE},
      {"root without by code", u"F", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_ROOT_ID", subject}}, KxOLE_STRING},
      {"UserCombo", u"F", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_EDIT_STYLE", u"UserCombo"}}, KxOLE_USER_LIST},
      {"style ignores case", u"F", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_EDIT_STYLE", u"cyclecombo"}},
       KxOLE_TESTSET_LIST},
      {"style over root", u"F",
       {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_IS_BY_CODE", u"Y"}, {u"SF_ROOT_ID", u"7"},
        {u"SF_EDIT_STYLE", u"ReleaseMultiTreeCombo"}},
       KxOLE_RELEASE_MULTI_TREENODE},
      {"EncryptedFieldEx", u"F", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_EDIT_STYLE", u"EncryptedFieldEx"}},
       KxOLE_ENCRYPTED_STRING_EX},
      {"ComponentTreeCombo", u"F", {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_EDIT_STYLE", u"ComponentTreeCombo"}},
       KxOLE_TREENODE},
      {"AL_FATHER_ID with another style", u"AL_FATHER_ID",
       {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_EDIT_STYLE", u"AppComponentEntityCombo"}}, KxOLE_SUBJECT_TREENODE},
      {"AppComponentEntityCombo", u"F",
       {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_EDIT_STYLE", u"AppComponentEntityCombo"}},
       KxOLE_APPLICATION_COMPONENT_ENTITY},
      {"unknown style keeps the type", u"F", {{u"SF_COLUMN_TYPE", u"memo"}, {u"SF_EDIT_STYLE", u"Edit"}}, KxOLE_MEMO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<CSystemFields> fields = Over(c.field, c.columns);
    ASSERT_TRUE(fields);
    LONG type = -1;
    // The field name matters as well: AL_FATHER_ID and F have the same columns with
    // AppComponentEntityCombo, but AL_FATHER_ID is a subject tree node.
    ASSERT_EQ(fields->GetFieldDataType(c.field.c_str(), &type), S_OK);
    EXPECT_EQ(type, c.expected);
  }
}

TEST_F(SystemFieldsTypeTest, AnUnknownColumnTypeIsAnInvalidDefinition) {
  // "char2" begins with a known word and is still refused, so the whole word must match. An empty
  // type has no default either.
  for (const char16_t* word : {u"blob", u"", u"char2"}) {
    SCOPED_TRACE(sf_test::Narrow(Text(CBstr(word))));
    CComPtr<CSystemFields> fields = Over(u"F", {{u"SF_COLUMN_TYPE", word}});
    // The object is built even with a bad type; the definition is judged only when the data type
    // is asked for.
    ASSERT_TRUE(fields);
    LONG type = 99;
    EXPECT_EQ(fields->GetFieldDataType(u"F", &type), static_cast<HRESULT>(0x800413F1));
    EXPECT_EQ(sf_test::TakeErrorDescription(), u"Invalid field type definition.");
    // The preset 99 shows that a failed query leaves the caller's variable alone.
    EXPECT_EQ(type, 99);
  }
  CComPtr<CSystemFields> fields = Over(u"F", {{u"SF_COLUMN_TYPE", u"char"}});
  EXPECT_EQ(fields->GetFieldDataType(u"F", nullptr), E_POINTER);
}

TEST_F(SystemFieldsTypeTest, TypeClasses) {
  // The types are listed as plain numbers, so a shift in the constants behind them is noticed. No
  // number is in two lists, and some, such as 14 and 25, are in none and must be refused by all
  // three queries.
  const std::vector<LONG> tree = {7, 11, 12, 13, 19, 20, 26, 28};
  const std::vector<LONG> release = {15, 16, 17, 18, 23, 24};
  const std::vector<LONG> text = {3, 4, 8, 9, 10, 27, 29};
  auto in = [](const std::vector<LONG>& set, LONG value) { return std::find(set.begin(), set.end(), value) != set.end(); };
  // Runs past both ends of the lists, whose lowest entry is 3 and highest 29, to catch range
  // checks that are too wide.
  for (LONG type = -1; type <= 30; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(CSystemFields::IsTreeNodeDataType(type), in(tree, type));
    EXPECT_EQ(CSystemFields::IsReleaseTreeDataType(type), in(release, type));
    EXPECT_EQ(CSystemFields::IsTextDataType(type), in(text, type));
  }
}

// ---- Roots ----

TEST_F(SystemFieldsTypeTest, TheRootComesFromTheSourceItsStyleOrRootIdNames) {
  // A release or baseline style picks the source before the root id is looked at: the baseline
  // case passes with the id "x", which is refused elsewhere. Otherwise the number decides: -1000
  // still goes to the test plan, -1001 and 112 go to the lists. Root 0 means no root, except for
  // the two test-set folder fields, which pass it on.
  struct Case {
    const char* what;
    std::u16string field;
    Columns columns;
    std::u16string call;  // empty: no source asked, S_FALSE
  } cases[] = {
      {"no root id", u"BG_SUBJECT", {}, u""},
      {"root 0", u"BG_SUBJECT", {{u"SF_ROOT_ID", u"0"}}, u""},
      {"test-set folder, root 0", u"CY_FOLDER_ID", {{u"SF_ROOT_ID", u"0"}}, u"test lab 0"},
      {"test-set folder, root 5", u"cf_father_id", {{u"SF_ROOT_ID", u"5"}}, u"test lab 5"},
      {"subject tree", u"BG_SUBJECT", {{u"SF_ROOT_ID", u"2"}}, u"test plan 2"},
      {"negative root", u"BG_SUBJECT", {{u"SF_ROOT_ID", u"-1000"}}, u"test plan -1000"},
      {"below the tree range", u"BG_SUBJECT", {{u"SF_ROOT_ID", u"-1001"}}, u"list -1001"},
      {"a list", u"BG_STATUS", {{u"SF_ROOT_ID", u"112"}}, u"list 112"},
      {"release tree", u"BG_TARGET_REL", {{u"SF_EDIT_STYLE", u"releasesingletreecombo"}}, u"release folders"},
      {"release-cycle tree", u"BG_TARGET_RCYC", {{u"SF_EDIT_STYLE", u"ReleaseCycleMultiTreeCombo"}},
       u"release folders"},
      {"baseline", u"BG_BASELINE", {{u"SF_EDIT_STYLE", u"BaselineSingleTreeCombo"}, {u"SF_ROOT_ID", u"x"}},
       u"library folders"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<CSystemFields> fields = Over(c.field, c.columns);
    ASSERT_TRUE(fields);
    // Clears the recorded calls, so the comparison below sees only what this one request asked
    // for.
    sf_doubles::roots = sf_doubles::Roots();
    CComPtr<IDispatch> root;
    const HRESULT hr = fields->GetFieldRoot(c.field.c_str(), ServerLink(), &root);
    if (c.call.empty()) {
      // S_FALSE counts as success for the SUCCEEDED macro, so callers have to look at the exact
      // code or at the pointer to learn that there is no root.
      EXPECT_EQ(hr, S_FALSE);
      EXPECT_FALSE(root);
      EXPECT_TRUE(sf_doubles::roots.calls.empty());
    } else {
      EXPECT_EQ(hr, S_OK);
      ASSERT_TRUE(root);
      // Comparing the whole vector also proves that one source was asked, once, with the id from
      // the column.
      EXPECT_EQ(sf_doubles::roots.calls, std::vector<std::u16string>{c.call});
    }
  }
}

TEST_F(SystemFieldsTypeTest, ARootIdThatIsNoNumberIsAnInvalidRoot) {
  // The text must be a number from end to end: "12a" has a tail, " 12" a leading blank, "-" no
  // digits, and 99999999999 is beyond the 2147483647 that a 32-bit value can hold. A lenient
  // parser would take 12 from the second and third.
  for (const char16_t* id : {u"x", u"12a", u" 12", u"-", u"99999999999"}) {
    SCOPED_TRACE(sf_test::Narrow(Text(CBstr(id))));
    CComPtr<CSystemFields> fields = Over(u"BG_SUBJECT", {{u"SF_ROOT_ID", id}});
    ASSERT_TRUE(fields);
    CComPtr<IDispatch> root;
    EXPECT_EQ(fields->GetFieldRoot(u"BG_SUBJECT", ServerLink(), &root), static_cast<HRESULT>(0x80040519));
    EXPECT_EQ(sf_test::TakeErrorDescription(), u"Invalid system tree root node.");
    EXPECT_FALSE(root);
  }
}

TEST_F(SystemFieldsTypeTest, AMissingNodeIsNoRootAndOtherFailuresPass) {
  const std::pair<HRESULT, HRESULT> cases[] = {
      {static_cast<HRESULT>(0x800403FF), S_FALSE},  // 1023: no node
      {static_cast<HRESULT>(0x800403FE), S_FALSE},  // 1022: invalid node id
      {E_ACCESSDENIED, E_ACCESSDENIED},
      {static_cast<HRESULT>(0x80041388), static_cast<HRESULT>(0x80041388)},
  };
  // One object serves all cases. The failure is changed between the calls and each call shows the
  // new one, so a failed lookup is not remembered.
  CComPtr<CSystemFields> fields = Over(u"BG_SUBJECT", {{u"SF_ROOT_ID", u"2"}});
  ASSERT_TRUE(fields);
  for (const auto& [failure, expected] : cases) {
    SCOPED_TRACE(static_cast<unsigned>(failure));
    sf_doubles::roots.failure = failure;
    CComPtr<IDispatch> root;
    EXPECT_EQ(fields->GetFieldRoot(u"BG_SUBJECT", ServerLink(), &root), expected);
    EXPECT_FALSE(root);
  }
  // The last arranged failure, 0x80041388, is still set, but the null pointer is what gets
  // reported.
  EXPECT_EQ(fields->GetFieldRoot(u"BG_SUBJECT", ServerLink(), nullptr), E_POINTER);
}

TEST_F(SystemFieldsTypeTest, WithoutRootSourcesARootThatNeedsOneSaysSo) {
  // Construction works without root sources; the lack shows only when a root id such as 2 needs
  // one.
  Global::SetFieldRootsMaker(nullptr);
  CComPtr<CSystemFields> fields = Over(u"BG_SUBJECT", {{u"SF_ROOT_ID", u"2"}});
  ASSERT_TRUE(fields);
  CComPtr<IDispatch> root;
  EXPECT_EQ(fields->GetFieldRoot(u"BG_SUBJECT", ServerLink(), &root), E_NOTIMPL);
  EXPECT_EQ(sf_test::TakeErrorDescription(), u"Field roots are not available.");
}

// ---- Flags ----

TEST_F(SystemFieldsTypeTest, ReadOnlyFields) {
  section.rows = {Row(u"BG_BUG_ID", u"BUG", {{u"SF_IS_KEY", u"y"}}), Row(u"BG_SUMMARY", u"BUG", {{u"SF_IS_KEY", u"N"}})};
  CComPtr<CSystemFields> fields = Build();
  ASSERT_TRUE(fields);
  struct Case {
    const char16_t* field;
    bool ignoreKey;
    bool expected;
  } cases[] = {
      {u"BG_BUG_ID", false, true},        {u"BG_BUG_ID", true, false},       {u"BG_SUMMARY", false, false},
      {u"BG_BUG_VER_STAMP", true, true},  {u"bg_attachment", true, true},    {u"TS_STEPS", true, true},
      {u"rq_req_path", true, true},       {u"ARI_OWNER_TYPE", true, true},   {u"XX_VC_Y", true, true},
      {u"_VC_X", true, false},            {u"XX_vc_Y", true, false},         {u"A_VC_", true, true},
      {u"TS_STEPS_COUNT", true, false},   {u"BG_ATTACHMENT_X", true, false}, {u"", true, false},
  };
  // Fixed names match as a whole and in any case: "bg_attachment" does, "BG_ATTACHMENT_X" does
  // not. The part "_VC_" is matched in upper case only and not at the very start, so "A_VC_" is
  // read-only while "_VC_X" and "XX_vc_Y" are not.
  for (const Case& c : cases) {
    SCOPED_TRACE(sf_test::Narrow(Text(CBstr(c.field))));
    EXPECT_EQ(fields->IsReadOnlyField(c.field, c.ignoreKey), c.expected);
  }
}

// The style must be the whole word, in any case: "treecombo" counts as a tree combo, but
// ReqTreeCombo, which merely ends that way, does not. Field D has no row and gives false, not an
// error.
TEST_F(SystemFieldsTypeTest, ComboStyles) {
  section.rows = {Row(u"A", u"BUG", {{u"SF_EDIT_STYLE", u"treecombo"}}),
                  Row(u"B", u"BUG", {{u"SF_EDIT_STYLE", u"ListCombo"}}),
                  Row(u"C", u"BUG", {{u"SF_EDIT_STYLE", u"ReqTreeCombo"}})};
  CComPtr<CSystemFields> fields = Build();
  ASSERT_TRUE(fields);
  EXPECT_TRUE(fields->IsTreeComboField(u"a"));
  EXPECT_FALSE(fields->IsListComboField(u"A"));
  EXPECT_TRUE(fields->IsListComboField(u"B"));
  EXPECT_FALSE(fields->IsTreeComboField(u"B"));
  EXPECT_FALSE(fields->IsTreeComboField(u"C"));
  EXPECT_FALSE(fields->IsTreeComboField(u"D"));
}

}  // namespace
