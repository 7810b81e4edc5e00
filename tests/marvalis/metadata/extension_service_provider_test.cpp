// The server link's extension service provider: one per link copy, the connection and transport
// it hands out, the system-field, cache and data services, the extension storage, and the
// services whose makers the layers above install.
#include <gtest/gtest.h>

#include <functional>

#include "connection/extension_data.h"
#include "connection/link_connection.h"
#include "connection/project_data.h"
#include "connection/project_extensions.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "kx/codepage.h"
#include "runtime/ids/extensible_id.h"
#include "support/marvalis/field_objects_fixture.h"
#include "metadata/extension_service_provider.h"
#include "metadata/object_type_manager.h"
#include "module/module_entry.h"
#include "metadata_extension_services.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"
#include "support/error_codes.h"

namespace fieldtest {
namespace {

using kxtest::kNotConnected;

// Exercises the extension service provider through its COM interfaces, on the fixture's server
// link, on copies of it and on second links. Most tests go through ProviderOf, which asks a link
// for its provider and queries the typed interface; the services under test are then fetched from
// that provider. ConnectionDouble counts how often it is asked for its object, which makes the
// provider's caching visible. ProviderServicesTest adds the cache, data and storage services on
// top of the same field definitions, and one test attaches and detaches the module itself without
// the fixture.
Definition Def(const std::u16string& table, const std::u16string& column, const std::u16string& label) {
  return {{u"SF_TABLE_NAME", table}, {u"SF_COLUMN_NAME", column}, {u"SF_USER_LABEL", label}};
}

// A connection whose COM object is a plain list (any IDispatch will do).
class ConnectionDouble : public ILinkConnection {
 public:
  // A constructor cannot use ASSERT_EQ, which returns from the function it stands in, so a failed
  // creation is only recorded and leaves object null.
  ConnectionDouble() { EXPECT_EQ(Global::CreatePlainList(&object), S_OK); }
  VARIANT_BOOL Fire_OnAddingItem(BSTR, VARIANT) override { return VARIANT_TRUE; }
  void Fire_OnAddItem(BSTR, VARIANT) override {}
  void Fire_OnUpdateItem(BSTR, VARIANT) override {}
  void SetTransferWord(LONG) override {}
  // Counts the request before the copy, so asked rises even when the copy fails. CopyTo adds a
  // reference that the caller has to release, while object keeps its own. The cast relies on an
  // IList pointer being usable as an IDispatch pointer.
  HRESULT ConnectionObject(IDispatch** connection) override {
    ++asked;
    return object.CopyTo(reinterpret_cast<IList**>(connection));
  }

  CComPtr<IList> object;
  int asked = 0;
};

// COM promises equal pointers for one object only when both were queried for IID_IUnknown, so
// objects are compared through this and not through their interface pointers. A null object gives
// a null identity, and two nulls would compare equal, so one side has to be known to be set.
CComPtr<IUnknown> Identity(IUnknown* object) {
  CComPtr<IUnknown> identity;
  if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  return identity;
}

class ExtensionServiceProviderTest : public FieldObjectsTest {
 protected:
  // The REQ row stands between the BUG rows so that a field list selected by table has something
  // to leave out in the middle.
  Definitions Fields() const override {
    return {
        Def(u"BUG", u"BG_BUG_ID", u"Defect ID"),
        Def(u"REQ", u"RQ_REQ_NAME", u"Name"),
        Def(u"BUG", u"BG_SUMMARY", u"Summary"),
        Def(u"BUG", u"BG_STATUS", u"Status"),
    };
  }

  // Takes the link by reference, because a by-value parameter would be another link copy and the
  // provider belongs to the copy. A failed step is recorded and answered with null, since ASSERT
  // macros need a void function; callers assert the result themselves.
  static CComPtr<IExtensionServiceProvider> ProviderOf(CRemApiLinkXPtr& link) {
    CComPtr<IUnknown> provider;
    EXPECT_EQ(link.GetExtensionServiceProvider(&provider), S_OK);
    CComPtr<IExtensionServiceProvider> services;
    if (provider) {
      provider->QueryInterface(KxIidOf<IExtensionServiceProvider>(), reinterpret_cast<void**>(&services));
    }
    EXPECT_NE(services, nullptr) << "the provider answers IExtensionServiceProvider";
    return services;
  }

  // The local provider reference ends with this method, so callers use the service without holding
  // the provider.
  CComPtr<ISystemFieldService> SystemFieldService() {
    CComPtr<IExtensionServiceProvider> provider = ProviderOf(ServerLink());
    CComPtr<ISystemFieldService> service;
    if (provider) {
      EXPECT_EQ(provider->get_SystemFieldService(&service), S_OK);
    }
    return service;
  }
};

TEST_F(ExtensionServiceProviderTest, OneLinkCopyMakesOneProvider) {
  CRemApiLinkXPtr copy(ServerLink());
  CComPtr<IExtensionServiceProvider> first = ProviderOf(copy);
  CComPtr<IExtensionServiceProvider> second = ProviderOf(copy);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Identity(first).get(), Identity(second).get());
}

// Relies on the fixture leaving both makers uninstalled. TheModuleInstallsTheProviderWhileAttached
// covers the opposite state, in which the same two getters answer S_OK.
TEST_F(ExtensionServiceProviderTest, ServicesWhoseMakersAreNotInstalledAnswerThatTheyAreNotAvailable) {
  CComPtr<IExtensionServiceProvider> provider = ProviderOf(ServerLink());
  ASSERT_NE(provider, nullptr);
  struct Case {
    const char* member;
    std::function<HRESULT(IUnknown**)> call;
    const char16_t* text;
  };
  // The lambdas give getters with different out types one signature, so a single loop can check
  // them. They hold the provider by reference and must not outlive it.
  const Case cases[] = {
      {"CustomizationPermission",
       [&](IUnknown** out) {
         return provider->get_CustomizationPermission(reinterpret_cast<ICustomizationPermissionService**>(out));
       },
       u"The customization permission service is not available."},
      {"FactoryService", [&](IUnknown** out) { return provider->get_FactoryService(reinterpret_cast<IFactoryService**>(out)); },
       u"The factory service is not available."},
  };
  for (const Case& c : cases) {
    // A non-null start value shows that the failing call clears the out pointer itself. It points
    // at nothing and may only be compared.
    IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(c.call(&out), E_NOTIMPL) << c.member;
    EXPECT_EQ(out, nullptr) << c.member;
    // Read before the null-pointer call below, which might leave an error text of its own.
    EXPECT_EQ(TakeErrorDescription(), c.text) << c.member;
    EXPECT_EQ(c.call(nullptr), E_POINTER) << c.member;
  }
}

TEST_F(ExtensionServiceProviderTest, ZnConnectionIsTheConnectionOfTheLinksContext) {
  // Declared before the link and the provider so that it is destroyed after them; the link is
  // given just its address.
  ConnectionDouble connection;
  CRemApiLinkXPtr link = SecondLink(link_, 0, u"1", &connection);
  CComPtr<IExtensionServiceProvider> provider = ProviderOf(link);
  ASSERT_NE(provider, nullptr);
  CComPtr<IDispatch> first;
  CComPtr<IDispatch> second;
  ASSERT_EQ(provider->get_ZnConnection(&first), S_OK);
  ASSERT_EQ(provider->get_ZnConnection(&second), S_OK);
  EXPECT_EQ(Identity(first).get(), Identity(connection.object).get());
  // The second answer has to be the same object even though the connection was not asked again, so
  // it comes from the pointer the provider kept.
  EXPECT_EQ(Identity(second).get(), Identity(connection.object).get());
  EXPECT_EQ(connection.asked, 1) << "read once and kept";
  EXPECT_EQ(provider->get_ZnConnection(nullptr), E_POINTER);
}

TEST_F(ExtensionServiceProviderTest, ZnConnectionFailsWithoutAConnection) {
  CComPtr<IDispatch> object;
  CComPtr<IExtensionServiceProvider> provider = ProviderOf(ServerLink());  // the fixture's context has none
  ASSERT_NE(provider, nullptr);
  // The provider itself can be had without a connection; the failure appears only when the
  // connection is read.
  EXPECT_EQ(provider->get_ZnConnection(&object), kNotConnected);
  EXPECT_EQ(object, nullptr);
}

TEST_F(ExtensionServiceProviderTest, WebConnectionIsTheLinksTransport) {
  CComPtr<IExtensionServiceProvider> provider = ProviderOf(ServerLink());
  ASSERT_NE(provider, nullptr);
  CComPtr<IUnknown> transport;
  ASSERT_EQ(provider->get_WebConnection(&transport), S_OK);
  // The returned pointer is compared as it is, without Identity, so the getter has to hand out the
  // transport's IUnknown identity and not some other interface of it.
  EXPECT_EQ(transport.get(), Identity(Api()).get());
}

TEST_F(ExtensionServiceProviderTest, SystemFieldServiceAnswersFromTheProjectsSystemFields) {
  CComPtr<ISystemFieldService> service = SystemFieldService();
  ASSERT_NE(service, nullptr);

  // AddItem fills the record and WriteRecord ends it before Buffer is read. The finished text is
  // the filter for FieldList: of the four definitions the three of table BUG remain, in the order
  // in which Fields lists them.
  CFRec selection;
  selection.AddItem(u"SF_TABLE_NAME", u"BUG");
  selection.WriteRecord();
  kxtest::OutBstr names;
  ASSERT_EQ(service->FieldList(kxtest::Bstr(selection.Buffer()), &names), S_OK);
  EXPECT_EQ(names.Text(), u"BG_BUG_ID;BG_SUMMARY;BG_STATUS");

  kxtest::OutBstr label;
  // Both names are given in lower case although the definitions use upper case, so the lookup has
  // to ignore case for the column and for the property.
  ASSERT_EQ(service->FieldProperty(kxtest::Bstr(u"bg_summary"), kxtest::Bstr(u"sf_user_label"), &label), S_OK);
  EXPECT_EQ(label.Text(), u"Summary");

  CComPtr<IDispatch> root;
  // S_FALSE counts as success for SUCCEEDED, so a caller has to test the pointer or the exact code
  // to learn that there is no root.
  EXPECT_EQ(service->FieldRoot(kxtest::Bstr(u"BG_SUMMARY"), &root), S_FALSE) << "a field without a root";
  EXPECT_EQ(root, nullptr);

  EXPECT_EQ(service->FieldList(kxtest::Bstr(u""), nullptr), E_POINTER);
  EXPECT_EQ(service->FieldProperty(kxtest::Bstr(u"BG_SUMMARY"), kxtest::Bstr(u"SF_USER_LABEL"), nullptr), E_POINTER);
}

// Services differ from the provider here: a link copy keeps one provider, but the provider makes a
// new service object for the second request.
TEST_F(ExtensionServiceProviderTest, EachRequestGivesANewServiceObject) {
  CComPtr<IExtensionServiceProvider> provider = ProviderOf(ServerLink());
  ASSERT_NE(provider, nullptr);
  CComPtr<ISystemFieldService> first;
  CComPtr<ISystemFieldService> second;
  ASSERT_EQ(provider->get_SystemFieldService(&first), S_OK);
  ASSERT_EQ(provider->get_SystemFieldService(&second), S_OK);
  EXPECT_NE(Identity(first).get(), Identity(second).get());
  EXPECT_EQ(provider->get_SystemFieldService(nullptr), E_POINTER);
}

TEST_F(ExtensionServiceProviderTest, SystemFieldServiceFailsOnceTheProjectIsGone) {
  // A second link is used so that the session release below is not made on the server link the
  // fixture hands out.
  CRemApiLinkXPtr link = SecondLink(link_, 0, u"1");
  CComPtr<IExtensionServiceProvider> provider = ProviderOf(link);
  ASSERT_NE(provider, nullptr);
  CComPtr<ISystemFieldService> service;
  ASSERT_EQ(provider->get_SystemFieldService(&service), S_OK);
  // The service was fetched while the session existed and is still held. Its next call has to
  // notice the loss and answer kNotConnected instead of reading the project.
  link.ReleaseUserSession();
  kxtest::OutBstr label;
  EXPECT_EQ(service->FieldProperty(kxtest::Bstr(u"BG_SUMMARY"), kxtest::Bstr(u"SF_USER_LABEL"), &label), kNotConnected);
}

}  // namespace
}  // namespace fieldtest

namespace fieldtest {
namespace {

TEST_F(ExtensionServiceProviderTest, ANewLinkDropsWhatWasReadThroughTheOldOne) {
  ConnectionDouble firstConnection;
  ConnectionDouble secondConnection;
  CRemApiLinkXPtr first = SecondLink(link_, 0, u"1", &firstConnection);
  CRemApiLinkXPtr second = SecondLink(link_, 0, u"1", &secondConnection);
  CComObject<CExtensionServiceProvider>* made = nullptr;
  ASSERT_EQ(CComObject<CExtensionServiceProvider>::CreateInstance(&made), S_OK);
  // CreateInstance returns an object with a reference count of zero. This pointer takes the first
  // reference, so made is valid only as long as provider holds the object.
  CComPtr<IExtensionServiceProvider> provider(made);
  made->SetServerLink(first);
  CComPtr<IDispatch> connection;
  ASSERT_EQ(provider->get_ZnConnection(&connection), S_OK);
  EXPECT_EQ(Identity(connection).get(), Identity(firstConnection.object).get());

  made->SetServerLink(second);
  // The old reference has to be given up before the address is passed again, because the getter
  // overwrites the pointer without releasing what it held.
  connection.Release();
  ASSERT_EQ(provider->get_ZnConnection(&connection), S_OK);
  EXPECT_EQ(Identity(connection).get(), Identity(secondConnection.object).get());
  // One request per connection: the first was not asked again after the change, and the second was
  // asked although a connection had already been kept.
  EXPECT_EQ(firstConnection.asked, 1);
  EXPECT_EQ(secondConnection.asked, 1);
}

// The module installs the provider's maker while it is attached, and removes it at detach.
TEST(ExtensionServiceProviderInstallTest, TheModuleInstallsTheProviderWhileAttached) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  {
    // The inner block ends the link and the interface pointers before ModuleDetach, so none of
    // these references is still held while the module is taken down.
    CRemApiLinkXPtr link;
    CComPtr<IUnknown> made;
    // A default-made link, with no session or connection set up by the test, is enough to get a
    // provider.
    ASSERT_EQ(link.GetExtensionServiceProvider(&made), S_OK);
    CComPtr<IExtensionServiceProvider> provider;
    EXPECT_EQ(made->QueryInterface(KxIidOf<IExtensionServiceProvider>(), reinterpret_cast<void**>(&provider)), S_OK);
    ASSERT_NE(provider, nullptr);
    // ... with the permission and factory services of the layers above.
    CComPtr<ICustomizationPermissionService> permissions;
    EXPECT_EQ(provider->get_CustomizationPermission(&permissions), S_OK);
    EXPECT_NE(permissions, nullptr);
    CComPtr<IFactoryService> factories;
    EXPECT_EQ(provider->get_FactoryService(&factories), S_OK);
    ASSERT_NE(factories, nullptr);
    CComPtr<ICITFactoryService> folders;
    // The folder factory is another interface of the factory service object, so it is reached by a
    // query and not by a getter of the provider.
    EXPECT_EQ(factories->QueryInterface(KxIidOf<ICITFactoryService>(), reinterpret_cast<void**>(&folders)), S_OK);
  }
  Global::ModuleDetach();
  CRemApiLinkXPtr link;
  CComPtr<IUnknown> made;
  // With the maker removed, a new link answers E_NOTIMPL and leaves the out pointer null. A new
  // link is needed because the earlier one ended with its block.
  EXPECT_EQ(link.GetExtensionServiceProvider(&made), E_NOTIMPL);
  EXPECT_EQ(made, nullptr);
}

}  // namespace
}  // namespace fieldtest

namespace fieldtest {
namespace {

// The provider's data services and the extension storage.
class ProviderServicesTest : public ExtensionServiceProviderTest {
 protected:
  // Answers null after recording a failure, so callers assert the result before they use it.
  CComPtr<ICacheManager> CacheManagerOf(CRemApiLinkXPtr& link) {
    CComPtr<IExtensionServiceProvider> provider = ProviderOf(link);
    CComPtr<ICacheManager> cache;
    if (provider) {
      EXPECT_EQ(provider->get_CacheManager(&cache), S_OK);
    }
    return cache;
  }
  // Files an extension with the repository root in the link's registry.
  void RegisterExtension(const WCHAR* name, const WCHAR* root) {
    ExtensionDataValues values;
    values.name = name;
    values.repositoryRoot = root;
    CExtensionData* data = nullptr;
    // On failure this returns from the helper only; the calling test goes on without the
    // extension.
    ASSERT_EQ(Global::CreateExtensionData(values, nullptr, &data), S_OK);
    CProjectExtensions& registry = ServerLink().Context()->EnsureExtensions();
    registry.AddProvider(name, static_cast<IExtensionData3*>(data), nullptr);
    registry.SetLoaded(true);
    // Gives up the reference that the creation handed out. It comes last because AddProvider still
    // needs the object; from here on the data lives through the registry's reference.
    data->Release();
  }
  void TearDown() override {
    // Emptied before the base class takes the fixture down, while the link and its context can
    // still be reached. The registry may be null, because only RegisterExtension asks for it to be
    // created.
    if (CProjectExtensions* registry = ServerLink().Context()->Extensions()) registry->Clear();
    ExtensionServiceProviderTest::TearDown();
  }
};

// Copies of a link share a context and so the key, which is the context's serial number. The link
// with its own connection has another context, so its key differs.
TEST_F(ProviderServicesTest, TheCacheKeyIsTheConnectionsAndNotTheLinkCopys) {
  CRemApiLinkXPtr copy(ServerLink());
  CComPtr<ICacheManager> first = CacheManagerOf(ServerLink());
  CComPtr<ICacheManager> second = CacheManagerOf(copy);
  ConnectionDouble connection;
  CRemApiLinkXPtr otherConnection = SecondLink(link_, 0, u"1", &connection);
  CComPtr<ICacheManager> third = CacheManagerOf(otherConnection);
  ASSERT_TRUE(first && second && third);
  LONG a = 0, b = 0, c = 0;
  ASSERT_EQ(first->get_CacheKey(&a), S_OK);
  ASSERT_EQ(second->get_CacheKey(&b), S_OK);
  ASSERT_EQ(third->get_CacheKey(&c), S_OK);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a, static_cast<LONG>(ServerLink().Context()->Serial()));
  EXPECT_EQ(first->get_CacheKey(nullptr), E_POINTER);
}

// An id counts as a plain number only when it is written the way the number itself would be. For
// example 12 is filed under the extensible id built from domain, project, 12 and BUG, while 012,
// with its leading zero, is filed under the text 012.
TEST_F(ProviderServicesTest, CachedDataIsFiledUnderTheExtensibleIdOfAPlainNumber) {
  CComPtr<ICacheManager> cache = CacheManagerOf(ServerLink());
  ASSERT_TRUE(cache);
  ProjectDataRef project;
  // The project's store is also read directly, since the cache service alone could not show which
  // key an entry was filed under.
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
  const std::u16string record = u"{\r\nBG_SUMMARY:s\r\n}\r\n";
  struct Case {
    const char16_t* id;
    bool extensible;  // filed under the extensible id text
  } cases[] = {{u"12", true}, {u"012", false}, {u"1.5", false}, {u"a~b", false}, {u"name", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.id));
    ASSERT_EQ(cache->put_CachedData(kxtest::Bstr(u"BUG"), kxtest::Bstr(c.id), kxtest::Bstr(record.c_str())), S_OK);
    // The id text itself is the key unless the case is marked extensible.
    CBstr key(c.id);
    if (c.extensible) {
      CKxUserSession* session = ServerLink().UserSession();
      ASSERT_NE(session, nullptr);
      key = CExtensibleID(session->DomainName(), session->ProjectName(), 12, u"BUG").ToString();
    }
    CBstr text;
    EXPECT_EQ(project->GetCachedData(u"BUG", key, text), 0) << "filed under its key";
    // Filed again so that the check through the service does not depend on whether the direct read
    // above took the entry out.
    ASSERT_EQ(cache->put_CachedData(kxtest::Bstr(u"BUG"), kxtest::Bstr(c.id), kxtest::Bstr(record.c_str())), S_OK);
    BSTR taken = nullptr;
    EXPECT_EQ(cache->get_CachedData(kxtest::Bstr(u"BUG"), kxtest::Bstr(c.id), &taken), S_OK);
    EXPECT_EQ(std::u16string(taken ? taken : u""), record);
    SysFreeString(taken);
    taken = nullptr;
    // Reading through the service removes the entry, so the second read finds none and answers
    // S_FALSE, which is still a success code.
    EXPECT_EQ(cache->get_CachedData(kxtest::Bstr(u"BUG"), kxtest::Bstr(c.id), &taken), S_FALSE) << "taken once";
    SysFreeString(taken);
    // The entry was taken by the reads above. Without filing it again, the check after
    // RemoveCachedData would pass even if nothing had been removed.
    ASSERT_EQ(cache->put_CachedData(kxtest::Bstr(u"BUG"), kxtest::Bstr(c.id), kxtest::Bstr(record.c_str())), S_OK);
    EXPECT_EQ(cache->RemoveCachedData(kxtest::Bstr(u"BUG"), kxtest::Bstr(c.id)), S_OK);
    // The direct read answers 0 for an entry that was found and 1 for none.
    EXPECT_EQ(project->GetCachedData(u"BUG", key, text), 1) << "removed";
  }
}

TEST_F(ProviderServicesTest, TheDataServiceNamesTypesAndReadsIdsOfKeys) {
  // Paired with DestroyObjectTypeManager at the end of the test, so the global manager exists for
  // all the data service calls in between.
  Global::CreateObjectTypeManager();
  CComPtr<IExtensionServiceProvider> provider = ProviderOf(ServerLink());
  ASSERT_TRUE(provider);
  CComPtr<IDataServiceProvider> data;
  ASSERT_EQ(provider->get_DataServiceProvider(&data), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(data->ConvertObjectTypeToName(2, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"BUG");
  SysFreeString(name);
  struct Case {
    VARIANT key;
    HRESULT result;
    LONG id;
  };
  VARIANT number{}, text{}, other{};
  number.vt = VT_I4;
  number.lVal = 7;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:42");
  other.vt = VT_R8;
  other.dblVal = 3.0;
  // A whole number is the id itself, and a text key gives the number after its ID part, here 42. A
  // floating-point key is refused, even 3.0.
  const Case cases[] = {{number, S_OK, 7}, {text, S_OK, 42}, {other, E_INVALIDARG, -5}};
  for (const Case& c : cases) {
    // The start value is no valid result of the cases, so the refused key also shows that the out
    // value stays untouched.
    LONG id = -5;
    EXPECT_EQ(data->GetIDFromEntityKey(c.key, &id), c.result);
    EXPECT_EQ(id, c.id);
  }
  // The cases hold plain copies of the VARIANT that share this one string, so it is freed once,
  // after the loop.
  SysFreeString(text.bstrVal);
  Global::DestroyObjectTypeManager();
}

TEST_F(ProviderServicesTest, ExtendedStorageStaysInsideTheExtensionsFolder) {
  // Only the first root stays below the project's folder. The others leave it by climbing up, by
  // starting at a root, and by naming a drive.
  RegisterExtension(u"sample", u"ext\\sample");
  RegisterExtension(u"parent", u"..\\x");
  RegisterExtension(u"rooted", u"\\x");
  RegisterExtension(u"drive", u"C:\\x");
  CComPtr<IExtensionServiceProvider> provider = ProviderOf(ServerLink());
  ASSERT_TRUE(provider);
  struct Case {
    const char16_t* extension;
    const char16_t* subPath;
    const char16_t* message;
  } cases[] = {
      {u"sample", u"a\\..\\b", u"The storage path may not hold \"..\"."},
      {u"missing", u"a", u"The extension is not registered in the project."},
      {u"parent", u"a", u"The extension's repository root leaves the project's folder."},
      {u"rooted", u"a", u"The extension's repository root leaves the project's folder."},
      {u"drive", u"a", u"The extension's repository root leaves the project's folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.extension));
    IExtendedStorage* storage = reinterpret_cast<IExtendedStorage*>(0x1);
    // The refusals share E_FAIL, so the error text is what tells them apart. The path a\..\b is
    // refused although it would resolve to b inside the extension's folder: the dots themselves
    // are not allowed.
    EXPECT_EQ(provider->ExtendedStorage(kxtest::Bstr(c.extension), kxtest::Bstr(c.subPath), &storage), E_FAIL);
    EXPECT_EQ(storage, nullptr);
    EXPECT_EQ(TakeErrorDescription(), c.message);
  }
  // A root inside the project's folder goes on to the creation of the storage object.
  IExtendedStorage* storage = nullptr;
  const HRESULT made = provider->ExtendedStorage(kxtest::Bstr(u"sample"), kxtest::Bstr(u"a"), &storage);
  // Only the path checks are judged here. Creating the storage object may still fail with another
  // code, so the test asks no more than that the result is not the code of a refusal.
  EXPECT_NE(made, E_FAIL);
  if (storage) storage->Release();
  EXPECT_EQ(provider->ExtendedStorage(kxtest::Bstr(u"sample"), kxtest::Bstr(u"a"), nullptr), E_POINTER);
}

}  // namespace
}  // namespace fieldtest
