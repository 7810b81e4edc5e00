// Test folders over the test-plan fixture with the folders' data class registered for type 1:
// the trimmed name, the factories a folder hands out, the node members a folder does not answer,
// and the refresh that reaches the folder's loaded tests and sub-folders.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connection/factory_getters.h"
#include "connection/project_data.h"
#include "framework/base_factory.h"
#include "framework/notify_events.h"
#include "instances/test_folder_rows.h"
#include "support/error_text.h"
#include "test_plan_fixture.h"
#include "testplan/test_folder_data.h"

namespace {

using kxtest::FieldItems;
using plantest::TestPlanTest;

// Builds one field definition row for the ALL_LISTS table, active and not virtual.
// FolderColumn(u"AL_FATHER_ID", u"number"), for example, gives a number column with SF_IS_SYSTEM
// set to N.
fieldtest::Definition FolderColumn(const char16_t* name, const char16_t* type = u"char", bool system = false) {
  return {{u"SF_TABLE_NAME", u"ALL_LISTS"}, {u"SF_COLUMN_NAME", name},           {u"SF_COLUMN_TYPE", type},
          {u"SF_IS_SYSTEM", system ? u"Y" : u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
}

// A loaded child of folder 5 (a test, kind 10, or a sub-folder, kind 1): it records what it hears
// in the shared log as "<kind> <event> <text>".
class FolderChildListener : public CBase {
 public:
  // Subscribes under its own key with the folder's key as father, which is how the folder's events
  // find it. The log is held by reference, so it must be declared before the listener and outlive
  // it.
  FolderChildListener(const CRemApiLinkXPtr& link, CKxBaseField& folder, LONG kind, const char16_t* id,
                      std::vector<std::u16string>& log)
      : key_(kind, CBstr(id)), kind_(kind), log_(log) {
    // An EXPECT, because gtest's ASSERT macros cannot be used in a constructor. The null check
    // below therefore has to stop the subscription when no project was found.
    EXPECT_EQ(CProjectData::FindForLink(link, project_), S_OK);
    if (!project_.IsNull()) {
      EXPECT_EQ(project_->Subscribe(key_, this, CEntityKey(1, folder.GetObjectKey())), S_OK);
    }
  }
  ~FolderChildListener() override {
    // The subscription was made with this object's address, so it has to end before the object
    // does, or a later event would go to a dead listener.
    if (!project_.IsNull()) project_->Unsubscribe(key_, this);
  }
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) override {
    // Gives entries such as "10 13 5": a child of kind 10 heard event 13 with the text 5.
    log_.push_back(KxFromUtf8(std::to_string(kind_) + " " + std::to_string(payload.event) + " ") +
                   payload.text.GetString());
    return S_OK;
  }

 private:
  ProjectDataRef project_;
  // Declared before kind_ and so initialised first, which is why the constructor builds it from
  // the parameter and not from the member.
  CEntityKey key_;
  LONG kind_;
  std::vector<std::u16string>& log_;
};

// Adds what folders need to the test-plan fixture: their columns, their data class and a standing
// server answer for folder 5. The helpers below go from COM interfaces to the objects behind them,
// so that tests can check state the interfaces do not show.
class TestFoldersTest : public TestPlanTest {
 protected:
  // The base definitions are kept and extended, since a folder also hands out a test factory,
  // which works on the test columns.
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions fields = TestPlanTest::Fields();
    for (fieldtest::Definition field :
         {FolderColumn(u"AL_ITEM_ID", u"number", true), FolderColumn(u"AL_VER_STAMP", u"number", true),
          FolderColumn(u"AL_FATHER_ID", u"number"),
          FolderColumn(u"AL_DESCRIPTION"), FolderColumn(u"AL_ABSOLUTE_PATH"), FolderColumn(u"AL_SYSTEM"),
          FolderColumn(u"AL_MEMO"), FolderColumn(u"AL_VIEW_ORDER", u"number")})
      fields.push_back(field);
    return fields;
  }
  void SetUp() override {
    TestPlanTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the link is used.
    if (HasFatalFailure()) return;
    // Has to come before any folder is loaded, as this maker builds the data object behind each
    // one.
    testSeams_.Install(&Global::RegisterEntityDataCreator, 1, &Global::MakeTestFolderData);
    CComPtr<IDispatch> made;
    ASSERT_EQ(LinkFactories::GetFactory(KxFactoryClass::kTestFolder, ServerLink(), &made), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&folders_)), S_OK);
    // Folder 5 under the top folder, for the list and for every fetch of its fields.
    const kxtest::WireAnswer five =
        Records({{5, {{"AL_ITEM_ID", "5"}, {"AL_FATHER_ID", "2"}, {"AL_DESCRIPTION", "five"}}}});
    // A handler and not a queued answer, because the number of fetches varies between tests. It
    // captures the answer by value, since the local variable is gone once SetUp returns.
    Server().SetCallHandler("GetSimpleKeyEntity", [five](const kxtest::ServerCall&) { return five; });
  }
  void TearDown() override {
    // The order matters: the factory is released and the cache emptied while the link still
    // exists, and the base is taken down last. Emptying the cache keeps folder rows loaded here
    // from being reused by a later test.
    folders_ = nullptr;
    ProjectDataRef project;
    if (SUCCEEDED(CProjectData::FindForLink(ServerLink(), project))) {
      if (CDispCache* cache = project->FindObjectCache(u"ALL_LISTS")) cache->Empty();
    }
    TestPlanTest::TearDown();
  }

  // Returns null after recording the failure, since a function with a return value cannot use
  // ASSERT. Callers check the result themselves.
  CComPtr<ITestFolder> Folder(LONG id) {
    CComPtr<IDispatch> item;
    EXPECT_EQ(folders_->get_Item(_variant_t(id), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<ITestFolder> folder;
    if (item) item->QueryInterface(KxIidOf<ITestFolder>(), reinterpret_cast<void**>(&folder));
    return folder;
  }
  // A new sub-folder of the folder, not posted.
  CComPtr<ITestFolder> NewSubFolder(LONG father) {
    CComPtr<ITestFolder> folder = Folder(father);
    CComPtr<IDispatch> subFolders;
    CComPtr<IBaseFactory> factory;
    CComPtr<IDispatch> made;
    CComPtr<ITestFolder> madeFolder;
    _variant_t none;
    // VT_NULL as item data asks for a new row without giving a name, and it stays unposted until
    // the caller posts it.
    none.vt = VT_NULL;
    if (!folder) return nullptr;
    EXPECT_EQ(folder->get_TestFolderFactory(&subFolders), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    if (!subFolders) return nullptr;
    EXPECT_EQ(subFolders->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(factory->AddItem(none, &made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    if (made) made->QueryInterface(KxIidOf<ITestFolder>(), reinterpret_cast<void**>(&madeFolder));
    return madeFolder;
  }
  // The reference belongs to the row object, so the caller must keep the folder alive while using
  // it.
  static CKxBaseField& FolderData(IUnknown* folder) {
    auto* row = dynamic_cast<CTestFolder*>(folder);
    EXPECT_NE(row, nullptr);
    return *row->Data();
  }
  // The binding pointer is released on return, so the result is only valid while the caller holds
  // the factory. The static_cast is unchecked and relies on the binding being implemented by a
  // CBaseFactory.
  static CBaseFactory& FactoryData(IDispatch* factory) {
    CComPtr<IKxFactoryLinkBinding> binding;
    EXPECT_EQ(factory->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding)), S_OK);
    return static_cast<CBaseFactory&>(*binding);
  }

  CComPtr<IBaseFactory> folders_;
};

TEST_F(TestFoldersTest, ANameIsStoredWithoutTheBlanksAroundItThroughFieldAndName) {
  CComPtr<ITestFolder> folder = NewSubFolder(5);
  ASSERT_TRUE(folder);
  CComPtr<ISysTreeNode> node;
  ASSERT_EQ(folder->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&node)), S_OK);
  // Two ways to write the same value. Each runs through the same checks, reading back by field and
  // by name.
  const struct {
    const char* name;
    std::function<HRESULT(BSTR)> put;
  } routes[] = {
      {"Field", [&](BSTR text) { return folder->put_Field(CComBSTR(u"AL_DESCRIPTION"), _variant_t(text)); }},
      {"Name", [&](BSTR text) { return node->put_Name(text); }},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    // Leading and trailing blanks go, the tab included, while the one between the letters stays: "
    // \t a b  " is stored as "a b".
    ASSERT_EQ(route.put(CComBSTR(u" \t a b  ")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    _variant_t stored;
    ASSERT_EQ(folder->get_Field(CComBSTR(u"AL_DESCRIPTION"), &stored), S_OK);
    EXPECT_EQ(CBstr(stored), CBstr(u"a b"));
    CComBSTR name;
    ASSERT_EQ(node->get_Name(&name), S_OK);
    EXPECT_EQ(CBstr(static_cast<BSTR>(name)), CBstr(u"a b"));
    // Overwrites the result so that the next route cannot pass on the value the previous one left
    // behind.
    ASSERT_EQ(folder->put_Field(CComBSTR(u"AL_DESCRIPTION"), _variant_t(u"other")), S_OK);
  }
}

TEST_F(TestFoldersTest, EachFactoryOfAFolderIsNewAndBoundToTheFolder) {
  CComPtr<ITestFolder> folder = Folder(5);
  ASSERT_TRUE(folder);
  CComPtr<IDispatch> subFolders, again, tests;
  ASSERT_EQ(folder->get_TestFolderFactory(&subFolders), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(folder->get_TestFolderFactory(&again), S_OK);
  EXPECT_NE(subFolders.p, again.p) << "a new factory on every call";
  // The owner is recorded as type 1, the folders' type, together with the folder's key.
  EXPECT_EQ(FactoryData(subFolders).OwnerKey().code, 1);
  const std::u16string ownerKey = FactoryData(subFolders).OwnerKey().id.GetString();
  // Only the end of the key is compared, as what comes before it does not matter here.
  EXPECT_TRUE(ownerKey.ends_with(u"~TYPE:ALL_LISTS~ID:5")) << KxToUtf8(ownerKey);
  ASSERT_EQ(folder->get_TestFactory(&tests), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // The cast shows that the folder hands out a real test factory, and it gives access to
  // SubjectId, which has to be the folder's own id.
  auto* testFactory = dynamic_cast<CTestFactory*>(&FactoryData(tests));
  ASSERT_NE(testFactory, nullptr);
  EXPECT_EQ(testFactory->SubjectId(), 5);
  EXPECT_EQ(folder->get_TestFolderFactory(nullptr), E_POINTER);

  // The data object's child factories: the same two, in that order.
  std::vector<CComPtr<IBaseFactory>> children;
  auto* data = dynamic_cast<CTestFolderBase*>(&FolderData(folder));
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->GetChildFactories(children, ServerLink()), S_OK);
  ASSERT_EQ(children.size(), 2u);
  ASSERT_TRUE(children[0] && children[1]);
  // Sub-folders come first here, the opposite of the order in which a refresh tells the children.
  EXPECT_EQ(FactoryData(children[0]).TableName(), CBstr(u"ALL_LISTS"));
  EXPECT_NE(dynamic_cast<CTestFactory*>(&FactoryData(children[1])), nullptr);
}

TEST_F(TestFoldersTest, TheNodeMembersAFolderDoesNotAnswerAreNotImplemented) {
  CComPtr<ITestFolder> folder = Folder(5);
  ASSERT_TRUE(folder);
  CComPtr<ISysTreeNode> node;
  ASSERT_EQ(folder->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&node)), S_OK);
  CComPtr<ISysTreeNode> found;
  // The same out pointer serves both calls, so each has to leave it null.
  EXPECT_EQ(node->AddNode(CComBSTR(u"x"), &found), E_NOTIMPL);
  EXPECT_EQ(node->FindChildNode(CComBSTR(u"x"), &found), E_NOTIMPL);
  EXPECT_FALSE(found);
  LONG attribute = 0;
  EXPECT_EQ(node->get_Attribute(&attribute), E_NOTIMPL);
  EXPECT_EQ(node->RemoveNode(_variant_t(3L)), E_NOTIMPL);
  CComPtr<IList> list;
  EXPECT_EQ(node->FindChildren(CComBSTR(u"x"), VARIANT_FALSE, CComBSTR(), &list), E_NOTIMPL);
  SHORT depth = 0;
  // In contrast to the members above, this one is answered, with the fixed depth type 2.
  ASSERT_EQ(node->get_DepthType(&depth), S_OK);
  EXPECT_EQ(depth, 2);
}

TEST_F(TestFoldersTest, ARefreshFetchesTheFolderThenTellsTheLoadedTestsThenTheSubFolders) {
  CComPtr<ITestFolder> folder = Folder(5);
  ASSERT_TRUE(folder);
  std::vector<std::u16string> log;
  // The sub-folder is subscribed before the test on purpose: the log must still show the test
  // first, so the order comes from the refresh and not from the subscriptions.
  FolderChildListener subFolder(ServerLink(), FolderData(folder), 1, u"9", log);
  FolderChildListener test(ServerLink(), FolderData(folder), 10, u"51", log);
  // Counts the fetches made so far, so that the loop below looks only at those the refresh caused.
  const size_t fetches = Server().CallCount("GetSimpleKeyEntity");
  ASSERT_TRUE(SUCCEEDED(folder->Refresh())) << KxToUtf8(kxtest::TakeErrorDescription());
  // Both children hear event 13 with the text 5, the id of the folder that was refreshed.
  EXPECT_EQ(log, (std::vector<std::u16string>{u"10 13 5", u"1 13 5"}));
  // The folder reads its fields again from the server, from ALL_LISTS.
  _variant_t name;
  ASSERT_EQ(folder->get_Field(CComBSTR(u"AL_DESCRIPTION"), &name), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(CBstr(name), CBstr(u"five"));
  const std::vector<FieldItems> sent = Requests("GetSimpleKeyEntity");
  // Without at least one new fetch the loop below would check nothing and pass.
  ASSERT_GT(sent.size(), fetches);
  for (size_t i = fetches; i < sent.size(); ++i) EXPECT_EQ(ValueOf(sent[i], "TABLE_NAME"), "ALL_LISTS");

  // Through the refresh event of the folder's own father: the same.
  log.clear();
  // The payload carries the father's id 2, yet the children must hear 5, because the folder passes
  // the event on under its own id.
  CNotifyPayload payload{NotifyEvent::kRefresh, CBstr(u"2")};
  CRemApiLinkXPtr link(ServerLink());
  EXPECT_TRUE(SUCCEEDED(FolderData(folder).OnNotify(payload, &link)));
  EXPECT_EQ(log, (std::vector<std::u16string>{u"10 13 5", u"1 13 5"}));
}

TEST_F(TestFoldersTest, TheRefreshEventToAFolderNotPostedTellsNobody) {
  CComPtr<ITestFolder> made = NewSubFolder(5);
  ASSERT_TRUE(made);
  std::vector<std::u16string> log;
  CKxBaseField& data = FolderData(made);
  // Subscribed under the unposted folder's key, so it would hear the event if the folder passed it
  // on.
  FolderChildListener subFolder(ServerLink(), data, 1, u"9", log);
  CNotifyPayload payload{NotifyEvent::kRefresh, CBstr(u"0")};
  CRemApiLinkXPtr link(ServerLink());
  // The result is not checked, as only the silence of the listener counts here.
  data.OnNotify(payload, &link);
  EXPECT_TRUE(log.empty());
}

}  // namespace
