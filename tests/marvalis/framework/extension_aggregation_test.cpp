// Extensible entities and factories attach the extension objects of the project's extensions by
// themselves: an entity when its factory makes it (Item, AddItem), a factory when the server link
// binds it. The extension's interfaces then answer QueryInterface and late-bound calls on them,
// after their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "composed_extensible_factory.h"
#include "connection/extension_provider_maker.h"
#include "connection/project_extensions.h"
#include "connection/remapi_context.h"
#include "framework_extensions.h"
#include "framework_extensions_doubles.h"
#include "kx/com/activation.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/guid.h"
#include "metadata/extension_service_provider.h"
#include "metadata_extension_services.h"
#include "metadata_extension_services_doubles.h"
#include "support/aggregating_class_factory.h"
#include "support/fake_object.h"

namespace {

const WCHAR kExtensionClass[] = u"{0D7E61A4-93B2-4C58-8F1E-2A6B5C3D9E70}";

// What the extension objects were told: one key per initialised object (VT_EMPTY as "<empty>").
std::vector<std::u16string> g_keys;
HRESULT g_initializeResult = S_OK;

// The aggregated extension object: ISystemFieldService (an interface neither entities nor factories
// have, with late-bound members that take arguments) and IExtensionObject.
class FieldsExtension : public CComObjectRootEx<CComMultiThreadModel>,
                        public KxNotImplemented<ISystemFieldService, IDispatchImpl<ISystemFieldService>>,
                        public KxNotImplemented<IExtensionObject> {
 public:
  BEGIN_COM_MAP(FieldsExtension)
    COM_INTERFACE_ENTRY(ISystemFieldService)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IExtensionObject)
  END_COM_MAP()
  HRESULT Initialize(VARIANT key, IUnknown* services) override {
    if (key.vt == VT_EMPTY) {
      g_keys.push_back(u"<empty>");
    } else {
      g_keys.push_back(key.vt == VT_BSTR && key.bstrVal ? key.bstrVal : u"?");
    }
    if (!services) return E_POINTER;
    return g_initializeResult;
  }
  HRESULT FieldProperty(BSTR field, BSTR property, BSTR* value) override {
    *value = SysAllocString((std::u16string(field) + u"." + std::u16string(property)).c_str());
    return S_OK;
  }
};

using ExtensionClassFactory = kxtest::AggregatingClassFactory<FieldsExtension>;

// The provider: names the extension class for the entities and the factories of the tables given.
class ClassesProvider : public kxtest::FakeRoot, public IExtensionObjectClasses {
 public:
  BEGIN_COM_MAP(ClassesProvider)
    COM_INTERFACE_ENTRY(IExtensionObjectClasses)
  END_COM_MAP()
  HRESULT GetEntityExtensionClassIds(BSTR table, BSTR* ids) override { return Answer(entityTable, table, ids); }
  HRESULT GetFactoryExtensionClassIds(BSTR table, BSTR* ids) override { return Answer(factoryTable, table, ids); }
  std::u16string entityTable;
  std::u16string factoryTable;

 private:
  static HRESULT Answer(const std::u16string& named, BSTR table, BSTR* ids) {
    *ids = SysAllocString(!named.empty() && named == std::u16string(table) ? kExtensionClass : u"");
    return S_OK;
  }
};

_variant_t I4(LONG value) {
  _variant_t made;
  made.vt = VT_I4;
  made.lVal = value;
  return made;
}

_variant_t NullValue() {
  _variant_t made;
  made.vt = VT_NULL;
  return made;
}

class ExtensionAggregationTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    factorytest::FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    g_keys.clear();
    g_initializeResult = S_OK;
    seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromString(kExtensionClass, &clsid), S_OK);
    CComPtr<ExtensionClassFactory> factory = kxtest::MakeFake<ExtensionClassFactory>();
    ASSERT_EQ(CoRegisterClassObject(clsid, static_cast<IClassFactory*>(factory.p), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
    provider_ = kxtest::MakeFake<ClassesProvider>();
  }
  void TearDown() override {
    entities_.clear();
    composed_ = nullptr;
    ServerLink().Context()->EnsureExtensions().Clear();
    CoRevokeClassObject(cookie_);
    factorytest::FactoryTest::TearDown();
  }

  // The registry of the project's extensions with the provider, loaded or not.
  void LoadRegistry(bool loaded) {
    CProjectExtensions& registry = ServerLink().Context()->EnsureExtensions();
    registry.AddProvider(u"sample", nullptr, static_cast<IExtensionObjectClasses*>(provider_.p));
    registry.SetLoaded(loaded);
  }

  // A new extensible factory, bound as the connection binds the factories it makes.
  HRESULT MakeFactory() {
    CComObject<kxtest::CTestExtensibleFactory>* made = nullptr;
    HRESULT hr = CComObject<kxtest::CTestExtensibleFactory>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    composed_ = made->GetUnknown();
    CComPtr<IDispatch> dispatch;
    hr = composed_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr)) return hr;
    return ServerLink().SetProjectData(dispatch);
  }
  // The factory's entity of the id, through its IBaseFactory (the failure as it is).
  HRESULT Item(const _variant_t& id, CComPtr<IDispatch>& entity) {
    CComPtr<IBaseFactory> factory;
    HRESULT hr = composed_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    entity = nullptr;
    hr = factory->get_Item(id, &entity);
    if (SUCCEEDED(hr)) entities_.push_back(entity);
    return hr;
  }

  DWORD cookie_ = 0;
  CComPtr<ClassesProvider> provider_;
  CComPtr<IUnknown> composed_;
  std::vector<CComPtr<IDispatch>> entities_;
};

// The object's extension interface leads back to the object; its late-bound member, called with a
// named argument, reaches the extension; the object's own member still resolves to its own.
void ExpectExtensionReached(IUnknown* object, const WCHAR* ownMember) {
  CComPtr<ISystemFieldService> extension;
  ASSERT_EQ(object->QueryInterface(KxIidOf<ISystemFieldService>(), reinterpret_cast<void**>(&extension)), S_OK);
  CComPtr<IUnknown> identity;
  ASSERT_EQ(extension->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  CComPtr<IUnknown> own;
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&own)), S_OK);
  EXPECT_EQ(identity.get(), own.get()) << "the extension's interfaces lead back to the object";

  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"fieldproperty"), const_cast<LPOLESTR>(u"Property")};
  DISPID ids[2] = {0, 0};
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 2, 0, ids), S_OK);
  EXPECT_GE(ids[0] >> 16, 0x4000) << "an extension's member is routed to the extensions";
  // FieldProperty(Field:="BG_STATUS", Property:="SF_ROOT") with Property named, given first.
  _variant_t args[2] = {_variant_t(u"SF_ROOT"), _variant_t(u"BG_STATUS")};
  DISPID named[1] = {ids[1]};
  DISPPARAMS params{args, named, 2, 1};
  _variant_t result;
  ASSERT_EQ(dispatch->Invoke(ids[0], GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"BG_STATUS.SF_ROOT");

  LPOLESTR own_name[] = {const_cast<LPOLESTR>(ownMember)};
  DISPID ownId = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, own_name, 1, 0, &ownId), S_OK);
  EXPECT_LT(ownId >> 16, 0x4000) << "the object's own member stays its own";
}

void ExpectNoExtension(IUnknown* object) {
  CComPtr<ISystemFieldService> extension;
  EXPECT_EQ(object->QueryInterface(KxIidOf<ISystemFieldService>(), reinterpret_cast<void**>(&extension)),
            E_NOINTERFACE);
  EXPECT_FALSE(extension);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"FieldProperty")};
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  _variant_t result;
  EXPECT_EQ(dispatch->Invoke(0x40000001, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

std::u16string KeyString(IDispatch* entity) {
  CComPtr<_IBaseFieldInternal2> internal;
  EXPECT_EQ(entity->QueryInterface(KxIidOf<_IBaseFieldInternal2>(), reinterpret_cast<void**>(&internal)), S_OK);
  if (!internal) return u"";
  BSTR key = nullptr;
  EXPECT_EQ(internal->get_KeyString(&key), S_OK);
  std::u16string text = key ? key : u"";
  SysFreeString(key);
  return text;
}

TEST_F(ExtensionAggregationTest, EntitiesTheFactoryMakesAnswerTheirExtensions) {
  provider_->entityTable = u"BUG";
  LoadRegistry(true);
  ASSERT_EQ(MakeFactory(), S_OK);
  EXPECT_TRUE(g_keys.empty()) << "the factory's table has no factory extension";

  // An existing entity (Item) and a new one (AddItem's way: a null id).
  for (const _variant_t& id : {I4(5), NullValue()}) {
    SCOPED_TRACE(id.vt == VT_NULL ? "new entity" : "entity 5");
    g_keys.clear();
    CComPtr<IDispatch> entity;
    ASSERT_EQ(Item(id, entity), S_OK);
    ExpectExtensionReached(entity, u"ID");
    ASSERT_EQ(g_keys.size(), 1u);
    EXPECT_EQ(g_keys[0], KeyString(entity)) << "the extension is initialised with the entity's key";
    EXPECT_FALSE(g_keys[0].empty());
  }
  // The entity of an id is made once: its extensions are not attached again.
  g_keys.clear();
  CComPtr<IDispatch> again;
  ASSERT_EQ(Item(I4(5), again), S_OK);
  EXPECT_TRUE(g_keys.empty());
  EXPECT_TRUE(CComPtr<IUnknown>(again).IsEqualObject(entities_.front()));
}

TEST_F(ExtensionAggregationTest, AFactoryBoundToItsLinkAnswersItsExtensionsOnce) {
  provider_->factoryTable = u"BUG";
  LoadRegistry(true);
  ASSERT_EQ(MakeFactory(), S_OK);
  EXPECT_EQ(g_keys, std::vector<std::u16string>{u"<empty>"});
  ExpectExtensionReached(composed_, u"Item");

  // Bound again, the factory keeps the extension of its first binding.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(composed_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  ASSERT_EQ(ServerLink().SetProjectData(dispatch), S_OK);
  EXPECT_EQ(g_keys.size(), 1u);
  ExpectExtensionReached(composed_, u"Item");

  // Its entities have none of the factory's extensions.
  CComPtr<IDispatch> entity;
  ASSERT_EQ(Item(I4(5), entity), S_OK);
  ExpectNoExtension(entity);
}

TEST_F(ExtensionAggregationTest, WithoutExtensionsNothingIsAggregated) {
  struct Case {
    const char* name;
    bool registered;  // the provider names the class for BUG
    bool loaded;      // the registry has finished loading
  };
  for (const Case& c : {Case{"no class for the table", false, true}, Case{"registry not loaded", true, false}}) {
    SCOPED_TRACE(c.name);
    g_keys.clear();
    provider_->entityTable = c.registered ? u"BUG" : u"REQ";
    provider_->factoryTable = provider_->entityTable;
    LoadRegistry(c.loaded);
    ASSERT_EQ(MakeFactory(), S_OK);
    ExpectNoExtension(composed_);
    CComPtr<IDispatch> entity;
    ASSERT_EQ(Item(I4(5), entity), S_OK);
    ExpectNoExtension(entity);
    EXPECT_TRUE(g_keys.empty());
    entities_.clear();
    composed_ = nullptr;
    if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    ServerLink().Context()->EnsureExtensions().Clear();
  }
}

TEST_F(ExtensionAggregationTest, AFailingExtensionInitialisationFailsTheBindingOrTheItem) {
  const HRESULT refused = static_cast<HRESULT>(0x80040777);
  provider_->entityTable = u"BUG";
  LoadRegistry(true);
  ASSERT_EQ(MakeFactory(), S_OK);
  g_initializeResult = refused;
  CComPtr<IDispatch> entity;
  EXPECT_EQ(Item(I4(5), entity), refused);
  EXPECT_FALSE(entity);

  provider_->factoryTable = u"BUG";
  EXPECT_EQ(MakeFactory(), refused);
}

}  // namespace
