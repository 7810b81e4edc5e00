// An extensible entity with the extension objects of the project's extensions aggregated into it:
// the extension's interfaces answer QueryInterface and late-bound calls, after the entity's own.
#include <gtest/gtest.h>

#include "composed_entities.h"
#include "connection/extension_provider_maker.h"
#include "connection/project_extensions.h"
#include "connection/remapi_context.h"
#include "connection_extension_data.h"
#include "connection_extension_data_doubles.h"
#include "framework_extensions.h"
#include "framework_extensions_doubles.h"
#include "kx/com/activation.h"
#include "kx/guid.h"
#include "metadata/extension_service_provider.h"
#include "support/aggregating_class_factory.h"
#include "support/fake_object.h"
#include "support/logged_in_server_link.h"
#include "support/seam_guard.h"

namespace {

const WCHAR kExtensionClass[] = u"{6B1D2F60-3C4E-4F8A-9B21-5A0C7D3E8F31}";

std::vector<std::u16string> g_keys;  // the keys the extension objects were initialised with

// The aggregated extension object: IExtensionData3 (any interface the entity does not have, with
// late-bound members) and IExtensionObject.
class EntityExtension : public CComObjectRootEx<CComMultiThreadModel>,
                        public KxNotImplemented<IExtensionData3, IDispatchImpl<IExtensionData3>>,
                        public KxNotImplemented<IExtensionObject> {
 public:
  BEGIN_COM_MAP(EntityExtension)
    COM_INTERFACE_ENTRY(IExtensionData3)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IExtensionObject)
  END_COM_MAP()
  HRESULT Initialize(VARIANT key, IUnknown* services) override {
    g_keys.push_back(key.vt == VT_BSTR ? key.bstrVal : u"?");
    return services ? S_OK : E_POINTER;
  }
  HRESULT get_FullVersion(BSTR* out) override { return *out = SysAllocString(u"7.1"), S_OK; }
};

using ExtensionFactory = kxtest::AggregatingClassFactory<EntityExtension>;

// The provider: names the extension class for BUG entities only.
class ClassesProvider : public kxtest::FakeRoot, public IExtensionObjectClasses {
 public:
  BEGIN_COM_MAP(ClassesProvider)
    COM_INTERFACE_ENTRY(IExtensionObjectClasses)
  END_COM_MAP()
  HRESULT GetEntityExtensionClassIds(BSTR table, BSTR* ids) override {
    *ids = SysAllocString(std::u16string(table) == u"BUG" ? kExtensionClass : u"");
    return S_OK;
  }
  HRESULT GetFactoryExtensionClassIds(BSTR, BSTR* ids) override { return *ids = SysAllocString(u""), S_OK; }
};

class EntityExtensionsTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    kxtest::LoggedInServerLinkTest::SetUp();
    if (HasFatalFailure()) return;
    g_keys.clear();
    seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromString(kExtensionClass, &clsid), S_OK);
    CComPtr<ExtensionFactory> factory = kxtest::MakeFake<ExtensionFactory>();
    ASSERT_EQ(CoRegisterClassObject(clsid, static_cast<IClassFactory*>(factory.p), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
    CProjectExtensions& registry = ServerLink().Context()->EnsureExtensions();
    CComPtr<ClassesProvider> provider = kxtest::MakeFake<ClassesProvider>();
    registry.AddProvider(u"sample", nullptr, static_cast<IExtensionObjectClasses*>(provider.p));
    registry.SetLoaded(true);
  }
  void TearDown() override {
    ServerLink().Context()->EnsureExtensions().Clear();
    CoRevokeClassObject(cookie_);
    kxtest::LoggedInServerLinkTest::TearDown();
  }

  DWORD cookie_ = 0;
  kxtest::SeamGuards seams_;
};

TEST_F(EntityExtensionsTest, AnAggregatedExtensionAnswersQueryInterfaceAndLateBoundCalls) {
  CComObject<kxtest::CTestExtensibleEntity>* made = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestExtensibleEntity>::CreateInstance(&made), S_OK);
  CComPtr<IUnknown> entity(made->GetUnknown());
  ASSERT_EQ(made->AttachExtensions(ServerLink(), u"BUG", _variant_t(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:3")), S_OK);
  EXPECT_EQ(g_keys, std::vector<std::u16string>{u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:3"});

  CComPtr<IExtensionData3> extension;
  ASSERT_EQ(entity->QueryInterface(KxIidOf<IExtensionData3>(), reinterpret_cast<void**>(&extension)), S_OK);
  CComPtr<IUnknown> identity;
  ASSERT_EQ(extension->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity.get(), entity.get()) << "the extension's interfaces lead back to the entity";

  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(entity->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"FullVersion")};
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  _variant_t result;
  ASSERT_EQ(dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"7.1");
  // The entity's own members still resolve to its own interfaces.
  LPOLESTR own[] = {const_cast<LPOLESTR>(u"TypeName")};
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, own, 1, 0, &id), S_OK);
  EXPECT_LT(id >> 16, 0x4000);

  extension.Release();
  identity.Release();
  dispatch.Release();
  entity.Release();  // the entity and its aggregated extension go together (no cycle)
}

TEST_F(EntityExtensionsTest, WithoutExtensionsForTheTableNothingIsAggregated) {
  CComObject<kxtest::CTestExtensibleEntity>* made = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestExtensibleEntity>::CreateInstance(&made), S_OK);
  CComPtr<IUnknown> entity(made->GetUnknown());
  ASSERT_EQ(made->AttachExtensions(ServerLink(), u"REQ", _variant_t(u"k")), S_OK);
  CComPtr<IExtensionData3> extension;
  EXPECT_EQ(entity->QueryInterface(KxIidOf<IExtensionData3>(), reinterpret_cast<void**>(&extension)), E_NOINTERFACE);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(entity->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"FullVersion")};
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_TRUE(g_keys.empty());
}

}  // namespace
