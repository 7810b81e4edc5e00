// The connection's factory properties against the loopback server, with test factory classes for
// the BUG and RESULTS slots: one factory per project session, the state checks, the unsupported
// and unbuilt entries, the extension and service factories, the favorites, the tree managers and
// several threads asking at once.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "connection/factory_class_install.h"
#include "connection/factory_getters.h"
#include "connection/tree_manager_seam.h"
#include "connection/object_type_lookup.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "factory_doubles.h"
#include "kx_connection_session_fixture.h"
#include "metadata/object_type_manager.h"
#include "metadata/object_type_registry_lookup.h"
#include "support/seam_guard.h"

namespace {

using kxtest::Bstr;
using kxtest::ErrorText;
using kxtest::FactoryDouble;
using kxtest::FactoryDoubles;

// The extension test spells the same id as text, {6A1D0C3E-1B2A-4F10-8E12-000000005101}, so the
// two must change together. The last two bytes, 0x51 and 0x01, print as 5101, the type code it is
// registered under.
constexpr CLSID kExtensionClsid = {0x6a1d0c3e, 0x1b2a, 0x4f10, {0x8e, 0x12, 0, 0, 0, 0, 0x51, 0x01}};
// The class id of the service entity (ServiceFactory).
constexpr CLSID kServiceClsid = {0x2E22AA2C, 0xBBBC, 0x4a42, {0xAF, 0x94, 0x4A, 0xB8, 0x13, 0xE1, 0xBF, 0x34}};

// SetUp calls this before each test, but the registry is shared by the process, so call_once adds
// the two types a single time and they stay for the tests that follow.
void RegisterExtensionTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    CObjectTypeManager& registry = Global::GetObjectTypeManager();
    registry.Register(5101, u"EXT_THING", u"", 30, 3, kExtensionClsid, u"EX_ID", u"", u"", false, 0);
    registry.Register(5102, u"SERVICES", u"", 30, 3, kServiceClsid, u"SV_ID", u"", u"", false, 4);
  });
}

// Written against the newest version because a pointer to a base's member converts to a pointer to
// the derived class's member, so getters from any version fit.
typedef HRESULT (IKxConnection12::*Getter)(IDispatch**);

struct NamedGetter {
  const char* name;
  Getter getter;
};

// Every factory property and the further factory entries with the same state check.
const std::vector<NamedGetter>& FactoryGetters() {
  // The macro list expands to one row for each factory property, so a property added there is
  // covered here without an edit. The entries after it are not in that list and are added by hand.
  static const std::vector<NamedGetter> getters = [] {
    std::vector<NamedGetter> all = {
#define KX_GETTER_ROW(Property, FactoryClass) {#Property, &IKxConnection12::get_##Property},
        KX_CONNECTION_FACTORY_PROPERTIES(KX_GETTER_ROW)
#undef KX_GETTER_ROW
        {"TreeManager", &IKxConnection12::get_TreeManager},
        {"TestSetTreeManager", &IKxConnection12::get_TestSetTreeManager},
        {"ServiceFactory", &IKxConnection12::get_ServiceFactory},
        {"ServiceFolderFactory", &IKxConnection12::get_ServiceFolderFactory},
        {"ServiceGroupFactory", &IKxConnection12::get_ServiceGroupFactory},
        {"ServiceChangeFactory", &IKxConnection12::get_ServiceChangeFactory},
        {"GetCommonFavoriteFolderFactory", &IKxConnection12::GetCommonFavoriteFolderFactory},
        {"GetCommonFavoriteFactory", &IKxConnection12::GetCommonFavoriteFactory},
    };
    return all;
  }();
  return getters;
}

// Each test starts with the two extra types registered and the factory doubles in place. The
// member doubles_ is constructed before SetUp and destroyed after TearDown, so the doubles are
// registered for as long as the session exists.
class ConnectionFactoriesTest : public kxtest::SessionTest {
 protected:
  void SetUp() override {
    // The order matters: the types are registered in the manager made here, and the lookup that
    // reads the registry is installed before the base class sets up the session.
    Global::CreateObjectTypeManager();
    RegisterExtensionTypes();
    seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
    kxtest::SessionTest::SetUp();
  }
  void TearDown() override {
    // Lets the cached factories go while the connection still has its link, before the base class
    // takes the session down. The connection may be null if SetUp did not get that far.
    if (connection_) Object().Link().ReleaseFactoryCache();
    kxtest::SessionTest::TearDown();
  }

  CComPtr<IKxConnection12> Factories() { return CComPtr<IKxConnection>(Connection()).try_as<IKxConnection12>(); }
  // Asks for the bug factory, checks the HRESULT and returns what was handed out, which is null
  // after a failure. The error text is added to the message to show why an unexpected answer came.
  CComPtr<IDispatch> Bug(HRESULT expected = S_OK) {
    CComPtr<IDispatch> factory;
    EXPECT_EQ(Factories()->get_BugFactory(&factory), expected) << KxToUtf8(ErrorText());
    return factory;
  }

  // The classes that have a creator in these tests. Others stay without one on purpose: the
  // requirement and favorite factories are used below to get the "is not available" answer.
  FactoryDoubles doubles_{{KxFactoryClass::kBug, KxFactoryClass::kResult, KxFactoryClass::kGenericStub,
                           KxFactoryClass::kChildStub, KxFactoryClass::kFavoriteFolder}};
};

TEST_F(ConnectionFactoriesTest, OneBugFactoryPerProjectSession) {
  OpenProject();
  // A failed ASSERT inside OpenProject leaves only that helper, so the test has to stop itself.
  if (HasFatalFailure()) return;
  CComPtr<IDispatch> first = Bug();
  ASSERT_TRUE(first);
  EXPECT_EQ(Bug().get(), first.get());
  EXPECT_TRUE(FactoryDoubles::Of(first)->bound);

  CComPtr<IDispatch> byCode;
  // Looking the factory up by type code 2 must reach the same cached object as the property, not a
  // second one.
  ASSERT_EQ(LinkFactories::GetFactoryByTypeCode(2, Object().Link(), &byCode), S_OK);
  EXPECT_EQ(byCode.get(), first.get());
  CComPtr<IDispatch> results;
  ASSERT_EQ(LinkFactories::GetFactoryByTypeCode(76, Object().Link(), &results), S_OK);
  EXPECT_EQ(FactoryDoubles::Of(results)->factoryClass, KxFactoryClass::kResult);

  ASSERT_EQ(Connection()->Disconnect(), S_OK) << KxToUtf8(ErrorText());
  // The replies for a connect are scripted again, because the new session asks the server anew.
  ScriptConnect("DOM", "PROJ");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
  CComPtr<IDispatch> again = Bug();
  // The test still holds first, so its address cannot be reused and different pointers do mean
  // different objects.
  EXPECT_NE(again.get(), first.get()) << "a new project session has a new factory";
  EXPECT_EQ(Bug().get(), again.get());
  // Two sessions made one factory each; the repeated reads and the lookup by code made none.
  EXPECT_EQ(FactoryDoubles::Made(KxFactoryClass::kBug), 2);
}

// The binding fails without a project; nothing is kept, so every request tries again.
TEST_F(ConnectionFactoriesTest, BeforeAProjectIsConnectedEveryRequestFailsAndNothingIsCached) {
  // Stops after the login: there is a server session but no project, which is the state between
  // the 1600 error and a working factory.
  Init();
  ScriptLogin("bob");
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
  EXPECT_FALSE(Bug(KX_HR(0x800403FD)));
  EXPECT_EQ(ErrorText(), u"Project is not connected.");
  EXPECT_FALSE(Bug(KX_HR(0x800403FD)));
  // Each of the two failed requests built a factory and dropped it when the binding failed. A
  // count of 1 would mean that the first had been kept.
  EXPECT_EQ(FactoryDoubles::Made(KxFactoryClass::kBug), 2);
  EXPECT_EQ(Object().Link().Context()->CachedFactory(0).get(), nullptr);

  CComPtr<IDispatch> manager;
  EXPECT_EQ(Factories()->get_TreeManager(&manager), KX_HR(0x800403FD)) << "the tree manager needs a session";
}

TEST_F(ConnectionFactoriesTest, EveryFactoryGetterBeforeInitialisationFailsWith1600) {
  for (const NamedGetter& entry : FactoryGetters()) {
    CComPtr<IDispatch> out;
    // The raw pointer is taken because the smart pointer offers no ->* operator for calling
    // through a member pointer.
    EXPECT_EQ((Factories().get()->*entry.getter)(&out), KX_HR(0x80040640)) << entry.name;
    EXPECT_FALSE(out) << entry.name;
  }
  CComPtr<IDispatch> out;
  // Checked apart from the list, because this getter also takes a class id and does not fit the
  // Getter type.
  EXPECT_EQ(Factories()->get_ExtensionFactory(Bstr(u"{2E22AA2C-BBBC-4a42-AF94-4AB813E1BF34}"), &out),
            KX_HR(0x80040640));
  // The state check comes before any creator is called, so not one double was made.
  EXPECT_EQ(FactoryDoubles::Made(KxFactoryClass::kBug), 0);
}

TEST_F(ConnectionFactoriesTest, UnsupportedAndUnbuiltEntriesAnswerTheirErrorsWithAProjectOpen) {
  OpenProject();
  if (HasFatalFailure()) return;
  // These fail with an error of their own and a message, unlike the next group, which answers
  // plain E_NOTIMPL.
  const NamedGetter unsupported[] = {
      {"RootsAnalysisItemFolderFactory", &IKxConnection12::get_RootsAnalysisItemFolderFactory},
      {"RootsAnalysisItemFactory", &IKxConnection12::get_RootsAnalysisItemFactory},
      {"RootsDashboardFolderFactory", &IKxConnection12::get_RootsDashboardFolderFactory},
      {"RootsDashboardPageFactory", &IKxConnection12::get_RootsDashboardPageFactory}};
  for (const NamedGetter& entry : unsupported) {
    CComPtr<IDispatch> out;
    EXPECT_EQ((Factories().get()->*entry.getter)(&out), KX_HR(0x800403EA)) << entry.name;
    EXPECT_EQ(ErrorText(), u"Unsupported factory.") << entry.name;
    EXPECT_FALSE(out);
  }
  const NamedGetter unbuilt[] = {{"VCS", &IKxConnection12::get_VCS},
                                 {"KxSettings", &IKxConnection12::get_KxSettings},
                                 {"ExtensionsManager", &IKxConnection12::get_ExtensionsManager}};
  for (const NamedGetter& entry : unbuilt) {
    CComPtr<IDispatch> out;
    EXPECT_EQ((Factories().get()->*entry.getter)(&out), E_NOTIMPL) << entry.name;
  }
  // A slot class that registered no creator.
  CComPtr<IDispatch> requirements;
  EXPECT_EQ(Factories()->get_ReqFactory(&requirements), E_NOTIMPL);
  EXPECT_EQ(ErrorText(), u"CReqFactory is not available.");
}

// The module's list of built classes, here the bug double's: removed, its property answers that the
// class is not available.
TEST_F(ConnectionFactoriesTest, APropertyWhoseClassCreatorIsRemovedAnswersNotAvailable) {
  OpenProject();
  if (HasFatalFailure()) return;
  // Registering null takes the double's creator out and returns it, so the list holds the very
  // creator that doubles_ put in. Installing the list then puts it back.
  const KxBuiltFactoryClass built[] = {
      {KxFactoryClass::kBug, Global::RegisterFactoryCreator(KxFactoryClass::kBug, nullptr), KxFactoryClass::kBug}};
  ASSERT_NE(built[0].creator, nullptr);
  ASSERT_EQ(Global::InstallFactoryClasses(built), S_OK);
  ASSERT_TRUE(Bug());

  Global::RemoveFactoryClasses(built);
  // The factory read above is cached in the link. Without this release the next request would be
  // answered from the cache and would not notice that the creator is gone.
  Object().Link().ReleaseFactoryCache();
  EXPECT_FALSE(Bug(E_NOTIMPL));
  EXPECT_EQ(ErrorText(), u"CBugFactory is not available.");
  // Only the read before the removal built a factory.
  EXPECT_EQ(FactoryDoubles::Made(KxFactoryClass::kBug), 1);
}

TEST_F(ConnectionFactoriesTest, ExtensionAndServiceFactoriesAreTheGenericFactoriesOfTheirClassIds) {
  OpenProject();
  if (HasFatalFailure()) return;
  CComPtr<IDispatch> extension, again;
  ASSERT_EQ(Factories()->get_ExtensionFactory(Bstr(u"{6A1D0C3E-1B2A-4F10-8E12-000000005101}"), &extension), S_OK)
      << KxToUtf8(ErrorText());
  // The class id and the type code are two ways to the same registered type, so they must share
  // one cached factory.
  ASSERT_EQ(LinkFactories::GetFactoryByTypeCode(5101, Object().Link(), &again), S_OK);
  EXPECT_EQ(extension.get(), again.get());
  EXPECT_EQ(FactoryDoubles::Of(extension)->factoryClass, KxFactoryClass::kGenericStub);

  CComPtr<IDispatch> services;
  ASSERT_EQ(Factories()->get_ServiceFactory(&services), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(FactoryDoubles::Of(services)->factoryClass, KxFactoryClass::kChildStub);
  // The service factory serves the type registered with kServiceClsid, which is how the class id
  // turns into type code 5102.
  EXPECT_EQ(FactoryDoubles::Of(services)->base.EntityType(), 5102);
  CComPtr<IDispatch> folders;
  EXPECT_EQ(Factories()->get_ServiceFolderFactory(&folders), E_NOTIMPL) << "no type has that class id";

  CComPtr<IDispatch> invalid;
  EXPECT_EQ(Factories()->get_ExtensionFactory(Bstr(u"not a class id"), &invalid), E_INVALIDARG);
}

TEST_F(ConnectionFactoriesTest, TheCommonFavoriteFolderFactoryIsNewOnEveryCall) {
  OpenProject();
  if (HasFatalFailure()) return;
  // Both are held at once, so the second cannot reuse the address of the first and the comparison
  // is meaningful.
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(Factories()->GetCommonFavoriteFolderFactory(&first), S_OK) << KxToUtf8(ErrorText());
  ASSERT_EQ(Factories()->GetCommonFavoriteFolderFactory(&second), S_OK);
  EXPECT_NE(first.get(), second.get());
  EXPECT_TRUE(FactoryDoubles::Of(second)->bound);
  CComPtr<IDispatch> favorites;
  EXPECT_EQ(Factories()->GetCommonFavoriteFactory(&favorites), E_NOTIMPL);
  EXPECT_EQ(ErrorText(), u"CFavoriteFactory is not available.");
}

// What the double was given and what it should answer. A test resets it before each call, sets
// answer and reads the rest afterwards.
struct TestSetManagerCall {
  int calls = 0;
  bool linkHasSession = false;
  // Starts as a non-null marker, so a null found after the call shows that null was really passed
  // and the field was not just left untouched.
  IDispatch* folderFactory = reinterpret_cast<IDispatch*>(1);
  HRESULT answer = S_OK;
  IDispatch* made = nullptr;
};
// A global, because the maker is installed as a plain function pointer and cannot carry state.
TestSetManagerCall g_testSet;

HRESULT TestSetManagerDouble(const CRemApiLinkXPtr& link, IDispatch* folderFactory, IDispatch** manager) {
  ++g_testSet.calls;
  g_testSet.linkHasSession = link.UserSession() != nullptr;
  g_testSet.folderFactory = folderFactory;
  // A failing answer leaves the out parameter unwritten, so the getter's own result must still be
  // null.
  if (FAILED(g_testSet.answer)) return g_testSet.answer;
  CComPtr<kxtest::FakeOuter> made = kxtest::MakeFake<kxtest::FakeOuter>();
  // Noted before ownership moves to the caller. The pointer is not counted and serves only for
  // comparison.
  g_testSet.made = made.get();
  *manager = kxtest::Hand<IDispatch>(std::move(made));
  return g_testSet.answer;
}

// No class for the test-lab folder slot: the double gets the link and no folder factory, and its
// answer is the getter's.
TEST_F(ConnectionFactoriesTest, TheTestSetTreeManagerIsTheMakersAnswerEvenWithoutAFolderFactory) {
  OpenProject();
  if (HasFatalFailure()) return;
  kxtest::SeamGuard testSet(&Global::SetTestSetTreeManagerMaker, &TestSetManagerDouble);
  const HRESULT answers[] = {S_OK, KX_HR(0x800403EA)};
  for (HRESULT answer : answers) {
    // Also puts the marker and the call count back, so the second answer is not judged by what the
    // first left behind.
    g_testSet = {};
    g_testSet.answer = answer;
    CComPtr<IDispatch> manager;
    EXPECT_EQ(Factories()->get_TestSetTreeManager(&manager), answer);
    EXPECT_EQ(g_testSet.calls, 1);
    EXPECT_TRUE(g_testSet.linkHasSession);
    EXPECT_EQ(g_testSet.folderFactory, nullptr);
    EXPECT_EQ(manager.get(), SUCCEEDED(answer) ? g_testSet.made : nullptr);
  }
}

// Neither folder factory class is registered here: while the tree managers' layers are not
// there, each getter names the missing manager, not the folder factory it would read through.
TEST_F(ConnectionFactoriesTest, TheTreeManagersNameTheMissingManager) {
  OpenProject();
  if (HasFatalFailure()) return;
  // Both makers are taken out, so the getters have no tree manager layer to call and must report
  // that.
  kxtest::SeamGuard noPlan(&Global::SetTreeManagerMaker, nullptr);
  kxtest::SeamGuard noLab(&Global::SetTestSetTreeManagerMaker, nullptr);
  const struct {
    const char* name;
    HRESULT (IKxConnection2::*getter)(IDispatch**);
    std::u16string error;
  } cases[] = {
      {"TreeManager", &IKxConnection2::get_TreeManager, u"The test-plan tree manager is not available."},
      {"TestSetTreeManager", &IKxConnection2::get_TestSetTreeManager, u"The test-lab tree manager is not available."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDispatch> manager;
    EXPECT_EQ((Factories().get()->*c.getter)(&manager), E_NOTIMPL);
    EXPECT_EQ(ErrorText(), c.error);
    EXPECT_FALSE(manager);
  }
}

TEST_F(ConnectionFactoriesTest, ThreadsReadingTheFactoryAtOnceGetOneObject) {
  OpenProject();
  if (HasFatalFailure()) return;
  constexpr int kThreads = 6;
  // Each thread writes only its own element of these vectors, which are sized beforehand, so no
  // lock is needed.
  std::vector<CComPtr<IDispatch>> got(kThreads);
  std::vector<HRESULT> results(kThreads, E_FAIL);
  CComPtr<IKxConnection12> factories = Factories();
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Up to 20 reads in each thread, stopping at the first failure so that results keeps its
      // HRESULT.
      for (int round = 0; round < 20 && SUCCEEDED(results[i] = factories->get_BugFactory(&got[i])); ++round) {
        // Rounds 0 to 18 drop their pointer, so the out parameter is empty for the next read;
        // round 19 keeps its own for the comparison after the join.
        if (round < 19) got[i] = nullptr;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i], S_OK) << "thread " << i;
    EXPECT_EQ(got[i].get(), got[0].get()) << "thread " << i;
  }
  // Six threads with 20 reads each are 120 requests, and a single factory answers them all,
  // including those that raced for the first creation.
  EXPECT_EQ(FactoryDoubles::Made(KxFactoryClass::kBug), 1);
}

}  // namespace
