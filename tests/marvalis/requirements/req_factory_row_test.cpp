// The requirement factory as its row makes it and as the link hands it out: its table, type code,
// parent key and search kind, the members still left to the requirement layers, and the undo of a
// check-out that the requirements folder installs for the versioned factories.
#include <memory>
#include <string>
#include <vector>

#include "framework/factory_version_control.h"
#include "kx/com/combstr.h"
#include "kx_marvalis_requirements_factory_list.h"
#include "req_fixture.h"
#include "requirements/requirements_install.h"
#include "support/marvalis/built_factory.h"
#include "support/marvalis/class_conformance.h"
#include "support/marvalis/framework_fakes.h"

namespace reqtest {
namespace {

// Each id becomes a fake entity wrapped in a dispatch value, because the undo takes a list of
// entities and reads their ids itself. Order is kept, and an empty vector gives an empty list, not
// a null one. The returned pointer takes its own reference, so the list outlives the local.
CComPtr<IList> ListOfIds(const std::vector<LONG>& ids) {
  CComPtr<fakes::List> list = kxtest::MakeFake<fakes::List>();
  for (LONG id : ids) list->items.push_back(fakes::DispatchValue(fakes::MakeEntity(_variant_t(id))));
  return CComPtr<IList>(list.p);
}

// The requirements folder's operations installed for a scope, removed however it ends.
struct RequirementsInstalled {
  RequirementsInstalled() { Global::InstallRequirements(); }
  ~RequirementsInstalled() { Global::RemoveRequirements(); }
};

TEST(ReqFactoryRowTest, TheFoldersListMakesTheFactoryOfTheRequirementRow) {
  CComPtr<IUnknown> made = kxtest::MakeListedFactory(Global::RequirementsBuiltClasses(), KxFactoryClass::kReq);
  ASSERT_TRUE(made);
  // The cast adds no reference, so factory is usable only while made holds the object.
  auto* factory = dynamic_cast<CReqFactory*>(made.p);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->EntityType(), 7);
  EXPECT_EQ(std::u16string(factory->TableName().GetString()), u"REQ");
  EXPECT_EQ(std::u16string(factory->GetOwnerIdFieldName().GetString()), u"RQ_FATHER_ID");
  EXPECT_EQ(kxtest::AskInterface(made, KxIidOf<ISupportEntityTypes>()), S_OK);
  EXPECT_EQ(kxtest::AskInterface(made, KxIidOf<IReqFactory3>()), S_OK);
  EXPECT_EQ(kxtest::AskInterface(made, KxIidOf<_ISupportGetChildrenLists>()), S_OK);
  EXPECT_EQ(kxtest::AskInterface(made, KxIidOf<ISupportEntitySubtypes>()), E_NOINTERFACE);
  // The position is pinned exactly here, while the two members below need only be found: zero or
  // more means the name resolved.
  EXPECT_EQ(kxtest::LateBoundPosition(made, u"GetTypedFields"), 8);
  // The three type members are reached by name through the default interface.
  EXPECT_GE(kxtest::LateBoundPosition(made, u"GetRequirementTypes"), 0);
  EXPECT_GE(kxtest::LateBoundPosition(made, u"ReqTypeIdToName"), 0);
}

class ReqFactoryLinkTest : public ReqTest {};

TEST_F(ReqFactoryLinkTest, ItemHandsOutARequirementOfTheReqCoclass) {
  CComPtr<IBaseFactory> factory;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->get_Item(_variant_t(5L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IReq> req;
  EXPECT_EQ(item->QueryInterface(KxIidOf<IReq>(), reinterpret_cast<void**>(&req)), S_OK);
  CLSID expected;
  // This pins the value of the constant, since a client that creates by class id depends on it;
  // the item itself is checked by the IReq query above.
  ASSERT_EQ(CLSIDFromString(u"{A94555C2-77AD-4F2D-B061-A9ED11AE9FE6}", &expected), S_OK);
  EXPECT_EQ(CLSID_Req, expected);
}

TEST_F(ReqFactoryLinkTest, TheSearchNamesTheTableAndTheRegisteredLimit) {
  // An empty answer lets the search succeed with nothing found, as only the request matters here.
  Server().SetCallHandler("TextSearch", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  CComPtr<ISearchableFactory> searchable;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<ISearchableFactory>(), reinterpret_cast<void**>(&searchable)), S_OK);
  CComPtr<IList> list;
  EXPECT_EQ(searchable->Search(CComBSTR(u"x"), nullptr, &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const FieldItems sent = Request("TextSearch");
  // This has to be fatal, because the checks below index the record by position and sent[3] must
  // exist. The null second argument of Search is what leaves Options out.
  ASSERT_EQ(sent.size(), 4u) << "no Options without options";
  EXPECT_EQ(sent[0], (std::pair<std::string, std::string>("TableName", "REQ")));
  EXPECT_EQ(sent[3], (std::pair<std::string, std::string>("LIMIT", "30")));
}

TEST_F(ReqFactoryLinkTest, UndoingACheckOutSendsTheTableAndTheIdsAndReloadsTheCachedEntities) {
  Server().SetCallHandler("UndoCheckout", [](const kxtest::ServerCall&) {
    // The entity's fields are written as a record of their own, and that text becomes the FIELDS
    // value of the outer record. The reply covers id 3 only, so the call for 3 and 7 also shows
    // that an id left out of the reply is no error.
    const std::string fields = kxtest::WriteFieldRecord({{"RQ_REQ_ID", "3"}, {"RQ_REQ_NAME", "restored"}});
    return kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "3"}, {"FIELDS", fields}}));
  });
  CComPtr<IVersionedEntitiesFactory> versioned;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<IVersionedEntitiesFactory>(), reinterpret_cast<void**>(&versioned)), S_OK);
  {
    RequirementsInstalled installed;
    ASSERT_EQ(versioned->UndoCheckOutEntities(ListOfIds({3, 7})), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(Request("UndoCheckout"), (FieldItems{{"TABLE_NAME", "REQ"}, {"OBJKEY", "3,7"}}));
    // An empty list still goes to the server, with an empty OBJKEY, and so makes the second of the
    // two calls counted at the end.
    ASSERT_EQ(versioned->UndoCheckOutEntities(ListOfIds({})), S_OK);
    EXPECT_EQ(Request("UndoCheckout", 1), (FieldItems{{"TABLE_NAME", "REQ"}, {"OBJKEY", ""}}));
    // Null is refused before anything is sent, which the final call count of two confirms.
    EXPECT_EQ(versioned->UndoCheckOutEntities(nullptr), E_POINTER);
  }
  // The reply's fields are the cached requirement's now.
  const CObjectTypeInfo* reqType = Global::GetObjectTypeManager().FindByTableName(u"REQ");
  ASSERT_NE(reqType, nullptr);
  {
    kxtest::TestFactoryData reqData(reqType);
    ASSERT_EQ(reqData.BindToLink(ServerLink()), S_OK);
    CComPtr<IDispatch> item;
    ASSERT_EQ(reqData.get_Item(_variant_t(3L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    ASSERT_FALSE(reqData.Made().empty());
    // The count is taken after get_Item, so a fetch made by getting the item does not matter; only
    // one caused by reading the name would raise it.
    const size_t fetches = Fetches();
    EXPECT_EQ(Read(reqData.Made().back()->Data(), ServerLink(), u"RQ_REQ_NAME"), u"restored");
    EXPECT_EQ(Fetches(), fetches) << "the field came from the reply";
    // The cache belongs to the project and outlives this block, so it is emptied while reqData
    // still exists.
    if (CDispCache* cache = project_->FindObjectCache(u"REQ")) cache->Empty();
  }

  // The inner scope has ended and taken the installed operation with it, so the same call now
  // fails locally and the server sees no third request.
  EXPECT_EQ(versioned->UndoCheckOutEntities(ListOfIds({3})), E_NOTIMPL) << "the installer removed";
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The undo check-out is not available.");
  EXPECT_EQ(Server().CallCount("UndoCheckout"), 2u);
}

TEST_F(ReqFactoryLinkTest, AServerErrorOfTheUndoIsTheFactorysError) {
  Server().Enqueue("UndoCheckout",
                   {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040417u), "Not checked out.")}});
  RequirementsInstalled installed;
  // The operation is called directly, without the interface in between. The server's code must
  // come back unchanged, while its text need only be contained in the description, which leaves
  // room for words around it.
  EXPECT_EQ(Global::UndoCheckOutEntities(*req_, ListOfIds({4})), static_cast<HRESULT>(0x80040417u));
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"Not checked out."), std::u16string::npos);
}

}  // namespace
}  // namespace reqtest
