// A project's client extensions end to end: the connect reply of the loopback server names the
// enabled extensions, the connection loads them through its link (the provider, a test class
// registered in process, is made; its entity type and system-fields extension are registered),
// and GetExtensions(1) hands out their descriptions with module objects and dependencies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/extension_data_maker.h"
#include "connection/extension_provider_maker.h"
#include "connection/extensions_loader.h"
#include "connection/project_extensions.h"
#include "customization_modules.h"
#include "support/marvalis/extension_doubles.h"
#include "framework/project_extensions_load.h"
#include "kx/com/comvariant.h"
#include "metadata/extension_service_provider.h"
#include "metadata/object_type_manager.h"
#include "project_objects_fixture.h"
#include "support/com_text.h"

namespace kxtest {
namespace {


// Every way an item can fail to be a T ends in a null pointer: a failing get_Item, a variant that
// holds no object, a null object, or an object without the interface. Callers therefore assert on
// the returned pointer alone. The variant releases its own reference on return, and the result
// carries one of its own.
template <class T>
CComPtr<T> ItemAs(IList* list, LONG index) {
  CComVariant item;
  if (FAILED(list->get_Item(index, &item)) || item.vt != VT_DISPATCH || !item.pdispVal) return nullptr;
  return CComPtr<IDispatch>(item.pdispVal).try_as<T>();
}

class ConnectionExtensionsTest : public ProjectObjectsTest {
 protected:
  // The object type manager has to exist before a test connects, because loading the provider
  // registers its entity type there. An ASSERT in the base SetUp returns from that function alone,
  // so the failure is checked here before going on.
  void SetUp() override {
    ProjectObjectsTest::SetUp();
    if (HasFatalFailure()) return;
    Global::CreateObjectTypeManager();
    seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
    seams_.Install(&Global::SetExtensionsLoader, &Global::LoadProjectExtensions);
    seams_.Install(&Global::SetExtensionDataMaker, &Global::MakeExtensionData);
  }
  // Runs in the reverse sense of SetUp: the registry is emptied while the connection is still up,
  // then the base closes down, and the type manager that received the provider's type goes last.
  // The connection is null when a test stopped early, and the registry is null after a disconnect
  // or a load that was refused, so both are checked.
  void TearDown() override {
    if (connection_) {
      if (CProjectExtensions* registry = Object().Link().GetExtensions()) registry->Clear();
    }
    ProjectObjectsTest::TearDown();
    seams_.Restore();
    Global::DestroyObjectTypeManager();
  }

  // The enabled extensions of the connect reply: "sample" (the registered provider, modules 1 and
  // 2, depending on "base" and on an extension the project does not list) and "base" (no
  // provider).
  static std::string EnabledExtensions(const std::string& providerId) {
    // Records are joined without a separator, and the value of EXTENSION_DEPENDS_ON is itself two
    // such records nested in a field. "base" carries a name and nothing else, so it stands for an
    // extension with neither provider nor modules.
    return WriteFieldRecord({{"EXTENSION_NAME", "sample"},
                             {"EXTENSION_DISPLAY_NAME", "Sample"},
                             {"EXTENSION_VERSION", "1.0"},
                             {"EXTENSION_ZEL_DATA_PROVIDER_ID", providerId},
                             {"EXTENSION_REPOSITORY_ROOT", "ext\\sample"},
                             {"EXTENSION_MODULE_IDS", "1,2"},
                             {"EXTENSION_DEPENDS_ON", WriteFieldRecord({{"EXTENSION_NAME", "base"}}) +
                                                          WriteFieldRecord({{"EXTENSION_NAME", "absent"}})}}) +
           WriteFieldRecord({{"EXTENSION_NAME", "base"}});
  }

  // The assertions behind OpenAs do not stop the calling test, so callers check HasFatalFailure()
  // right after this call.
  void OpenWithExtensions(const std::string& providerId) {
    OpenAs("bob", {}, {{"GetExtensionsEnabled", EnabledExtensions(providerId)}});
  }

  // After DisconnectProject (which logs out too): logs in again and connects the project with the
  // sample provider enabled.
  void ReconnectWithSampleProvider() {
    // The reply is scripted before the call that consumes it, here for Login and below for
    // Connect.
    ScriptLogin("bob");
    ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
    // Repeats by hand what OpenWithExtensions leaves to OpenAs: the reply needs the user's group
    // as well as the extension list.
    ScriptConnect("DOM", "PROJ",
                  {{"User", WriteFieldRecord({{"Group", MaskOf("bob")}})},
                   {"GetExtensionsEnabled", EnabledExtensions(KxToUtf8(exttest::kProviderClass))}});
    ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
  }

  // As a fixture member it is constructed before SetUp and destroyed after TearDown, so the
  // provider class stays registered through every connect and disconnect of a test.
  exttest::RegisteredExtensionClasses classes_;
};

TEST_F(ConnectionExtensionsTest, ConnectingLoadsTheRegisteredProvider) {
  OpenWithExtensions(KxToUtf8(exttest::kProviderClass));
  ASSERT_FALSE(HasFatalFailure());
  // Two extensions are enabled but one provider is made, since "base" names none.
  EXPECT_EQ(exttest::g_log.providersMade, 1);
  CProjectExtensions* registry = Object().Link().GetExtensions();
  ASSERT_NE(registry, nullptr) << "the connection's link loaded its extensions";
  EXPECT_EQ(registry->ProviderCount(), 1u);
  // The provider is found by its own name, which differs from the extension name "sample" in the
  // reply.
  EXPECT_NE(registry->FindProvider(u"SampleExtension"), nullptr);

  // The type is looked up in the global manager and not in the link's registry: loading has to
  // reach both.
  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTypeCode(exttest::kSampleTypeCode);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(std::u16string(type->tableName_.GetString()), u"SAMPLE_EXT");

  EXPECT_EQ(exttest::g_log.systemFieldsMade, 1);
  EXPECT_TRUE(exttest::g_log.systemFieldsGotServices);
  // System-fields extensions are kept by table. The sample one answers for BUG, and a table
  // without any gives an empty list.
  EXPECT_EQ(registry->SystemFieldsExtensionsOf(u"BUG").size(), 1u);
  EXPECT_EQ(registry->SystemFieldsExtensionsOf(u"RUN").size(), 0u);
}

// Leaving the project empties the registry; connecting again loads the extensions anew.
TEST_F(ConnectionExtensionsTest, TheRegistryLivesAsLongAsTheProjectConnection) {
  OpenWithExtensions(KxToUtf8(exttest::kProviderClass));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(Object().Link().GetExtensions(), nullptr);
  ASSERT_EQ(Connection()->DisconnectProject(), S_OK) << KxToUtf8(ErrorText());
  // After leaving the project the link hands out null, not a registry with zero providers.
  EXPECT_EQ(Object().Link().GetExtensions(), nullptr);

  ReconnectWithSampleProvider();
  ASSERT_FALSE(HasFatalFailure());
  CProjectExtensions* registry = Object().Link().GetExtensions();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->ProviderCount(), 1u);
  EXPECT_EQ(registry->SystemFieldsExtensionsOf(u"BUG").size(), 1u);
  // The log keeps counting across connections: one provider from the first connect and one from
  // the second.
  EXPECT_EQ(exttest::g_log.providersMade, 2);
}

// Every connection registers the project's extension entity types again; the registry keeps one
// descriptor per type however often the project is connected.
TEST_F(ConnectionExtensionsTest, ReconnectingKeepsOneDescriptorPerExtensionType) {
  OpenWithExtensions(KxToUtf8(exttest::kProviderClass));
  ASSERT_FALSE(HasFatalFailure());
  CObjectTypeManager& types = Global::GetObjectTypeManager();
  // The pointer is kept to compare identity after the loop: an equal descriptor at another address
  // would fail the test too.
  const CObjectTypeInfo* type = types.FindByTypeCode(exttest::kSampleTypeCode);
  ASSERT_NE(type, nullptr);
  // Taken after the first connect, so the count already includes the sample type and must not grow
  // by even one in ten reconnects.
  const size_t descriptors = types.DescriptorCount();
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(Connection()->DisconnectProject(), S_OK) << KxToUtf8(ErrorText());
    ReconnectWithSampleProvider();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(Object().Link().GetExtensions(), nullptr) << "the extensions were loaded again";
  }
  // One connect before the loop and ten inside it give 11. This shows that the types really were
  // registered again, without which the unchanged count below would prove nothing.
  EXPECT_EQ(exttest::g_log.providersMade, 11) << "each connection made the provider and registered its types";
  EXPECT_EQ(types.DescriptorCount(), descriptors);
  EXPECT_EQ(types.FindByTypeCode(exttest::kSampleTypeCode), type);
  EXPECT_EQ(types.FindByTableName(u"SAMPLE_EXT"), type);
}

TEST_F(ConnectionExtensionsTest, EnabledExtensionsComeWithTheirModulesAndDependencies) {
  OpenWithExtensions(KxToUtf8(exttest::kProviderClass));
  ASSERT_FALSE(HasFatalFailure());
  CComPtr<IList> list;
  ASSERT_EQ(Object().GetExtensions(1, &list), S_OK) << KxToUtf8(ErrorText());
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  // List positions start at 1 and follow the order of the reply, so "sample" is item 1 and "base"
  // item 2.
  CComPtr<IExtensionData3> sample = ItemAs<IExtensionData3>(list, 1);
  ASSERT_TRUE(sample);
  CComBSTR text;
  ASSERT_EQ(sample->get_ZelDataProviderId(&text), S_OK);
  EXPECT_EQ(kxtest::Utf8(text), KxToUtf8(exttest::kProviderClass));

  CComPtr<IDispatch> modulesObject;
  ASSERT_EQ(sample->get_Modules(&modulesObject), S_OK);
  CComPtr<IList> modules = modulesObject ? modulesObject.try_as<IList>() : nullptr;
  ASSERT_TRUE(modules);
  ASSERT_EQ(modules->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  // The reply names the modules just by the ids "1,2"; the names are looked up in the project, so
  // this table checks that each id was joined to the right one.
  const struct {
    LONG id;
    const char* name;
  } expected[] = {{1, "Defects"}, {2, "Reports"}};
  for (LONG i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    CComPtr<IModule> module = ItemAs<IModule>(modules, i);
    ASSERT_TRUE(module);
    LONG id = 0;
    CComBSTR name;
    ASSERT_EQ(module->get_ID(&id), S_OK);
    ASSERT_EQ(module->get_Name(&name), S_OK);
    // The list counts from 1 and the array from 0, hence i - 1: item 2 is compared with {2,
    // "Reports"}.
    EXPECT_EQ(id, expected[i - 1].id);
    EXPECT_EQ(kxtest::Utf8(name), expected[i - 1].name);
  }

  CComPtr<IDispatch> dependsOnObject;
  ASSERT_EQ(sample->get_DependsOn(&dependsOnObject), S_OK);
  CComPtr<IList> dependsOn = dependsOnObject ? dependsOnObject.try_as<IList>() : nullptr;
  ASSERT_TRUE(dependsOn);
  ASSERT_EQ(dependsOn->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1) << "an extension the project does not list is left out";
  // A dependency is handed out as a full extension object, not as a name, so its own properties
  // can be read.
  CComPtr<IExtensionData3> base = ItemAs<IExtensionData3>(dependsOn, 1);
  ASSERT_TRUE(base);
  // The string still holds the provider id; it is freed before its address is passed as an output
  // again.
  text.Empty();
  ASSERT_EQ(base->get_Name(&text), S_OK);
  EXPECT_EQ(kxtest::Utf8(text), "base");
  // "base" came without module ids. It still answers with a list object, which is empty, so a
  // client can count it without a null check.
  CComPtr<IDispatch> baseModules;
  ASSERT_EQ(base->get_Modules(&baseModules), S_OK);
  CComPtr<IList> none = baseModules ? baseModules.try_as<IList>() : nullptr;
  ASSERT_TRUE(none);
  ASSERT_EQ(none->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(ConnectionExtensionsTest, AProviderIdThatIsNoClassIdLeavesTheRegistryUnloaded) {
  OpenWithExtensions("not a class id");
  ASSERT_FALSE(HasFatalFailure()) << "the project is connected all the same";
  // A malformed id leaves no registry at all, unlike a well-formed id of an unregistered class,
  // which gives a registry with no providers.
  EXPECT_EQ(Object().Link().GetExtensions(), nullptr);
  EXPECT_EQ(exttest::g_log.providersMade, 0);
  EXPECT_EQ(Global::GetObjectTypeManager().FindByTypeCode(exttest::kSampleTypeCode), nullptr);
}

TEST_F(ConnectionExtensionsTest, AnUnregisteredProviderIsSkipped) {
  OpenWithExtensions(KxToUtf8(exttest::kUnregisteredClass));
  ASSERT_FALSE(HasFatalFailure());
  CProjectExtensions* registry = Object().Link().GetExtensions();
  // The id parses, so loading goes through and the registry exists; just the provider that could
  // not be made is missing from it.
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->ProviderCount(), 0u);
  EXPECT_EQ(exttest::g_log.providersMade, 0);
}

TEST_F(ConnectionExtensionsTest, ListingNeedsAProject) {
  // Init and a login without a connect give a session that has a user but no project.
  Init();
  ASSERT_FALSE(HasFatalFailure());
  ScriptLogin("bob");
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
  CComPtr<IList> list;
  for (LONG mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // The literal is unsigned and HRESULT is signed, hence the cast. Both modes must refuse, and
    // the output stays null, so the same pointer can be passed again in the second round.
    EXPECT_EQ(Object().GetExtensions(mode, &list), static_cast<HRESULT>(0x800403FD));
    EXPECT_EQ(list.get(), nullptr);
  }
  EXPECT_EQ(Object().Link().GetExtensions(), nullptr);
}

}  // namespace
}  // namespace kxtest
