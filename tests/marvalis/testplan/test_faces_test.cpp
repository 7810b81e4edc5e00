// The test's further faces: its alerts and follow-up (its ALERT_DATA, forgotten by a refresh,
// replaced by an alert change), its paths in the repository by the kind of its id, its storage
// folders (ISupportAssetsInternal) and extended storage, its attachments in the check-out folder
// of a checked-out test, and its data relation through the installed asset workers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "defects_alerts.h"
#include "framework/entity_service_makers.h"
#include "framework/list.h"
#include "connection/login_info.h"
#include "connection/user_session.h"
#include "framework/notify_events.h"
#include "instances/assets/asset_parts.h"
#include "instances/assets/asset_workers.h"
#include "framework_seams_doubles.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata_filters_doubles.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/helpers/helper_services.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "support/error_text.h"
#include "support/marvalis/alert_items.h"
#include "test_plan_fixture.h"

namespace {

using kxtest::AlertItems;
using kxtest::FieldItems;
using plantest::TestPlanTest;

class TestFacesTest : public TestPlanTest {
 protected:
  CComPtr<ITest3> Stored(LONG id, const FieldItems& fields) {
    AnswerTests({{id, fields}});
    return Test(id);
  }
  // The query writes straight into the smart pointer, which then owns the reference that came with
  // the answer. A failed query is reported but does not stop the test, and the pointer comes back
  // null.
  template <class I>
  CComPtr<I> As(IUnknown* object) {
    CComPtr<I> answer;
    EXPECT_EQ(object->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&answer)), S_OK);
    return answer;
  }
  std::u16string FullPath(ITest3* test) {
    CComBSTR path;
    EXPECT_EQ(test->get_FullPath(&path), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    return std::u16string(path.View());
  }
  ProjectDataRef Project() {
    ProjectDataRef project;
    EXPECT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
    return project;
  }
};

TEST_F(TestFacesTest, AlertsComeFromAlertDataARefreshForgetsThemAndAChangeReplacesOne) {
  // ALERT_DATA is one field holding the alert records one after the other, here those of the
  // alerts 3 and 4.
  CComPtr<ITest3> test = Stored(12, {{"TS_NAME", "t"},
                                     {"ALERT_DATA", kxtest::WriteFieldRecord(AlertItems(3, 1, "call back")) +
                                                        kxtest::WriteFieldRecord(AlertItems(4, 0, "old"))}});
  ASSERT_TRUE(test);
  CComPtr<IFollowUpManager> followUp = As<IFollowUpManager>(test);
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_EQ(followUp->HasFollowUp(&has), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(has, VARIANT_TRUE);
  CKxBaseTest& data = Data(test);
  // Answering the follow-up question has read the alert data, and from now on the alerts are
  // cached in the test.
  EXPECT_TRUE(data.IsLoaded());

  // An alert change of the test's subscription replaces the cached alert of its id.
  CKxUserSession* session = ServerLink().UserSession();
  const CExtensibleID key(session->DomainName(), session->ProjectName(), 12, CBstr(u"TEST"));
  // The record carries the id 4 again, and the id decides which cached alert is replaced. Only the
  // description differs from the loaded one.
  CBstr changed(KxFromUtf8(kxtest::WriteFieldRecord(AlertItems(4, 0, "new"))).c_str());
  CRemApiLinkXPtr link = ServerLink();
  EXPECT_GE(Project()->NotifySubscribers(CKxBaseTest::kTypeCode, key.ToString(), NotifyEvent::kAlertChanged, changed,
                                         &link),
            0);
  CComPtr<IAlertable> alerts = As<IAlertable>(test);
  CComPtr<IDispatch> alert;
  ASSERT_EQ(alerts->GetAlert(4, &alert), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(alert);
  CComBSTR description;
  ASSERT_EQ(As<IAlert>(alert)->get_Description(&description), S_OK);
  // The queued record still says "old", so "new" can only come from the notice.
  EXPECT_EQ(std::u16string(description.View()), u"new");

  // Any success code will do for the refresh; what matters is the state after it.
  ASSERT_TRUE(SUCCEEDED(test->Refresh())) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_FALSE(data.IsLoaded()) << "the refresh forgets the alerts";
}

TEST_F(TestFacesTest, ARelativePathLiesInTheRepositoryOfTheKindOfTheTestsId) {
  CComPtr<ITest3> test = Stored(16, {{"TS_PATH", "a"}});
  ASSERT_TRUE(test);
  CKxBaseTest& data = Data(test);
  // The plain id is checked first, before the loop gives the same test ids of other kinds.
  EXPECT_EQ(FullPath(test), std::u16string(plantest::kRepository) + u"\\a");

  CKxUserSession* session = ServerLink().UserSession();
  const CVersionedID version(session->DomainName(), session->ProjectName(), 16, CBstr(u"TEST"), 3);
  const CBaselinedID baseline(session->DomainName(), session->ProjectName(), 16, CBstr(u"TEST"), 1234);
  const struct {
    const char* kind;
    CBstr id;
    // The expected folder comes from the project's own path functions. A version uses its
    // repository path as it is, while a baselined test lies under "tests" in the baseline's sub
    // path. Both end in a backslash, so the relative path "a" can simply be added.
    std::u16string folder;
  } cases[] = {
      {"a stored version", version.ToString(),
       std::u16string(Project()->GetEntityRepositoryPath(version).GetString()) + u"\\"},
      {"a baselined test", baseline.ToString(),
       std::u16string(Project()->GetEntityRepositorySubPath(baseline).GetString()) + u"\\tests\\"},
  };
  for (const auto& c : cases) {
    {
      // The id may be replaced only under the lock. The block ends before the path is read, so the
      // guard is not held while the property is called.
      CKxBaseField::LockGuard guard(data);
      std::unique_ptr<CExtensibleID> id = CExtensibleID::Parse(c.id);
      ASSERT_TRUE(id) << c.kind;
      // The entity stays the same and takes over the new id. Its TS_PATH is untouched, so a
      // changed full path is due to the kind of the id alone.
      data.Ids().ReplaceExtensibleId(std::move(id));
    }
    EXPECT_EQ(FullPath(test), c.folder + u"a") << c.kind;
  }
}

TEST_F(TestFacesTest, TheStorageFoldersAreTheRepositoryPathAndTheIdAndTheTestsFolderInTheCache) {
  CKxUserSession* session = ServerLink().UserSession();
  // The client root is the cache folder of the link plus the project's folder id, so every
  // expected path below follows the session in use.
  const std::u16string root = std::u16string(CRemApiLinkXPtr::GetClientCacheFolder(ServerLink()).GetString()) +
                              u"\\" + session->ProjectFolderId().GetString();
  const std::u16string repository = plantest::kRepository;
  const struct {
    LONG id;
    const char* path;
    // The id is appended to the path with no separator: "a\b" with id 21 gives "a\b21". An empty
    // path leaves only the id, and an absolute path such as "C:\t" is not put under the
    // repository.
    std::u16string server;
    // The client folder takes only the last part of the server path, "b" out of "a\b", and places
    // it under the id written twice. With an empty path nothing follows the last backslash.
    std::u16string client;
  } cases[] = {
      {21, "a\\b", repository + u"\\a\\b21", root + u"\\Test\\21\\21\\b"},
      {22, "", repository + u"\\22", root + u"\\Test\\22\\22\\"},
      {23, "C:\\t", u"C:\\t23", root + u"\\Test\\23\\23\\t"},
  };
  for (const auto& c : cases) {
    CComPtr<ITest3> test = Stored(c.id, {{"TS_PATH", c.path}});
    ASSERT_TRUE(test);
    CComPtr<ISupportAssetsInternal> storage = As<ISupportAssetsInternal>(test);
    CComBSTR path;
    ASSERT_EQ(storage->get_ServerRepositoryPath(&path), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(std::u16string(path.View()), c.server) << c.path;
    // The next call writes through the address of the raw string, so the first string has to be
    // freed here or it would leak.
    path.Empty();
    ASSERT_EQ(storage->get_ClientRepositoryPath(&path), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(std::u16string(path.View()), c.client) << c.path;
  }
}

// Needs no link or session, since the function works on its arguments alone.
TEST(TestStoragePath, EachKindOfIdHasItsFolderUnderTheClientRoot) {
  const CVersionedID version(CBstr(u"D"), CBstr(u"P"), 1025, CBstr(u"TEST"), 3);
  const CBaselinedID baseline(CBstr(u"D"), CBstr(u"P"), 1025, CBstr(u"TEST"), 1234);
  const CExtensibleID plain(CBstr(u"D"), CBstr(u"P"), 1025, CBstr(u"TEST"));
  const struct {
    const char* kind;
    const CExtensibleID* id;
    // Numbers are spread over folders in steps of 1024. Baseline 1234 is 1 * 1024 + 210 and gives
    // 0000\0001\0210\1234; test 1025 is 1 * 1024 + 1 and gives 0000\0001\0001\1025. A version ends
    // with its number and leaves out "scripts". A null id is treated as a plain one.
    const char16_t* folder;
  } cases[] = {
      {"plain", &plain, u"R\\Test\\1025\\1025\\scripts"},
      {"no id", nullptr, u"R\\Test\\1025\\1025\\scripts"},
      {"baselined", &baseline, u"R\\baseline\\0000\\0001\\0210\\1234\\tests\\Test\\1025\\1025\\scripts"},
      {"versioned", &version, u"R\\hist\\TEST\\0000\\0001\\0001\\1025\\3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::u16string(
                  Global::GetTestStoragePath(CBstr(u"\\\\srv\\repo\\scripts"), c.id, CBstr(u"R"), CBstr(u"1025"))
                      .GetString()),
              c.folder)
        << c.kind;
  }
  EXPECT_EQ(std::u16string(Global::GetTestStoragePath(CBstr(u"scripts"), &plain, CBstr(u"R"), CBstr(u"7")).GetString()),
            u"R\\Test\\7\\7\\scripts")
      << "a server path without a folder is its own last part";
}

// The extended storage double: what the test's storage was given.
class StorageDouble : public kxtest::FakeRoot,
                      public KxNotImplemented<IExtendedStorage, IDispatchImpl<IExtendedStorage>> {
 public:
  BEGIN_COM_MAP(StorageDouble)
    COM_INTERFACE_ENTRY(IExtendedStorage)
    COM_INTERFACE_ENTRY2(IDispatch, IExtendedStorage)
  END_COM_MAP()
  HRESULT put_ClientPath(BSTR path) override {
    // A null BSTR is a valid empty string in COM, but a std::u16string must not be built from a
    // null pointer.
    client = path ? path : u"";
    return S_OK;
  }
  HRESULT put_ServerPath(BSTR path) override {
    server = path ? path : u"";
    return S_OK;
  }
  std::u16string client;
  std::u16string server;
};

// The maker is a plain function, so the storage it made is kept here for the test to look at. It
// also shows whether the maker was called at all.
CComPtr<StorageDouble> g_storage;

// Each call replaces the remembered double. The caller gets a second reference, so the two can be
// released independently.
HRESULT MakeStorageDouble(_IKxServerLinkServices*, bool, IExtendedStorage** storage) {
  g_storage = kxtest::MakeFake<StorageDouble>();
  *storage = static_cast<IExtendedStorage*>(g_storage.p);
  (*storage)->AddRef();
  return S_OK;
}

// Accepts the client path without doing anything, which keeps the test from preparing a real
// folder on the disk.
HRESULT PrepareNothing(const CBstr&) { return S_OK; }

TEST_F(TestFacesTest, TheExtendedStorageJoinsTheTestsServerAndClientFolders) {
  kxtest::SeamGuard maker(&Global::SetExtendedStorageMaker, &MakeStorageDouble);
  kxtest::SeamGuard preparer(&Global::SetClientPathPreparer, &PrepareNothing);
  CComPtr<ITest3> test = Stored(24, {{"TS_PATH", "a\\b"}, {"TS_NAME", "t"}});
  ASSERT_TRUE(test);
  CComPtr<IDispatch> storage;
  EXPECT_EQ(test->get_ExtendedStorage(&storage), KX_HR(0x80040514u)) << "an ordinary user has no extended storage";
  EXPECT_FALSE(storage);
  // The permission is checked before the maker is called, so a refused request leaves no storage
  // behind.
  EXPECT_FALSE(g_storage);
  // Takes the refusal's text away, so that a later failure does not print it as its own.
  kxtest::TakeErrorDescription();

  BYTE* bypass = ServerLink().LoginInfo()->FieldCheckBypassFlag();
  const BYTE before = *bypass;
  *bypass = 1;
  // The result is kept and the flag put back before the first ASSERT, as an ASSERT leaves the test
  // at once and would skip the restoring.
  const HRESULT hr = test->get_ExtendedStorage(&storage);
  *bypass = before;
  ASSERT_EQ(hr, S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(g_storage);
  // The cast takes the same route as the maker, by way of IExtendedStorage, so the two pointers
  // can be compared directly.
  EXPECT_EQ(storage.p, static_cast<IDispatch*>(static_cast<IExtendedStorage*>(g_storage.p)));
  // The storage gets the full path as it is, without the id that get_ServerRepositoryPath appends:
  // "a\b" and not "a\b24".
  EXPECT_EQ(g_storage->server, std::u16string(plantest::kRepository) + u"\\a\\b");
  CComPtr<ISupportAssetsInternal> folders = As<ISupportAssetsInternal>(test);
  CComBSTR client;
  ASSERT_EQ(folders->get_ClientRepositoryPath(&client), S_OK);
  EXPECT_EQ(g_storage->client, std::u16string(client.View()));
  // Drops the global reference, so that the double does not live on after the test.
  g_storage = nullptr;
  EXPECT_EQ(test->get_ExtendedStorage(nullptr), E_POINTER);
}

// What the attachment factory of a test was made with.
struct AttachmentsAsked {
  int calls = 0;
  bool folder = false;
  std::u16string folderText;
} g_attachments;

// Notes only the two folder arguments and the number of calls, and makes no factory. The unusual
// S_FALSE comes back out of get_Attachments, which shows that the call went through here.
HRESULT RecordAttachments(LONG, const CBstr&, bool, const CBstr&, const CRemApiLinkXPtr&, bool folder,
                          const CBstr& folderText, IDispatch** factory) {
  ++g_attachments.calls;
  g_attachments.folder = folder;
  g_attachments.folderText = folderText.GetString();
  *factory = nullptr;
  return S_FALSE;
}

class TestFacesVersionedTest : public TestFacesTest {
 protected:
  // Switches version control on for the session; the plain fixture runs as a project without it,
  // where the check-out path is always empty.
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options = TestPlanTest::Options();
    options.sessionItems[u"VCS"] = u"Y";
    return options;
  }
};

TEST_F(TestFacesVersionedTest, ACheckedOutTestKeepsItsAttachmentsInItsCheckOutFolder) {
  kxtest::SeamGuard maker(&Global::SetAttachmentFactoryMaker, &RecordAttachments);
  const std::string checkedOut = kxtest::WriteFieldRecord({{"EXISTINVCS", "YES"}, {"ISCHECKEDOUT", "YES"}});
  const std::string notOut = kxtest::WriteFieldRecord({{"EXISTINVCS", "YES"}, {"ISCHECKEDOUT", "NO"}});
  const struct {
    LONG id;
    std::string vcsInfo;
    // Both tests have a path inside a check-out folder and differ only in ISCHECKEDOUT, so the
    // path alone must not be enough to get the folder.
    bool folder;
    const char16_t* folderText;
  } cases[] = {{31, checkedOut, true, u"C:\\x\\Ck_Out\\Test_31"}, {32, notOut, false, u""}};
  for (const auto& c : cases) {
    CComPtr<ITest3> test = Stored(c.id, {{"TEST_VCS_INFO", c.vcsInfo},
                                         {"TS_PATH", "C:\\x\\Ck_Out\\Test_" + std::to_string(c.id) + "\\a.txt"}});
    ASSERT_TRUE(test);
    // Starts the record afresh, so the count of 1 and the folder belong to this case only.
    g_attachments = AttachmentsAsked();
    CComPtr<IDispatch> attachments;
    EXPECT_EQ(test->get_Attachments(&attachments), S_FALSE) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(g_attachments.calls, 1) << c.id;
    EXPECT_EQ(g_attachments.folder, c.folder) << c.id;
    EXPECT_EQ(g_attachments.folderText, c.folderText) << c.id;
  }
}

// A relation of the data doubles: it records what is written into it.
class DataRelationDouble : public kxtest::FakeRoot, public KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>> {
 public:
  BEGIN_COM_MAP(DataRelationDouble)
    COM_INTERFACE_ENTRY(IBaseField)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseField)
  END_COM_MAP()
  HRESULT put_Field(BSTR name, VARIANT value) override {
    // Every value is recorded as text, so the number 9 and the string "m" end up in the same form,
    // for example "ASR_RELATED_ID=9".
    _variant_t text;
    VariantChangeType(&text, &value, 0, VT_BSTR);
    written.push_back(std::u16string(name) + u"=" + text.bstrVal);
    return S_OK;
  }
  HRESULT Post() override {
    // Goes into the same list as the fields, so the test can see that the post comes after the
    // last of them.
    written.push_back(u"Post");
    return S_OK;
  }
  std::vector<std::u16string> written;
};

// The filter of the relation factory double: its list holds the stored relation, if any.
class DataRelationFilterDouble : public kxtest::FakeRoot,
                                 public KxNotImplemented<IKxFilter2, IDispatchImpl<IKxFilter2>> {
 public:
  BEGIN_COM_MAP(DataRelationFilterDouble)
    COM_INTERFACE_ENTRY(IKxFilter2)
    COM_INTERFACE_ENTRY2(IKxFilter, IKxFilter2)
    COM_INTERFACE_ENTRY2(IDispatch, IKxFilter2)
  END_COM_MAP()
  HRESULT put_Filter(BSTR, BSTR) override { return S_OK; }
  // The conditions set before are ignored. The list is empty while nothing is stored and otherwise
  // holds the one relation.
  HRESULT NewList(IList** list) override {
    HRESULT hr = Global::CreatePlainList(list);
    if (SUCCEEDED(hr) && stored) hr = (*list)->Add(_variant_t(static_cast<IDispatch*>(stored)));
    return hr;
  }
  // A plain pointer that owns nothing: the test has to keep the object alive while it is set and
  // clear it afterwards.
  IDispatch* stored = nullptr;
};

class DataRelationFactoryDouble : public kxtest::FakeRoot,
                                  public KxNotImplemented<IBaseFactory, IDispatchImpl<IBaseFactory>> {
 public:
  BEGIN_COM_MAP(DataRelationFactoryDouble)
    COM_INTERFACE_ENTRY(IBaseFactory)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
  END_COM_MAP()
  HRESULT get_Filter(IDispatch** made) override {
    *made = static_cast<IKxFilter2*>(filter.p);
    (*made)->AddRef();
    return S_OK;
  }
  // Hands out the one prepared relation each time, which lets the test compare pointers and read
  // what was written.
  HRESULT AddItem(VARIANT, IDispatch** item) override {
    *item = static_cast<IBaseField*>(added.p);
    (*item)->AddRef();
    return S_OK;
  }
  CComPtr<DataRelationFilterDouble> filter = kxtest::MakeFake<DataRelationFilterDouble>();
  CComPtr<DataRelationDouble> added = kxtest::MakeFake<DataRelationDouble>();
};

// The asset workers: the relation factory of an entity, with what it was asked for.
class RelationWorkersDouble : public IAssetWorkers {
 public:
  HRESULT GetUserAssetFactory(CSupportAssets&, const VARIANT&, bool, IDispatch**, IBaseField*,
                              const CRemApiLinkXPtr&) override {
    return E_NOTIMPL;
  }
  HRESULT GetAssetRepositoryItemFactory(CSupportAssetRepositoryItems&, const VARIANT&, bool, IDispatch**,
                                        const CRemApiLinkXPtr&) override {
    return E_NOTIMPL;
  }
  // The one worker the data relation needs. It notes whose factory was asked for; the others
  // answer E_NOTIMPL, so a call that strays to them fails visibly.
  HRESULT GetAssetRelationFactory(CSupportAssetRelations& part, const VARIANT& entityKey, bool isNew,
                                  IDispatch** made, const CRemApiLinkXPtr&) override {
    entityType = part.entityType.GetString();
    key = CBstr(entityKey).GetString();
    newEntity = isNew;
    *made = static_cast<IBaseFactory*>(factory.p);
    (*made)->AddRef();
    return S_OK;
  }
  HRESULT Download(CSupportAssetRelations&, BSTR, LONG, BSTR*, const CRemApiLinkXPtr&, void*, const VARIANT&) override {
    return E_NOTIMPL;
  }
  HRESULT GetUsing(CSupportAssetRelations&, const BSTR, bool, IList**, IBaseField*, const VARIANT&) override {
    return E_NOTIMPL;
  }
  HRESULT GetUsedBy(CSupportAssetRelations&, const BSTR, bool, IList**, IBaseField*, const VARIANT&) override {
    return E_NOTIMPL;
  }
  HRESULT ContainsBrokenRelation(CSupportAssetRelations&, const BSTR, bool, VARIANT_BOOL*, IBaseField*,
                                 const CRemApiLinkXPtr&, const VARIANT&) override {
    return E_NOTIMPL;
  }
  HRESULT ContainsUsedBy(CContainsSupportAssetRelations&, const VARIANT&, VARIANT_BOOL*,
                         const CRemApiLinkXPtr&) override {
    return E_NOTIMPL;
  }

  CComPtr<DataRelationFactoryDouble> factory = kxtest::MakeFake<DataRelationFactoryDouble>();
  std::u16string entityType;
  std::u16string key;
  // Starts as true, so the false expected by the test proves that the factory was really asked for
  // with a stored entity.
  bool newEntity = true;
};

TEST_F(TestFacesTest, TheDataRelationIsMadeAndFoundThroughTheTestsAssetRelationFactory) {
  // The filter double builds its answer with CreatePlainList, and this installs the framework's
  // list as the one it makes.
  kxtest::SeamGuard lists(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  CComPtr<ITest3> test = Stored(41, {{"TS_NAME", "t"}});
  ASSERT_TRUE(test);
  CComPtr<ISupportDataRelation> relations = As<ISupportDataRelation>(test);
  CComPtr<IDispatch> relation;
  {
    // Only this block runs without workers. The request must then fail with a text of its own and
    // not go through the null pointer.
    kxtest::SeamGuard none(&Global::SetAssetWorkers, static_cast<IAssetWorkers*>(nullptr));
    EXPECT_EQ(relations->GetDataRelation(CComBSTR(u"TEST"), &relation), E_NOTIMPL);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Asset services are not available.");
  }
  RelationWorkersDouble workers;
  kxtest::SeamGuard installed(&Global::SetAssetWorkers, static_cast<IAssetWorkers*>(&workers));

  // The factory is reached, but its list is empty. That is no error: the result is S_FALSE with a
  // null relation.
  EXPECT_EQ(relations->GetDataRelation(CComBSTR(u"TEST_CONFIGS"), &relation), S_FALSE)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_FALSE(relation);
  EXPECT_EQ(workers.entityType, u"TEST");
  // The workers get the test's own object key, so the relation is looked up for this test and no
  // other.
  EXPECT_EQ(workers.key, std::u16string(Data(test).GetObjectKey().GetString()));
  EXPECT_FALSE(workers.newEntity);

  ASSERT_EQ(relations->CreateDataRelation(9, _variant_t(u"m"), &relation), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  // The caller gets the very object that the factory added and not a copy of it.
  EXPECT_EQ(relation.p, static_cast<IDispatch*>(static_cast<IBaseField*>(workers.factory->added.p)));
  // The whole sequence is fixed, with the related id and type first and the post last. The first
  // argument, 9, becomes the related id and the second, "m", the data mapping; the other values
  // are set by the test entity.
  EXPECT_EQ(workers.factory->added->written,
            (std::vector<std::u16string>{u"ASR_RELATED_ID=9", u"ASR_RELATED_TYPE=RESOURCES", u"ASR_THE_DATA=Y",
                                         u"ASR_ORDER=-1", u"ASR_DATA_MAPPING=m", u"Post"}));

  // Once stored, the relation is the one found.
  workers.factory->filter->stored = relation;
  CComPtr<IDispatch> found;
  EXPECT_EQ(relations->GetDataRelation(CComBSTR(u""), &found), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(found.p, relation.p);
  // The filter holds no reference, so the pointer is cleared before the relation it names can go
  // away.
  workers.factory->filter->stored = nullptr;

  CComPtr<IDispatch> active;
  // The active relation is not offered, even with workers installed and a relation made before,
  // and the out pointer stays null.
  EXPECT_EQ(relations->GetActiveDataRelation(&active), E_NOTIMPL);
  EXPECT_FALSE(active);
}

}  // namespace
