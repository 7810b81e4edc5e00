// The folders' composition, fields, refresh, attachments and the factories of their entities.
#include "connection/extension_provider_maker.h"
#include "folder_doubles.h"
#include "folder_tree_fixture.h"
#include "framework/base_factory.h"
#include "framework/factory_service.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/extension_service_provider.h"
#include "support/marvalis/late_bound_names.h"

namespace foldertest {
namespace {

// Returns the body behind a folder, so a test can read its field data directly. The reference
// keeps nothing alive: the local pointer is released on return, so the caller must hold its own
// pointer for as long as it uses the body. The object must be a folder of these trees, because Of
// answers null for any other and the result is dereferenced here.
CHierarchyFolder& Folder(IUnknown* object) {
  CComPtr<_IBaseEntityFolder> internal;
  EXPECT_EQ(object->QueryInterface(KxIidOf<_IBaseEntityFolder>(), reinterpret_cast<void**>(&internal)), S_OK);
  return *CHierarchyFolder::Of(internal);
}

// Copies the names in the set's own order, so comparing the result with a vector checks the order
// of the fields as well as their presence. Levels 0 to 2 exist.
std::vector<std::u16string> SetNames(CHierarchyFolder& folder, int level) {
  std::vector<std::u16string> names;
  for (const CBstr& name : folder.Data().Level(level).set->Names()) names.emplace_back(name.GetString());
  return names;
}

class FolderMembersTest : public FolderTreeTest {};

TEST_F(FolderMembersTest, CompositionAnswersItsMapAndRegistersItsDualInterfaces) {
  CComPtr<IBaseEntityFolder2> b = Node(5);
  const IID answered[] = {KxIidOf<ISysTreeNode>(),           KxIidOf<IBaseEntityFolder>(),
                          KxIidOf<IBaseEntityFolder2>(),     KxIidOf<IObjectLockingSupport>(),
                          KxIidOf<IObjectLockingSupport2>(), KxIidOf<ISupportErrorInfo>(),
                          KxIidOf<_IBaseEntityFolder>(),     KxIidOf<IDispatch>()};
  // Each pass takes a fresh pointer, so the reference from one answer is dropped before the next
  // interface is asked for.
  for (const IID& iid : answered) {
    CComPtr<IUnknown> part;
    EXPECT_EQ(b->QueryInterface(iid, reinterpret_cast<void**>(&part)), S_OK);
  }
  CComPtr<IUnknown> none;
  EXPECT_EQ(b->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&none)), E_NOINTERFACE);

  CComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(b.QueryInterface(&errors), S_OK);
  // Answering QueryInterface and reporting error info are separate matters: all three folder
  // interfaces are answered above, but only IBaseEntityFolder is claimed here.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(KxIidOf<IBaseEntityFolder>()), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(KxIidOf<IBaseEntityFolder2>()), S_FALSE);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(KxIidOf<ISysTreeNode>()), S_FALSE);

  // Late binding: the folder's members first, then the two lock interfaces.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(b.QueryInterface(&dispatch), S_OK);
  // The high word of a DISPID is the position of the dual that owns the name. IsLocked must
  // therefore get an id from 0x10000 to 0x1FFFF, which shifted right by 16 gives 1. Reordering the
  // folder's duals changes these ids.
  const std::pair<const char16_t*, DISPID> positions[] = {{u"Name", 0}, {u"IsLocked", 1}, {u"GetLockParams", 2}};
  for (const auto& [name, position] : positions) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id >> 16, position);
  }
  // Resolving a name is not enough, so this also invokes through the same IDispatch and reads the
  // value back.
  _variant_t name = KxDispatchCall(dispatch, u"Name", DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(kxtest::Text(name.bstrVal), u"B");
}

// Late binding over all the folder's duals, in both trees: through its IDispatch and through the
// object the tree manager hands out.
TEST_F(FolderMembersTest, EveryNameOfEveryDualResolvesThroughTheFoldersIDispatch) {
  for (LONG typeCode : {42, 45}) {
    SCOPED_TRACE(typeCode);
    CComPtr<IDispatch> handed;
    ASSERT_EQ(Manager(typeCode)->get_NodeById(3, &handed), S_OK);
    // The three are the folder's own dual and the two lock interfaces.
    EXPECT_EQ(kxtest::RegisteredDuals(handed), 3u);
    EXPECT_EQ(kxtest::UnresolvedLateBoundNames(handed), std::vector<std::string>{});
    CComPtr<IDispatch> own;
    ASSERT_EQ(handed.QueryInterface(&own), S_OK);
    // The pointers themselves are compared, not the identities. The folder's IDispatch is a part
    // separate from its folder interfaces, so handing out one of those as an IDispatch would still
    // pass an identity check but fail this one.
    EXPECT_EQ(handed.p, own.p) << "the folder hands out its IDispatch";
  }
}

TEST_F(FolderMembersTest, FieldSetsAreTheClassesAndSharedByItsFolders) {
  CComPtr<IBaseEntityFolder2> a = Node(3);
  CComPtr<IBaseEntityFolder2> b = Node(5);
  CHierarchyFolder& first = Folder(a);
  CHierarchyFolder& second = Folder(b);
  EXPECT_EQ(SetNames(first, 0),
            (std::vector<std::u16string>{u"AEF_ITEM_ID", u"AEF_ITEM_NAME", u"AEF_FATHER_ID", u"AEF_NO_OF_SONS",
                                         u"AEF_ATTACHMENT", u"AEF_ITEM_PATH", u"AEF_VER_STAMP"}));
  EXPECT_EQ(SetNames(first, 1), (std::vector<std::u16string>{u"AEF_DESCR"}));
  EXPECT_EQ(SetNames(first, 2).size(), 8u);
  // Compares addresses: a folder with its own equal copy of a set would pass the name checks above
  // and fail here.
  for (int level = 0; level < 3; ++level)
    EXPECT_EQ(first.Data().Level(level).set.Get(), second.Data().Level(level).set.Get());
  CComPtr<IBaseEntityFolder2> change = Node(7, 45);
  // The other tree's class brings its own description field, so sets are shared within a class and
  // not across the two trees.
  EXPECT_EQ(SetNames(Folder(change), 1), (std::vector<std::u16string>{u"CIT_CEF_DESCRIPTION"}));
  // A loaded set is not loaded again.
  EXPECT_EQ(first.Data().LoadFieldSet(0, ServerLink()), S_FALSE);
  // Level 3 is the first one past the end and is refused rather than answered with an empty set.
  EXPECT_EQ(first.Data().LoadFieldSet(3, ServerLink()), E_INVALIDARG);
}

TEST_F(FolderMembersTest, RefreshFetchesTheRowWithItsFatherAndListsAgain) {
  CComPtr<IBaseEntityFolder2> b = Node(5);
  // The row changes only after the folder was loaded, so the new name can reach it through Refresh
  // alone.
  SetRow(5, {"B2", 3, 0, ""});
  // Drops the requests that loading the folder made; otherwise one of them could satisfy the
  // search below.
  Server().ClearCalls();
  ASSERT_EQ(b->Refresh(), S_OK);
  EXPECT_EQ(Name(b), u"B2");
  bool fetched = false;
  for (const kxtest::FieldItems& request : Requests()) {
    std::map<std::string, std::string> items(request.begin(), request.end());
    // A request without IDS reads as empty text here and is skipped like one for another row.
    if (items["IDS"] != "5") continue;
    fetched = true;
    EXPECT_EQ(items["TABLE_NAME"], "APPLICATION_ENTITY_FOLDER");
    EXPECT_EQ(items["OWNER_ID"], "3");
  }
  // Without this flag the test would pass when no request for row 5 was sent, as the checks in the
  // loop would never run.
  EXPECT_TRUE(fetched);
  LONG count = -1;
  ASSERT_EQ(b->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(FolderMembersTest, HasAttachmentOnlyForY) {
  SetRow(8, {"E", 0, 0, "Y"});
  const std::pair<LONG, VARIANT_BOOL> cases[] = {{5, VARIANT_TRUE},  {8, VARIANT_TRUE},  {7, VARIANT_FALSE},
                                                 {3, VARIANT_FALSE}, {0, VARIANT_FALSE}, {-2, VARIANT_FALSE}};
  for (const auto& [id, expected] : cases) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that returns S_OK without
    // writing its result fails the comparison.
    VARIANT_BOOL has = 7;
    EXPECT_EQ(Node(id)->get_HasAttachment(&has), S_OK) << id;
    EXPECT_EQ(has, expected) << id;
  }
}

TEST_F(FolderMembersTest, EntityFactoryIsBoundToTheFolder) {
  CComPtr<IDispatch> factory;
  // Runs before the doubles are registered, to show the answer when no creator exists for the
  // factory class.
  EXPECT_EQ(Node(-2)->get_EntityFactory(&factory), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"CApplicationEntityFactory is not available.");
  FactoryDoubles doubles;
  ASSERT_EQ(Node(-2)->get_EntityFactory(&factory), S_OK);
  ASSERT_EQ(MadeFactories().size(), 1u);
  EXPECT_EQ(MadeFactories()[0]->madeAs, static_cast<int>(KxFactoryClass::kApplicationEntity));
  EXPECT_EQ(MadeFactories()[0]->ownerType, 42);
  EXPECT_EQ(MadeFactories()[0]->ownerId.vt, VT_I4);
  EXPECT_EQ(MadeFactories()[0]->ownerId.lVal, -2);
  // The double starts with true here, so false shows that the folder passed the flag itself.
  EXPECT_FALSE(MadeFactories()[0]->ownerVirtual);

  // Emptied first, so that the null check below speaks of the refused call and not of the factory
  // from the call before.
  factory.Release();
  EXPECT_EQ(Node(0)->get_EntityFactory(&factory), kNoNode);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Node has no children.");
  EXPECT_EQ(factory, nullptr);
}

TEST_F(FolderMembersTest, EntityFactoryExGoesThroughTheFactoryService) {
  FactoryDoubles doubles;
  CComPtr<IDispatch> factory;
  // Without an extension service provider.
  seams_.Install(&Global::SetExtensionServiceProviderMaker, nullptr);
  EXPECT_EQ(Node(3)->get_EntityFactoryEx(43, &factory), static_cast<HRESULT>(0x80041770));
  seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
  seams_.Install(&Global::SetFactoryServiceMaker, &Global::CreateFactoryService);
  // Two refusals are told apart: 50 is no entity type at all, while 47 below is a known type whose
  // factory cannot be made.
  EXPECT_EQ(Node(3)->get_EntityFactoryEx(50, &factory), static_cast<HRESULT>(0x800413EC));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Invalid entity type.");
  EXPECT_EQ(Node(3)->get_EntityFactoryEx(47, &factory), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The application impact factory is not available.");

  // The argument picks the factory class and the folder supplies the owner: asking for 44 on
  // folder 7 of tree 45 makes a change-entity factory bound to type 45 and id 7.
  ASSERT_EQ(Node(7, 45)->get_EntityFactoryEx(44, &factory), S_OK);
  // A count of one also shows that the refused calls above created no factory.
  ASSERT_EQ(MadeFactories().size(), 1u);
  EXPECT_EQ(MadeFactories()[0]->madeAs, static_cast<int>(KxFactoryClass::kChangeEntity));
  EXPECT_EQ(MadeFactories()[0]->ownerType, 45);
  EXPECT_EQ(MadeFactories()[0]->ownerId.lVal, 7);
}

TEST_F(FolderMembersTest, AFolderOfIdMinusOneAnswersItsStoredCountAndAnEmptyTextLoadsEmptyFields) {
  CComPtr<_IBaseEntityFolder> made;
  ASSERT_EQ(FolderTree::MakeNode(kApplicationEntityTree, ServerLink(), -1, -1, 0, CBstr(u"Loose"), made), S_OK);
  // Making the node may have called the server, so the count of fetches starts from here.
  Server().ClearCalls();
  LONG count = 0;
  ASSERT_EQ(CHierarchyFolder::Of(made)->get_Count(&count), S_OK);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(Fetches(), 0u);
  ASSERT_EQ(made->_SetNodeData_(_variant_t(u"")), S_OK);
  // The marker text makes the empty result meaningful: it can only come from CurrentValue having
  // overwritten it.
  CBstr value(u"<not loaded>");
  EXPECT_TRUE(Folder(made).Data().Fields().CurrentValue(u"AEF_ITEM_NAME", value));
  EXPECT_TRUE(value.IsEmpty());
}

}  // namespace
}  // namespace foldertest
