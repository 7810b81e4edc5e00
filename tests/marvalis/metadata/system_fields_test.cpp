// The system fields over a definitions fixture: building, the stored lookup, selections, data
// types, roots and the flag queries.
#include "connection/project_data.h"
#include "metadata_seams.h"
#include "metadata_system_fields.h"
#include "support/seam_guard.h"
#include "system_fields_fixture.h"

using sf_doubles::Row;
using sf_doubles::section;
using sf_test::Selection;
using sf_test::Text;
using sf_test::Texts;

namespace {

// Adds nothing to the base fixture; the class only groups the construction tests. Each test fills
// the global section first and then calls Build or BuildFails, because the definitions are read
// while the object is constructed. Rows assigned later do not reach an object that already exists.
class SystemFieldsBuildTest : public sf_test::SystemFieldsTest {};

TEST_F(SystemFieldsBuildTest, ReadsEveryColumnInIndexOrder) {
  std::map<std::u16string, std::u16string> columns;
  // Each value carries its column's index, so a mix-up of two columns shows: index 3,
  // SF_EDIT_MASK, gets "v3". Index 2, SF_TABLE_NAME, gets "v2" here as well, yet the table passed
  // to Row is expected to win, which is why the checks want "BUG" and their loop starts at 3.
  for (int i = 2; i < CSystemFields::kColumnCount; ++i) columns[CSystemFields::Columns[i]] = u"v" + Text(CBstr(i));
  section.rows = {Row(u"BG_SUMMARY", u"BUG", columns)};
  CComPtr<CSystemFields> fields = Build();
  ASSERT_TRUE(fields);
  EXPECT_EQ(Text(fields->GetStoredFieldProperty(u"BG_SUMMARY", u"SF_COLUMN_NAME")), u"BG_SUMMARY");
  EXPECT_EQ(Text(fields->GetStoredFieldProperty(u"BG_SUMMARY", u"SF_TABLE_NAME")), u"BUG");
  for (int i = 3; i < CSystemFields::kColumnCount; ++i) {
    SCOPED_TRACE(sf_test::Narrow(Text(CBstr(CSystemFields::Columns[i]))));
    // A reader that is off by one column would answer "v4" for SF_EDIT_MASK instead of "v3"; the
    // trace names the column that differs.
    EXPECT_EQ(Text(fields->GetStoredFieldProperty(u"BG_SUMMARY", CSystemFields::Columns[i])), u"v" + Text(CBstr(i)));
  }
}

TEST_F(SystemFieldsBuildTest, TheColumnsInIndexOrder) {
  // The position is part of what is checked, not just the set of names: SF_COLUMN_NAME is 0 and
  // SF_SUPPORTS_DATAHIDING is 40. A column that is added, dropped or moved must be changed here
  // too. SF_REFERENCE_ID_COLUMN is absent, and the lookup and selection tests use it as a name
  // that is no system-field column.
  const std::vector<std::u16string> expected = {
      u"SF_COLUMN_NAME", u"SF_COLUMN_TYPE", u"SF_TABLE_NAME", u"SF_EDIT_MASK", u"SF_EDIT_STYLE",
      u"SF_FIELD_SIZE", u"SF_IS_SYSTEM", u"SF_IS_ACTIVE", u"SF_IS_TO_SUM", u"SF_ROOT_ID",
      u"SF_USER_LABEL", u"SF_USER_COLUMN_TYPE", u"SF_IS_BY_CODE", u"SF_REFERENCE_TABLE",
      u"SF_REFERENCE_NAME_COLUMN", u"SF_IS_CANFILTER", u"SF_CAN_GROUP", u"SF_IS_CUSTOMIZABLE",
      u"SF_IS_EDIT", u"SF_IS_HISTORY", u"SF_IS_KEEP_VALUE", u"SF_IS_KEY", u"SF_IS_MAIL",
      u"SF_IS_REQUIRED", u"SF_IS_VERIFY", u"SF_IS_SEARCHABLE", u"SF_IS_MULTIVALUE", u"SF_IS_VIRTUAL",
      u"SF_KEY_ORDER", u"SF_GRANT_MODIFY", u"SF_OWNER_SENSIBLE", u"SF_IS_VISIBLE_IN_NEW_BUG",
      u"SF_IS_TRANSITION_LOGIC", u"SF_IS_VISIBLE_FOR_GROUPS", u"SF_IS_UNDER_VCS", u"SF_IS_CROSS_SUBTYPE",
      u"SF_IS_SUPPORTS_HISTORY", u"SF_IS_SUPPORTS_REQUIRED", u"IS_TRANSIENT", u"SF_OUT_SANITIZATION",
      u"SF_SUPPORTS_DATAHIDING"};
  std::vector<std::u16string> columns;
  // A string cannot be built from a null pointer, so a hole in the array becomes the text "<null>"
  // and shows as an ordinary mismatch.
  for (const WCHAR* column : CSystemFields::Columns) columns.push_back(column ? column : u"<null>");
  EXPECT_EQ(columns, expected);
}

TEST_F(SystemFieldsBuildTest, FailuresOfTheSectionFailTheConstruction) {
  // The lambdas capture nothing and so convert to plain function pointers; they can still arrange
  // a failure because section is a global. Each one breaks a later stage of reading: opening,
  // tables, fields, one field object, one column value.
  struct Case {
    const char* what;
    void (*arrange)();
    HRESULT expected;
  } cases[] = {
      {"section not opened", [] { section.makerResult = E_OUTOFMEMORY; }, E_OUTOFMEMORY},
      {"tables not read", [] { section.tablesResult = E_ACCESSDENIED; }, E_ACCESSDENIED},
      {"fields not read", [] { section.fieldsResult = E_UNEXPECTED; }, E_UNEXPECTED},
      {"missing field object", [] { section.missingRow = 1; }, E_POINTER},
      {"column not read", [] { section.readFailureRow = 0; section.readFailure = DISP_E_TYPEMISMATCH; },
       DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from a fresh section each round. Without this, the E_OUTOFMEMORY of the first case
    // would still be set and would hide the failures arranged after it.
    section = sf_doubles::Section();
    // Two rows are needed because the cases address them by index: row 1 is the missing field
    // object, and row 0 is the one whose column cannot be read.
    section.rows = {Row(u"BG_BUG_ID", u"BUG"), Row(u"BG_SUMMARY", u"BUG")};
    c.arrange();
    // The section's own HRESULT comes out of the construction unchanged; only the missing object
    // has no code of its own and ends as E_POINTER.
    EXPECT_EQ(BuildFails(), c.expected);
  }
}

TEST_F(SystemFieldsBuildTest, WithoutAnInstalledSectionTheConstructionSaysSo) {
  // With no maker at all there is no section that could report an error, so the construction
  // supplies both the code and the description.
  Global::SetFieldDefinitionsMaker(nullptr);
  std::u16string description;
  EXPECT_EQ(BuildFails(&description), E_NOTIMPL);
  EXPECT_EQ(description, u"Field definitions are not available.");
}

TEST_F(SystemFieldsBuildTest, ALinkWhoseProjectIsNotConnectedFails) {
  const CBstr key(serverLink_.ProjectKey().c_str());
  // The map is changed with its critical section held. The link itself stays as it was; only the
  // project entry behind its key is gone, so the construction has no project data to find.
  EnterCriticalSection(&ProjectMap_CS);
  Global::LeaveProjectMap(key, 0);
  LeaveCriticalSection(&ProjectMap_CS);
  std::u16string description;
  EXPECT_EQ(BuildFails(&description), static_cast<HRESULT>(0x80041392));
  EXPECT_EQ(description, u"Invalid project data pointer.");
  // Entered again so that the fixture leaves it as it found it.
  ASSERT_EQ(Global::EnterProjectMap(key, CBstr(u""), false), S_OK);
}

TEST_F(SystemFieldsBuildTest, AFailingProviderMakerFailsTheConstructionAndTheProjectKeepsNothing) {
  // The second half of this test asks the project data for the object instead of building it
  // directly, and that request needs a maker for the system fields.
  kxtest::SeamGuard systemFields(&Global::SetSystemFieldsMaker, &Global::MakeSystemFields);
  sf_doubles::SetProviderFails(true);
  EXPECT_EQ(BuildFails(), E_ACCESSDENIED);

  ProjectDataRef data;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
  CComPtr<IProjectSystemFields> kept;
  // The project data passes on the provider's error and hands out nothing. The failed attempt must
  // not be remembered, or the retry below would fail too.
  EXPECT_EQ(data->SystemFields(ServerLink(), &kept), E_ACCESSDENIED);
  EXPECT_FALSE(kept);

  // The next request tries again and keeps what it builds.
  sf_doubles::SetProviderFails(false);
  ASSERT_EQ(data->SystemFields(ServerLink(), &kept), S_OK);
  ASSERT_TRUE(kept);
  CComPtr<IProjectSystemFields> again;
  ASSERT_EQ(data->SystemFields(ServerLink(), &again), S_OK);
  // The same pointer twice shows that the second request was served from what the project data
  // keeps, not from a second build.
  EXPECT_EQ(kept.get(), again.get());
  EXPECT_TRUE(again->ServerLinkHasUserSession());
  // The project data holds its own reference, so the object would outlive kept and again; it is
  // released explicitly.
  data->ReleaseSystemFields();
}

// ---- Stored lookup and field property ----

class SystemFieldsLookupTest : public sf_test::SystemFieldsTest {
 protected:
  // The base fixture is set up first, since Build works on it. Three rows are given, but two of
  // them name one field in different case, so the object ends with two fields.
  void SetUp() override {
    SystemFieldsTest::SetUp();
    section.rows = {
        Row(u"BG_SUMMARY", u"BUG", {{u"SF_USER_LABEL", u"Summary"}, {u"SF_IS_REQUIRED", u"Y"}}),
        Row(u"BG_STATUS", u"BUG", {{u"SF_USER_LABEL", u"Status"}}),
        // The same field again in other case: the one read last is kept.
        Row(u"bg_status", u"BUG", {{u"SF_USER_LABEL", u"State"}}),
    };
    fields_ = Build();
    ASSERT_TRUE(fields_);
  }
};

TEST_F(SystemFieldsLookupTest, NamesMatchWithoutRegardToCase) {
  const std::pair<const char16_t*, const char16_t*> spellings[] = {
      {u"BG_SUMMARY", u"SF_USER_LABEL"}, {u"bg_summary", u"sf_user_label"}, {u"Bg_Summary", u"Sf_User_Label"}};
  for (const auto& [field, property] : spellings) {
    SCOPED_TRACE(sf_test::Narrow(Text(CBstr(field))));
    EXPECT_EQ(Text(fields_->GetStoredFieldProperty(field, property)), u"Summary");
    // The stored lookup and the field property must agree here, and both must ignore case in the
    // field name as well as in the property name.
    EXPECT_EQ(Text(fields_->GetFieldProperty(field, property)), u"Summary");
    EXPECT_TRUE(fields_->FieldExists(field));
  }
}

TEST_F(SystemFieldsLookupTest, TheSameFieldReadTwiceKeepsTheLastDefinition) {
  EXPECT_EQ(Text(fields_->GetFieldProperty(u"BG_STATUS", u"SF_USER_LABEL")), u"State");
  CBstrList all;
  // An empty selection asks for every field, so the list shows what is really stored.
  ASSERT_EQ(fields_->GetFieldList(CBstr(), all), S_OK);
  // Three rows give two names. The later row replaces the label and also the spelling of the name,
  // hence "bg_status" and not "BG_STATUS".
  EXPECT_EQ(Texts(all), (std::vector<std::u16string>{u"BG_SUMMARY", u"bg_status"}));
}

TEST_F(SystemFieldsLookupTest, UnknownNamesAndOtherPropertiesAreEmpty) {
  // The cases cover a property that is no stored column, an empty property, an empty field, an
  // unknown field, and SF_USER, which is only the beginning of SF_USER_LABEL: names must match as
  // a whole. Each gives empty text, not an error.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"BG_SUMMARY", u"SF_REFERENCE_ID_COLUMN"}, {u"BG_SUMMARY", u""}, {u"", u"SF_USER_LABEL"},
      {u"BG_NOTHING", u"SF_USER_LABEL"},          {u"BG_SUMMARY", u"SF_USER"}};
  for (const auto& [field, property] : cases) {
    SCOPED_TRACE(sf_test::Narrow(Text(CBstr(field)) + u"." + Text(CBstr(property))));
    EXPECT_EQ(Text(fields_->GetStoredFieldProperty(field, property)), u"");
    EXPECT_EQ(Text(fields_->GetFieldProperty(field, property)), u"");
  }
  EXPECT_FALSE(fields_->FieldExists(u"BG_NOTHING"));
  EXPECT_FALSE(fields_->FieldExists(u""));
}

TEST_F(SystemFieldsLookupTest, TheRuntimeReachesThePropertyThroughItsInterface) {
  CComPtr<_IKxSystemFieldsAccess> access;
  ASSERT_EQ(fields_->QueryInterface(KxIidOf<_IKxSystemFieldsAccess>(), reinterpret_cast<void**>(&access)), S_OK);
  // A raw BSTR is used because the interface hands the string to its caller, who then owns it and
  // has to free it.
  BSTR value = nullptr;
  ASSERT_EQ(access->FieldProperty(kxtest::Bstr(u"bg_summary"), kxtest::Bstr(u"sf_is_required"), &value), S_OK);
  EXPECT_EQ(kxtest::TakeText(value), u"Y");
  EXPECT_EQ(access->FieldProperty(kxtest::Bstr(u"BG_SUMMARY"), kxtest::Bstr(u"SF_USER_LABEL"), nullptr), E_POINTER);
  CComPtr<IDispatch> none;
  // The object answers for its own access interface but offers no IDispatch.
  EXPECT_EQ(fields_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

// ---- Selections ----

class SystemFieldsSelectionTest : public sf_test::SystemFieldsTest {
 protected:
  // The rows differ on purpose: SF_EDIT_MASK is filled in two of six, TS_NAME has a lower-case "y"
  // and no SF_IS_VIRTUAL value, and the user fields have no SF_IS_VIRTUAL value either. The
  // expected lists below depend on these gaps.
  void SetUp() override {
    SystemFieldsTest::SetUp();
    section.rows = {
        Row(u"BG_BUG_ID", u"BUG", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {u"SF_EDIT_MASK", u"999"}}),
        Row(u"BG_SEVERITY", u"BUG", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}),
        Row(u"BG_USER_01", u"BUG", {{u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}}),
        Row(u"RQ_REQ_ID", u"REQ", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}),
        Row(u"RQ_USER_01", u"REQ", {{u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_EDIT_MASK", u"AA"}}),
        Row(u"TS_NAME", u"TEST", {{u"SF_IS_SYSTEM", u"y"}}),
    };
    fields_ = Build();
    ASSERT_TRUE(fields_);
  }
  std::vector<std::u16string> Select(const CBstr& selection) {
    // The call is checked with EXPECT because an ASSERT cannot leave a function that returns a
    // value; after a failure the caller compares whatever the list holds.
    CBstrList names;
    EXPECT_EQ(fields_->GetFieldList(selection, names), S_OK);
    return Texts(names);
  }
};

// Take the negated case: table "!BUG" drops the three defect fields, and "!y" on SF_IS_SYSTEM
// drops RQ_REQ_ID with "Y" and TS_NAME with "y", as case is ignored. RQ_USER_01 with "N" is what
// remains.
TEST_F(SystemFieldsSelectionTest, RecordsAreAlternativesAndConditionsOfOneRecordAllHold) {
  struct Case {
    const char* what;
    CBstr selection;
    std::vector<std::u16string> expected;
  } cases[] = {
      {"defect fields, then requirement user fields",
       Selection({{{u"SF_TABLE_NAME", u"BUG"}}, {{u"SF_TABLE_NAME", u"REQ"}, {u"SF_IS_SYSTEM", u"N"}}}),
       {u"BG_BUG_ID", u"BG_SEVERITY", u"BG_USER_01", u"RQ_USER_01"}},
      {"values ignore case", Selection({{{u"sf_table_name", u"test"}, {u"SF_IS_SYSTEM", u"Y"}}}), {u"TS_NAME"}},
      {"\"!\" alone: column not empty", Selection({{{u"SF_EDIT_MASK", u"!"}}}), {u"BG_BUG_ID", u"RQ_USER_01"}},
      {"\"\": column empty", Selection({{{u"SF_EDIT_MASK", u""}}}),
       {u"BG_SEVERITY", u"BG_USER_01", u"RQ_REQ_ID", u"TS_NAME"}},
      {"negated value", Selection({{{u"SF_TABLE_NAME", u"!BUG"}, {u"SF_IS_SYSTEM", u"!y"}}}), {u"RQ_USER_01"}},
      {"empty selection: every field", CBstr(),
       {u"BG_BUG_ID", u"BG_SEVERITY", u"BG_USER_01", u"RQ_REQ_ID", u"RQ_USER_01", u"TS_NAME"}},
      {"a column that is no system-field column fails its record",
       Selection({{{u"SF_TABLE_NAME", u"BUG"}, {u"SF_REFERENCE_ID_COLUMN", u""}}, {{u"SF_TABLE_NAME", u"TEST"}}}),
       {u"TS_NAME"}},
      {"a record without conditions selects nothing", Selection({{}}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An unknown column is not treated as an empty one: SF_REFERENCE_ID_COLUMN with the condition
    // "" still fails the BUG record, while the next record goes on to select TS_NAME.
    EXPECT_EQ(Select(c.selection), c.expected);
  }
}

TEST_F(SystemFieldsSelectionTest, ASelectionThatIsNoRecordTextSelectsNothing) {
  // The first text is cut off in its only record, the second after a complete one. The complete
  // record does not count: the selection is refused as a whole.
  for (const char16_t* text : {u"{SF_TABLE_NAME:BUG", u"{SF_TABLE_NAME:BUG}{SF_IS_SYSTEM"}) {
    SCOPED_TRACE(sf_test::Narrow(text));
    // The list starts with an entry so that the last check can show that a failed call leaves the
    // caller's list as it was.
    CBstrList names{CBstr(u"kept")};
    EXPECT_EQ(fields_->GetFieldList(text, names), static_cast<HRESULT>(0x800413EC));
    EXPECT_EQ(sf_test::TakeErrorDescription(), u"The field selection is not a valid record text.");
    EXPECT_EQ(Texts(names), std::vector<std::u16string>{u"kept"});
  }
}

// Each selection is run against the six rows instead of being compared as text. BUG_LINK leaves
// out BG_BUG_ID while REQ_TRACE keeps RQ_REQ_ID. TS_NAME has no SF_IS_VIRTUAL value, so the
// records for RUN cannot demand "N" there.
TEST_F(SystemFieldsSelectionTest, TheSelectionOfAFieldObjectListNamesItsTables) {
  struct Case {
    const char16_t* table;
    bool related;
    std::vector<std::u16string> expected;
  } cases[] = {
      {u"BUG", false, {u"BG_BUG_ID", u"BG_SEVERITY", u"BG_USER_01"}},
      // A defect link adds the defect's stored system fields but its id, and its active user fields.
      {u"BUG_LINK", true, {u"BG_SEVERITY", u"BG_USER_01"}},
      {u"REQ_TRACE", true, {u"RQ_REQ_ID", u"RQ_USER_01"}},
      {u"RUN", true, {u"TS_NAME"}},
      {u"CRITERION_COVERAGE", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sf_test::Narrow(Text(CBstr(c.table))));
    // Starts as the opposite of the expected value, so a function that did not write the flag
    // would be noticed.
    bool related = !c.related;
    const CBstr selection = CSystemFields::BuildFieldListSelection(c.table, &related);
    EXPECT_EQ(related, c.related);
    EXPECT_EQ(Select(selection), c.expected);
  }
}

TEST_F(SystemFieldsSelectionTest, TheTestSetTestSelectionHasItsFiveFurtherRecords) {
  bool related = false;
  CFRec reader(CSystemFields::BuildFieldListSelection(u"TESTCYCL", &related));
  EXPECT_TRUE(related);
  std::vector<std::u16string> records;
  // ReadRecord gives 1 for each record it could read; any other result ends the loop.
  while (reader.ReadRecord() == 1) {
    std::u16string record;
    // Attributes are read by position because the second record holds SF_COLUMN_NAME three times,
    // which a lookup by name could not tell apart. As all conditions of a record must hold, the
    // three negations together exclude three fields.
    for (int i = 0; i < reader.GetNumberOfAttributes(); ++i)
      record += Text(CBstr(reader.GetAttributeName(i))) + u"=" + Text(CBstr(reader.GetValuePos(i))) + u";";
    records.push_back(record);
  }
  EXPECT_EQ(records, (std::vector<std::u16string>{
                         u"SF_TABLE_NAME=TESTCYCL;",
                         u"SF_TABLE_NAME=TEST;SF_IS_SYSTEM=Y;SF_IS_VIRTUAL=N;SF_COLUMN_NAME=!TS_TEST_ID;"
                         u"SF_COLUMN_NAME=!TS_ATTACHMENT;SF_COLUMN_NAME=!TS_TEST_VER_STAMP;",
                         u"SF_TABLE_NAME=TEST;SF_IS_SYSTEM=N;SF_IS_ACTIVE=Y;",
                         u"SF_TABLE_NAME=TEST;SF_IS_SYSTEM=N;SF_IS_ACTIVE=N;",
                         u"SF_TABLE_NAME=TEST_CONFIGS;SF_IS_VIRTUAL=N;",
                         u"SF_TABLE_NAME=CYCLE;SF_IS_ACTIVE=Y;SF_IS_VIRTUAL=N;",
                     }));
}

// The last pair shows that the replacement of the table by its base depends on case: "BUG_LINK"
// becomes "LINK", but "bug_link" is passed through as it is.
TEST_F(SystemFieldsSelectionTest, TheFirstRecordSelectsTheBaseOfLinkAndCoverageTables) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"BUG_LINK", u"LINK"},           {u"REQ_COVERAGE_TYPE", u"REQ_COVER"}, {u"TEST_COVERAGE_TYPE", u"REQ_COVER"},
      {u"BPM_LINK", u"BPM_LINKS"},      {u"BUG", u"BUG"},                     {u"bug_link", u"bug_link"}};
  for (const auto& [table, first] : cases) {
    SCOPED_TRACE(sf_test::Narrow(Text(CBstr(table))));
    // The flag for related tables is optional; a null pointer is accepted when only the selection
    // is wanted.
    CFRec reader(CSystemFields::BuildFieldListSelection(table, nullptr));
    ASSERT_EQ(reader.ReadRecord(), 1);
    EXPECT_EQ(Text(CBstr(reader.GetValue(u"SF_TABLE_NAME"))), first);
  }
}

TEST_F(SystemFieldsSelectionTest, PerTableMapsHoldEveryFieldOfTheTable) {
  // Replaces the rows of SetUp, so the object has to be built again before the maps are read.
  section.rows = {
      Row(u"BG_SUMMARY", u"BUG", {{u"SF_IS_REQUIRED", u"y"}, {u"SF_ROOT_ID", u"12"}}),
      Row(u"BG_STATUS", u"BUG", {{u"SF_IS_REQUIRED", u"Yes"}}),
      Row(u"TS_NAME", u"TEST", {{u"SF_IS_REQUIRED", u"Y"}}),
  };
  fields_ = Build();
  ASSERT_TRUE(fields_);
  CSystemFields::RequiredFieldsMap required;
  fields_->GetRequiredFieldsMap(u"bug", required);
  // The size is checked before the entries are, since operator[] of a standard map adds a missing
  // key: a lost BG_STATUS would then read as false and pass.
  EXPECT_EQ(required.size(), 2u);
  EXPECT_TRUE(required[CBstr(u"bg_summary")]);
  // Only "Y" in either case means required; "Yes" does not, yet the field still has its entry in
  // the map.
  EXPECT_FALSE(required[CBstr(u"BG_STATUS")]);
  CSystemFields::RootIdsMap rootIds;
  fields_->GetRootIdsMap(u"BUG", rootIds);
  EXPECT_EQ(rootIds.size(), 2u);
  EXPECT_EQ(Text(rootIds[CBstr(u"BG_SUMMARY")]), u"12");
  // A field without a root id is kept in the map with empty text, so its presence says nothing
  // about a root.
  EXPECT_EQ(Text(rootIds[CBstr(u"BG_STATUS")]), u"");
}

}  // namespace
