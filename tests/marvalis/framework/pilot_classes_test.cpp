// The pilot entity and factory classes, made from their coclasses' skeletons: what they answer as
// composed (interfaces, late-bound names, error information); the factory made by the link from
// the test classes' generated list of built factory classes with the type code and table of its
// row, and building a list over the loopback server whose items are pilot entities.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

#include "base_factory_fixture.h"
#include "connection/factory_getters.h"
#include "kx/com/combstr.h"
#include "kx_test_classes_api_factory_list.h"
#include "kx/dispatch/dispatch_call.h"
#include "pilot_bug_factory.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/marvalis/built_factory.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace {

// Makes the pilot entity and factory as COM objects and compares their answers with tables of
// expected results, then runs the factory inside a link. The first two tests use just the objects:
// AskPilot, PilotNameResult and PilotErrorInfo put one question each, and the loops go through the
// tables. The fixture tests need the generated class list registered in Global, state shared by
// the whole process, so PilotInstalledClasses puts it in place and takes it out again. MakePilot
// returns an empty pointer when creation fails, which its caller must check.
template <class T>
CComPtr<IUnknown> MakePilot() {
  CComObject<T>* made = nullptr;
  if (FAILED(CComObject<T>::CreateInstance(&made))) return nullptr;
  // The new object has no reference yet, and this pointer takes the first. It is the object's
  // IUnknown, which AskPilot needs for its identity comparison.
  return CComPtr<IUnknown>(made->GetUnknown());
}

// The pilot factory as the test classes' list creates it: through the creator of its Bug entry.
CComPtr<IUnknown> MakePilotFactory() {
  return kxtest::MakeListedFactory(kxtest::TestClassesBuiltFactoryClasses(), KxFactoryClass::kBug);
}

// The test classes' list installed while it lives; the creators registered before come back after.
class PilotInstalledClasses {
 public:
  PilotInstalledClasses() {
    // Runs before the list is installed: for each class in the list, the guard sets the registered
    // creator to null and keeps the earlier one to put back. Installing first would make the
    // guards save the list's own creators.
    for (const KxBuiltFactoryClass& entry : kxtest::TestClassesBuiltFactoryClasses())
      seams_.Install(&Global::RegisterFactoryCreator, entry.factoryClass, nullptr);
    // The result is stored because a constructor cannot return it and gtest's ASSERT macros do not
    // work in one; InstallBugClass checks it later.
    installed_ = Global::InstallFactoryClasses(kxtest::TestClassesBuiltFactoryClasses());
  }
  // The body runs before the members are destroyed, so the list's creators are removed first and
  // seams_ then puts the earlier ones back. The other way round, the removal would come after the
  // restoring.
  ~PilotInstalledClasses() { Global::RemoveFactoryClasses(kxtest::TestClassesBuiltFactoryClasses()); }
  // A copy would remove the classes a second time when it was destroyed.
  PilotInstalledClasses(const PilotInstalledClasses&) = delete;
  PilotInstalledClasses& operator=(const PilotInstalledClasses&) = delete;

  HRESULT Installed() const { return installed_; }

 private:
  kxtest::SeamGuards seams_;
  HRESULT installed_ = E_FAIL;
};

// The object passed in must be its IUnknown identity pointer, as the comparison below is by
// address. A refusal is returned as it is, so the tables can expect E_NOINTERFACE.
HRESULT AskPilot(IUnknown* object, REFIID iid) {
  // Holds whatever interface was asked for as an IUnknown. That works because COM interfaces all
  // begin with IUnknown's methods, and nothing else is called on it here.
  CComPtr<IUnknown> answer;
  const HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&answer));
  // Every answer leads back to the one identity.
  if (SUCCEEDED(hr)) {
    CComPtr<IUnknown> identity;
    EXPECT_EQ(answer->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.p, object);
  }
  return hr;
}

HRESULT PilotNameResult(IUnknown* object, const char16_t* name) {
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  // Without IDispatch there is nothing to ask. This code is neither S_OK nor DISP_E_UNKNOWNNAME,
  // the two results the name tables expect, so each row would fail too.
  if (!dispatch) return E_NOINTERFACE;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  return dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
}

HRESULT PilotErrorInfo(IUnknown* object, REFIID iid) {
  CComPtr<ISupportErrorInfo> errors;
  EXPECT_EQ(object->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&errors)), S_OK);
  // The usual answers are S_OK for yes and S_FALSE for no. Both pass SUCCEEDED, so the tables
  // compare the exact code.
  return errors ? errors->InterfaceSupportsErrorInfo(iid) : E_NOINTERFACE;
}

// One row shape for two questions: with AskPilot, expected is S_OK or E_NOINTERFACE; with
// PilotErrorInfo it is S_OK or S_FALSE. The name is there for the failure message.
struct PilotAnswer {
  const char* name;
  IID iid;
  HRESULT expected;
};

// A member name and the result of looking it up late-bound: S_OK, or DISP_E_UNKNOWNNAME where the
// name must not be reachable through IDispatch.
struct PilotName {
  const char16_t* name;
  HRESULT expected;
};

TEST(PilotClassesTest, TheEntityAnswersItsCoclassAndItsLevel) {
  CComPtr<IUnknown> entity = MakePilot<kxtest::CPilotBug>();
  ASSERT_TRUE(entity);
  const PilotAnswer answers[] = {
      // the coclass's lines
      {"IBaseFieldExMail", KxIidOf<IBaseFieldExMail>(), S_OK},
      {"IObjectLockingSupport", KxIidOf<IObjectLockingSupport>(), S_OK},
      {"IObjectLockingSupport2", KxIidOf<IObjectLockingSupport2>(), S_OK},
      {"IBaseFieldEx", KxIidOf<IBaseFieldEx>(), S_OK},
      {"_IBaseFieldInternal", KxIidOf<_IBaseFieldInternal>(), S_OK},
      {"_IBaseFieldInternal2", KxIidOf<_IBaseFieldInternal2>(), S_OK},
      // the simple-key level's
      {"IBaseField", KxIidOf<IBaseField>(), S_OK},
      {"IBaseField2", KxIidOf<IBaseField2>(), S_OK},
      {"IBaseField4", KxIidOf<IBaseField4>(), S_OK},
      {"_IBaseField", KxIidOf<_IBaseField>(), S_OK},
      {"IDispatch", KxIidOf<IDispatch>(), S_OK},
      {"ISupportErrorInfo", KxIidOf<ISupportErrorInfo>(), S_OK},
      // the owned and child levels', the extensible entities', a factory's
      {"IOwnedInternal", KxIidOf<IOwnedInternal>(), E_NOINTERFACE},
      {"ISysTreeNode2", KxIidOf<ISysTreeNode2>(), E_NOINTERFACE},
      {"IMailableEntity", KxIidOf<IMailableEntity>(), E_NOINTERFACE},
      {"IBaseFactory", KxIidOf<IBaseFactory>(), E_NOINTERFACE},
  };
  for (const PilotAnswer& a : answers) EXPECT_EQ(AskPilot(entity, a.iid), a.expected) << a.name;

  // Late-bound: the entity interface and IBaseField2..4, registered by the level.
  const PilotName names[] = {{u"Mail", S_OK},      {u"ID", S_OK},
                             {u"AutoUnlock", S_OK}, {u"Post", S_OK},
                             {u"TypeName", S_OK},   {u"MailEx", DISP_E_UNKNOWNNAME},
                             {u"ToString", DISP_E_UNKNOWNNAME}, {u"KeyString", DISP_E_UNKNOWNNAME}};
  for (const PilotName& n : names) EXPECT_EQ(PilotNameResult(entity, n.name), n.expected) << KxToUtf8(n.name);

  // Error information has its own list, apart from the interfaces the object answers: IBaseField4
  // is S_OK in the table above but S_FALSE here.
  const PilotAnswer errors[] = {
      {"IBaseFieldExMail", KxIidOf<IBaseFieldExMail>(), S_OK},
      {"IBaseField3", KxIidOf<IBaseField3>(), S_OK},
      {"IObjectLockingSupport", KxIidOf<IObjectLockingSupport>(), S_OK},
      {"IBaseField4", KxIidOf<IBaseField4>(), S_FALSE},
      {"IOwnedInternal", KxIidOf<IOwnedInternal>(), S_FALSE},
  };
  for (const PilotAnswer& e : errors) EXPECT_EQ(PilotErrorInfo(entity, e.iid), e.expected) << e.name;

  EXPECT_EQ(kxtest::CPilotBug::GetObjectCLSID(), CLSID_PilotBug);
  // The default interface is the entity's own, the first row of the table, and not one that comes
  // from the simple-key level.
  EXPECT_EQ(KxClass_PilotBug::DefaultInterface(), KxIidOf<IBaseFieldExMail>());
}

TEST(PilotClassesTest, TheFactoryAnswersItsCoclassAndItsLevels) {
  CComPtr<IUnknown> factory = MakePilotFactory();
  ASSERT_TRUE(factory);
  // The last two rows must be refused: an interface this factory does not offer, and one that
  // belongs to entities.
  const PilotAnswer answers[] = {
      {"IBaseFactoryEx", KxIidOf<IBaseFactoryEx>(), S_OK},
      {"ISupportEntitySubtypes", KxIidOf<ISupportEntitySubtypes>(), S_OK},
      {"IBaseFactory", KxIidOf<IBaseFactory>(), S_OK},
      {"IBaseFactory3", KxIidOf<IBaseFactory3>(), S_OK},
      {"ISupportCopyPaste4", KxIidOf<ISupportCopyPaste4>(), S_OK},
      {"_IBaseFactory", KxIidOf<_IBaseFactory>(), S_OK},
      {"IKxFactoryLinkBinding", KxIidOf<IKxFactoryLinkBinding>(), S_OK},
      {"IDispatch", KxIidOf<IDispatch>(), S_OK},
      {"IVersionedEntitiesFactory", KxIidOf<IVersionedEntitiesFactory>(), E_NOINTERFACE},
      {"IBaseField", KxIidOf<IBaseField>(), E_NOINTERFACE},
  };
  for (const PilotAnswer& a : answers) EXPECT_EQ(AskPilot(factory, a.iid), a.expected) << a.name;

  const PilotName names[] = {{u"NewList", S_OK},
                             {u"InitializeFactoryEx", S_OK},
                             {u"Subtypes", S_OK},
                             {u"PasteToCurrentProject", S_OK},
                             {u"GetAncestors", DISP_E_UNKNOWNNAME},
                             {u"NewListForGrouping", DISP_E_UNKNOWNNAME}};
  for (const PilotName& n : names) EXPECT_EQ(PilotNameResult(factory, n.name), n.expected) << KxToUtf8(n.name);

  // As with the entity, the two lists differ: ISupportEntitySubtypes is answered by QueryInterface
  // but gets S_FALSE here.
  const PilotAnswer errors[] = {
      {"IBaseFactoryEx", KxIidOf<IBaseFactoryEx>(), S_OK},
      {"IMailableFactory", KxIidOf<IMailableFactory>(), S_OK},
      {"IBaseFactory2", KxIidOf<IBaseFactory2>(), S_OK},
      {"ISupportEntitySubtypes", KxIidOf<ISupportEntitySubtypes>(), S_FALSE},
  };
  for (const PilotAnswer& e : errors) EXPECT_EQ(PilotErrorInfo(factory, e.iid), e.expected) << e.name;

  EXPECT_EQ(kxtest::CPilotBugFactory::GetObjectCLSID(), CLSID_PilotBugFactory);
}

// Replaces the base fixture's way of installing the Bug class with the generated list, so the
// factory under test comes from the list's creator.
class PilotFactoryListTest : public factorytest::LinkBugFactoryTest {
 protected:
  void InstallBugClass() override {
    ASSERT_EQ(installed_.Installed(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  }

  // As a member it lives as long as the fixture object: the creators are in place before a test
  // body runs and are removed before the base class is destroyed.
  PilotInstalledClasses installed_;
};

// Checked at compile time, because the tests look the factory up by kBug; a coclass with another
// factory class stops the build here.
static_assert(kxtest::CPilotBugFactory::kFactoryClass == KxFactoryClass::kBug, "the coclass's factory_class(Bug)");

TEST_F(PilotFactoryListTest, TheLinkMakesThePilotFactoryOfTheGeneratedListWithItsRow) {
  const std::span<const KxBuiltFactoryClass> built = kxtest::TestClassesBuiltFactoryClasses();
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0].factoryClass, KxFactoryClass::kBug);
  EXPECT_EQ(built[0].creatorClass, KxFactoryClass::kBug);

  // Casts to the concrete class, which gives null if the link made some other factory, and opens
  // the members that no interface shows.
  auto* pilot = dynamic_cast<kxtest::CPilotBugFactory*>(hold_.p);
  ASSERT_NE(pilot, nullptr);
  // The type code 2 and the table BUG come from the factory class's row; the pilot class sets
  // neither itself.
  EXPECT_EQ(pilot->EntityType(), 2);
  EXPECT_EQ(std::u16string(pilot->TableName().GetString()), u"BUG");
  EXPECT_FALSE(pilot->ProjectData().IsNull()) << "bound to the link's project";
  // The same factory is fetched in two ways, by class and by type code 2. Both must lead to the
  // object already held, so neither way may create a second one.
  CComPtr<IDispatch> again, byCode;
  ASSERT_EQ(LinkFactories::GetFactory(KxFactoryClass::kBug, ServerLink(), &again), S_OK);
  // IsEqualObject compares the COM identities; comparing addresses could fail for one object seen
  // through two interfaces.
  EXPECT_TRUE(CComPtr<IUnknown>(again).IsEqualObject(hold_)) << "kept in the link's cache";
  ASSERT_EQ(LinkFactories::GetFactoryByTypeCode(2, ServerLink(), &byCode), S_OK);
  EXPECT_TRUE(CComPtr<IUnknown>(byCode).IsEqualObject(hold_)) << "the class that serves type code 2";

  // Without the list's creator the link has no bug factory.
  Global::RemoveFactoryClasses(built);
  // Removing the creator is not enough: the link still has the factory in its cache, as shown
  // above, and would go on handing it out. With the cache released it has to create one, and
  // fails.
  ServerLink().ReleaseFactoryCache();
  CComPtr<IDispatch> none;
  EXPECT_EQ(LinkFactories::GetFactory(KxFactoryClass::kBug, ServerLink(), &none), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"CBugFactory is not available.");
}

TEST_F(PilotFactoryListTest, NewListFetchesTheTableAndItsItemsArePilotEntities) {
  // Two records, one for each row of the answer, with the ids in the order 5, 3. The total is
  // given in the first record only.
  const std::string reply = kxtest::WriteFieldRecord({{"ID", "5"}, {"TOTAL_RESULTS_COUNT", "2"}}) +
                            kxtest::WriteFieldRecord({{"ID", "3"}});
  // The handler captures the reply by copy, so it has its own text whenever the server calls it.
  Server().SetCallHandler("GetSimpleKeyEntity", [reply](const kxtest::ServerCall&) { return kxtest::TextAnswer(reply); });
  CComPtr<IList> list;
  ASSERT_EQ(factory_->NewList(CComBSTR(u"[Filter]P"), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(list);
  // Both rows must come from a single request.
  EXPECT_EQ(Fetches(), 1u);
  const factorytest::FieldItems request = ListRequest();
  // The test names no table when it asks for the list, so this pair in the request shows that the
  // factory added the one from its row.
  EXPECT_NE(std::find(request.begin(), request.end(), std::pair<std::string, std::string>{"TABLE_NAME", "BUG"}),
            request.end());

  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  // The list keeps the server's order, 5 before 3, and does not sort by id. Positions count from 1
  // and this array from 0, hence the i - 1 below.
  const LONG expected[] = {5, 3};
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    ASSERT_EQ(list->get_Item(i, &item), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    // The item is an object of the pilot entity class, its members reach its data object.
    CComPtr<IUnknown> identity;
    // The cast on the next line starts from the object's IUnknown, and the same pointer serves the
    // identity comparison at the end of the loop.
    ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_NE(dynamic_cast<kxtest::CPilotBug*>(identity.p), nullptr) << i;
    // The reply carries the id as the text "5", while the property is expected to equal the number
    // 5.
    EXPECT_EQ(KxDispatchCall(item.pdispVal, u"ID", DISPATCH_PROPERTYGET), _variant_t(expected[i - 1])) << i;
    EXPECT_EQ(factorytest::Text(CBstr(KxDispatchCall(item.pdispVal, u"TypeName", DISPATCH_PROPERTYGET).bstrVal)),
              u"BUG");
    // The factory's Item of the same id is the same entity.
    _variant_t byId = KxDispatchCall(CComPtr<IDispatch>(factory_), u"Item", DISPATCH_PROPERTYGET,
                                     {_variant_t(expected[i - 1])});
    ASSERT_EQ(byId.vt, VT_DISPATCH);
    // Identity is compared, not the id: a second entity with the same id would fail here, so the
    // list and the factory must share one object.
    EXPECT_TRUE(CComPtr<IUnknown>(byId.pdispVal).IsEqualObject(identity)) << i;
  }
}

}  // namespace
