// The field hooks of an extensible entity's extension objects: a put through the entity's Field
// property asks each extension's hook first, with the field and the value as the caller gave them,
// before the entity's own setter runs; a hook may offer another value, or take the put over and
// answer it (a refusal leaves the field as it was).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "composed_extensible_factory.h"
#include "extension_components.h"
#include "connection/extension_provider_maker.h"
#include "connection/project_extensions.h"
#include "connection/remapi_context.h"
#include "framework_extensions.h"
#include "kx/com/activation.h"
#include "kx/com/combstr.h"
#include "kx/guid.h"
#include "metadata/extension_service_provider.h"
#include "support/aggregating_class_factory.h"
#include "support/com_text.h"
#include "support/fake_object.h"

namespace {

// The class id under which SetUp registers the hook's class factory and which the provider names
// for BUG entities. Both take it from this string, so creating the extension leads to
// FieldHookExtension.
const WCHAR kHookClass[] = u"{3F0B8C21-6D4E-4A97-B15C-7E2D9A4C6B81}";

using kxtest::VariantText;

// What the hook answers, and what it saw: one line per call into the shared event log, with the
// field's value as the entity holds it at the time of the call.
struct HookScript {
  // Written to the hook's result argument. In the cases below 1001 ends the put with the hook's
  // answer, while 0 and 1000 let the entity's own setter run.
  LONG result = 0;
  // Returned from OnPutField. It becomes the result of the put only together with a result of
  // 1001; with 1000 even a failure code is passed over.
  HRESULT answer = S_OK;
  _variant_t offer;  // VT_EMPTY: offers nothing
  // Borrowed from the fixture's connection, whose own events go to the same list. That is what
  // makes the order of hook and setter visible.
  std::vector<std::u16string>* log = nullptr;
  // Not counted: the fixture's item_ keeps the entity alive while this is set.
  IDispatch* expectedItem = nullptr;
  bool sawServices = false;
} g_hook;

// COM creates this object through the registered class factory, so a test has no pointer to it. It
// takes its instructions from the global g_hook and reports back through it.
class FieldHookExtension : public CComObjectRootEx<CComMultiThreadModel>, public IEntityExtensionFieldHook {
 public:
  BEGIN_COM_MAP(FieldHookExtension)
    COM_INTERFACE_ENTRY(IEntityExtensionFieldHook)
  END_COM_MAP()
  HRESULT OnPutField(BSTR name, VARIANT value, IDispatch* item, IUnknown* services, VARIANT* newValue,
                     LONG* result) override {
    EXPECT_EQ(item, g_hook.expectedItem) << "the hook is handed the entity";
    g_hook.sawServices = services != nullptr;
    std::u16string held = u"<unread>";
    // Reads the field through the entity while the put is still under way. This shows that the old
    // value is in place when the hook runs. The read fires reading events of its own, which
    // Events() filters out.
    CComPtr<IBaseField> entity;
    if (item && SUCCEEDED(item->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity)))) {
      _variant_t current;
      held = SUCCEEDED(entity->get_Field(name, &current)) ? VariantText(current) : u"<unreadable>";
    }
    // A null BSTR is a valid empty string, but it must not be passed to the std::u16string
    // constructor.
    if (g_hook.log)
      g_hook.log->push_back(u"hook " + std::u16string(name ? name : u"") + u"=" + VariantText(value) + u" (holds " +
                            held + u")");
    *result = g_hook.result;
    // With nothing to offer, newValue is left exactly as the caller prepared it.
    if (g_hook.offer.vt != VT_EMPTY) VariantCopy(newValue, &g_hook.offer);
    return g_hook.answer;
  }
};

using HookClassFactory = kxtest::AggregatingClassFactory<FieldHookExtension>;

// A VARIANT of type VT_NULL. As an item id it asks the factory for a new entity; as a hook's offer
// it counts as no offer, so the caller's value is used.
_variant_t NullId() {
  _variant_t made;
  made.vt = VT_NULL;
  return made;
}

// Builds the whole chain a real extension goes through: a registered COM class, a provider that
// names it for the BUG type, a loaded registry, and a factory whose new entity gets the extension
// aggregated. The order in SetUp matters, because the extension is created together with the item.
class FieldHookTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    factorytest::FactoryTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so this one has to stop
    // by itself before it uses a link that may not exist.
    if (HasFatalFailure()) return;
    // The script is global and outlives a test, so each test starts from the defaults: no result,
    // S_OK, no offer.
    g_hook = HookScript();
    g_hook.log = &connection_.events;
    seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromString(kHookClass, &clsid), S_OK);
    CComPtr<HookClassFactory> classes = kxtest::MakeFake<HookClassFactory>();
    ASSERT_EQ(CoRegisterClassObject(clsid, static_cast<IClassFactory*>(classes.p), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
    CProjectExtensions& registry = ServerLink().Context()->EnsureExtensions();
    // The provider names the hook class for the entities of BUG.
    CComPtr<extcomp::DataProvider> provider = kxtest::MakeFake<extcomp::DataProvider>();
    // Keyed by the purpose and by the entity type of BUG, the type of the entity that the factory
    // makes below.
    provider->Offer(extcomp::Purpose::kEntity, bug_->entityType_, clsid);
    registry.AddProvider(u"sample", nullptr, static_cast<IExtensionDataProvider*>(provider.p));
    // The registry must count as loaded before get_Item runs.
    registry.SetLoaded(true);

    CComObject<kxtest::CTestExtensibleFactory>* made = nullptr;
    ASSERT_EQ(CComObject<kxtest::CTestExtensibleFactory>::CreateInstance(&made), S_OK);
    factoryObject_ = made->GetUnknown();
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(factoryObject_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
    ASSERT_EQ(ServerLink().SetProjectData(dispatch), S_OK);
    // A new entity (AddItem's way), with its extension aggregated.
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(factoryObject_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(factory->get_Item(NullId(), &item_), S_OK);
    ASSERT_EQ(item_->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity_)), S_OK);
    // Only possible now that the item exists. From here on the hook compares the entity it is
    // handed with this pointer.
    g_hook.expectedItem = item_;
  }
  // Resets the script first, as it points into the connection's log and at the item. Then the
  // entity and its factory are released, before the registry is emptied, the class is revoked and
  // the base takes the connection down.
  void TearDown() override {
    g_hook = HookScript();
    entity_ = nullptr;
    item_ = nullptr;
    factoryObject_ = nullptr;
    ServerLink().Context()->EnsureExtensions().Clear();
    CoRevokeClassObject(cookie_);
    factorytest::FactoryTest::TearDown();
  }

  HRESULT Put(const char16_t* name, const _variant_t& value) {
    return entity_->put_Field(CComBSTR(name), value);
  }
  // The event log without the reading events (the hook and the test read the field through the
  // entity, which fires them).
  std::vector<std::u16string> Events() const {
    std::vector<std::u16string> kept;
    // Searching backwards from position 0 can match only at the start of the string, so this drops
    // events that begin with OnGet and keeps those that merely contain it.
    for (const std::u16string& event : connection_.events)
      if (event.rfind(u"OnGet", 0) != 0) kept.push_back(event);
    return kept;
  }
  // A failed read gives a marker text and not an empty string, so it cannot pass for an empty
  // field.
  std::u16string Held(const char16_t* name) {
    _variant_t value;
    const HRESULT hr = entity_->get_Field(CComBSTR(name), &value);
    return SUCCEEDED(hr) ? VariantText(value) : u"<unreadable>";
  }

  DWORD cookie_ = 0;
  CComPtr<IUnknown> factoryObject_;
  CComPtr<IDispatch> item_;
  CComPtr<IBaseField> entity_;
};

TEST_F(FieldHookTest, TheHookSeesTheFieldAndTheValueBeforeTheSetter) {
  ASSERT_EQ(Put(u"BG_SUMMARY", _variant_t(u"first")), S_OK);
  // The first put only gives the field a known value. Its events are dropped so that the list
  // below holds those of the second put alone.
  connection_.events.clear();
  ASSERT_EQ(Put(u"BG_SUMMARY", _variant_t(u"second")), S_OK);
  // The hook still sees the old value, first, and comes before both of the setter's events.
  EXPECT_EQ(Events(), (std::vector<std::u16string>{u"hook BG_SUMMARY=second (holds first)",
                                                              u"OnSettingItemValue BG_SUMMARY",
                                                              u"OnSetItemValue BG_SUMMARY=second"}));
  EXPECT_TRUE(g_hook.sawServices) << "the hook gets the link's extension service provider";
  EXPECT_EQ(Held(u"BG_SUMMARY"), u"second");
}

TEST_F(FieldHookTest, WhatTheHookAnswersDecidesThePut) {
  // The literal does not fit a signed 32-bit value, hence the cast. Any failure code the entity
  // would not produce by itself serves here, as it shows that the hook's answer was passed on
  // unchanged.
  const HRESULT refusal = static_cast<HRESULT>(0x80040777);
  // A row holds what the hook answers and then what must follow: the result of the put, the value
  // held afterwards and whether the setter ran. Note the row that takes the put over with S_OK:
  // the caller sees success although the field still holds the old value.
  struct Case {
    const char* name;
    LONG result;
    HRESULT answer;
    _variant_t offer;
    HRESULT expected;
    const char16_t* held;  // afterwards
    bool setterRan;
  } cases[] = {
      {"goes on with the caller's value", 0, S_OK, _variant_t(), S_OK, u"given", true},
      {"offers another value", 0, S_OK, _variant_t(u"offered"), S_OK, u"offered", true},
      {"offers null: the caller's value", 0, S_OK, NullId(), S_OK, u"given", true},
      {"refuses", 1001, refusal, _variant_t(u"offered"), refusal, u"before", false},
      {"takes the put over", 1001, S_OK, _variant_t(), S_OK, u"before", false},
      {"fails without taking the put over", 1000, refusal, _variant_t(u"offered"), S_OK, u"given", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The script of the previous row would also act on the preparing put, and a refusal left over
    // from it would keep the field from being set to its start value. So the script is neutral
    // here and is loaded only after that put.
    g_hook.result = 0;
    g_hook.answer = S_OK;
    g_hook.offer = _variant_t();
    ASSERT_EQ(Put(u"BG_SUMMARY", _variant_t(u"before")), S_OK);
    connection_.events.clear();
    g_hook.result = c.result;
    g_hook.answer = c.answer;
    g_hook.offer = c.offer;
    EXPECT_EQ(Put(u"BG_SUMMARY", _variant_t(u"given")), c.expected);
    const std::vector<std::u16string> events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), u"hook BG_SUMMARY=given (holds before)");
    // The hook's own line is always the first event, so a second one can only come from the
    // entity's setter.
    EXPECT_EQ(events.size() > 1, c.setterRan) << "the entity's own setter ran";
    g_hook.result = 0;
    g_hook.offer = _variant_t();
    EXPECT_EQ(Held(u"BG_SUMMARY"), c.held);
  }
}

// The typed setters and the user interface's setter go through the hooks too.
TEST_F(FieldHookTest, TheOtherSettersAskTheHooks) {
  CComPtr<_IBaseField> internal;
  ASSERT_EQ(item_->QueryInterface(KxIidOf<_IBaseField>(), reinterpret_cast<void**>(&internal)), S_OK);
  g_hook.result = 1001;
  g_hook.answer = static_cast<HRESULT>(0x80040777);
  // The refusal comes back as the result of the call itself, as it does with put_Field.
  EXPECT_EQ(internal->_put_Field(CComBSTR(u"BG_SUMMARY"), _variant_t(u"ui"), VARIANT_FALSE), g_hook.answer);
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(internal->_VerifyPutFieldWithErrorOnFail(CComBSTR(u"BG_SUMMARY"), _variant_t(u"dry"), &ok),
            g_hook.answer);
  // The variable went in as VARIANT_TRUE, so the call must have cleared it despite failing.
  EXPECT_EQ(ok, 0);
  // Both lines show an empty held value: the entity is new, and the refused first put left nothing
  // behind. No setter event follows either of them.
  EXPECT_EQ(Events(), (std::vector<std::u16string>{u"hook BG_SUMMARY=ui (holds )",
                                                              u"hook BG_SUMMARY=dry (holds )"}));
}

}  // namespace
