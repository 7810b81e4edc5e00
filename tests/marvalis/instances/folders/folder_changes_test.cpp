// The folders' lock with the data that comes back with it, adding sub-folders and changing a
// folder's own fields.
#include "folder_tree_fixture.h"
#include "kx/dispatch/dispatch_call.h"

namespace foldertest {
namespace {

using kxtest::FieldItems;

// Expected when the root folder is changed or when a folder is added under node -2.
constexpr HRESULT kReadOnly = static_cast<HRESULT>(0x80041798);
// Expected for a name with a forbidden character and for one made of blanks only, both when adding
// and when renaming.
constexpr HRESULT kNameRefused = static_cast<HRESULT>(0x80040519);

// The record of a folder row as the lock and add replies carry it.
std::string FolderFields(const std::string& name, LONG father) {
  // The result is itself a record written as text and is nested as the FIELDS value of an outer
  // record, which carries the folder's ID.
  return kxtest::WriteFieldRecord({{"AEF_ITEM_NAME", name},
                                   {"AEF_FATHER_ID", std::to_string(father)},
                                   {"AEF_NO_OF_SONS", "0"},
                                   {"AEF_VER_STAMP", "2"},
                                   {"AEF_DESCR", "none"}});
}

// A granted lock of folder `id` of the table, of the session's user, with the data records given.
std::string LockAnswer(const std::string& table, LONG id, const std::vector<std::pair<LONG, std::string>>& records) {
  // The reply is keyed by table and id: for folder 3 the lock state stands under
  // APPLICATION_ENTITY_FOLDER_3 and the data under APPLICATION_ENTITY_FOLDER_3_DATA. The id here
  // is the locked folder's, while the data records may name others.
  const std::string item = table + "_" + std::to_string(id);
  const FieldItems state = {
      {"LOCKED", "Y"}, {"LK_USER", "alice"}, {"LK_CLIENT_MACHINE_NAME", "alice-pc"}, {"LK_LOCK_TIME_OUT", "1"}};
  std::string data;
  // Records are joined with no separator, and an empty list gives an empty data part: a lock
  // granted with nothing to load.
  for (const auto& [recordId, fields] : records)
    data += kxtest::WriteFieldRecord({{"ID", std::to_string(recordId)}, {"FIELDS", fields}});
  return kxtest::WriteFieldRecord({{item, kxtest::WriteFieldRecord(state)}, {item + "_DATA", data}});
}
std::string LockAnswer(LONG id, const std::vector<std::pair<LONG, std::string>>& records) {
  return LockAnswer("APPLICATION_ENTITY_FOLDER", id, records);
}

// Adds helpers to the folder tree fixture that look from both ends: RecordOf shows what was sent
// to the server, while Current and SubNames show what the folder objects hold afterwards.
class FolderChangesTest : public FolderTreeTest {
 protected:
  // The record of the n-th call of the function; empty when there is none.
  FieldItems RecordOf(const std::string& function, size_t n = 0) {
    std::vector<kxtest::ServerCall> calls = Server().CallsOf(function);
    if (calls.size() <= n) return {};
    // A record argument is known by its opening brace, and the first one found is taken. A call
    // without such an argument gives the same empty result as a missing call, so tests check for
    // empty before they index.
    for (const auto& argument : calls[n].arguments)
      if (!argument.value.empty() && argument.value[0] == '{') return kxtest::ReadFieldRecord(argument.value);
    return {};
  }
  VARIANT_BOOL Lock(IUnknown* folder, HRESULT expected = S_OK) {
    CComPtr<IObjectLockingSupport> locking;
    folder->QueryInterface(KxIidOf<IObjectLockingSupport>(), reinterpret_cast<void**>(&locking));
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a LockObject that never writes its
    // result fails the comparisons on the value returned here.
    VARIANT_BOOL changed = 7;
    EXPECT_EQ(locking->LockObject(&changed), expected);
    return changed;
  }
  std::u16string Current(IUnknown* folder, const char16_t* field) {
    CComPtr<_IBaseEntityFolder> internal;
    folder->QueryInterface(KxIidOf<_IBaseEntityFolder>(), reinterpret_cast<void**>(&internal));
    // Reads the field from the folder's own data and not through its public properties. The preset
    // text stays if nothing is written, which keeps a field that isn't loaded apart from an empty
    // one.
    CBstr value(u"<not loaded>");
    CHierarchyFolder::Of(internal)->Data().Fields().CurrentValue(field, value);
    return kxtest::Text(value);
  }
  std::vector<std::u16string> SubNames(IBaseEntityFolder* folder) {
    CComPtr<IList> list;
    EXPECT_EQ(folder->get_SubNodes(&list), S_OK);
    // A null list gives an empty vector instead of a crash; the EXPECT above has already recorded
    // a failing call.
    return list ? Names(list) : std::vector<std::u16string>{};
  }
};

TEST_F(FolderChangesTest, LockSendsTheFoldersRecordAndItsOwnDataRenamesIt) {
  CComPtr<IBaseEntityFolder2> a = Node(3);
  // Replies are queued before the call that uses them. This one carries data for folder 3 itself,
  // under the new name A2.
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer(3, {{3, FolderFields("A2", 0)}})));
  // No change is reported although the name goes from A to A2: the record belongs to the locked
  // folder, so it is simply loaded into it.
  EXPECT_EQ(Lock(a), VARIANT_FALSE);
  const std::string all = std::string(kSystemFields) + ",AEF_DESCR";
  // The request names the field list twice, joined by a comma. Items are compared in order, so a
  // changed order of the names fails as well.
  const FieldItems expected = {
      {"TYPE", "APPLICATION_ENTITY_FOLDER"}, {"KEY", "3"}, {"version", "1"}, {"FIELD", all + "," + all}};
  EXPECT_EQ(RecordOf("ObjectLock"), expected);
  EXPECT_EQ(Name(a), u"A2");
  // The renamed folder is still the same object in the tree, so pointers that callers hold stay
  // good.
  EXPECT_EQ(Identity(Node(3)), Identity(a));

  // The own lock is held and fresh: nothing is sent.
  EXPECT_EQ(Lock(a), VARIANT_FALSE);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 1u);
}

// A script holds the folder a tree manager hands out and calls the lock members by name.
TEST_F(FolderChangesTest, LockMembersAnswerByNameOnTheFolderEitherTreeHandsOut) {
  // The type code picks the tree manager and the table is what that tree must send; folder 3 is
  // used in both.
  const struct {
    LONG typeCode;
    const char* table;
  } trees[] = {{42, "APPLICATION_ENTITY_FOLDER"}, {45, "CHANGE_ENTITY_FOLDER"}};
  for (const auto& tree : trees) {
    SCOPED_TRACE(tree.table);
    // Cleared for each tree, so that the counts of one at the end of the loop body don't include
    // the other tree's calls.
    Server().ClearCalls();
    CComPtr<IDispatch> folder;
    ASSERT_EQ(Manager(tree.typeCode)->get_NodeById(3, &folder), S_OK);
    ASSERT_TRUE(folder);
    Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer(tree.table, 3, {})));
    Server().Enqueue("ObjectUnlock", kxtest::TextAnswer(""));
    // A call by name reports failure by throwing. Catching it here turns it into a test failure
    // with its HRESULT and lets the second tree still run.
    try {
      const _variant_t changed = KxDispatchCall(folder, u"LockObject", DISPATCH_METHOD);
      EXPECT_EQ(changed.vt, VT_BOOL);
      const FieldItems sent = RecordOf("ObjectLock");
      ASSERT_FALSE(sent.empty());
      // TYPE has to be the first item of the record and must name the table of the tree the folder
      // came from.
      EXPECT_EQ(sent.front(), (std::pair<std::string, std::string>{"TYPE", tree.table}));
      const _variant_t locked = KxDispatchCall(folder, u"IsLocked", DISPATCH_PROPERTYGET);
      EXPECT_EQ(locked.vt, VT_BOOL);
      EXPECT_EQ(locked.boolVal, VARIANT_TRUE);
      KxDispatchCall(folder, u"UnLockObject", DISPATCH_METHOD);
    } catch (const _com_error& error) {
      ADD_FAILURE() << "failed by name: " << std::hex << error.Error();
    }
    // Outside the try block, so the counts are checked even when one of the calls by name has
    // thrown.
    EXPECT_EQ(Server().CallCount("ObjectLock"), 1u);
    EXPECT_EQ(Server().CallCount("ObjectUnlock"), 1u);
  }
}

TEST_F(FolderChangesTest, AnotherFoldersRecordGoesToItsOwnKeyAndReportsAChange) {
  CComPtr<IBaseEntityFolder2> a = Node(3);
  // The lock is asked for folder 3, but the reply carries a record of folder 5.
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer(3, {{5, FolderFields("Bx", 3)}})));
  EXPECT_EQ(Lock(a), VARIANT_TRUE);
  CComPtr<IBaseEntityFolder2> b = Node(5);
  CComPtr<_IBaseEntityFolder> internal;
  ASSERT_EQ(b.QueryInterface(&internal), S_OK);
  // The key is taken from B itself, so the lookup uses the very form under which the folder's data
  // is stored.
  const CBstr key = CHierarchyFolder::Of(internal)->Data().GetObjectKey();
  CBstr cached;
  ASSERT_EQ(project_->GetCachedData(u"APPLICATION_ENTITY_FOLDER", key, cached), 0) << kxtest::Utf8(key);
  EXPECT_NE(kxtest::Text(cached).find(u"Bx"), std::u16string::npos);
  // A result of 1 against the 0 above: nothing was stored under the locked folder's key. Together
  // with A's unchanged name this shows that the foreign record wasn't loaded into A.
  EXPECT_EQ(project_->GetCachedData(u"APPLICATION_ENTITY_FOLDER", u"3", cached), 1);
  EXPECT_EQ(Current(a, u"AEF_ITEM_NAME"), u"A");
}

TEST_F(FolderChangesTest, ALockRecordWithoutIdAndAVirtualFolder) {
  CComPtr<IBaseEntityFolder2> a = Node(3);
  // An ID of 0 stands for a record without one. The lock itself is granted, yet the call must fail
  // with kNoNode because the data can't be assigned to a folder.
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer(3, {{0, FolderFields("Z", 0)}})));
  Lock(a, kNoNode);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Tree node does not exist.");

  CComPtr<_IBaseEntityFolder> loose;
  // Made directly and not fetched through the tree, so that it can be marked virtual without
  // touching the fixture's folders.
  ASSERT_EQ(FolderTree::MakeNode(kApplicationEntityTree, ServerLink(), 20, 0, 0, CBstr(u"V"), loose), S_OK);
  CHierarchyFolder::Of(loose)->Data().SetVirtual(true);
  Server().ClearCalls();
  // For a virtual folder the lock is a quiet no-op: S_FALSE, with the result still written as
  // VARIANT_FALSE, and no request sent. The calls were cleared first because the lock above
  // already sent one.
  EXPECT_EQ(Lock(loose, S_FALSE), VARIANT_FALSE);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 0u);
}

TEST_F(FolderChangesTest, AddNodeDispPostsTheTrimmedNameAndListsTheNewFolder) {
  CComPtr<IBaseEntityFolder2> root = Node(0);
  Server().Enqueue("PostSimpleKeyEntity",
                   kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "11"}, {"FIELDS", FolderFields("New", 0)}})));
  CComPtr<IDispatch> added;
  ASSERT_EQ(root->AddNodeDisp(CComBSTR(u"  New "), &added), S_OK);
  // The blanks around the name are gone before it is sent, and OWNER_ID is the folder the call was
  // made on, here the root, 0. The table name comes last in this record.
  const FieldItems expected = {
      {"OWNER_ID", "0"}, {"AEF_ITEM_NAME", "New"}, {"TABLE_NAME", "APPLICATION_ENTITY_FOLDER"}};
  EXPECT_EQ(RecordOf("PostSimpleKeyEntity"), expected);
  CComPtr<ISysTreeNode> node;
  ASSERT_EQ(added.QueryInterface(&node), S_OK);
  // Cleared so that only what the lookup of node 11 sends is seen below.
  Server().ClearCalls();
  CComPtr<IBaseEntityFolder2> mapped = Node(11);
  // The lookup gives back the very object that AddNodeDisp returned, without a fetch, so adding
  // has already put it into the tree under the ID from the reply.
  EXPECT_EQ(Identity(mapped), Identity(added));
  EXPECT_EQ(Fetches(), 0u);
  EXPECT_EQ(Name(mapped), u"New");
  EXPECT_EQ(SubNames(root), (std::vector<std::u16string>{u"New"}));
  LONG count = 0;
  ASSERT_EQ(root->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
}

TEST_F(FolderChangesTest, AddNodeDispRefusals) {
  CComPtr<IDispatch> added;
  // The name is valid here, so the refusal comes from the folder alone.
  EXPECT_EQ(Node(-2)->AddNodeDisp(CComBSTR(u"New"), &added), kReadOnly);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Field is read-only.");
  CComPtr<IBaseEntityFolder2> root = Node(0);
  EXPECT_EQ(root->AddNodeDisp(CComBSTR(u"a\\b"), &added), kNameRefused);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The characters \\^* are not allowed.");
  // Blanks are trimmed first, so this name counts as empty and gets the empty-name text, with the
  // same code as a forbidden character.
  EXPECT_EQ(root->AddNodeDisp(CComBSTR(u"   "), &added), kNameRefused);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Invalid  name. Empty name is not allowed");
  // All three refusals are decided locally, before anything is sent.
  EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity"), 0u);

  // A reply without an ID: the post went through, but no folder object can be built from it, so
  // the call must fail and not return a node with id 0.
  Server().Enqueue("PostSimpleKeyEntity", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"FIELDS", ""}})));
  EXPECT_EQ(root->AddNodeDisp(CComBSTR(u"New"), &added), static_cast<HRESULT>(0x8004058D));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Failed to create new  folder node object.");

  // The server's duplicate-name code of each tree.
  const std::pair<LONG, HRESULT> trees[] = {{42, static_cast<HRESULT>(0x8004C387)},
                                            {45, static_cast<HRESULT>(0x8004C388)}};
  // The server's code reaches the caller unchanged, while its text "exists" is replaced by the
  // folder's own message. Each tree is tested with its own code.
  for (const auto& [typeCode, code] : trees) {
    Server().Enqueue("PostSimpleKeyEntity", {.packets = {kxtest::ErrorAnswer(code, "exists")}});
    EXPECT_EQ(Node(0, typeCode)->AddNodeDisp(CComBSTR(u"Twice"), &added), code);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Duplicate folder name");
  }
}

TEST_F(FolderChangesTest, AddingUnderAFolderThatNeverListedListsItFromTheServer) {
  CComPtr<_IBaseEntityFolder> a;
  // Building the folder directly gives one whose sub-folders were never listed, unlike those
  // reached through Node.
  ASSERT_EQ(FolderTree::MakeNode(kApplicationEntityTree, ServerLink(), 3, 1, 0, CBstr(u"A"), a), S_OK);
  // The server must know the new row as well, since the listing below comes from there.
  SetRow(11, {"New", 3, 0, "", "AAAAAC"});
  Server().Enqueue("PostSimpleKeyEntity",
                   kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "11"}, {"FIELDS", FolderFields("New", 3)}})));
  CComPtr<IBaseEntityFolder2> folder;
  ASSERT_EQ(a.QueryInterface(&folder), S_OK);
  CComPtr<IDispatch> added;
  ASSERT_EQ(folder->AddNodeDisp(CComBSTR(u"New"), &added), S_OK);
  // B was there before and New appears once: the added folder must neither hide the unlisted ones
  // nor be entered a second time when the listing arrives.
  EXPECT_EQ(SubNames(folder), (std::vector<std::u16string>{u"B", u"New"}));
}

TEST_F(FolderChangesTest, AddingWithoutASessionSendsNothing) {
  CComPtr<IBaseEntityFolder2> root = Node(0);
  // The root is fetched before the link is closed, so the failure comes from the add and not from
  // finding the folder.
  serverLink_.Close();
  CComPtr<IDispatch> added;
  EXPECT_EQ(root->AddNodeDisp(CComBSTR(u"New"), &added), static_cast<HRESULT>(0x800403FD));
  EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity"), 0u);
  EXPECT_EQ(added, nullptr);
}

TEST_F(FolderChangesTest, NameDescriptionAndViewOrderPuts) {
  // A stored entity's first change takes its server lock; the server grants every lock asked.
  Server().SetCallHandler("ObjectLock", [this](const kxtest::ServerCall& call) {
    // The handler answers for whichever folder is asked: it takes KEY from the request record, so
    // a lock of B gives 5 and the reply is keyed by APPLICATION_ENTITY_FOLDER_5.
    LONG key = 0;
    for (const auto& argument : call.arguments)
      if (!argument.value.empty() && argument.value[0] == '{')
        for (const auto& [name, value] : kxtest::ReadFieldRecord(argument.value))
          if (name == "KEY") key = std::stol(value);
    // No data records are sent back, so taking a lock in the middle of a change can't load
    // anything over the folder's fields.
    return kxtest::TextAnswer(LockAnswer(key, {}));
  });
  // A is listed first: a listing of A later would load B's row over B's unsaved name.
  CComPtr<IBaseEntityFolder2> a = Node(3);
  CComPtr<IBaseEntityFolder2> b = Node(5);
  // Locked ahead of the rename and the calls cleared after it, so the check for no calls below
  // covers the rename alone.
  Lock(b);
  Server().ClearCalls();
  ASSERT_EQ(b->put_Name(CComBSTR(u"  B2 ")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // A rename keeps the blanks around the name, unlike AddNodeDisp, which trims them. A name of
  // blanks only is still refused.
  EXPECT_EQ(Name(b), u"  B2 ");
  EXPECT_TRUE(Server().Calls().empty()) << "B holds its lock: the rename sends nothing";
  EXPECT_EQ(b->put_Name(CComBSTR(u"  ")), kNameRefused);

  CComPtr<IBaseEntityFolder2> root = Node(0);
  // The root refuses all three puts with the same code, whatever the value.
  EXPECT_EQ(root->put_Name(CComBSTR(u"Top")), kReadOnly);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Field is read-only.");
  EXPECT_EQ(root->put_ViewOrder(2), kReadOnly);
  EXPECT_EQ(root->put_Description(CComBSTR(u"d")), kReadOnly);

  // A wasn't locked beforehand, so this put relies on the handler above to grant its lock.
  ASSERT_EQ(a->put_Description(CComBSTR(u"about A")), S_OK);
  EXPECT_EQ(Current(a, u"AEF_DESCR"), u"about A");
  EXPECT_EQ(Identity(Node(3)), Identity(a));

  // The renamed B posts its own record, which names the table first.
  Server().Enqueue("PostSimpleKeyEntity", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "5"}})));
  // Answers an unlock if the post asks for one; without a handler or a queued reply the test would
  // have no answer ready for it.
  Server().SetCallHandler("ObjectUnlock", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  b->Post();
  const FieldItems posted = RecordOf("PostSimpleKeyEntity");
  ASSERT_FALSE(posted.empty());
  // The order is part of the check: a changed folder sends TABLE_NAME first, whereas the record
  // for a new folder starts with OWNER_ID.
  EXPECT_EQ(posted[0], (std::pair<std::string, std::string>{"TABLE_NAME", "APPLICATION_ENTITY_FOLDER"}));
}

}  // namespace
}  // namespace foldertest
