// Deleting and moving folders, and the subtree search for folders and entities.
#include "folder_doubles.h"
#include "folder_tree_fixture.h"

namespace foldertest {
namespace {

using kxtest::FieldItems;

constexpr HRESULT kMoveRefused = static_cast<HRESULT>(0x800417D4);

// The tests share one pattern: queue the server's answer, call the folder member, then compare the
// record it sent and the state of the lists and the node map.
class FolderRemoveMoveTest : public FolderTreeTest {
 protected:
  // Gives the fields sent by call n, counted from 0, of a server function, taken from the first
  // argument that starts with a brace. Too few calls or no such argument gives an empty record, so
  // a comparison with expected fields fails instead of reading past the end.
  FieldItems RecordOf(const std::string& function, size_t n = 0) {
    std::vector<kxtest::ServerCall> calls = Server().CallsOf(function);
    if (calls.size() <= n) return {};
    for (const auto& argument : calls[n].arguments)
      if (!argument.value.empty() && argument.value[0] == '{') return kxtest::ReadFieldRecord(argument.value);
    return {};
  }
  std::vector<std::u16string> SubNames(IBaseEntityFolder* folder) {
    CComPtr<IList> list;
    EXPECT_EQ(folder->get_SubNodes(&list), S_OK);
    return list ? Names(list) : std::vector<std::u16string>{};
  }
  // Must run before the member under test, which asks the server and reads the answer within the
  // one call.
  void AnswerNext(const std::string& function, const FieldItems& items) {
    Server().Enqueue(function, kxtest::TextAnswer(kxtest::WriteFieldRecord(items)));
  }
};

TEST_F(FolderRemoveMoveTest, RemoveNodeExResolvesItsChildByObjectNameAndPosition) {
  CComPtr<IBaseEntityFolder2> a = Node(3);
  CComPtr<IBaseEntityFolder2> b = Node(5);
  // Three ways to name the same child, folder 5: the object itself, its name with blanks around it
  // and in the other case, and its position counted from 1.
  const std::pair<_variant_t, VARIANT_BOOL> cases[] = {{_variant_t(static_cast<IDispatch*>(b.p), true), VARIANT_FALSE},
                                                       {_variant_t(u" b "), VARIANT_TRUE},
                                                       {_variant_t(static_cast<LONG>(1)), VARIANT_FALSE}};
  size_t n = 0;
  for (const auto& [node, deep] : cases) {
    // An answer that deleted nothing: the request is all this looks at.
    AnswerNext("DeleteSimpleKeyEntity", {{"IDS", ""}});
    EXPECT_EQ(a->RemoveNodeEx(node, deep), static_cast<HRESULT>(0x800405F2));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Failed to delete tree node.");
    FieldItems expected = {{"IDS", "5"}, {"TABLE_NAME", "APPLICATION_ENTITY_FOLDER"}};
    // Records are compared in order, so the extra field has to go between IDS and TABLE_NAME,
    // where the folder writes it.
    if (deep) expected.insert(expected.begin() + 1, {"IncludeSubEntity", "Y"});
    EXPECT_EQ(RecordOf("DeleteSimpleKeyEntity", n++), expected);
  }
  // Folder 3 has a single child, so position 2 is the first one out of range.
  EXPECT_EQ(a->RemoveNodeEx(_variant_t(static_cast<LONG>(2)), VARIANT_FALSE), kNoNode);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Child node index out of range.");
  EXPECT_EQ(a->RemoveNodeEx(_variant_t(), VARIANT_FALSE), E_INVALIDARG);
  // After the loop n is 3, so this shows that neither refusal above reached the server.
  EXPECT_EQ(Server().CallCount("DeleteSimpleKeyEntity"), n);
  EXPECT_EQ(Node(-2)->RemoveNode(_variant_t(u"C")), static_cast<HRESULT>(0x80041798));
}

TEST_F(FolderRemoveMoveTest, ALockedChildStaysAndADeletedOneLeavesListAndMap) {
  CComPtr<IBaseEntityFolder2> a = Node(3);
  CComPtr<IBaseEntityFolder2> b = Node(5);
  AnswerNext("DeleteSimpleKeyEntity", {{"LockedBy", "u"}});
  EXPECT_EQ(a->RemoveNode(_variant_t(u"B")), static_cast<HRESULT>(0x800429E0));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The Object is locked by : u");
  // A refused delete must leave both the father's list and the manager's map as they were.
  EXPECT_EQ(SubNames(a), (std::vector<std::u16string>{u"B"}));
  EXPECT_TRUE(project_->GetHierarchyTreeManager(42)->HasNode(5));

  SetRow(9, {"I", 5, 0, "", "AAAAABAAA"});
  // Loads folder 9 into the map before the delete; without this the later check that it is gone
  // would prove nothing.
  CComPtr<IBaseEntityFolder2> i = Node(9);
  // The caller names only B, but the server's answer lists what was deleted, and every id in it
  // has to leave the map: here 5 and its child 9.
  AnswerNext("DeleteSimpleKeyEntity", {{"IDS", "5,9"}});
  ASSERT_EQ(a->RemoveNode(_variant_t(u"B")), S_OK);
  EXPECT_TRUE(SubNames(a).empty());
  CBaseHierarchyTreeManager* tree = project_->GetHierarchyTreeManager(42);
  EXPECT_FALSE(tree->HasNode(5));
  EXPECT_FALSE(tree->HasNode(9));
  EXPECT_TRUE(tree->HasNode(3));
  const size_t before = Fetches();
  Node(5);
  // The test still holds the old object in b, yet asking for id 5 goes to the server again,
  // because the map no longer knows it.
  EXPECT_GT(Fetches(), before);
}

TEST_F(FolderRemoveMoveTest, MoveToRootPostsTheMoveAndChangesBothLists) {
  CComPtr<IBaseEntityFolder2> a = Node(3);
  CComPtr<IBaseEntityFolder2> b = Node(5);
  CComPtr<IBaseEntityFolder2> root = Node(0);
  AnswerNext("PostSimpleKeyEntity", {{"ID", "5"}});
  ASSERT_EQ(b->Move(_variant_t(static_cast<IDispatch*>(root.p), true)), S_OK);
  // The new father goes out as its id although the caller passed an object, and the fields must
  // come in this order.
  const FieldItems expected = {{"TABLE_NAME", "APPLICATION_ENTITY_FOLDER"},
                               {"ID", "5"},
                               {"NEW_FATHER", "0"},
                               {"NEW_ORDER", "-4"},
                               {"METHOD", "MOVE"}};
  EXPECT_EQ(RecordOf("PostSimpleKeyEntity"), expected);
  EXPECT_TRUE(SubNames(a).empty());
  const std::vector<std::u16string> rootNames = SubNames(root);
  // Looks for B alone, since the root has other children whose names are not the point here.
  EXPECT_NE(std::find(rootNames.begin(), rootNames.end(), u"B"), rootNames.end());
  LONG father = -1;
  ASSERT_EQ(b->get_FatherID(&father), S_OK);
  // The father and the path are read from the same object that was moved, so the move has to
  // update it in place.
  EXPECT_EQ(father, 0);
  CComBSTR path;
  ASSERT_EQ(b->get_Path(&path), S_OK);
  EXPECT_EQ(std::u16string(path.View()), u"Root\\B");
  // The map keeps the moved folder under its id; a second object for folder 5 would leave callers
  // with two diverging copies.
  EXPECT_EQ(Identity(Node(5)), Identity(b));
}

TEST_F(FolderRemoveMoveTest, MoveRefusals) {
  CComPtr<IBaseEntityFolder2> b = Node(5);
  // A number is taken here as the id of the new father, unlike in RemoveNodeEx, where it is a
  // child's position.
  EXPECT_EQ(b->Move(_variant_t(static_cast<LONG>(-2))), kMoveRefused);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Move is not allowed because father is a <Main Root>  node.");
  // The root cannot be moved itself, even though folder 3 is a valid destination.
  EXPECT_EQ(Node(0)->Move(_variant_t(static_cast<LONG>(3))), kMoveRefused);
  CComPtr<IList> notAFolder;
  ASSERT_EQ(Global::CreatePlainList(&notAFolder), S_OK);
  // A list has an IDispatch but no folder behind it, so it is turned down as an argument, not as a
  // forbidden move.
  EXPECT_EQ(b->Move(_variant_t(static_cast<IDispatch*>(notAFolder.p), true)), E_INVALIDARG);
  // All three refusals are decided before anything is posted.
  EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity"), 0u);
}

TEST_F(FolderRemoveMoveTest, FindChildrenGivesTheMappedFolders) {
  CComPtr<IBaseEntityFolder2> root = Node(0);
  AnswerNext("SearchInSimpleKeyEntityTree", {{"IDS", "3,5"}});
  CComPtr<IList> found;
  ASSERT_EQ(root->FindChildren(CComBSTR(u"x*"), VARIANT_FALSE, CComBSTR(u""), &found), S_OK);
  const FieldItems expected = {
      {"PATH", "A"}, {"PATTERN", "x*"}, {"MATCH_CASE", "N"}, {"TABLE_NAME", "APPLICATION_ENTITY_FOLDER"}};
  EXPECT_EQ(RecordOf("SearchInSimpleKeyEntityTree"), expected);
  EXPECT_EQ(Names(found), (std::vector<std::u16string>{u"A", u"B"}));
  _variant_t first;
  ASSERT_EQ(found->get_Item(1, &first), S_OK);
  // The list holds the folders from the manager's map, not copies made for the search.
  EXPECT_EQ(Identity(first.pdispVal), Identity(Node(3)));

  AnswerNext("SearchInSimpleKeyEntityTree", {{"IDS", ""}});
  found.Release();
  // Finding nothing is a success with an empty list, so callers need not treat it as an error.
  ASSERT_EQ(root->FindChildren(CComBSTR(u"y"), VARIANT_TRUE, CComBSTR(u""), &found), S_OK);
  EXPECT_TRUE(Names(found).empty());
}

TEST_F(FolderRemoveMoveTest, FindEntityHandsTheIdsToANewEntityFactory) {
  // The doubles have to be registered before the search, which creates a factory for the entities
  // it finds.
  FactoryDoubles doubles;
  CComPtr<IBaseEntityFolder2> a = Node(3);
  AnswerNext("SearchInSimpleKeyEntityTree", {{"IDS", "12,13"}});
  CComPtr<IList> found;
  ASSERT_EQ(a->FindEntity(CComBSTR(u"e"), VARIANT_TRUE, CComBSTR(u"f"), &found), S_OK);
  // Unlike the folder search, this one asks for sub-entities too; the path is that of folder 3,
  // where the search starts.
  const FieldItems expected = {{"PATH", "AAA"}, {"PATTERN", "e"},          {"MATCH_CASE", "Y"},
                               {"FILTER", "f"}, {"IncludeSubEntity", "Y"}, {"TABLE_NAME", "APPLICATION_ENTITY_FOLDER"}};
  EXPECT_EQ(RecordOf("SearchInSimpleKeyEntityTree"), expected);
  ASSERT_EQ(MadeFactories().size(), 1u);
  // The factory is bound to type -1 and id -1, not to tree 42 and folder 3: the id text given to
  // NewList selects the entities, which may lie in folders below this one.
  EXPECT_EQ(MadeFactories()[0]->ownerType, -1);
  EXPECT_EQ(MadeFactories()[0]->ownerId.vt, VT_I4);
  EXPECT_EQ(MadeFactories()[0]->ownerId.lVal, -1);
  EXPECT_EQ(MadeFactories()[0]->newListTexts, (std::vector<std::u16string>{u"12,13"}));

  AnswerNext("SearchInSimpleKeyEntityTree", {{"IDS", ""}});
  found.Release();
  ASSERT_EQ(a->FindEntity(CComBSTR(u"e"), VARIANT_FALSE, CComBSTR(u""), &found), S_OK);
  // Starts at -1 so that the 0 checked below must have been written by get_Count.
  LONG count = -1;
  ASSERT_EQ(found->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(MadeFactories().size(), 1u) << "no factory for an empty answer";
}

}  // namespace
}  // namespace foldertest
