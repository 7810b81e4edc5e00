// The extension objects of an extensible factory and of the entities it makes: the factory's
// extensions loaded and started before its own initialisation fills its field sets, its entities'
// extensions loaded when it binds them and their data objects' when those are initialised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "composed_extensible_factory.h"
#include "connection/extension_provider_maker.h"
#include "connection/project_extensions.h"
#include "connection/remapi_context.h"
#include "extension_components.h"
#include "framework/factory_adding_scope.h"
#include "kx/guid.h"
#include "metadata/extension_service_provider.h"
#include "support/fake_object.h"

namespace {

using extcomp::Purpose;

_variant_t I4(LONG value) {
  _variant_t made;
  made.vt = VT_I4;
  made.lVal = value;
  return made;
}

// VT_NULL is an explicit null, distinct from the VT_EMPTY of a fresh variant; get_Item is asked
// with it below to make a new item.
_variant_t NullValue() {
  _variant_t made;
  made.vt = VT_NULL;
  return made;
}

// Joins the tags in call order, so one string checks which components were called, in what order
// and how often: "CE" means C once, then E once.
std::string Tags(const std::string& what) {
  std::string tags;
  for (const extcomp::Call& call : extcomp::g_log.calls) {
    if (call.what == what) tags += call.tag;
  }
  return tags;
}

// Does not own the factory; factoryObject_ keeps it alive. It is global because the probe is a
// plain function pointer and cannot capture the fixture.
kxtest::CTestExtensibleFactory* g_probed = nullptr;

// How many of the probed factory's field sets are filled.
int FilledFieldSets() {
  int filled = 0;
  for (int i = 0; i < CBaseFactory::kFieldSetCount; ++i) {
    const RefPtr<CFieldSet>& set = g_probed->FieldSet(i);
    if (!set.IsNull() && set->IsFilled()) ++filled;
  }
  return filled;
}

class ExtensionAggregationTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    factorytest::FactoryTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so this stops the rest from
    // using a half-built fixture.
    if (HasFatalFailure()) return;
    extcomp::ResetComponents();
    seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
    // Added out of name order on purpose: the tests expect provider 1 before provider 3, so "CE"
    // shows ordering by name where adding order would give "EC". Provider() depends on this
    // sequence too, with "3" at index 0 and "1" and "2" at their own numbers.
    for (const char16_t* name : {u"3", u"1", u"2"}) {
      CComPtr<extcomp::DataProvider> provider = kxtest::MakeFake<extcomp::DataProvider>();
      provider->name = name;
      Registry().AddProvider(name, nullptr, static_cast<IExtensionDataProvider*>(provider.p));
      providers_.push_back(provider);
    }
    Registry().SetLoaded(true);
  }
  // The item and the factory are released before the registry is cleared, and the registry is
  // cleared before the base TearDown because it is reached through the server link's context.
  void TearDown() override {
    item_ = nullptr;
    factoryObject_ = nullptr;
    g_probed = nullptr;
    Registry().Clear();
    extcomp::ResetComponents();
    factorytest::FactoryTest::TearDown();
  }

  CProjectExtensions& Registry() { return ServerLink().Context()->EnsureExtensions(); }
  // The provider named "1", "2" or "3".
  extcomp::DataProvider& Provider(int name) { return *providers_[name == 3 ? 0 : name]; }

  // A new extensible factory of BUG, bound as the connection binds the factories it makes.
  HRESULT MakeFactory() {
    CComObject<kxtest::CTestExtensibleFactory>* made = nullptr;
    HRESULT hr = CComObject<kxtest::CTestExtensibleFactory>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    // A newly created instance has no references yet; this assignment takes the first one and so
    // owns the object.
    factoryObject_ = made->GetUnknown();
    // Must be set before SetProjectData, since binding starts the extensions and their start-up
    // runs the probe.
    g_probed = made;
    CComPtr<IDispatch> dispatch;
    hr = factoryObject_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr)) return hr;
    return ServerLink().SetProjectData(dispatch);
  }
  CComPtr<IBaseFactory> Factory() {
    CComPtr<IBaseFactory> factory;
    EXPECT_EQ(factoryObject_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
  }

  CComPtr<IUnknown> factoryObject_;
  CComPtr<IDispatch> item_;
  std::vector<CComPtr<extcomp::DataProvider>> providers_;
  // Registers the classes for as long as the fixture lives, so any of the six tags can be offered
  // by a test.
  extcomp::RegisteredComponents components_{"ABCDEF"};
};

// C fails its start-up and D lacks the start-up interface, yet E after them must still be started
// and the binding must succeed.
TEST_F(ExtensionAggregationTest, FactoryExtensionsStartInOrderBeforeTheFieldSetsAreFilled) {
  Provider(1).Offer(Purpose::kFactory, bug_->entityType_, extcomp::ClassOf('C'));
  Provider(2).Offer(Purpose::kFactory, bug_->entityType_, extcomp::ClassOf('D'));
  Provider(3).Offer(Purpose::kFactory, bug_->entityType_, extcomp::ClassOf('E'));
  extcomp::BehaviourOf('C').initResult = E_FAIL;
  extcomp::BehaviourOf('D').factoryInit = false;
  extcomp::g_log.fieldSetsProbe = &FilledFieldSets;
  ASSERT_EQ(MakeFactory(), S_OK) << "the factory binds whatever its extensions answer";
  EXPECT_EQ(Tags("factory init"), "CE") << "the first and the third, once each";
  for (const extcomp::Call& call : extcomp::g_log.calls) {
    EXPECT_EQ(call.fieldSetsFilled, 0) << call.tag << " was started after the field sets were filled";
    EXPECT_TRUE(call.hadServices);
  }
  // Shows that binding does fill field sets afterwards; without it the zeros above could mean that
  // they are never filled.
  EXPECT_GT(FilledFieldSets(), 0);
  EXPECT_EQ(extcomp::g_log.alive['D'], 1) << "an extension without the start-up interface is kept";

  // Each initialisation starts them again with its owner values; they are loaded once.
  struct Case {
    bool ownerVirtual;
    VARIANT_BOOL flag;
  };
  auto* factory = dynamic_cast<kxtest::CTestExtensibleFactory*>(g_probed);
  ASSERT_NE(factory, nullptr);
  // The C++ bool has to arrive as a VARIANT_BOOL, so true is compared with VARIANT_TRUE, which is
  // -1 and not 1.
  for (const Case& c : {Case{true, VARIANT_TRUE}, Case{false, VARIANT_FALSE}}) {
    extcomp::g_log.calls.clear();
    ASSERT_EQ(factory->InitializeFactory(7, I4(12), c.ownerVirtual, ServerLink()), S_OK);
    ASSERT_EQ(Tags("factory init"), "CE");
    EXPECT_EQ(extcomp::g_log.calls[0].flags[2], c.flag);
    EXPECT_EQ(extcomp::g_log.calls[0].ownerType, 7);
    EXPECT_EQ(extcomp::g_log.calls[0].keyType, VT_I4);
  }
  // Still three after the binding and two more initialisations, D included, so nothing was loaded
  // twice.
  EXPECT_EQ(factory->ExtensionCount(), 3u);
}

TEST_F(ExtensionAggregationTest, WithoutAServiceProviderTheExtensionsReceiveNull) {
  Provider(1).Offer(Purpose::kFactory, bug_->entityType_, extcomp::ClassOf('C'));
  // Replaces the maker installed by SetUp and has to come before MakeFactory, where the extensions
  // are started.
  seams_.Install(&Global::SetExtensionServiceProviderMaker, nullptr);
  ASSERT_EQ(MakeFactory(), S_OK);
  ASSERT_EQ(Tags("factory init"), "C");
  EXPECT_FALSE(extcomp::g_log.calls[0].hadServices);
}

// QueryInterface on the factory reaches the extension's interface, but IDispatch stays the
// factory's own. FieldProperty is a member of the extension's ISystemFieldService, so an unknown
// name here shows that the extension's members are not merged into the factory's.
TEST_F(ExtensionAggregationTest, AFactoryExtensionsMembersAreNotTheFactorysLateBound) {
  Provider(1).Offer(Purpose::kFactory, bug_->entityType_, extcomp::ClassOf('C'));
  ASSERT_EQ(MakeFactory(), S_OK);
  CComPtr<ISystemFieldService> extension;
  EXPECT_EQ(factoryObject_->QueryInterface(KxIidOf<ISystemFieldService>(), reinterpret_cast<void**>(&extension)), S_OK)
      << "the factory's map answers its extension's interfaces";
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(factoryObject_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"FieldProperty")};
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(ExtensionAggregationTest, EntitiesTheFactoryMakesStartTheirExtensions) {
  Provider(1).Offer(Purpose::kEntity, bug_->entityType_, extcomp::ClassOf('A'));
  Provider(2).Offer(Purpose::kEntity, bug_->entityType_, extcomp::ClassOf('B'));
  Provider(1).Offer(Purpose::kEntityData, bug_->entityType_, extcomp::ClassOf('C'));
  // A fails with a code of its own while B answers S_OK; "AB" below then shows that B is started
  // after A's failure.
  extcomp::BehaviourOf('A').initResult = static_cast<HRESULT>(0x80040777);
  ASSERT_EQ(MakeFactory(), S_OK);
  ASSERT_EQ(Factory()->get_Item(I4(5), &item_), S_OK) << "a failing extension start-up does not stop Item";
  EXPECT_EQ(Tags("entity init"), "AB");
  ASSERT_EQ(Tags("notify"), "C");
  for (const extcomp::Call& call : extcomp::g_log.calls) {
    if (call.what != "notify") continue;
    // Id 5 names an existing item and no adding flag is set, so the item is neither new nor added.
    EXPECT_EQ(call.flags[0], VARIANT_FALSE);
    EXPECT_EQ(call.flags[1], VARIANT_FALSE);
    EXPECT_EQ(call.keyType, VT_BSTR) << "the id as the factory initialises the data object with it, its key";
  }
  // The entity of an id is made once: its extensions are not loaded again.
  extcomp::g_log.calls.clear();
  CComPtr<IDispatch> again;
  ASSERT_EQ(Factory()->get_Item(I4(5), &again), S_OK);
  EXPECT_TRUE(extcomp::g_log.calls.empty());
  EXPECT_EQ(extcomp::g_log.alive['A'], 1);
}

// (An extensible factory's AddItem is its factory extension's; an item made while the factory's
// adding flag is set is one made for an AddItem.)
TEST_F(ExtensionAggregationTest, AnItemMadeForAddItemIsNotifiedAsNewAndAdded) {
  Provider(1).Offer(Purpose::kEntityData, bug_->entityType_, extcomp::ClassOf('C'));
  ASSERT_EQ(MakeFactory(), S_OK);
  {
    // The flag has to be set while get_Item runs, as the notification is sent during that call;
    // the scope ends before the checks.
    CFactoryAddingScope adding(*g_probed);
    ASSERT_EQ(Factory()->get_Item(NullValue(), &item_), S_OK);
  }
  ASSERT_EQ(Tags("notify"), "C");
  const extcomp::Call& call = extcomp::g_log.calls.front();
  EXPECT_EQ(call.flags[0], VARIANT_TRUE);
  EXPECT_EQ(call.flags[1], VARIANT_TRUE);
  EXPECT_EQ(call.flags[2], VARIANT_FALSE);
  EXPECT_EQ(call.keyType, VT_NULL);
  EXPECT_TRUE(call.hadServices);
}

}  // namespace
