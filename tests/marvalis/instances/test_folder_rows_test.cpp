// The test-folder factory over the factory tests' logged-in project, with a test data creator for
// the folders' type: the remove-tests flag of the removal request (TESTS), the top folder, the
// import of tests and test sets, and the conversion of an entity into a test-set folder.
#include "instances/test_folder_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/factory_class_install.h"
#include "framework/entity_data_creators.h"
#include "instances/convert_to_test_set.h"
#include "kx/com/combstr.h"
#include "module/built_factory_classes.h"
#include "row_conformance.h"
#include "support/error_text.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"
#include "support/server/request_records.h"

namespace {

using kxtest::FieldItems;

// The codes under which the creators are registered: 1 belongs to the table ALL_LISTS and 73 to
// BPM_MODELS, the two tables whose caches TearDown empties.
constexpr LONG kTestFolderType = 1;
constexpr LONG kProcessModelType = 73;

// Serves both type codes, since the descriptor handed in tells the new data object which type it
// is for.
HRESULT MakeSimpleRowData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) {
  return KxNewEntityData<kxtest::SimpleKeyEntityData>(type, data);
}

// Runs the real factory classes against a scripted server, so the tests can compare the exact
// items of each request with what a call was given.
class TestFolderRowsTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    factorytest::FactoryTest::SetUp();
    // Stops here when the login failed, since ASSERT in the base SetUp does not end this function.
    if (HasFatalFailure()) return;
    // Registered through the guards, so seams_.Restore() in TearDown takes the test's creators out
    // again.
    seams_.Install(&Global::RegisterEntityDataCreator, kTestFolderType, &MakeSimpleRowData);
    seams_.Install(&Global::RegisterEntityDataCreator, kProcessModelType, &MakeSimpleRowData);
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::BuiltFactoryClasses()), S_OK);
    // A standing handler rather than a queued answer, because one test sends several removals in a
    // row. It reports id 5 as removed, which is the id those removals use.
    Server().SetCallHandler("DeleteSimpleKeyEntity", [](const kxtest::ServerCall&) {
      return kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "5"}}));
    });
  }
  // Cached factories and items are let go before the classes that made them are removed and before
  // the base fixture ends the project they belong to.
  void TearDown() override {
    ServerLink().ReleaseFactoryCache();
    // The project can be missing when SetUp stopped early, and a table can be without a cache when
    // no item of it was asked for; both are tested.
    if (!project_.IsNull()) {
      for (const char16_t* table : {u"ALL_LISTS", u"BPM_MODELS"})
        if (CDispCache* cache = project_->FindObjectCache(table)) cache->Empty();
    }
    Global::RemoveFactoryClasses(Global::BuiltFactoryClasses());
    seams_.Restore();
    factorytest::FactoryTest::TearDown();
  }

  // A new test-folder factory of the link (its C++ object in `object`).
  CComPtr<ITestFolderFactory> NewFactory(CTestFolderFactory** object = nullptr) {
    // Gives null when the link makes no factory or the factory does not answer ITestFolderFactory,
    // so the tests assert the result first.
    CComPtr<IBaseFactory> base = rowtest::LinkBaseFactory(ServerLink(), KxFactoryClass::kTestFolder);
    CComPtr<ITestFolderFactory> factory;
    if (base) base->QueryInterface(KxIidOf<ITestFolderFactory>(), reinterpret_cast<void**>(&factory));
    // The raw pointer in object holds no reference: it stays valid only as long as the returned
    // factory is held. It is null when the factory is null or of another class.
    if (object) *object = factory ? dynamic_cast<CTestFolderFactory*>(static_cast<IUnknown*>(factory.p)) : nullptr;
    return factory;
  }
  // The TESTS item of every removal request so far.
  std::vector<std::string> SentTestsFlags() {
    std::vector<std::string> flags;
    for (const FieldItems& request : kxtest::RequestRecords(Server(), "DeleteSimpleKeyEntity")) {
      std::string flag = "<none>";
      for (const auto& item : request)
        if (item.first == "TESTS") flag = item.second;
      flags.push_back(flag);
    }
    return flags;
  }

  kxtest::SeamGuards seams_;
};

TEST_F(TestFolderRowsTest, EachRemovalSendsItsOwnTestsFlagAndAnyOtherRemovalKeepsTheTests) {
  CTestFolderFactory* object = nullptr;
  CComPtr<ITestFolderFactory> factory = NewFactory(&object);
  ASSERT_TRUE(factory);
  ASSERT_NE(object, nullptr);
  // The removal service of the factory, as a caller inside the object model reaches it.
  const auto byService = [&]() { return object->CBaseFactory::RemoveItem(_variant_t(5L), true); };
  // The order of the steps is the point. A removal by the service is repeated after RemoveItem,
  // which would show a "Y" left over from the call before.
  const struct Step {
    const char* name;
    std::function<HRESULT()> remove;
    const char* tests;
  } steps[] = {
      {"a fresh factory's first removal by the service", byService, "N"},
      {"RemoveItem deletes the tests", [&]() { return factory->RemoveItem(_variant_t(5L)); }, "Y"},
      {"a removal by the service after it", byService, "N"},
      {"RemoveItemAndMoveTestsToUnattached", [&]() { return factory->RemoveItemAndMoveTestsToUnattached(_variant_t(5L)); },
       "N"},
      {"RemoveItem again", [&]() { return factory->RemoveItem(_variant_t(5L)); }, "Y"},
  };
  // Grows with the steps and is compared with the whole history, so after the third step it is N,
  // Y, N. A step that sent no request or two of them would fail as well as one with the wrong
  // flag.
  std::vector<std::string> expected;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(step.remove(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    expected.push_back(step.tests);
    EXPECT_EQ(SentTestsFlags(), expected);
  }
  const std::vector<FieldItems> requests = kxtest::RequestRecords(Server(), "DeleteSimpleKeyEntity");
  ASSERT_FALSE(requests.empty());
  // The last request belongs to the step "RemoveItem again", hence the "Y". The comparison also
  // fixes the order of the items.
  EXPECT_EQ(requests.back(), (FieldItems{{"TABLE_NAME", "ALL_LISTS"}, {"IDS", "5"}, {"TESTS", "Y"}}));
  EXPECT_FALSE(object->RemovesTests()) << "the flag falls back after each removal";
}

TEST_F(TestFolderRowsTest, RootIsTheFolderTwo) {
  CComPtr<ITestFolderFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  CComPtr<IDispatch> root;
  ASSERT_EQ(factory->get_Root(&root), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IBaseField> folder;
  ASSERT_EQ(root->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&folder)), S_OK);
  _variant_t id;
  ASSERT_EQ(folder->get_ID(&id), S_OK);
  // Both sides are compared as text, so the check does not depend on which variant type carries
  // the id.
  EXPECT_EQ(CBstr(id), CBstr(u"2"));
}

TEST_F(TestFolderRowsTest, ImportSendsTheSevenItemsInOrderAndReadsNoReply) {
  CComPtr<ITestFolderFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  const struct {
    const char* name;
    VARIANT_BOOL importTestSet;
    const char16_t* filePath;
    const char* sentFlag;
    const char* sentPath;
    // The first reply is no field record at all and the call must still succeed, which shows that
    // the reply is not parsed.
    std::string reply;
  } cases[] = {
      {"no test sets, no file", VARIANT_FALSE, nullptr, "N", "", "not a record"},
      {"test sets from a file", VARIANT_TRUE, u"C:\\in\\a.xml", "Y", "C:\\in\\a.xml", kxtest::WriteFieldRecord({{"X", "1"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server().Enqueue("ImportTestAndTestSet", kxtest::TextAnswer(c.reply));
    // A null path gives a null BSTR here, and the request is expected to carry the item with an
    // empty value rather than to leave it out.
    CComBSTR path(c.filePath);
    EXPECT_EQ(factory->ImportTestAndTestSet(c.importTestSet, path, 1, 2, CComBSTR(u"f"), CComBSTR(u"t"),
                                            CComBSTR(u"s")),
              S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> requests = kxtest::RequestRecords(Server(), "ImportTestAndTestSet");
    ASSERT_FALSE(requests.empty());
    // Looks at the newest request only, since the records of the earlier case are still in the
    // list.
    EXPECT_EQ(requests.back(), (FieldItems{{"IMPORT_TESTSET", c.sentFlag},
                                           {"IMPORT_EXTERNAL_FILE_PATH", c.sentPath},
                                           {"IMPORT_TEST_FOLDER_ID", "1"},
                                           {"IMPORT_TESTSET_FOLDER_ID", "2"},
                                           {"IMPORT_TESTING_FRAMEWORK", "f"},
                                           {"IMPORT_TESTING_TOOL", "t"},
                                           {"IMPORT_SUBVERSION", "s"}}));
  }
  // A failing call is the factory's error with the server's text.
  Server().Enqueue("ImportTestAndTestSet", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040500u),
                                                                            "The import failed.")}});
  // The null texts and path are accepted as arguments; the error code expected here is the one the
  // server answered.
  EXPECT_EQ(factory->ImportTestAndTestSet(VARIANT_FALSE, nullptr, 1, 2, nullptr, nullptr, nullptr),
            static_cast<HRESULT>(0x80040500u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The import failed.");
}

TEST_F(TestFolderRowsTest, ConvertingToATestSetSendsTheGivenItemsAndGivesTheRepliedId) {
  const struct {
    const char* name;
    const char16_t* testFilter;
    const char16_t* groupBy;
    std::string reply;
    FieldItems sent;
    // An empty filter or grouping is left out of the request altogether, so the first case sends
    // two items and the second sends four. A reply without ID still succeeds and gives 0.
    LONG id;
  } cases[] = {
      {"name only", u"", u"", kxtest::WriteFieldRecord({{"ID", "41"}}), {{"FATHERID", "3"}, {"Name", "n"}}, 41},
      {"filter and grouping", u"[Filter]{}", u"TS_NAME", kxtest::WriteFieldRecord({{"ID", "42"}}),
       {{"FATHERID", "3"}, {"Name", "n"}, {"TestFilter", "[Filter]{}"}, {"GroupBy", "TS_NAME"}}, 42},
      {"no ID in the reply", u"", u"", kxtest::WriteFieldRecord({{"OTHER", "1"}}), {{"FATHERID", "3"}, {"Name", "n"}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server().Enqueue("ConvertEntityToTestSet", kxtest::TextAnswer(c.reply));
    // The start value is neither a replied id nor 0, so the 0 expected in the third case must have
    // been written by the call.
    LONG id = -7;
    ASSERT_EQ(Global::ConvertEntityToTestSet(3, CBstr(u"n"), CBstr(c.testFilter), CBstr(c.groupBy), &id, ServerLink(),
                                             GUID_NULL, KxIidOf<IConvertToTestSet>()),
              S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(id, c.id);
    // Compares names, values and order, so an optional item sent with an empty value would fail
    // here too.
    EXPECT_EQ(kxtest::RequestRecords(Server(), "ConvertEntityToTestSet").back(), c.sent);
  }
  // A failing call leaves the out value and reports the server's error.
  Server().Enqueue("ConvertEntityToTestSet", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040501u),
                                                                              "No such folder.")}});
  LONG id = -7;
  EXPECT_EQ(Global::ConvertEntityToTestSet(3, CBstr(u"n"), CBstr(), CBstr(), &id, ServerLink(), GUID_NULL,
                                           KxIidOf<IConvertToTestSet>()),
            static_cast<HRESULT>(0x80040501u));
  // The start value is still there: the out value is written on success only.
  EXPECT_EQ(id, -7);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"No such folder.");
  // No answer is queued for this call, as a null out pointer is refused with E_POINTER.
  EXPECT_EQ(Global::ConvertEntityToTestSet(3, CBstr(u"n"), CBstr(), CBstr(), nullptr, ServerLink(), GUID_NULL,
                                           KxIidOf<IConvertToTestSet>()),
            E_POINTER);
}

// Goes through the entity's own interface instead of the global function, and expects the same
// items and the same refusal of a null out pointer.
TEST_F(TestFolderRowsTest, AProcessModelConvertsThroughTheSharedBody) {
  CComPtr<IBaseFactory> models = rowtest::LinkBaseFactory(ServerLink(), KxFactoryClass::kBPModel);
  ASSERT_TRUE(models);
  CComPtr<IDispatch> item;
  ASSERT_EQ(models->get_Item(_variant_t(7L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IConvertToTestSet> model;
  ASSERT_EQ(item->QueryInterface(KxIidOf<IConvertToTestSet>(), reinterpret_cast<void**>(&model)), S_OK);
  EXPECT_EQ(model->ConvertEntityToTestSet(3, CComBSTR(u"n"), nullptr, nullptr, nullptr), E_POINTER);
  // Checked before an answer is queued and a good call is made; afterwards the count could no
  // longer show that the refused call stayed local.
  EXPECT_EQ(Server().CallCount("ConvertEntityToTestSet"), 0u) << "nothing sent without an out value";
  Server().Enqueue("ConvertEntityToTestSet", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "44"}})));
  LONG id = 0;
  // The grouping is a null BSTR here and is expected to be left out of the request just like an
  // empty text.
  ASSERT_EQ(model->ConvertEntityToTestSet(3, CComBSTR(u"n"), CComBSTR(u"[Filter]{}"), nullptr, &id), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(id, 44);
  EXPECT_EQ(kxtest::RequestRecords(Server(), "ConvertEntityToTestSet").back(),
            (FieldItems{{"FATHERID", "3"}, {"Name", "n"}, {"TestFilter", "[Filter]{}"}}));
}

}  // namespace
