// The field value checks that ask the project's customization (users, subtypes, requirement types,
// by-code values, table labels, lists), against the loopback test server: the project's real
// customization root loads its sections from the server's answer; the field definitions are the
// fixture's. Also the field objects' IsValidValue over the same project, and checks racing a
// reload of the customization.
#include <atomic>
#include <thread>

#include "connection/project_data.h"
#include "customization/customization.h"
#include "customization/customization_subtype.h"
#include "customization/section_text.h"
#include "customization_root.h"
#include "support/marvalis/field_objects_fixture.h"
#include "kx/codepage.h"
#include "support/marvalis/lists_text.h"
#include "metadata/entity_subtype.h"
#include "metadata/object_type_manager.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "metadata_entity_subtypes.h"
#include "support/cfrec_items.h"
#include "support/com_text.h"
#include "support/error_codes.h"
#include "support/link_answers.h"
#include "support/reload_race.h"
#include "support/server/fields_section.h"
#include "support/string_text.h"
#include "support/marvalis/types_text.h"
#include "support/marvalis/users_text.h"

namespace fieldtest {
namespace {

// The decimal notes give the low word of each code: 0x03FF is 1023 and 0x0519 is 1305.
const HRESULT kNoNode = KX_HR(0x800403FF);        // 1023
const HRESULT kVerified = KX_HR(0x80040519);      // 1305
using kxtest::kInvalidParam;

// The first record pairs each column name with itself and so acts as the heading of the rows after
// it. Those rows give BUG the label Defect and TEST the label Test, which is what lets the text
// "Defect" be turned back into BUG.
std::u16string TablesData() {
  return kx::test::WriteWithCFRec({{u"TB_TABLE_NAME", u"TB_TABLE_NAME"}, {u"TB_USER_LABEL", u"TB_USER_LABEL"}}) +
         kx::test::WriteWithCFRec({{u"TB_TABLE_NAME", u"BUG"}, {u"TB_USER_LABEL", u"Defect"}}) +
         kx::test::WriteWithCFRec({{u"TB_TABLE_NAME", u"TEST"}, {u"TB_USER_LABEL", u"Test"}});
}

// The customization answer: users alice and bob, the list Priority (root 100: High, Urgent and,
// unless told otherwise, Low), the requirement type 3, the test subtypes MANUAL and AUTO, the
// table labels.
std::string CustomizationAnswer(bool withLow = true) {
  std::u16string nodes = kxtest::PriorityNodes();
  if (!withLow) {
    // The row must equal the one inside PriorityNodes character for character. If it did not, find
    // would return npos and erase would throw std::out_of_range, so a change to that list shows up
    // here at once.
    const std::u16string low = kxtest::NodeRow(u"102", u"100", u"Low", u"1");
    nodes.erase(nodes.find(low), low.size());
  }
  const std::vector<std::u16string> lists = {kxtest::ListRecord(u"Priority", nodes)};
  kxtest::UserRow alice, bob;
  alice.name = u"alice";
  bob.name = u"bob";
  const std::u16string types = typestest::TypesText(
      u"t-1", {{u"REQ", typestest::TypeRecord(u"3", u"Functional")},
               {u"TEST", typestest::Entity(u"MANUAL", {typestest::SubtypeRecord(u"MANUAL", u"Manual"),
                                                       typestest::SubtypeRecord(u"AUTO", u"Automated")})}});
  // The Fields section carries no definitions, because the fields under test come from Fields() of
  // the fixture. The other four sections are what the lookups ask.
  const std::u16string answer = kx::test::WriteWithCFRec(
      {{u"Fields", KxFromUtf8(kxtest::FieldsSectionText("f-1", {}))},
       {u"Users", kxtest::UsersSectionText(u"u-1", {alice, bob})},
       {u"Lists", kxtest::ListsText(lists)},
       {u"Types", types},
       {u"Tables", std::u16string(Global::MakeSectionText(u"tb-1", TablesData().c_str()).GetString())}});
  return KxToUtf8(answer);
}

// Runs field checks against a customization loaded from the loopback server. SetUp queues the
// answer and obtains the project data, the customization and the system fields in that order.
// Verify makes one check and keeps its outcome in stored and error, and Run compares a table of
// cases with them.
class FieldLookupsTest : public FieldObjectsTest {
 protected:
  // The definitions come in contrasting pairs, so that one attribute decides the outcome.
  // BG_PRIORITY and BG_LOOSE share root 100 and differ in SF_IS_VERIFY, as BG_RESPONSIBLE and
  // BG_OWNER do among the user fields. BG_PRIORITIES adds the multiple-value flag. Root 100 must
  // stay the root of the list Priority in CustomizationAnswer.
  Definitions Fields() const override {
    return {
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_PRIORITY"}, {u"SF_USER_LABEL", u"Priority"},
         {u"SF_COLUMN_TYPE", u"char"}, {u"SF_ROOT_ID", u"100"}, {u"SF_IS_VERIFY", u"Y"},
         {u"SF_EDIT_STYLE", u"ListCombo"}},
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_PRIORITIES"}, {u"SF_USER_LABEL", u"Priorities"},
         {u"SF_COLUMN_TYPE", u"char"}, {u"SF_ROOT_ID", u"100"}, {u"SF_IS_VERIFY", u"Y"},
         {u"SF_IS_MULTIVALUE", u"Y"}},
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_LOOSE"}, {u"SF_USER_LABEL", u"Loose"},
         {u"SF_COLUMN_TYPE", u"char"}, {u"SF_ROOT_ID", u"100"}, {u"SF_IS_VERIFY", u"N"}},
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_RESPONSIBLE"}, {u"SF_COLUMN_TYPE", u"char"},
         {u"SF_EDIT_STYLE", u"UserCombo"}, {u"SF_IS_VERIFY", u"Y"}},
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_OWNER"}, {u"SF_COLUMN_TYPE", u"char"},
         {u"SF_EDIT_STYLE", u"UserCombo"}, {u"SF_IS_VERIFY", u"N"}},
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_SEVERITY_CODE"}, {u"SF_COLUMN_TYPE", u"number"},
         {u"SF_REFERENCE_TABLE", u"PRIORITIES"}, {u"SF_REFERENCE_NAME_COLUMN", u"PR_NAME"}},
        {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_TYPE"}, {u"SF_COLUMN_TYPE", u"char"}},
        {{u"SF_TABLE_NAME", u"REQ"}, {u"SF_COLUMN_NAME", u"RQ_TYPE_ID"}, {u"SF_COLUMN_TYPE", u"number"},
         {u"SF_EDIT_STYLE", u"ReqTypeCombo"}, {u"SF_IS_VERIFY", u"Y"}},
        {{u"SF_TABLE_NAME", u"LINK"}, {u"SF_COLUMN_NAME", u"LN_ENTITY_TYPE"}, {u"SF_COLUMN_TYPE", u"char"}},
    };
  }
  void SetUp() override {
    FieldObjectsTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // looked for here before its server and link are used.
    if (HasFatalFailure()) return;
    Global::CreateObjectTypeManager();
    // The makers have to be in place before GetCustomization below, so that the project gets the
    // real customization and subtype objects.
    seams_.Install(&Global::SetCustomizationMaker, &Global::MakeCustomization);
    seams_.Install(&Global::SetEntitySubtypeMaker, &Global::MakeEntitySubtype);
    // By-code values are answered by a handler and not by the customization text. Code 1 stands
    // for Low and 5 for High, so the name "High" is stored as "5".
    Server().SetCallHandler("GetByCodeValue", [](const kxtest::ServerCall&) {
      return kxtest::TextAnswer(kxtest::ByCodeAnswerRecord("PRIORITIES", "PR_NAME", {{1, "Low"}, {5, "High"}}));
    });
    // The answer is queued before the customization is first asked for, so that it is there when
    // the sections are requested.
    Server().Enqueue("GetProjectCustomizationData", kxtest::TextAnswer(CustomizationAnswer()));
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data_), S_OK);
    CComPtr<IProjectCustomization> root;
    ASSERT_EQ(data_->GetCustomization(ServerLink(), &root), S_OK);
    // The project hands out IProjectCustomization, while the race test needs Load of
    // ICustomization3. The way from one to the other goes through the dispatch object.
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(root->GetDispatch(&dispatch), S_OK);
    ASSERT_EQ(dispatch.QueryInterface(&customization_), S_OK);
    ASSERT_EQ(Global::GetProjectSystemFields(ServerLink(), fields_), S_OK);
  }
  void TearDown() override {
    // The objects are let go from the dependent to the base: the fields, the customization, then
    // the project data. The base TearDown comes last, because it ends the fixture they were
    // obtained from.
    fields_ = nullptr;
    customization_.Release();
    data_ = ProjectDataRef();
    FieldObjectsTest::TearDown();
  }
  // Checks one text as a user's input and leaves the outcome in the members. stored takes the text
  // as the check left it, and error takes the description on failure and is emptied on success, so
  // nothing from an earlier case remains.
  HRESULT Verify(const char16_t* field, const std::u16string& given) {
    CBstr text;
    const HRESULT hr = fields_->VerifyFieldValue(caller_, field, _variant_t(given.c_str()), text, false, -1, ServerLink());
    stored = kxtest::Text(text);
    error = FAILED(hr) ? TakeErrorDescription() : std::u16string();
    return hr;
  }

  struct Case {
    const char16_t* field;
    std::u16string given;
    HRESULT result;
    std::u16string expected;  // the stored text, or the error's description
  };
  // The expected result, not the actual one, chooses what expected is compared with. A case that
  // wrongly succeeds is therefore compared with an empty error and reports both mismatches.
  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(KxToUtf8(std::u16string(c.field) + u" " + c.given));
      EXPECT_EQ(Verify(c.field, c.given), c.result);
      EXPECT_EQ(SUCCEEDED(c.result) ? stored : error, c.expected);
    }
  }

  ProjectDataRef data_;
  CComPtr<ICustomization3> customization_;
  CComPtr<CSystemFields> fields_;
  CBase caller_;
  // Both are overwritten by each Verify, so a test must read them before its next call.
  std::u16string stored, error;
};

// Each kind of lookup has its own way of failing. An unknown user gives kNoNode, an unknown
// subtype or requirement type kInvalidParam, and an unknown by-code name kVerified, because "Nope"
// is then judged as an integer. An unknown table label is no failure: "Nothing" is stored as
// given. Known values take the customization's spelling, so "BOB" becomes "bob" and "manual"
// becomes "MANUAL".
TEST_F(FieldLookupsTest, UsersSubtypesTypesCodesAndLabelsComeFromTheCustomization) {
  Run({
      {u"BG_RESPONSIBLE", u"[CurrentUser]", S_OK, u"[CurrentUser]"},
      {u"BG_RESPONSIBLE", u"BOB", S_OK, u"bob"},
      {u"BG_RESPONSIBLE", u"x", kNoNode, u"x is not in the users list"},
      {u"BG_OWNER", u"x", S_OK, u"x"},
      {u"TS_TYPE", u"manual", S_OK, u"MANUAL"},
      {u"TS_TYPE", u"x", kInvalidParam, u"The specified subtype does not exist."},
      {u"RQ_TYPE_ID", u"3", S_OK, u"3"},
      {u"RQ_TYPE_ID", u"77", kInvalidParam, u"The specified type <77> does not exist."},
      {u"RQ_TYPE_ID", u"abc", kInvalidParam, u"The specified type <abc> does not exist."},
      {u"BG_SEVERITY_CODE", u"High", S_OK, u"5"},
      {u"BG_SEVERITY_CODE", u"Nope", kVerified, u"'Nope' is not a valid integer value."},
      {u"LN_ENTITY_TYPE", u"Defect", S_OK, u"BUG"},
      {u"LN_ENTITY_TYPE", u"Nothing", S_OK, u"Nothing"},
  });
}

TEST_F(FieldLookupsTest, WithoutTheStrictFlagAnUnknownUserIsKept) {
  CBstr text(u"x");
  _variant_t value(u"x");
  // The last argument is the strict flag. With it off, the unknown user "x" passes even though the
  // field is verified, and the text stays as it was given.
  EXPECT_EQ(fields_->CheckFieldValue(caller_, u"BG_RESPONSIBLE", value.GetVARIANT(), text, true, -1, ServerLink(), false),
            S_OK);
  EXPECT_EQ(std::u16string(text.GetString()), u"x");
  // Without the check-users flag a verified user field asks nothing: even strict, any text passes.
  EXPECT_EQ(fields_->CheckFieldValue(caller_, u"BG_RESPONSIBLE", value.GetVARIANT(), text, false, -1, ServerLink(), true),
            S_OK);
}

// Matching ignores case and stores the list's own spelling. In the field of multiple values each
// part between semicolons is matched by itself, so "high;Low" becomes "High;Low", while a single
// unknown part refuses the whole text. BG_LOOSE names the same list but is not verified, so "Nope"
// is kept.
TEST_F(FieldLookupsTest, ListFieldsTakeTheListsSpellingOrRefuseWhatIsNotInIt) {
  Run({
      {u"BG_PRIORITY", u"high", S_OK, u"High"},
      {u"BG_PRIORITY", u"urgent", S_OK, u"Urgent"},
      {u"BG_PRIORITY", u"Nope", kNoNode, u"Field < Priority > requires a value from the corresponding list"},
      {u"BG_PRIORITIES", u"high;Low", S_OK, u"High;Low"},
      {u"BG_PRIORITIES", u"high;Nope", kNoNode, u"Field < Priorities > requires a value from the corresponding list"},
      {u"BG_LOOSE", u"Nope", S_OK, u"Nope"},
  });
}

TEST_F(FieldLookupsTest, AVerifiedListFieldWhoseListIsMissingRefusesEveryValue) {
  // The field's check over a root id that names no list of the customization.
  CBstr text(u"High");
  _variant_t value(u"High");
  // Root 999 is passed where the other calls pass -1. "High" is in the list of the field's own
  // root 100, so the refusal shows that a given root takes the place of the defined one.
  EXPECT_EQ(fields_->CheckFieldValue(caller_, u"BG_PRIORITY", value.GetVARIANT(), text, true, 999, ServerLink(), true),
            kNoNode);
  EXPECT_EQ(TakeErrorDescription(), u"Field < Priority > requires a value from the corresponding list");
}

TEST_F(FieldLookupsTest, TheFieldObjectsOfTheTableCheckThroughTheProject) {
  CComPtr<IList> list;
  ASSERT_EQ(fields_->GetFieldsList(u"BUG", ServerLink(), &list), S_OK);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  CComPtr<IKxField> priority, responsible;
  // The items of the list count from 1, so the loop runs up to and including count.
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    ASSERT_EQ(list->get_Item(i, &item), S_OK);
    CComPtr<IKxField> field;
    // pdispVal belongs to the variant, which is cleared at the end of each turn. QueryInterface
    // gives field a reference of its own, and priority and responsible keep theirs after the loop.
    ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<IKxField>(), reinterpret_cast<void**>(&field)), S_OK);
    kxtest::OutBstr name;
    ASSERT_EQ(field->get_Name(&name), S_OK);
    if (name.Text() == u"BG_PRIORITY") priority = field;
    if (name.Text() == u"BG_RESPONSIBLE") responsible = field;
  }
  // Both fields must have been found before they are used below, since a name missing from the
  // list would leave its pointer null.
  ASSERT_TRUE(priority && responsible);
  EXPECT_EQ(priority->IsValidValue(_variant_t(u"high"), nullptr), S_OK);
  EXPECT_EQ(priority->IsValidValue(_variant_t(u"Nope"), nullptr), kNoNode);
  EXPECT_EQ(TakeErrorDescription(), u"Field < Priority > requires a value from the corresponding list");
  EXPECT_EQ(responsible->IsValidValue(_variant_t(u"alice"), nullptr), S_OK);
  EXPECT_EQ(responsible->IsValidValue(_variant_t(u"mallory"), nullptr), kNoNode);
}

// Checks on several threads while the test thread reloads the customization, whose answers take
// "Low" out of the list Priority and put it back in turn: "high" and "bob" pass throughout, "Nope"
// fails throughout, "low" passes or fails as the customization of the moment says.
TEST_F(FieldLookupsTest, ChecksDuringAReloadAnswerAsTheOldOrTheNewCustomization) {
  // Readers on several threads add to this counter, hence the atomic. It is compared with zero
  // once the race has returned.
  std::atomic<int> wrong{0};
  kxtest::RaceReadersAgainstReloads(
      [&](int reader) {
        // Odd readers check the list field and even readers the user field, so that both the lists
        // and the users are read while they are being replaced.
        CComPtr<IKxField> field = Field(reader % 2 ? u"BG_PRIORITY" : u"BG_RESPONSIBLE", false);
        // A missing field is counted as wrong and ends this reader's turn, because the calls below
        // would use a null pointer.
        if (!field) {
          ++wrong;
          return;
        }
        const HRESULT good = field->IsValidValue(_variant_t(reader % 2 ? u"high" : u"bob"), nullptr);
        const HRESULT bad = field->IsValidValue(_variant_t(u"Nope"), nullptr);
        if (good != S_OK || bad != kNoNode) ++wrong;
        if (reader % 2) {
          const HRESULT low = field->IsValidValue(_variant_t(u"low"), nullptr);
          // Either answer is right for "low", since the reader cannot know which customization is
          // current. Another code would mean that the check met neither the old state nor the new
          // one.
          if (low != S_OK && low != kNoNode) ++wrong;
        }
      },
      [&](int round) {
        // Each reload needs its own answer, queued before Load asks for it. Odd rounds keep Low in
        // the list and even rounds leave it out, so the last round has to be odd for the final
        // check on "low" to hold.
        Server().Enqueue("GetProjectCustomizationData", kxtest::TextAnswer(CustomizationAnswer(round % 2 == 1)));
        EXPECT_EQ(customization_->Load(), S_OK);
      },
      20, 3, 10);
  EXPECT_EQ(wrong.load(), 0);
  // After the last reload (Low back in the list) the answer is the new customization's.
  CComPtr<IKxField> field = Field(u"BG_PRIORITY", false);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->IsValidValue(_variant_t(u"low"), nullptr), S_OK);
}

}  // namespace
}  // namespace fieldtest
