// Loading a project's extensions through the server link: providers created by class id as
// in-process classes, their entity types registered, their system-fields extensions filed; and
// the extension descriptions the connection lists.
#include <gtest/gtest.h>

#include "connection/extensions_loader.h"
#include "connection/extension_provider_maker.h"
#include "connection/project_extensions.h"
#include "connection/remapi_context.h"
#include "support/marvalis/extension_doubles.h"
#include "framework/list.h"
#include "framework/project_extensions_load.h"
#include "metadata/extension_service_provider.h"
#include "metadata/object_type_manager.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/error_text.h"
#include "support/logged_in_server_link.h"
#include "support/seam_guard.h"

namespace {

// Each test runs on a logged-in link whose context points at the fixture's own connection_, so
// what a test puts into connection_.object->enabled is what the next LoadExtensions sees.
class ExtensionsLoadTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    kxtest::LoggedInServerLinkTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function; without this check the
    // steps below would go on with a link that is not ready.
    if (HasFatalFailure()) return;
    // The manager has to exist before a load, because the load registers the providers' entity
    // types in it.
    Global::CreateObjectTypeManager();
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
    seams_.Install(&Global::SetExtensionsLoader, &Global::LoadProjectExtensions);
    ServerLink().Context()->SetConnection(&connection_);
  }
  void TearDown() override {
    // The context holds the bare address of a member of this fixture, so it is taken out before
    // the fixture goes away. The registry is cleared next, while the seams and the type manager
    // are still in place.
    ServerLink().Context()->SetConnection(nullptr);
    if (CProjectExtensions* registry = ServerLink().Context()->Extensions()) registry->Clear();
    seams_.Restore();
    Global::DestroyObjectTypeManager();
    kxtest::LoggedInServerLinkTest::TearDown();
  }

  exttest::RegisteredExtensionClasses classes_;
  exttest::ExtensionsConnection connection_;
  kxtest::SeamGuards seams_;
};

TEST_F(ExtensionsLoadTest, ARegisteredProviderIsMadeAndItsTypesAndSystemFieldsAreRegistered) {
  // Two descriptions but one provider: the second has an empty class id, which is passed over
  // without failing the load.
  connection_.object->enabled = {exttest::Description(u"sample", exttest::kProviderClass),
                                 exttest::Description(u"without provider", u"")};
  ASSERT_EQ(ServerLink().LoadExtensions(), S_OK);
  // Comparing the whole vector also proves that the connection was asked once, with mode 1.
  EXPECT_EQ(connection_.object->modesAsked, std::vector<LONG>{1});
  CProjectExtensions* registry = ServerLink().GetExtensions();
  ASSERT_NE(registry, nullptr) << "the registry is loaded";
  EXPECT_EQ(registry->ProviderCount(), 1u);
  // The registry's key is "SampleExtension", not the description's name "sample".
  const CProjectExtensions::Provider* provider = registry->FindProvider(u"SampleExtension");
  ASSERT_NE(provider, nullptr);
  // Pointer equality: the registry keeps the connection's description object itself, not a copy.
  EXPECT_EQ(provider->data.get(), connection_.object->enabled[0].get());
  EXPECT_TRUE(provider->object);

  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTypeCode(exttest::kSampleTypeCode);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(std::u16string(type->tableName_.GetString()), u"SAMPLE_EXT");
  EXPECT_EQ(type->idKind_, VT_BSTR);
  EXPECT_EQ(type->factoryKind_, 2);

  EXPECT_EQ(exttest::g_log.systemFieldsMade, 1);
  EXPECT_TRUE(exttest::g_log.systemFieldsGotServices);
  ASSERT_EQ(registry->SystemFieldsExtensions().size(), 1u);
  // The extension is filed per entity: asking for "req" finds the one filed, asking for "TEST"
  // finds none although the registry holds one.
  EXPECT_EQ(registry->SystemFieldsExtensionsOf(u"req").size(), 1u);
  EXPECT_EQ(registry->SystemFieldsExtensionsOf(u"TEST").size(), 0u);
}

TEST_F(ExtensionsLoadTest, AnUnregisteredProviderIsSkippedAndABadClassIdEndsTheLoad) {
  connection_.object->enabled = {exttest::Description(u"absent", exttest::kUnregisteredClass)};
  // A class id that is well formed but has no class is no error: the load succeeds and leaves a
  // registry that is present and empty.
  ASSERT_EQ(ServerLink().LoadExtensions(), S_OK);
  ASSERT_NE(ServerLink().GetExtensions(), nullptr);
  EXPECT_EQ(ServerLink().GetExtensions()->ProviderCount(), 0u);

  // The malformed id stands first, so providersMade staying 0 shows that the load stops there and
  // does not go on to the valid second entry.
  connection_.object->enabled = {exttest::Description(u"bad", u"not a class id"),
                                 exttest::Description(u"sample", exttest::kProviderClass)};
  EXPECT_EQ(ServerLink().LoadExtensions(), E_FAIL);
  // The first load had left a registry here, so the failed reload also takes back the loaded
  // state.
  EXPECT_EQ(ServerLink().GetExtensions(), nullptr) << "not marked loaded";
  EXPECT_EQ(exttest::g_log.providersMade, 0);
}

TEST_F(ExtensionsLoadTest, ASystemFieldsExtensionThatCannotBeMadeEndsTheLoadWith1002) {
  // The provider itself can be made; only the class it names for its system fields is
  // unregistered. Unlike an unregistered provider, this is not skipped but fails the whole load.
  exttest::g_log.systemFieldsClassId = exttest::kUnregisteredClass;
  connection_.object->enabled = {exttest::Description(u"sample", exttest::kProviderClass)};
  // The low word 0x3EA is the 1002 of the test's name.
  EXPECT_EQ(ServerLink().LoadExtensions(), static_cast<HRESULT>(0x800403EA));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Failed to create new SystemFieldsExtension object.");
  EXPECT_EQ(ServerLink().GetExtensions(), nullptr);
}

TEST_F(ExtensionsLoadTest, WithoutConnectionOrLoaderNothingIsLoaded) {
  ServerLink().Context()->SetConnection(nullptr);
  EXPECT_EQ(ServerLink().LoadExtensions(), static_cast<HRESULT>(0x800403FD));
  EXPECT_EQ(ServerLink().GetExtensions(), nullptr);
  // With the connection back, the absent loader is the only reason left for the next result.
  ServerLink().Context()->SetConnection(&connection_);
  Global::SetExtensionsLoader(nullptr);
  // S_FALSE passes SUCCEEDED, so a caller that needs the extensions must also check GetExtensions
  // for null.
  EXPECT_EQ(ServerLink().LoadExtensions(), S_FALSE);
  EXPECT_EQ(ServerLink().GetExtensions(), nullptr);
}

TEST(ExtensionData, HandsOutCopiesOfItsValuesAndItsLists) {
  CComPtr<IDispatch> data = exttest::Description(u"sample", exttest::kProviderClass, u"ext\\root");
  CComPtr<IExtensionData3> description;
  ASSERT_EQ(data->QueryInterface(KxIidOf<IExtensionData3>(), reinterpret_cast<void**>(&description)), S_OK);
  struct Case {
    const char* name;
    // A pointer to member lets one loop put every string getter through the same checks.
    HRESULT (IExtensionData3::*get)(BSTR*);
    std::u16string value;
  } cases[] = {{"Name", &IExtensionData3::get_Name, u"sample"},
               {"DisplayName", &IExtensionData3::get_DisplayName, u"Sample"},
               {"Version", &IExtensionData3::get_Version, u"1.0"},
               {"FullVersion", &IExtensionData3::get_FullVersion, u"1.0.0.7"},
               {"ZelDataProviderId", &IExtensionData3::get_ZelDataProviderId, exttest::kProviderClass},
               {"RepositoryRoot", &IExtensionData3::get_RepositoryRoot, u"ext\\root"},
               {"UIDataProviderId", &IExtensionData3::get_UIDataProviderId, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BSTR value = nullptr;
    ASSERT_EQ(((*description).*c.get)(&value), S_OK);
    // A null BSTR counts as an empty string, so the empty UIDataProviderId may come back either
    // way.
    EXPECT_EQ(std::u16string(value ? value : u""), c.value);
    // The getter hands over a copy that the caller frees; SysFreeString accepts null.
    SysFreeString(value);
    EXPECT_EQ(((*description).*c.get)(nullptr), E_POINTER);
  }
  CComPtr<IDispatch> modules;
  EXPECT_EQ(description->get_Modules(&modules), S_OK);
  // S_OK comes with a null object when there are no modules, so success alone does not promise a
  // list.
  EXPECT_FALSE(modules);
  EXPECT_EQ(description->get_DependsOn(nullptr), E_POINTER);
}

}  // namespace
