// The customization root over the logged-in server link: its section table (creation order,
// initialisation, links), the getters of sections it cannot hand out, the released root, IsChanged.
#include <functional>

#include "customization_fixture.h"
#include "customization_business_views.h"
#include "customization_entities.h"
#include "customization_fields.h"
#include "customization_kpi_types.h"
#include "customization_lists.h"
#include "customization_rbt.h"
#include "customization_report_templates.h"
#include "section_doubles.h"
#include "support/marvalis/users_text.h"
#include "support/error_codes.h"

namespace custtest {
namespace {

typedef CustomizationSectionId Id;

using kxtest::kNotInitialized;
// Both "not initialized" cases carry the same HRESULT, kNotInitialized. Only the description tells
// them apart: this text for a root found released, the section's own text for a missing section.
constexpr char16_t kCodeMapText[] = u"Unexpected Error : error code has no string attached";

// Relies on the section ids running without gaps from 0 to kCustomizationSectionCount - 1, since
// each index is cast straight to an id. The tests that loop over Section() rest on the same rule.
std::vector<Id> AllSections() {
  std::vector<Id> ids;
  for (int i = 0; i < kCustomizationSectionCount; ++i) ids.push_back(static_cast<Id>(i));
  return ids;
}

// A getter of the root and the display name of its "not initialized" error; `checked` when it
// answers the released root's error first.
struct Getter {
  // Shown through SCOPED_TRACE, so a failure inside the loop names the getter it came from.
  const char* name;
  // Answers only the HRESULT. Whatever the getter hands out is dropped inside the call, so a row
  // leaves no reference behind in the loop.
  std::function<HRESULT(CCustomization&)> call;
  // Not unique per row: the logged-in user reports the users' text and the entity-table getters
  // report the permissions' text, because that is the section each of them needs.
  std::u16string missingText;
  bool checked;
  // The section has its own class: only a released root answers the error.
  bool ownClass = false;
};

// Deduces the interface from the member pointer, so getters with different out parameters fit the
// one function type that the table stores.
template <class I>
std::function<HRESULT(CCustomization&)> Get(HRESULT (CCustomization::*getter)(I**)) {
  return [getter](CCustomization& root) {
    // A fresh pointer for each call, released when the lambda returns. Without that, a handed-out
    // section would keep an extra reference past the check.
    CComPtr<I> out;
    return (root.*getter)(&out);
  };
}

// Each row gives name, call, missing text, checked and ownClass in that order. Rows that stop
// after checked keep ownClass false, which makes them the ones expected to fail on a root that is
// still live. A new getter needs a row here to be covered by both the missing-section test and the
// released-root test.
std::vector<Getter> Getters() {
  return {
      {"Fields", Get(&CCustomization::get_Fields), u"Customization fields are not initialized.", true, true},
      {"Lists", Get(&CCustomization::get_Lists), u"Customization lists are not initialized.", true, true},
      {"Permissions", Get(&CCustomization::get_Permissions), u"Permissions are not initialized.", false, true},
      {"Users", Get(&CCustomization::get_Users), u"Users are not initialized.", true, true},
      {"UsersGroups", Get(&CCustomization::get_UsersGroups), u"Users groups are not initialized.", true, true},
      {"Actions", Get(&CCustomization::get_Actions), u"Actions are not initialized.", false, true},
      {"MailConditions", Get(&CCustomization::get_MailConditions), u"Mail Conditions are not initialized.", true, true},
      {"Types", Get(&CCustomization::get_Types), u"Customization Types are not initialized.", true, true},
      {"RBT", Get(&CCustomization::get_RBT), u"Customization RBT are not initialized.", true, true},
      {"EntityAttributes", Get(&CCustomization::get_EntityAttributes),
       u"Customization Entity Attributes are not initialized.", true, true},
      {"Relations", Get(&CCustomization::get_Relations), u"Customization Relations are not initialized.", true, true},
      {"KPITypes", Get(&CCustomization::get_KPITypes), u"KPI Types are not initialized.", true, true},
      {"ReportProjectTemplates", Get(&CCustomization::get_ReportProjectTemplates),
       u"Report Project Templates are not initialized.", true, true},
      {"EntitiesMetadata", Get(&CCustomization::get_EntitiesMetadata), u"Entities Metadata are not initialized.", true, true},
      {"BusinessViews", Get(&CCustomization::get_BusinessViews), u"BusinessViews are not initialized.", false, true},
      {"BreakdownTypes", Get(&CCustomization::GetBreakdownTypes), u"Breakdown Types are not initialized.", true, true},
      {"LoggedInUser", Get(&CCustomization::get_LoggedInUser), u"Users are not initialized.", true, true},
      {"CustomizableEntitiesTables", Get(&CCustomization::get_CustomizableEntitiesTables),
       u"Permissions are not initialized.", true},
      {"SupportsKessaKPITypesEntitiesTables", Get(&CCustomization::get_SupportsKessaKPITypesEntitiesTables),
       u"Permissions are not initialized.", true},
      {"SupportsMultivalueEntitiesTables", Get(&CCustomization::get_SupportsMultivalueEntitiesTables),
       u"Permissions are not initialized.", false},
      {"SupportsHistoryEntitiesTables", Get(&CCustomization::get_SupportsHistoryEntitiesTables),
       u"Permissions are not initialized.", false},
      {"SupportWorkflowEntitiesTables", Get(&CCustomization::get_SupportWorkflowEntitiesTables),
       u"Permissions are not initialized.", false},
      {"SupportsDataHidingFilterEntitiesTables", Get(&CCustomization::get_SupportsDataHidingFilterEntitiesTables),
       u"Permissions are not initialized.", false},
      {"EntityDataTables",
       [](CCustomization& root) {
         // This getter fills a string instead of an interface pointer, so it cannot go through Get
         // and needs its own lambda.
         kxtest::OutBstr tables;
         return root.get_EntityDataTables(&tables);
       },
       u"Permissions are not initialized.", true},
  };
}

// Walks the rows whose ownClass is false. On a live root these must fail with the text for the
// missing section, never with the released root's text, whatever their checked flag says.
TEST_F(CustomizationTest, SectionsWithoutTheirOwnClassAnswerTheirMissingSectionError) {
  CComPtr<CCustomization> root = MakeRoot();
  for (const Getter& getter : Getters()) {
    // A section with its own class is handed out by a live root, so its getter would not give the
    // error expected below.
    if (getter.ownClass) continue;
    SCOPED_TRACE(getter.name);
    EXPECT_EQ(getter.call(*root), kNotInitialized);
    EXPECT_EQ(TakeErrorDescription(), getter.missingText);
  }
  // Every section exists behind the contract all the same.
  for (int i = 0; i < kCustomizationSectionCount; ++i) EXPECT_NE(root->Section(static_cast<Id>(i)), nullptr) << i;
}

// Covers a getter with checked set to false: it works on the live root, and after the release it
// still answers its own section's text instead of the general one.
TEST_F(CustomizationTest, ThePermissionsSectionIsHandedOutUntilTheRootIsReleased) {
  CComPtr<CCustomization> root = MakeRoot();
  CComPtr<ICustomizationPermissions> permissions;
  ASSERT_EQ(root->get_Permissions(&permissions), S_OK);
  EXPECT_NE(permissions, nullptr);
  // Drops the first section before the root closes, so the later call starts from an empty pointer
  // and the test holds no reference of its own across the release.
  permissions.Release();
  // Has to come before CloseProject, which releases the root only for this kind of client. With
  // another client type the root would stay usable and the next assertion would stop the test.
  SetClientType(u"Zenthra Client UI");
  root->CloseProject();
  ASSERT_TRUE(root->IsReleased());
  // Not checked for the released flag: the missing section answers.
  EXPECT_EQ(root->get_Permissions(&permissions), kNotInitialized);
  EXPECT_EQ(TakeErrorDescription(), u"Permissions are not initialized.");
}

TEST_F(CustomizationTest, TheFieldsSectionIsHandedOutWithItsInternalInterfaces) {
  CComPtr<CCustomization> root = MakeRoot();
  CComPtr<ICustomizationFields> fields;
  ASSERT_EQ(root->get_Fields(&fields), S_OK);
  // Asks the section itself for its further interfaces. The root's getter promises only the first
  // one, while other callers reach the newer and internal ones by QueryInterface.
  CComPtr<ICustomizationFields3> latest;
  EXPECT_EQ(fields.QueryInterface(&latest), S_OK);
  CComPtr<IByCodeCustomization> byCode;
  EXPECT_EQ(fields.QueryInterface(&byCode), S_OK);
  CComPtr<ICustomizationFieldsInternal> internal;
  ASSERT_EQ(fields.QueryInterface(&internal), S_OK);
  kxtest::OutBstr digest;
  ASSERT_EQ(internal->GetDigest(&digest), S_OK);
  // This is the digest of a section that has not loaded any text yet.
  EXPECT_EQ(digest.Text(), u"@$@");
}

// Puts a checked and an unchecked getter side by side, so one release shows both descriptions for
// the same HRESULT.
TEST_F(CustomizationTest, TheGroupsAndActionsSectionsAreHandedOutUntilTheRootIsReleased) {
  CComPtr<CCustomization> root = MakeRoot();
  CComPtr<ICustomizationUsersGroups> groups;
  ASSERT_EQ(root->get_UsersGroups(&groups), S_OK);
  CComPtr<ICustomizationUsersGroups3> latestGroups;
  EXPECT_EQ(groups.QueryInterface(&latestGroups), S_OK);
  CComPtr<ICustomizationActions> actions;
  ASSERT_EQ(root->get_Actions(&actions), S_OK);
  EXPECT_NE(actions, nullptr);
  // Both pointers are emptied here because the same variables receive the results of the calls on
  // the released root.
  groups.Release();
  actions.Release();
  SetClientType(u"Zenthra Client UI");
  root->CloseProject();
  ASSERT_TRUE(root->IsReleased());
  // The groups' getter checks the released flag; the actions' getter finds its section missing.
  EXPECT_EQ(root->get_UsersGroups(&groups), kNotInitialized);
  EXPECT_EQ(TakeErrorDescription(), kCodeMapText);
  EXPECT_EQ(root->get_Actions(&actions), kNotInitialized);
  EXPECT_EQ(TakeErrorDescription(), u"Actions are not initialized.");
}

// The section being handed out and the user being known are two separate steps: the getter for the
// section works at once, while the logged-in user needs the section's text to be loaded first.
TEST_F(CustomizationTest, TheUsersSectionIsHandedOutAndGivesTheLoggedInUserOnceLoaded) {
  CComPtr<CCustomization> root = MakeRoot();
  CComPtr<ICustomizationUsers> users;
  ASSERT_EQ(root->get_Users(&users), S_OK);
  ASSERT_TRUE(users);
  CComPtr<ICustomizationUser> me;
  EXPECT_EQ(root->get_LoggedInUser(&me), static_cast<HRESULT>(0x80040528));  // 1320: not loaded yet
  EXPECT_EQ(TakeErrorDescription(), u"The specified user does not exist.");
  // Loads the text straight into the section, so no server answer has to be queued. The session's
  // user is the second entry, which shows that the user is looked up by name and not taken from
  // the first place.
  ASSERT_EQ(root->Section(Id::kUsers)->LoadSection(CBstr(
                kxtest::UsersSectionText(u"u-1", {{.name = u"bob"}, {.name = u"ALICE", .group = u"8"}}).c_str())),
            S_OK);
  ASSERT_EQ(root->get_LoggedInUser(&me), S_OK);  // the session's "alice", any letter case
  kxtest::OutBstr name;
  ASSERT_EQ(me->get_Name(&name), S_OK);
  // The name comes back in the spelling of the section's text, not in that of the session.
  EXPECT_EQ(name.Text(), u"ALICE");
}

// Covers three kinds of getter on a live root: one that checks the released flag, one that does
// not, and one that fills a plain value.
TEST_F(CustomizationTest, AGetterGivenNoOutPointerAnswersEPointer) {
  CComPtr<CCustomization> root = MakeRoot();
  EXPECT_EQ(root->get_Fields(nullptr), E_POINTER);
  EXPECT_EQ(root->get_Permissions(nullptr), E_POINTER);
  EXPECT_EQ(root->get_IsChanged(nullptr), E_POINTER);
}

// Runs the whole getter table against a released root, then shows that the release is not final:
// the same object works again after Initialize.
TEST_F(CustomizationTest, AProjectClosedByAUserInterfaceClientReleasesTheRoot) {
  CComPtr<CCustomization> root = MakeRoot();
  // Written in lower case on purpose. The other tests use capitals, so together they show that the
  // client type is compared without regard to letter case.
  SetClientType(u"zenthra client ui");
  root->CloseProject();
  ASSERT_TRUE(root->IsReleased());
  for (const Getter& getter : Getters()) {
    SCOPED_TRACE(getter.name);
    EXPECT_EQ(getter.call(*root), kNotInitialized);
    // A checked getter stops at the released flag and gives the general text. An unchecked one
    // goes on to look for its section, finds none and names it.
    EXPECT_EQ(TakeErrorDescription(), getter.checked ? kCodeMapText : getter.missingText);
  }
  // Starts as the opposite of the answer expected at the end of the test, so a call that succeeds
  // without writing its result would be noticed.
  VARIANT_BOOL changed = VARIANT_TRUE;
  EXPECT_EQ(root->get_IsChanged(&changed), kNotInitialized);
  EXPECT_EQ(TakeErrorDescription(), kCodeMapText);
  // The release drops the sections themselves, not just access to them through the getters, so
  // every slot must be empty.
  for (int i = 0; i < kCustomizationSectionCount; ++i) EXPECT_EQ(root->Section(static_cast<Id>(i)), nullptr) << i;

  // A new Initialize makes it usable again.
  ASSERT_EQ(root->Initialize(ServerLink()), S_OK);
  EXPECT_FALSE(root->IsReleased());
  EXPECT_EQ(root->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
}

// The counterpart of the release test: closing the project must leave the root and its sections
// alone for other clients, including one that gives an empty type.
TEST_F(CustomizationTest, AProjectClosedByAnyOtherClientLeavesTheRootUsable) {
  for (const char16_t* type : {u"Marvalis", u"Tarnwell Client", u""}) {
    SCOPED_TRACE(kxtest::Utf8(CComBSTR(type)));
    // Each client type gets its own root, so a wrong release in one round cannot affect the next.
    CComPtr<CCustomization> root = MakeRoot();
    SetClientType(type);
    root->CloseProject();
    EXPECT_FALSE(root->IsReleased());
    // The null pointer is answered as on a root that was never closed, which shows that the getter
    // did not stop at a released flag.
    EXPECT_EQ(root->get_Fields(nullptr), E_POINTER);
    CComPtr<ICustomizationFields> fields;
    EXPECT_EQ(root->get_Fields(&fields), S_OK);
    EXPECT_TRUE(fields);
    EXPECT_NE(root->Section(Id::kFields), nullptr);
  }
}

// Checks three separate decisions of the root for each section: its place in the creation order,
// whether it is initialised, and whether a later SetServerLink reaches it. The last two do not
// cover the same sections.
TEST_F(CustomizationTest, TheRootCreatesTheSectionsInTheTableOrderAndBindsThoseItShould) {
  // Has to be in place before MakeRoot, because the sections are created while the root is being
  // set up. The same order applies in every test that uses doubles.
  SectionDoubles doubles(AllSections());
  CComPtr<CCustomization> root = MakeRoot();
  ASSERT_EQ(doubles.Made().size(), static_cast<size_t>(kCustomizationSectionCount));
  const std::u16string key = serverLink_.ProjectKey();
  for (int i = 0; i < kCustomizationSectionCount; ++i) {
    SectionDouble& made = *doubles.Made()[static_cast<size_t>(i)];
    SCOPED_TRACE(i);
    // Made() is in creation order, so comparing the position with the id proves that sections are
    // created in ascending id order.
    EXPECT_EQ(made.id, static_cast<Id>(i));
    // Entity attributes, relations and entities metadata are only created.
    const bool onlyCreated = made.id == Id::kEntityAttributes || made.id == Id::kRelations ||
                             made.id == Id::kEntitiesMetadata;
    EXPECT_EQ(made.initialized, onlyCreated ? 0 : 1);
    // The key shows that the section was initialised with this test's link. It is not compared for
    // sections that are only created, since they never received a link.
    if (!onlyCreated) { EXPECT_EQ(made.projectKey, key); }
  }

  // Sends the link a second time to a root that is already set up. Only this call is counted by
  // linksSet; the link given during initialisation is not part of that number.
  root->SetServerLink(ServerLink());
  for (const CComPtr<SectionDouble>& made : doubles.Made()) {
    SCOPED_TRACE(static_cast<int>(made->id));
    // Breakdown types and workflow are in this list although they were initialised above: they get
    // the link once and are not told about a new one. The other three never get a link at all.
    const bool keepsItsLink = made->id == Id::kBreakdownTypes || made->id == Id::kEntityAttributes ||
                              made->id == Id::kRelations || made->id == Id::kEntitiesMetadata ||
                              made->id == Id::kWorkflow;
    EXPECT_EQ(made->linksSet, keepsItsLink ? 0 : 1);
  }
}

// Fails setup at two points, while a section is being created and while a created section is being
// initialised. In both cases the root must pass the error on and let go of everything made so far.
TEST_F(CustomizationTest, TheFirstFailingSectionEndsInitializeAndDropsTheSectionsMadeBeforeIt) {
  struct Case {
    const char* name;
    Id failing;
    // True fails the creation of the section, so it never exists. False creates it and then fails
    // its initialisation.
    bool inMaker;
  };
  // A code that differs from the root's own errors seen in these tests, so finding it as the
  // result shows that it was passed on unchanged.
  const HRESULT failure = static_cast<HRESULT>(0x80040E11);
  for (const Case& c : {Case{"maker", Id::kUsers, true}, Case{"initialize", Id::kGroups, false}}) {
    SCOPED_TRACE(c.name);
    SectionDoubles doubles(AllSections());
    (c.inMaker ? doubles.Script(c.failing).makeResult : doubles.Script(c.failing).initializeResult) = failure;
    CComPtr<IProjectCustomization> made;
    // Made directly and not through MakeRoot, because here Initialize is the call under test and
    // is expected to fail.
    ASSERT_EQ(Global::MakeCustomization(&made), S_OK);
    auto* root = static_cast<CCustomization*>(made.p);
    EXPECT_EQ(root->Initialize(ServerLink()), failure);
    // Ids count from 0, so a section with id n has n sections before it. A failing maker leaves
    // those n; a failing initialisation leaves n + 1, because the failing section was already
    // made.
    const size_t expected = static_cast<size_t>(c.failing) + (c.inMaker ? 0 : 1);
    ASSERT_EQ(doubles.Made().size(), expected);
    for (const CComPtr<SectionDouble>& section : doubles.Made()) {
      // Only the test's own reference is left.
      section->AddRef();
      // Release returns the number of references left, so the pair reads the count without
      // changing it. A higher number would mean that the root still holds the section after the
      // failure.
      EXPECT_EQ(section->Release(), 1u) << static_cast<int>(section->id);
    }
    EXPECT_EQ(root->Section(Id::kLists), nullptr);
  }
}

// A getter does not trust the slot alone: it asks the section for the interface, and a section
// that declines is treated like a missing one.
TEST_F(CustomizationTest, AGetterHandsOutTheSectionThatOffersItsInterface) {
  SectionDoubles doubles({Id::kFields, Id::kRBT, Id::kPermissions});
  // Lists the interfaces the double agrees to offer. The permissions double gets no such list,
  // which sets up the refusal at the end.
  doubles.Script(Id::kFields).answers = {IID_ICustomizationFields};
  doubles.Script(Id::kRBT).answers = {IID_ICustomizationRBT2, IID_ICustomizationRBT};
  // The permissions double does not offer its interface: it is not handed out.
  CComPtr<CCustomization> root = MakeRoot();

  CComPtr<ICustomizationFields> fields;
  ASSERT_EQ(root->get_Fields(&fields), S_OK);
  // Compares object identity and not raw pointers, since one COM object may use different
  // addresses for different interfaces.
  EXPECT_TRUE(fields.IsEqualObject(doubles.Last(Id::kFields)->GetUnknown()));
  CComPtr<ICustomizationRBT> rbt;
  ASSERT_EQ(root->get_RBT(&rbt), S_OK);
  EXPECT_TRUE(rbt.IsEqualObject(doubles.Last(Id::kRBT)->GetUnknown()));
  CComPtr<ICustomizationPermissions> permissions;
  // The section exists here, yet the error is the same as for a missing section.
  EXPECT_EQ(root->get_Permissions(&permissions), kNotInitialized);
  EXPECT_EQ(permissions, nullptr);
}

// The order in which sections are asked decides the outcome when one has changed and another
// fails, because the first of the two ends the walk. The cases pin that order through pairs of
// sections.
TEST_F(CustomizationTest, IsChangedAsksTheSectionsInItsOrderUntilTheFirstChangeOrFailure) {
  const HRESULT failure = static_cast<HRESULT>(0x80040E22);
  struct Case {
    const char* name;
    std::vector<Id> changed;
    std::vector<Id> failing;
    HRESULT result;
    VARIANT_BOOL answer;
    // Sections that come after the deciding one. Their question count must stay at 0, which proves
    // that the walk stopped and not merely that the answer was right.
    std::vector<Id> notAsked;
  };
  // In the second case groups report a change first, so the failure scripted for fields is never
  // met and the result is S_OK with VARIANT_TRUE. In the third the lists fail first, so the change
  // scripted for users is never seen and the failure is returned.
  const Case cases[] = {
      {"nothing changed", {}, {}, S_OK, VARIANT_FALSE, {}},
      {"groups before fields", {Id::kGroups}, {Id::kFields}, S_OK, VARIANT_TRUE, {Id::kFields, Id::kWorkflow}},
      {"lists fail before users change", {Id::kUsers}, {Id::kLists}, failure, VARIANT_FALSE, {Id::kUsers}},
      {"workflow last", {Id::kWorkflow}, {}, S_OK, VARIANT_TRUE, {}},
      {"permissions between lists and fields", {Id::kPermissions}, {}, S_OK, VARIANT_TRUE, {Id::kFields}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New doubles for each case, so scripts and question counts do not carry over from the case
    // before.
    SectionDoubles doubles(AllSections());
    for (Id id : c.changed) doubles.Script(id).changed = true;
    for (Id id : c.failing) doubles.Script(id).changedResult = failure;
    CComPtr<CCustomization> root = MakeRoot();
    // Starts as true so that the case without changes passes only if the root writes false.
    VARIANT_BOOL changed = VARIANT_TRUE;
    EXPECT_EQ(root->get_IsChanged(&changed), c.result);
    // The answer is compared only on success, so the value in the failing row has no effect.
    if (SUCCEEDED(c.result)) { EXPECT_EQ(changed, c.answer); }
    for (Id id : c.notAsked) EXPECT_EQ(doubles.Last(id)->changeQuestions, 0) << static_cast<int>(id);
    // Sections outside the walk are never asked.
    for (Id id : {Id::kTypes, Id::kEntityAttributes, Id::kRelations, Id::kEntitiesMetadata}) {
      EXPECT_EQ(doubles.Last(id)->changeQuestions, 0) << static_cast<int>(id);
    }
  }
}

TEST_F(CustomizationTest, InitializeWithoutAConnectedProjectFails) {
  // A link that was never connected, in contrast to the logged-in one the fixture provides.
  CRemApiLinkXPtr unconnected;
  CComPtr<IProjectCustomization> made;
  ASSERT_EQ(Global::MakeCustomization(&made), S_OK);
  EXPECT_EQ(made->Initialize(unconnected), static_cast<HRESULT>(0x800403FD));
}

}  // namespace
}  // namespace custtest
