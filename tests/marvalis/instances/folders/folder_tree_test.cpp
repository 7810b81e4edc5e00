// The node operations of the folder trees through the tree managers and the folders' listings.
#include "folder_tree_fixture.h"

namespace foldertest {
namespace {

// Ids 0 and -2 have no row in the scripted server, so the two client-made folders must come from
// the tree itself. Two managers give one Root object because the folders belong to the project's
// tree and not to a manager; the lower-case path "root" shows that the name is matched without
// regard to case.
TEST_F(FolderTreeTest, ClientNodesAreOneObjectEachAndAskNothing) {
  CComPtr<IBaseHierarchyTreeManager> manager = Manager();
  CComPtr<IDispatch> root, again, byId, byPath, unattached, minusTwo;
  ASSERT_EQ(manager->get_Root(&root), S_OK);
  ASSERT_EQ(Manager()->get_Root(&again), S_OK);
  ASSERT_EQ(manager->get_NodeById(0, &byId), S_OK);
  ASSERT_EQ(manager->get_NodeByPath(CComBSTR(u"root"), &byPath), S_OK);
  // Identity gives back a pointer it no longer holds a reference to, so the comparison is sound
  // only while root, again and the others keep their objects alive.
  EXPECT_EQ(Identity(root), Identity(again));
  EXPECT_EQ(Identity(root), Identity(byId));
  EXPECT_EQ(Identity(root), Identity(byPath));
  CComPtr<IBaseEntityFolder> rootFolder;
  ASSERT_EQ(root.QueryInterface(&rootFolder), S_OK);
  EXPECT_EQ(Name(rootFolder), u"Root");
  ASSERT_EQ(manager->get_Unattached(&unattached), S_OK);
  ASSERT_EQ(manager->get_NodeById(-2, &minusTwo), S_OK);
  EXPECT_EQ(Identity(unattached), Identity(minusTwo));
  CComPtr<IBaseEntityFolder> unattachedFolder;
  ASSERT_EQ(unattached.QueryInterface(&unattachedFolder), S_OK);
  EXPECT_EQ(Name(unattachedFolder), u"Unattached");
  EXPECT_EQ(Fetches(), 0u);

  // Type codes 42 and 45 stand for separate trees: the same id 0 gives two different Root objects.
  CComPtr<IDispatch> changeRoot;
  ASSERT_EQ(Manager(45)->get_Root(&changeRoot), S_OK);
  EXPECT_NE(Identity(root), Identity(changeRoot));
  EXPECT_EQ(manager->get_Root(nullptr), E_POINTER);
}

TEST_F(FolderTreeTest, NodeByIdLoadsOnceAndFailsForUnknownIds) {
  CComPtr<IBaseEntityFolder2> b = Node(5);
  ASSERT_TRUE(b);
  EXPECT_EQ(Name(b), u"B");
  // The count is taken after the first lookup, which has to ask the server; what matters is that
  // the second lookup adds nothing to it.
  const size_t fetches = Fetches();
  CComPtr<IBaseEntityFolder2> again = Node(5);
  EXPECT_EQ(Fetches(), fetches);
  EXPECT_EQ(Identity(b), Identity(again));

  // Cleared so that Sent counts from this loop: round 1 reads request 0 and round 2 reads request
  // 1.
  Server().ClearCalls();
  CComPtr<IBaseHierarchyTreeManager> manager = Manager();
  // A failed lookup is not remembered. Id 99 has no row, so the second round asks again and the
  // count goes from 1 to 2.
  for (int round = 1; round <= 2; ++round) {
    // The result is null on failure, whatever it held.
    int sentinel = 0;
    // A raw pointer, since a smart pointer would release the sentinel, which is no COM object. The
    // method has to overwrite it without touching what it points to.
    IDispatch* node = reinterpret_cast<IDispatch*>(&sentinel);
    EXPECT_EQ(manager->get_NodeById(99, &node), kNoNode);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Node not found.");
    ASSERT_EQ(Fetches(), static_cast<size_t>(round));
    const kxtest::FieldItems sent = Sent(round - 1);
    const kxtest::FieldItems expected = {{"IDS", "99"}, {"FIELDS", "*"}, {"TABLE_NAME", "APPLICATION_ENTITY_FOLDER"}};
    EXPECT_EQ(sent, expected);
  }
}

TEST_F(FolderTreeTest, SubNodesListOnceAndPlaceRowsByFather) {
  CComPtr<IBaseEntityFolder2> a = Node(3);
  ASSERT_TRUE(a);
  // NodeById lists a loaded folder once: one request for A's row, one for its sub-folders.
  std::vector<kxtest::FieldItems> requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  // A listing asks by OWNER_ID and names the system fields, so AEF_DESCR, which the fixture marks
  // as not system, is left out; the lookup of a single row asks for "*".
  const kxtest::FieldItems listing = {
      {"FIELDS", kSystemFields}, {"OWNER_ID", "3"}, {"TABLE_NAME", "APPLICATION_ENTITY_FOLDER"}};
  EXPECT_EQ(requests[1], listing);
  CComPtr<IList> first, second;
  ASSERT_EQ(a->get_SubNodes(&first), S_OK);
  ASSERT_EQ(a->get_SubNodes(&second), S_OK);
  // The folder hands out the list it keeps, not a copy, so a caller who adds an item changes what
  // later lookups in the tree see.
  EXPECT_EQ(first.p, second.p);
  EXPECT_EQ(Fetches(), 2u);
  // The answer held two rows, A's own (father 0) and B's (father 3). Rows are placed by their
  // father, so A does not appear in its own list.
  EXPECT_EQ(Names(first), (std::vector<std::u16string>{u"B"}));

  // B has no sub-folders: nothing is asked.
  CComPtr<IBaseEntityFolder2> b = Node(5);
  Server().ClearCalls();
  CComPtr<IList> none;
  ASSERT_EQ(b->get_SubNodes(&none), S_OK);
  EXPECT_TRUE(Names(none).empty());
  LONG count = -1;
  EXPECT_EQ(b->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  CComPtr<ISysTreeNode> child;
  // Positions start at 1. Position 1 is well formed but B has no sub-folder there, which gives
  // kNoNode; position 0 is a bad argument whatever the folder holds.
  EXPECT_EQ(b->get_Child(1, &child), kNoNode);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Node has no children.");
  EXPECT_EQ(b->get_Child(0, &child), E_INVALIDARG);
  EXPECT_EQ(Fetches(), 0u);
}

TEST_F(FolderTreeTest, ARowWithoutIdKeepsNoListAndARowOfAnotherFatherGoesThere) {
  // One son in the row makes the lookup list D at once, and that listing then meets the row with
  // id 0.
  SetRow(4, {"D", 0, 1, ""});
  AddListed(4, {{0, {"Broken", 4, 0, ""}}});
  CComPtr<IDispatch> node;
  EXPECT_EQ(Manager()->get_NodeById(4, &node), kNoNode);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Tree node does not exist.");
  // The folder was registered before its listing failed; its next listing asks again.
  node.Release();
  // The second lookup succeeds because it finds D already in the node map and does not list it
  // again.
  ASSERT_EQ(Manager()->get_NodeById(4, &node), S_OK);
  CComPtr<IBaseEntityFolder> d;
  ASSERT_EQ(node.QueryInterface(&d), S_OK);
  // The failed listing left no list behind, so get_SubNodes sends one more request and fails in
  // the same way.
  const size_t before = Fetches();
  CComPtr<IList> list;
  EXPECT_EQ(d->get_SubNodes(&list), kNoNode);
  EXPECT_EQ(Fetches(), before + 1);

  // A's listing names folder 9 of father 7 (C, under Unattached): it lands in C's list only.
  AddListed(3, {{9, {"I", 7, 0, ""}}});
  // A is looked up here for the first time, after AddListed, because its listing is asked once and
  // then kept. The answer holds A (father 0), B (father 3) and I (father 7).
  CComPtr<IBaseEntityFolder2> a = Node(3);
  CComPtr<IList> aList;
  ASSERT_EQ(a->get_SubNodes(&aList), S_OK);
  EXPECT_EQ(Names(aList), (std::vector<std::u16string>{u"B"}));
  CComPtr<IBaseEntityFolder2> c = Node(7);
  CComPtr<IList> cList;
  ASSERT_EQ(c->get_SubNodes(&cList), S_OK);
  EXPECT_EQ(Names(cList), (std::vector<std::u16string>{u"I"}));
}

TEST_F(FolderTreeTest, APartialListAsksTheServerOnce) {
  // B (5) was made by A's listing and never listed; the server names 10 and 11 under it.
  SetRow(5, {"B", 3, 2, ""});
  SetRow(10, {"J", 5, 0, ""});
  SetRow(11, {"K", 5, 0, ""});
  CComPtr<IBaseEntityFolder2> a = Node(3);
  CComPtr<IList> aList;
  ASSERT_EQ(a->get_SubNodes(&aList), S_OK);
  CComPtr<IBaseEntityFolder2> b = Node(5);
  CComPtr<_IBaseEntityFolder> internal;
  ASSERT_EQ(b.QueryInterface(&internal), S_OK);
  // Puts folder 11 into B's list ahead of the listing, which leaves one folder there where the row
  // counts two sons.
  ASSERT_EQ(internal->_SetNodeData_(_variant_t(u"11")), S_OK);
  Server().ClearCalls();
  CComPtr<IList> list, again;
  ASSERT_EQ(b->get_SubNodes(&list), S_OK);
  EXPECT_EQ(Fetches(), 1u);
  // The server sends 10 before 11, which alone would give J, K. K comes first because it was
  // already in the list and the listing added just the missing J.
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"K", u"J"}));
  ASSERT_EQ(b->get_SubNodes(&again), S_OK);
  EXPECT_EQ(Fetches(), 1u);
  LONG count = 0;
  ASSERT_EQ(b->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
}

TEST_F(FolderTreeTest, MoveChildAddsAFolderOnce) {
  CComPtr<IBaseEntityFolder2> a = Node(3);
  CComPtr<IBaseEntityFolder2> b = Node(5);
  CComPtr<_IBaseEntityFolder> internal;
  ASSERT_EQ(a.QueryInterface(&internal), S_OK);
  LONG before = 0;
  ASSERT_EQ(a->get_Count(&before), S_OK);
  // B is already in A's list from A's listing, so neither call may add it a second time.
  EXPECT_EQ(internal->_MoveChild_(b, VARIANT_TRUE), S_OK);
  EXPECT_EQ(internal->_MoveChild_(b, VARIANT_TRUE), S_OK);
  LONG after = 0;
  ASSERT_EQ(a->get_Count(&after), S_OK);
  EXPECT_EQ(after, before);
  CComPtr<IList> list;
  ASSERT_EQ(a->get_SubNodes(&list), S_OK);
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"B"}));
  // Taken out, and taken out again: the second changes nothing.
  EXPECT_EQ(internal->_MoveChild_(b, VARIANT_FALSE), S_OK);
  EXPECT_EQ(internal->_MoveChild_(b, VARIANT_FALSE), S_OK);
  ASSERT_EQ(a->get_Count(&after), S_OK);
  // The count goes from 1 to 0 and stays there; a second removal that still counted would give -1.
  EXPECT_EQ(after, before - 1);
}

TEST_F(FolderTreeTest, FindChildNodeTrimsIgnoresCaseAndDescendsOnlyWhenAsked) {
  CComPtr<IBaseEntityFolder2> a = Node(3);
  CComPtr<ISysTreeNode> found;
  ASSERT_EQ(a->FindChildNode(CComBSTR(u" b "), &found), S_OK);
  CComPtr<IBaseEntityFolder> asFolder;
  ASSERT_EQ(found.QueryInterface(&asFolder), S_OK);
  EXPECT_EQ(Name(asFolder), u"B");
  found.Release();
  EXPECT_EQ(a->FindChildNode(CComBSTR(u"x"), &found), kNoNode);

  CComPtr<IDispatch> rootNode;
  ASSERT_EQ(Manager()->get_Root(&rootNode), S_OK);
  CComPtr<_IBaseEntityFolder> root;
  ASSERT_EQ(rootNode.QueryInterface(&root), S_OK);
  CComPtr<IBaseEntityFolder> hit;
  LONG position = 0;
  // The flag 1 is not VARIANT_TRUE, which is -1, so the search stays among Root's direct
  // sub-folders. These hold A but not B, which lies one level deeper.
  EXPECT_EQ(root->_FindChildNode_(_variant_t(u"B"), 1, &hit, &position), kNoNode);
  // A name of blanks is empty once trimmed and is refused as an argument, not reported as a
  // missing folder.
  EXPECT_EQ(root->_FindChildNode_(_variant_t(u"  "), VARIANT_TRUE, &hit, &position), E_INVALIDARG);
  // A entered Root's list with its listing (its own row names Root as father).
  ASSERT_EQ(root->_FindChildNode_(_variant_t(u"b"), VARIANT_TRUE, &hit, &position), S_OK);
  EXPECT_EQ(Name(hit), u"B");
}

TEST_F(FolderTreeTest, FatherPathCountAndConstants) {
  CComPtr<IBaseEntityFolder2> b = Node(5);
  CComBSTR bPath;
  ASSERT_EQ(b->get_Path(&bPath), S_OK);
  // The path is built from the names met while climbing from B over A to Root; the stored item
  // path "AAAAAB" plays no part in it.
  EXPECT_EQ(std::u16string(bPath.View()), u"Root\\A\\B");
  LONG father = 0;
  ASSERT_EQ(b->get_FatherID(&father), S_OK);
  EXPECT_EQ(father, 3);

  // Both client folders name Root as father, with id 0, yet the path of Unattached is its bare
  // name without "Root" before it.
  for (LONG id : {0L, -2L}) {
    CComPtr<IBaseEntityFolder2> client = Node(id);
    CComPtr<IDispatch> fatherNode;
    ASSERT_EQ(client->get_FatherDisp(&fatherNode), S_OK);
    CComPtr<IBaseEntityFolder> fatherFolder;
    ASSERT_EQ(fatherNode.QueryInterface(&fatherFolder), S_OK);
    EXPECT_EQ(Name(fatherFolder), u"Root");
    ASSERT_EQ(client->get_FatherID(&father), S_OK);
    EXPECT_EQ(father, 0);
    CComBSTR path;
    ASSERT_EQ(client->get_Path(&path), S_OK);
    EXPECT_EQ(std::u16string(path.View()), id == 0 ? u"Root" : u"Unattached");
  }

  SHORT depth = 0;
  ASSERT_EQ(b->get_DepthType(&depth), S_OK);
  EXPECT_EQ(depth, 19);
  ASSERT_EQ(Node(7, 45)->get_DepthType(&depth), S_OK);
  EXPECT_EQ(depth, 20);
  LONG attribute = 0;
  ASSERT_EQ(b->get_Attribute(&attribute), S_OK);
  EXPECT_EQ(attribute, 3);
  CComPtr<_IBaseEntityFolder> internal;
  ASSERT_EQ(b.QueryInterface(&internal), S_OK);
  VARIANT_BOOL initialized = 0;
  ASSERT_EQ(internal->_IsInitialized_(&initialized), S_OK);
  // The answer is 1 and not VARIANT_TRUE, so a caller that compares it with VARIANT_TRUE would
  // take it for false.
  EXPECT_EQ(initialized, 1);
}

TEST_F(FolderTreeTest, NodeByPath) {
  CComPtr<IBaseHierarchyTreeManager> manager = Manager();
  CComPtr<IDispatch> node;
  for (const char16_t* path : {u"", u"X"}) {
    EXPECT_EQ(manager->get_NodeByPath(CComBSTR(path), &node), kNoNode);
    // The error information splits the text at "[ERR_SEP]": the description is what precedes it.
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Node not found. < ");
  }
  // A path search looks at loaded folders and does not fetch A. The same path succeeds below, once
  // Node(3) has put A into Root's list.
  EXPECT_EQ(manager->get_NodeByPath(CComBSTR(u"Any\\A"), &node), kNoNode);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Node not found.");
  CComPtr<IBaseEntityFolder2> a = Node(3);
  // The first part of a longer path is not compared with "Root", one trailing backslash is
  // ignored, and case does not matter.
  for (const char16_t* path : {u"Any\\A", u"Root\\A\\", u"root\\a"}) {
    node.Release();
    ASSERT_EQ(manager->get_NodeByPath(CComBSTR(path), &node), S_OK);
    EXPECT_EQ(Identity(node), Identity(a));
  }
  node.Release();
  ASSERT_EQ(manager->get_NodeByPath(CComBSTR(u"Root\\A\\B"), &node), S_OK);
  CComPtr<IBaseEntityFolder> b;
  ASSERT_EQ(node.QueryInterface(&b), S_OK);
  EXPECT_EQ(Name(b), u"B");

  // A list item that is no folder.
  CComPtr<IList> rootList;
  ASSERT_EQ(Node(0)->get_SubNodes(&rootList), S_OK);
  ASSERT_EQ(rootList->Add(_variant_t(u"text")), S_OK);
  node.Release();
  // No folder is called Z, so the search runs on to the text item and returns that item's failed
  // interface query instead of kNoNode.
  EXPECT_EQ(manager->get_NodeByPath(CComBSTR(u"Root\\Z"), &node), E_NOINTERFACE);
}

}  // namespace
}  // namespace foldertest
