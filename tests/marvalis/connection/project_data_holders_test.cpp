// The project data's holders over doubles: what is made on first use, what a failure leaves, what
// a reference taken earlier keeps, and what the shutdown drops.
#include <functional>

#include "connection_seams.h"
#include "plain_list_double.h"
#include "project_data_fixture.h"

namespace pd_test {
namespace {

using pd_doubles::CustomizationDouble;
using pd_doubles::script;
using pd_doubles::SystemFieldsDouble;

// The casts are unchecked. They hold because the installed makers create nothing but these
// doubles.
CustomizationDouble* AsDouble(IProjectCustomization* root) { return static_cast<CustomizationDouble*>(root); }
SystemFieldsDouble* AsDouble(IProjectSystemFields* fields) { return static_cast<SystemFieldsDouble*>(fields); }

// Gives each test a freshly entered project data and checks afterwards that every double is gone.
// A reference leaked by a holder shows up as a count above zero in TearDown, even if the test
// itself passed.
class HolderTest : public ProjectDataTest {
 protected:
  void SetUp() override {
    ProjectDataTest::SetUp();
    // Comes after the base SetUp, because entering needs the project map.
    data_ = Enter(kKey, false, session_);
    ASSERT_FALSE(data_.IsNull());
  }
  void TearDown() override {
    // The test's reference goes before the map is destroyed. The counts are read last, when
    // neither data_ nor the map can still keep a project data, and with it its doubles, alive.
    data_ = ProjectDataRef();
    ProjectDataTest::TearDown();
    EXPECT_EQ(pd_doubles::customizationsAlive, 0);
    EXPECT_EQ(pd_doubles::systemFieldsAlive, 0);
    EXPECT_EQ(pd_doubles::alertManagersAlive, 0);
  }

  // A record within a record: DATACONST holds the encoded inner record, whose two entries the
  // project properties test reads back as its parameters.
  std::u16string session_ = kx::test::WriteWithCFRec(
      {{u"DATACONST", kx::test::WriteWithCFRec({{u"ALPHA", u"1"}, {u"Beta", u"two"}})}});
  ProjectDataRef data_;
};

// ---- Customization ----

TEST_F(HolderTest, PeekBeforeAnyRootIsAFailure) {
  // Peeking must not make a root. The lookup by key tells two cases apart: a key that was entered
  // but has no root yet gives the same E_FAIL as the peek, while a key that was never entered
  // gives a code of its own.
  CComPtr<IProjectCustomization> root;
  EXPECT_EQ(data_->PeekCustomization(nullptr), E_POINTER);
  EXPECT_EQ(data_->PeekCustomization(&root), E_FAIL);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(CProjectData::GetCustomizationByKey(kKey, &root), E_FAIL);
  EXPECT_EQ(CProjectData::GetCustomizationByKey(CBstr(u"x@@y@@z"), &root), KX_HR(0x80041392u));
}

TEST_F(HolderTest, FirstUseInitialisesAndLoadsOnceEveryCallHandsTheLinkOver) {
  CComPtr<IProjectCustomization> first;
  CComPtr<IDispatch> permissions;
  ASSERT_EQ(data_->GetCustomization(link_, &first, &permissions), S_OK);
  ASSERT_NE(first, nullptr);
  // The permissions are the very object the double made in its constructor, so comparing pointers
  // is enough.
  EXPECT_EQ(permissions.p, AsDouble(first)->permissions.p);
  CComPtr<IProjectCustomization> second;
  ASSERT_EQ(data_->GetCustomization(link_, &second), S_OK);
  EXPECT_EQ(first.p, second.p);
  EXPECT_EQ(AsDouble(first)->initialized, 1);
  EXPECT_EQ(AsDouble(first)->loaded, 1);
  // Both calls set the link, the one that made the root and the one that found it, while
  // initialising and loading stay at one.
  EXPECT_EQ(AsDouble(first)->linksSet, 2);
  // Counted: the holder's reference and the two handed out.
  EXPECT_EQ(AsDouble(first)->Count(), 3);

  CComPtr<IProjectCustomization> peeked;
  ASSERT_EQ(data_->PeekCustomization(&peeked), S_OK);
  EXPECT_EQ(peeked.p, first.p);
  EXPECT_EQ(AsDouble(first)->Count(), 4);
  EXPECT_EQ(data_->GetCustomization(link_, nullptr), E_POINTER);
}

TEST_F(HolderTest, ARootFoundByKeyOutlivesTheProjectData) {
  // Taken while this test's project data is already alive, so its end shows as one less.
  const LONG before = CProjectData::LiveCount();
  CComPtr<IProjectCustomization> made;
  ASSERT_EQ(data_->GetCustomization(link_, &made), S_OK);
  // Leaves the holder's reference as the only one, so that the lookup by key below has to supply
  // the reference that keeps the root alive.
  made.Release();
  CComPtr<IProjectCustomization> root;
  // The key differs from the entered one in case alone, so this also pins that the lookup ignores
  // case.
  ASSERT_EQ(CProjectData::GetCustomizationByKey(CBstr(u"SRV.corp.example@@default@@demo"), &root), S_OK);
  ASSERT_NE(root, nullptr);

  // The map and data_ both hold the project data, so both have to let go before it is destroyed.
  EXPECT_TRUE(Leave(kKey));
  data_ = ProjectDataRef();
  EXPECT_EQ(CProjectData::LiveCount(), before - 1);  // the project data is gone
  EXPECT_EQ(AsDouble(root)->closed, 2);              // the last leave and the destruction closed it
  CComPtr<IDispatch> face;
  EXPECT_EQ(root->GetDispatch(&face), S_OK);  // still usable
  EXPECT_EQ(pd_doubles::customizationsAlive, 1);
  // The holder's reference went with the project data; what is left is the one the lookup handed
  // out.
  EXPECT_EQ(AsDouble(root)->Count(), 1);
}

TEST_F(HolderTest, AFailingFirstUseIsAnsweredAndTheNextUseStartsAgain) {
  struct Case {
    const char* name;
    std::atomic<int>* failures;
    HRESULT expected;
    // How many loads the failed root saw, or -1 when the maker threw and no root came into being.
    // The sign decides which serial the retry must have.
    int loadsOfFailed;
  };
  const Case cases[] = {
      {"Initialize", &script.initializeFailures, E_ACCESSDENIED, 0},
      {"Load", &script.loadFailures, KX_HR(0x80040400u), 1},
      {"maker throws", &script.customizationThrows, E_ACCESSDENIED, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *c.failures = 1;
    // The made count runs on across cases, so serials are compared with its value here. If it is
    // 5, a root that fails in Initialize or LoadFirst is number 6 and the retry makes number 7. A
    // throwing maker constructs nothing, so the retry makes number 6.
    const int madeBefore = pd_doubles::customizationsMade;
    CComPtr<IProjectCustomization> root;
    EXPECT_EQ(data_->GetCustomization(link_, &root), c.expected);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(pd_doubles::customizationsAlive, 0);  // nothing kept
    EXPECT_EQ(data_->PeekCustomization(&root), E_FAIL);

    // The scripted failure was used up by the first call, so this one goes through without any
    // change to the script.
    ASSERT_EQ(data_->GetCustomization(link_, &root), S_OK);
    EXPECT_EQ(AsDouble(root)->serial, madeBefore + (c.loadsOfFailed < 0 ? 1 : 2));
    EXPECT_EQ(AsDouble(root)->initialized, 1);
    EXPECT_EQ(AsDouble(root)->loaded, 1);
    root.Release();
    data_->Shutdown();
    // Shutdown closes the root but keeps it: a later use finds it again.
    ASSERT_EQ(data_->PeekCustomization(&root), S_OK);
    EXPECT_EQ(AsDouble(root)->closed, 1);
    root.Release();
    // Make room for the next case: a project data whose root is gone.
    data_ = ProjectDataRef();
    EXPECT_TRUE(Leave(kKey));
    data_ = Enter(kKey, false, session_);
  }
}

TEST_F(HolderTest, WithoutMakersTheHoldersAnswerNotImplemented) {
  // Takes the makers away while the project data stays entered, so each holder is asked for
  // something that nobody can build.
  pd_doubles::Uninstall();
  struct Case {
    const char* name;
    // The lambdas capture nothing and so convert to plain function pointers. Each one owns its out
    // pointer, which keeps the cases free of each other's results.
    HRESULT (*ask)(CProjectData&, const CRemApiLinkXPtr&);
    const char16_t* description;
  };
  const Case cases[] = {
      {"customization",
       [](CProjectData& data, const CRemApiLinkXPtr& link) {
         CComPtr<IProjectCustomization> root;
         return data.GetCustomization(link, &root);
       },
       u"The project customization is not available."},
      {"customization list",
       [](CProjectData& data, const CRemApiLinkXPtr& link) {
         // This fails at the root, before any list is read, so the id does not matter and the
         // description is that of the customization.
         CComPtr<IDispatch> list;
         return data.GetCustomizationList(3, link, &list);
       },
       u"The project customization is not available."},
      {"system fields",
       [](CProjectData& data, const CRemApiLinkXPtr& link) {
         CComPtr<IProjectSystemFields> fields;
         return data.SystemFields(link, &fields);
       },
       u"System fields are not available."},
      {"alert manager",
       [](CProjectData& data, const CRemApiLinkXPtr& link) {
         CComPtr<IDispatch> manager;
         return data.GetAlertManager(link, &manager);
       },
       u"The alert manager is not available."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier case left behind, so the description read below must come from this
    // call.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(c.ask(*data_, link_), E_NOTIMPL);
    EXPECT_EQ(TakeErrorDescription(), c.description);
  }
  // Puts the doubles' makers back, the state in which SetUp left them, before the fixture tears
  // down.
  pd_doubles::Install();
}

TEST_F(HolderTest, CustomizationListIsReadByIdAndAnUnreadableListIsAnError) {
  CComPtr<IDispatch> list;
  // No root exists yet: asking for a list makes one, which the peek below then finds.
  ASSERT_EQ(data_->GetCustomizationList(42, link_, &list), S_OK);
  EXPECT_NE(list, nullptr);
  CComPtr<IProjectCustomization> root;
  ASSERT_EQ(data_->PeekCustomization(&root), S_OK);
  // One list asked for by its number, and the link handed over once.
  EXPECT_EQ(AsDouble(root)->com->lists->asked, std::vector<LONG>{42});
  EXPECT_EQ(AsDouble(root)->linksSet, 1);

  script.listReadable = false;
  // Emptied first, so that a null pointer after the failing call shows that nothing was handed
  // out.
  list.Release();
  SetErrorInfo(0, nullptr);
  // The lists double answers E_INVALIDARG; the project data turns that into its own code and
  // leaves a description with it.
  EXPECT_EQ(data_->GetCustomizationList(43, link_, &list), KX_HR(0x800403FEu));
  EXPECT_NE(TakeErrorDescription(), u"<none>");
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(data_->GetCustomizationList(43, link_, nullptr), E_POINTER);
}

// ---- Entity subtypes ----

TEST_F(HolderTest, EntitySubtypeIsFoundByIdIgnoringCase) {
  script.subtypes[u"BUG"] = {u"Main", u"Secondary"};
  CComPtr<IList> subtypes;
  ASSERT_EQ(data_->GetEntityCustomizationSubtypes(CBstr(u"BUG"), link_, &subtypes), S_OK);
  LONG count = 0;
  ASSERT_EQ(subtypes->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);

  CComPtr<IDispatch> subtype;
  // The case differs from the scripted id on purpose.
  ASSERT_EQ(data_->GetEntitySubtype(CBstr(u"BUG"), CBstr(u"SECONDARY"), link_, &subtype), S_OK);
  CComPtr<IProjectCustomization> root;
  ASSERT_EQ(data_->PeekCustomization(&root), S_OK);
  // Read after GetEntitySubtype, because the types double makes new objects on every call and
  // keeps those of the latest. Index 1 is Secondary, and what comes back is the entity subtype
  // inside it, not the customization subtype itself.
  const auto& made = AsDouble(root)->com->types->made[u"BUG"];
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(subtype.p, made[1]->entitySubtype.p);

  subtype.Release();
  SetErrorInfo(0, nullptr);
  // An id that matches nothing in a well-formed list has its own code and text, unlike the E_FAIL
  // for a list holding other things.
  EXPECT_EQ(data_->GetEntitySubtype(CBstr(u"BUG"), CBstr(u"Third"), link_, &subtype), KX_HR(0x800413ECu));
  EXPECT_EQ(TakeErrorDescription(), u"The specified subtype does not exist.");
  EXPECT_EQ(subtype, nullptr);
}

TEST_F(HolderTest, SubtypeListsHoldingOtherThingsFail) {
  script.subtypes[u"REQ"] = {u"Folder"};
  CComPtr<IProjectCustomization> root;
  ASSERT_EQ(data_->GetCustomization(link_, &root), S_OK);
  CComPtr<IDispatch> subtype;
  // A reference into the types double, good for as long as root keeps it alive. What is assigned
  // here is added to each list the double makes from then on.
  auto& extras = AsDouble(root)->com->types->extraItems;

  extras = {_variant_t(7L)};  // not an object
  // The id matches no subtype, so the search passes Folder and reaches the extra item. The answer
  // is then E_FAIL and not the code for a missing subtype.
  EXPECT_EQ(data_->GetEntitySubtype(CBstr(u"REQ"), CBstr(u"Other"), link_, &subtype), E_FAIL);
  CComPtr<pd_doubles::ListCom> plain = kxtest::MakeFake<pd_doubles::ListCom>();
  extras = {_variant_t(static_cast<IDispatch*>(static_cast<IList*>(plain.p)))};  // not a subtype
  EXPECT_EQ(data_->GetEntitySubtype(CBstr(u"REQ"), CBstr(u"Other"), link_, &subtype), E_FAIL);
  // A match before such an item is still found.
  EXPECT_EQ(data_->GetEntitySubtype(CBstr(u"REQ"), CBstr(u"folder"), link_, &subtype), S_OK);
  EXPECT_NE(subtype, nullptr);

  // The types section now answers with an object that lacks ICustomizationTypes, so the call fails
  // before any subtype list is asked for.
  script.typesAnswerTypesInterface = false;
  CComPtr<IList> subtypes;
  EXPECT_EQ(data_->GetEntityCustomizationSubtypes(CBstr(u"REQ"), link_, &subtypes), E_FAIL);
}

TEST_F(HolderTest, EntitySubtypesAreANewPlainListOfTheEntitySubtypeObjects) {
  connection_test::FakePlainLists lists;
  script.subtypes[u"BUG"] = {u"Main", u"Secondary"};
  // An entity that is known but has no subtypes. The types double answers it with an empty list,
  // whereas a name absent from the script gives E_INVALIDARG.
  script.subtypes[u"RUN"] = {};
  CComPtr<IList> subtypes;
  ASSERT_EQ(data_->GetEntitySubtypes(CBstr(u"BUG"), link_, &subtypes), S_OK);
  ASSERT_TRUE(subtypes);
  CComPtr<IProjectCustomization> root;
  ASSERT_EQ(data_->PeekCustomization(&root), S_OK);
  // The reference follows the map entry, whose contents the next call for BUG replaces. The
  // comparisons below therefore come before the second call.
  const auto& made = AsDouble(root)->com->types->made[u"BUG"];
  ASSERT_EQ(made.size(), 2u);
  const std::vector<_variant_t> items = connection_test::ListItems(subtypes);
  ASSERT_EQ(items.size(), 2u);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].vt, VT_DISPATCH) << i;
    // The items are the entity subtypes themselves, in the order of the customization's list.
    EXPECT_EQ(items[i].pdispVal, made[i]->entitySubtype.p) << i;
  }
  // Not the customization's own list: a new one every call.
  CComPtr<IList> again;
  ASSERT_EQ(data_->GetEntitySubtypes(CBstr(u"BUG"), link_, &again), S_OK);
  EXPECT_NE(again.p, subtypes.p);
  again.Release();
  ASSERT_EQ(data_->GetEntitySubtypes(CBstr(u"RUN"), link_, &again), S_OK);
  EXPECT_TRUE(connection_test::ListItems(again).empty());
  EXPECT_EQ(data_->GetEntitySubtypes(CBstr(u"RUN"), link_, nullptr), E_POINTER);
}

TEST_F(HolderTest, EntitySubtypesFailForListsHoldingOtherThingsAndPassFailuresOn) {
  connection_test::FakePlainLists lists;
  script.subtypes[u"REQ"] = {u"Folder"};
  CComPtr<IProjectCustomization> root;
  ASSERT_EQ(data_->GetCustomization(link_, &root), S_OK);
  auto& extras = AsDouble(root)->com->types->extraItems;
  // A value that is neither null nor a real object shows that a failing call sets the out pointer
  // to null and does not merely leave it alone. It is a raw pointer because a smart pointer would
  // try to release it.
  IList* subtypes = reinterpret_cast<IList*>(0x1);

  extras = {_variant_t(7L)};  // a number
  EXPECT_EQ(data_->GetEntitySubtypes(CBstr(u"REQ"), link_, &subtypes), E_FAIL);
  EXPECT_EQ(subtypes, nullptr);
  CComPtr<pd_doubles::ListCom> plain = kxtest::MakeFake<pd_doubles::ListCom>();
  extras = {_variant_t(static_cast<IDispatch*>(static_cast<IList*>(plain.p)))};  // an object, not a subtype
  EXPECT_EQ(data_->GetEntitySubtypes(CBstr(u"REQ"), link_, &subtypes), E_FAIL);
  // Without this the cases below would fail over the extra item and not for the reason each one
  // sets up.
  extras.clear();

  struct Case {
    const char* what;
    std::function<void()> arrange;
    HRESULT expected;
  };
  // The order matters: the loop puts the types flag back after each case but not the plain list
  // maker, so the case that removes the maker comes last.
  const Case cases[] = {
      {"unknown entity", [] {}, E_INVALIDARG},  // the types double's answer
      {"no types section", [] { script.typesAnswerTypesInterface = false; }, E_FAIL},
      {"no plain lists", [] { Global::SetPlainListMaker(nullptr); }, E_NOTIMPL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    // The expected code picks the entity: just the first case expects E_INVALIDARG, and it gets a
    // name the script does not hold.
    const CBstr entity(c.expected == E_INVALIDARG ? u"NOSUCH" : u"REQ");
    subtypes = reinterpret_cast<IList*>(0x1);
    EXPECT_EQ(data_->GetEntitySubtypes(entity, link_, &subtypes), c.expected);
    EXPECT_EQ(subtypes, nullptr);
    script.typesAnswerTypesInterface = true;
  }
}

TEST_F(HolderTest, AnExceptionWhileLookingForASubtypeIsAnUnexpectedError) {
  // The list is searched in order and Broken throws when its id is read. Manual comes before it
  // and is found without touching it; the search for Scripted has to pass it and fails.
  script.subtypes[u"TEST"] = {u"Manual", u"Broken", u"Scripted"};
  script.throwingIds = {u"Broken"};
  CComPtr<IDispatch> subtype;
  EXPECT_EQ(data_->GetEntitySubtype(CBstr(u"TEST"), CBstr(u"Manual"), link_, &subtype), S_OK);
  subtype.Release();
  SetErrorInfo(0, nullptr);
  // The double throws a standard exception, not a COM error. It must not leave the call, which
  // answers with a code and a description.
  EXPECT_EQ(data_->GetEntitySubtype(CBstr(u"TEST"), CBstr(u"Scripted"), link_, &subtype), KX_HR(0x80041388u));
  EXPECT_NE(TakeErrorDescription(), u"<none>");
  EXPECT_EQ(subtype, nullptr);
}

// ---- System fields ----

TEST_F(HolderTest, SystemFieldsAreCountedAndAReleasedObjectStaysUsable) {
  CComPtr<IProjectSystemFields> before;
  ASSERT_EQ(data_->SystemFields(link_, &before), S_OK);
  CComPtr<IProjectSystemFields> again;
  ASSERT_EQ(data_->SystemFields(link_, &again), S_OK);
  EXPECT_EQ(before.p, again.p);
  EXPECT_EQ(AsDouble(before)->linksSet, 0);  // its link has a session: kept

  // Drops the project data's reference alone. The two taken above, before and again, keep the old
  // object alive, which is why its count is 2.
  data_->ReleaseSystemFields();
  EXPECT_EQ(AsDouble(before)->Use(), AsDouble(before)->serial);
  EXPECT_EQ(AsDouble(before)->Count(), 2);  // only ours are left
  CComPtr<IProjectSystemFields> after;
  ASSERT_EQ(data_->SystemFields(link_, &after), S_OK);
  EXPECT_NE(after.p, before.p);
  // The old object, still held here, and its successor live side by side.
  EXPECT_EQ(pd_doubles::systemFieldsAlive, 2);

  // An object whose link lost its user session gets the caller's link.
  AsDouble(after)->hasSession = false;
  // Lets go of the old object, so that the next call's result is plainly the new one.
  again.Release();
  ASSERT_EQ(data_->SystemFields(link_, &again), S_OK);
  EXPECT_EQ(again.p, after.p);
  // The object is kept and given a new link, not replaced. Setting the link also gives the double
  // its session back.
  EXPECT_EQ(AsDouble(after)->linksSet, 1);
  EXPECT_EQ(data_->SystemFields(link_, nullptr), E_POINTER);
}

TEST_F(HolderTest, AThrowingSystemFieldsMakerLeavesNothingAndTheNextCallRetries) {
  // The maker's COM error must come back as the result of the call. The script holds one throw, so
  // the second call makes the object, which shows that the failure was not remembered.
  script.systemFieldsThrows = 1;
  CComPtr<IProjectSystemFields> fields;
  EXPECT_EQ(data_->SystemFields(link_, &fields), E_ACCESSDENIED);
  EXPECT_EQ(fields, nullptr);
  EXPECT_EQ(pd_doubles::systemFieldsAlive, 0);
  ASSERT_EQ(data_->SystemFields(link_, &fields), S_OK);
  EXPECT_NE(fields, nullptr);
}

// ---- Alert manager and project properties ----

TEST_F(HolderTest, AlertManagerIsMadeOnceResetByShutdownAndReleased) {
  EXPECT_EQ(data_->GetAlertManager(link_, nullptr), E_POINTER);
  script.alertManagerFailures = 1;
  CComPtr<IDispatch> first;
  // The null pointer call above has not used up the scripted failure, so it strikes here, and
  // nothing is kept from it.
  EXPECT_EQ(data_->GetAlertManager(link_, &first), E_OUTOFMEMORY);
  EXPECT_EQ(pd_doubles::alertManagersAlive, 0);
  ASSERT_EQ(data_->GetAlertManager(link_, &first), S_OK);
  CComPtr<IDispatch> second;
  ASSERT_EQ(data_->GetAlertManager(link_, &second), S_OK);
  EXPECT_EQ(first.p, second.p);
  // Leaves two references, first and the project data's, for the exact counts below.
  second.Release();

  // The counter is never reset, so the test looks at the difference.
  const int resets = pd_doubles::alertListResets;
  data_->Shutdown();
  EXPECT_EQ(pd_doubles::alertListResets, resets + 1);
  EXPECT_EQ(pd_doubles::RefCountOf(first), 2);  // shutdown keeps the manager
  data_->ReleaseAlertManager();
  EXPECT_EQ(pd_doubles::RefCountOf(first), 1);
}

TEST_F(HolderTest, ProjectPropertiesComeFromTheDataConstantsRecord) {
  EXPECT_EQ(data_->get_ProjectProperties(nullptr), E_POINTER);
  CComPtr<IDispatch> first;
  ASSERT_EQ(data_->get_ProjectProperties(&first), S_OK);
  CComPtr<IProjectProperties> properties;
  ASSERT_EQ(first.QueryInterface(&properties), S_OK);
  // Written in another case than the record's Beta, as parameter names are matched without regard
  // to case.
  _variant_t name(u"beta");
  BSTR value = nullptr;
  ASSERT_EQ(properties->get_ParamValue(name, &value), S_OK);
  EXPECT_EQ(kxtest::TakeText(value), u"two");
  LONG count = 0;
  ASSERT_EQ(properties->get_Count(&count), S_OK);
  // ALPHA and Beta, the two entries of the inner record.
  EXPECT_EQ(count, 2);

  CComPtr<IDispatch> again;
  ASSERT_EQ(data_->get_ProjectProperties(&again), S_OK);
  EXPECT_EQ(again.p, first.p);
  // Ours (first, properties, again) and the project data's.
  EXPECT_EQ(pd_doubles::RefCountOf(first), 4);
  // Shutdown drops the project data's reference; the next use makes a new object.
  data_->Shutdown();
  // One less than before: first, properties and again still hold the old object.
  EXPECT_EQ(pd_doubles::RefCountOf(first), 3);
  CComPtr<IDispatch> after;
  ASSERT_EQ(data_->get_ProjectProperties(&after), S_OK);
  EXPECT_NE(after.p, first.p);
  // Unchanged, since the new object is a separate one and the old one is not taken up again.
  EXPECT_EQ(pd_doubles::RefCountOf(first), 3);
}

// ---- Shutdown ----

TEST_F(HolderTest, ShutdownDropsSystemFieldsThenResetsAlertsThenClosesTheCustomization) {
  CComPtr<IProjectSystemFields> fields;
  ASSERT_EQ(data_->SystemFields(link_, &fields), S_OK);
  fields.Release();  // the project data's reference is the only one left
  CComPtr<IDispatch> manager;
  ASSERT_EQ(data_->GetAlertManager(link_, &manager), S_OK);
  CComPtr<IProjectCustomization> root;
  ASSERT_EQ(data_->GetCustomization(link_, &root), S_OK);
  data_->SetKeyMapping(CBstr(u"A"), CBstr(u"1"));

  // Started after the set-up, so the list holds just what the shutdown causes.
  pd_doubles::StartRecording();
  data_->Shutdown();
  EXPECT_EQ(pd_doubles::StopRecording(),
            (std::vector<std::string>{"system fields deleted", "alert list reset", "customization closed"}));
  // The mapping is emptied as well: -1 is the answer for a key that is not there.
  EXPECT_EQ(Text(data_->GetKeyMapping(CBstr(u"A"))), u"-1");
  // What the destruction releases is still held after the shutdown.
  EXPECT_EQ(pd_doubles::RefCountOf(manager), 2);
  EXPECT_EQ(AsDouble(root)->Count(), 2);
  manager.Release();
  root.Release();
}

// ---- Key mapping and hierarchy tree managers ----

TEST_F(HolderTest, KeyMapping) {
  EXPECT_EQ(Text(data_->GetKeyMapping(CBstr(u"T1"))), u"-1");
  data_->SetKeyMapping(CBstr(u"T1"), CBstr(u"100"));
  data_->SetKeyMapping(CBstr(u"T2"), CBstr(u"200"));
  data_->SetKeyMapping(CBstr(u"t1"), CBstr(u"101"));  // keys ignore case: overwritten
  EXPECT_EQ(Text(data_->GetKeyMapping(CBstr(u"T1"))), u"101");

  // Neither value is stored. One contains 200 and the other is the start of it, so a match on part
  // of a value would wrongly remove T2.
  data_->RemoveKeyMappingByValue(CBstr(u"X200"));
  data_->RemoveKeyMappingByValue(CBstr(u"20"));
  EXPECT_EQ(Text(data_->GetKeyMapping(CBstr(u"T2"))), u"200");  // values match exactly only
  data_->SetKeyMapping(CBstr(u"T3"), CBstr(u"200"));
  data_->RemoveKeyMappingByValue(CBstr(u"200"));
  // T2 and T3 now share a value and one removal must take exactly one of them. The test leaves
  // open which, so that it does not depend on the order of the mapping.
  const bool t2Gone = Text(data_->GetKeyMapping(CBstr(u"T2"))) == u"-1";
  const bool t3Gone = Text(data_->GetKeyMapping(CBstr(u"T3"))) == u"-1";
  EXPECT_TRUE(t2Gone != t3Gone);  // the first match only

  data_->RemoveKeyMapping(CBstr(u"T1"));
  EXPECT_EQ(Text(data_->GetKeyMapping(CBstr(u"T1"))), u"-1");
  data_->SetKeyMapping(CBstr(u"T4"), CBstr(u"4"));
  data_->Shutdown();
  EXPECT_EQ(Text(data_->GetKeyMapping(CBstr(u"T4"))), u"-1");
}

TEST_F(HolderTest, HierarchyTreeManagersKeepTheFirstNodeAndForgetALists) {
  // A plain pointer to a manager that belongs to the project data. It must not be used once the
  // project data is gone.
  CBaseHierarchyTreeManager* tests = data_->GetHierarchyTreeManager(1);
  ASSERT_NE(tests, nullptr);
  EXPECT_EQ(data_->GetHierarchyTreeManager(1), tests);
  EXPECT_NE(data_->GetHierarchyTreeManager(2), tests);

  CComPtr<pd_doubles::ListCom> first = kxtest::MakeFake<pd_doubles::ListCom>();
  CComPtr<pd_doubles::ListCom> second = kxtest::MakeFake<pd_doubles::ListCom>();
  CComPtr<pd_doubles::ListCom> other = kxtest::MakeFake<pd_doubles::ListCom>();
  EXPECT_EQ(tests->RegisterNode(static_cast<IList*>(first.p), 12), S_OK);
  // The id is already taken, so the call succeeds but keeps the first node. The counts below show
  // it: 2 for first, held here and by the manager, and 1 for second.
  EXPECT_EQ(tests->RegisterNode(static_cast<IList*>(second.p), 12), S_OK);
  EXPECT_EQ(tests->RegisterNode(static_cast<IList*>(other.p), 13), S_OK);
  EXPECT_EQ(pd_doubles::RefCountOf(static_cast<IList*>(first.p)), 2);
  EXPECT_EQ(pd_doubles::RefCountOf(static_cast<IList*>(second.p)), 1);  // not kept
  EXPECT_TRUE(tests->HasNode(12));
  EXPECT_FALSE(tests->HasNode(14));

  // One text with ids separated by commas; both nodes are released, not just hidden from HasNode.
  EXPECT_EQ(tests->ForgetNodes(CBstr(u"12,13")), S_OK);
  EXPECT_EQ(pd_doubles::RefCountOf(static_cast<IList*>(first.p)), 1);
  EXPECT_EQ(pd_doubles::RefCountOf(static_cast<IList*>(other.p)), 1);
  EXPECT_FALSE(tests->HasNode(12));
  EXPECT_FALSE(tests->HasNode(13));
  // An id already forgotten, an empty part and a part that is no number are all passed over
  // without an error.
  EXPECT_EQ(tests->ForgetNodes(CBstr(u"12,,x")), S_OK);  // nothing left to forget

  // The project data releases what its managers still hold when it goes.
  EXPECT_EQ(tests->RegisterNode(static_cast<IList*>(first.p), 20), S_OK);
  // Both holds have to go, the map's and the test's, before the project data ends and lets go of
  // node 20. The count then falls back to the test's own reference.
  EXPECT_TRUE(Leave(kKey));
  data_ = ProjectDataRef();
  EXPECT_EQ(pd_doubles::RefCountOf(static_cast<IList*>(first.p)), 1);
}

}  // namespace
}  // namespace pd_test
