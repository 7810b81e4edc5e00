// The test-set entity: a new test set's create request with its folder, the name, baseline and
// folder rules, the folder id and folder object, and the instance check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/user_session.h"
#include "framework_seams_doubles.h"
#include "instances_folders_doubles.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "test_lab_fixture.h"

namespace {

using kxtest::FieldItems;
using labtest::TestLabTest;

// The low sixteen bits, 0x13EC, are the 5100 noted beside it; the leading 8 marks a failure and
// the 4 is the interface-specific facility.
constexpr HRESULT kEntityInvalidParam = KX_HR(0x800413ECu);  // 5100
// The doubled backslash is one character in the text, and the comparison needs it exactly so.
constexpr char16_t kRootFolderText[] = u"Cannot add\\move test set directly to the root folder.";

class TestSetEntityTest : public TestLabTest {
 protected:
  // A test set as the server holds it (a new id for every case: a record read is kept a while).
  CComPtr<ITestSet3> Stored(LONG id, const FieldItems& fields) {
    AnswerTestSets({{id, fields}});
    return TestSet(id);
  }
  // Locks a stored test set on the server for the session's user.
  void LockStored(ITestSet3* testSet, LONG id) {
    // Scripts the reply to one lock request and then locks. For test set 31 the reply has the key
    // CYCLE_31, holding a nested record that names the session's own user as the owner of the
    // lock. Without a session the name is empty.
    CKxUserSession* session = ServerLink().UserSession();
    const std::string user = session ? KxToUtf8(session->UserName().GetString()) : "";
    Server().Enqueue("ObjectLock", kxtest::TextAnswer(kxtest::WriteFieldRecord(
                                       {{"CYCLE_" + std::to_string(id),
                                         kxtest::WriteFieldRecord(
                                             {{"LOCKED", "Y"}, {"LK_USER", user}, {"LK_LOCK_TIME_OUT", "1"}})}})));
    VARIANT_BOOL changed = VARIANT_FALSE;
    ASSERT_EQ(testSet->LockObject(&changed), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  }
  // Compares fields as text whatever their variant type, so a number field holding -1 reads as
  // "-1".
  std::u16string Read(ITestSet3* testSet, const char16_t* field) {
    _variant_t value;
    EXPECT_EQ(testSet->get_Field(CComBSTR(field), &value), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    return std::u16string(CBstr(value).GetString());
  }
};

// The item names are compared as an ordered list, so FOLDER must come first when present and must
// be absent otherwise.
TEST_F(TestSetEntityTest, ANewTestSetsCreateRequestBeginsWithItsFolderOnlyWhenItsFactoryHasOne) {
  struct Case {
    const char* name;
    LONG folder;  // -1: the connection's factory, of no folder
    std::vector<std::string> items;
  } cases[] = {
      {"a factory of folder 12", 12, {"FOLDER", "METHOD", "NEW_VALUES"}},
      {"the connection's factory", -1, {"METHOD", "NEW_VALUES"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests returns the calls recorded so far, so without this the second case would also see
    // the post of the first.
    Server().ClearCalls();
    CComPtr<IBaseFactory> factory = c.folder == -1 ? Factory() : FolderFactory(c.folder);
    CComPtr<ITestSet3> testSet = NewTestSet(factory);
    ASSERT_TRUE(testSet);
    ASSERT_EQ(testSet->put_Name(CComBSTR(u"  Regression ")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // Read before Post, which shows that the blanks go when the name is set and not when it is
    // sent.
    EXPECT_EQ(Read(testSet, u"CY_CYCLE"), u"Regression");
    Server().Enqueue("PostTestSet", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "41"}})));
    ASSERT_EQ(testSet->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> posts = Requests("PostTestSet");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(Names(posts[0]), c.items);
    if (c.folder != -1) {
      EXPECT_EQ(ValueOf(posts[0], "FOLDER"), "12");
    }
    EXPECT_EQ(ValueOf(posts[0], "METHOD"), "CREATE");
    // NEW_VALUES is itself a record written as text, so it has to be parsed a second time before
    // its fields can be looked up.
    const FieldItems newValues = kxtest::ReadFieldRecord(ValueOf(posts[0], "NEW_VALUES"));
    EXPECT_EQ(ValueOf(newValues, "CY_CYCLE"), "Regression");
  }
}

// Two separate refusals are covered. Test set 0 may not be renamed at all, even to "Main", while
// any other may not take the name "default", in whatever case it is written. After a refusal the
// old name must still be there, which for a new test set is an empty one.
TEST_F(TestSetEntityTest, TheNameRuleTrimsAndRefusesTheDefaultTestSetAndItsName) {
  struct Case {
    const char* name;
    LONG id;  // 0 and up: a stored test set; -1: a new one
    const char16_t* field;
    const char16_t* value;
    HRESULT expected;
    std::u16string stored;
    std::u16string message;
  } cases[] = {
      {"renaming the default test set", 0, u"CY_CYCLE", u"Main", kEntityInvalidParam, u"Default",
       u"Failed to rename 'default' test set"},
      {"a stored test set named default", 5, u"CY_CYCLE", u"dEfAuLt", kEntityInvalidParam, u"old",
       u"There is always one 'Default' test set in the project"},
      {"a stored test set renamed with blanks", 6, u"cy_cycle", u"  Regression ", S_OK, u"Regression", u""},
      {"a new test set named default", -1, u"CY_CYCLE", u"DEFAULT", kEntityInvalidParam, u"",
       u"There is always one 'Default' test set in the project"},
      {"a new test set named freely", -1, u"CY_CYCLE", u"Main", S_OK, u"Main", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<ITestSet3> testSet;
    if (c.id >= 0) {
      testSet = Stored(c.id, {{"CY_CYCLE", c.id == 0 ? "Default" : "old"}, {"CY_CYCLE_VER_STAMP", "1"}});
      ASSERT_TRUE(testSet);
      // Makes sure that the scripted name has arrived, so the later check for an unchanged name
      // has something to compare.
      ASSERT_FALSE(Read(testSet, u"CY_CYCLE").empty());
      // Only the rename that should succeed needs the lock. The refused ones run without it, so
      // the name rule must answer before a missing lock could matter.
      if (SUCCEEDED(c.expected)) LockStored(testSet, c.id);
    } else {
      testSet = NewTestSet();
      ASSERT_TRUE(testSet);
    }
    EXPECT_EQ(testSet->put_Field(CComBSTR(c.field), _variant_t(c.value)), c.expected);
    if (FAILED(c.expected)) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.message);
    }
    // Checked after success and failure alike: "  Regression " ends up as "Regression", and a
    // refused "dEfAuLt" leaves "old".
    EXPECT_EQ(Read(testSet, u"CY_CYCLE"), c.stored);
  }
  // Name goes through the same rule.
  CComPtr<ITestSet3> fresh = NewTestSet();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->put_Name(CComBSTR(u"default")), kEntityInvalidParam);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"There is always one 'Default' test set in the project");
}

// An object that answers no IBaseField.
class PlainObjectDouble : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(PlainObjectDouble)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
};

// Whatever gives no id is stored as -1 and accepted, including an object that is not an entity.
// The folder rule below differs: it refuses such an object.
TEST_F(TestSetEntityTest, APinnedBaselineIsStoredAsItsIdAndNothingAsMinusOne) {
  AnswerTestSets({{9, {{"CY_CYCLE", "Other"}}}});
  CComPtr<ITestSet3> other = TestSet(9);
  ASSERT_TRUE(other);
  CComPtr<PlainObjectDouble> plain = kxtest::MakeFake<PlainObjectDouble>();
  _variant_t null;
  null.vt = VT_NULL;
  struct Case {
    const char* name;
    _variant_t value;
    std::u16string stored;
  } cases[] = {
      {"an empty text", _variant_t(u""), u"-1"},
      {"null", null, u"-1"},
      {"empty", _variant_t(), u"-1"},
      {"an entity", _variant_t(static_cast<IDispatch*>(other.p)), u"9"},
      {"an object without IBaseField", _variant_t(static_cast<IDispatch*>(plain.p)), u"-1"},
      {"a number", _variant_t(LONG{7}), u"7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new test set for each case, so a value left by the case before cannot pass for this one's.
    // Being new, it needs no lock.
    CComPtr<ITestSet3> testSet = NewTestSet();
    ASSERT_TRUE(testSet);
    ASSERT_EQ(testSet->put_Field(CComBSTR(u"CY_PINNED_BASELINE"), c.value), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(Read(testSet, u"CY_PINNED_BASELINE"), c.stored);
  }
}

// A folder of the test-lab tree: only its node id is read.
class FolderNodeDouble : public kxtest::FakeRoot, public KxNotImplemented<ISysTreeNode, IDispatchImpl<ISysTreeNode>> {
 public:
  BEGIN_COM_MAP(FolderNodeDouble)
    COM_INTERFACE_ENTRY(ISysTreeNode)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT get_NodeID(LONG* id) override {
    *id = nodeId;
    return S_OK;
  }
  // Zero is the root folder in these tests, so a node that is given no id stands for the root.
  LONG nodeId = 0;
};

// The id is set by the function passed to MakeFake, which receives the new object. It is captured
// by value, so nothing refers back to the argument.
CComPtr<FolderNodeDouble> FolderNode(LONG id) {
  return kxtest::MakeFake<FolderNodeDouble>([id](FolderNodeDouble& made) { made.nodeId = id; });
}

// One test set is used throughout, so the order matters: the refusals must leave folder 4 in
// place, then two accepted moves follow, and the post must carry only the last of them.
TEST_F(TestSetEntityTest, TheRootFolderAndOtherValuesAreRefusedAndAMoveReachesTheServerWithThePost) {
  CComPtr<ITestSet3> testSet = Stored(31, {{"CY_CYCLE", "Smoke"}, {"CY_FOLDER_ID", "4"}, {"CY_CYCLE_VER_STAMP", "1"}});
  ASSERT_TRUE(testSet);
  // Needed for the moves further down, which change a stored test set.
  LockStored(testSet, 31);
  CComPtr<PlainObjectDouble> plain = kxtest::MakeFake<PlainObjectDouble>();
  // An empty message here means that the text is not checked, only the error code. The text "7" is
  // refused although it reads as a number. The variant in the last row holds its own reference,
  // because the node that FolderNode returns is a temporary.
  struct Case {
    const char* name;
    _variant_t value;
    std::u16string message;
  } refused[] = {
      {"the root folder", _variant_t(LONG{0}), kRootFolderText},
      {"the root folder as a short", _variant_t(SHORT{0}), kRootFolderText},
      {"a text", _variant_t(u"7"), u""},
      {"an object that is no folder", _variant_t(static_cast<IDispatch*>(plain.p)), u""},
      {"the root folder's object", _variant_t(static_cast<IDispatch*>(FolderNode(0).p)), kRootFolderText},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testSet->put_TestSetFolder(c.value), kEntityInvalidParam);
    if (!c.message.empty()) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.message);
    }
    // Starts at 0, the refused value, so the 4 can only come from the call.
    LONG folder = 0;
    ASSERT_EQ(testSet->get_FolderId(&folder), S_OK);
    EXPECT_EQ(folder, 4) << "the folder is unchanged";
  }
  // The generic field setter must apply the same rule, or the root folder could be reached around
  // the folder member.
  EXPECT_EQ(testSet->put_Field(CComBSTR(u"CY_FOLDER_ID"), _variant_t(LONG{0})), kEntityInvalidParam)
      << "the field alike";
  EXPECT_EQ(kxtest::TakeErrorDescription(), kRootFolderText);

  ASSERT_EQ(testSet->put_TestSetFolder(_variant_t(static_cast<IDispatch*>(FolderNode(9).p))), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  LONG folder = 0;
  ASSERT_EQ(testSet->get_FolderId(&folder), S_OK);
  EXPECT_EQ(folder, 9) << "a folder object's node id";
  // A second move before the post: the node object gave 9, this plain number gives 7, and only 7
  // is expected on the server.
  ASSERT_EQ(testSet->put_TestSetFolder(_variant_t(LONG{7})), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(testSet->get_FolderId(&folder), S_OK);
  EXPECT_EQ(folder, 7);
  Server().Enqueue("PostTestSet", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "31"}})));
  ASSERT_EQ(testSet->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> posts = Requests("PostTestSet");
  ASSERT_EQ(posts.size(), 1u);
  // FOLDER belongs to create requests. For a stored test set the move travels as CY_FOLDER_ID
  // inside NEW_VALUES, under the method POST.
  EXPECT_EQ(ValueOf(posts[0], "FOLDER"), "<absent>");
  EXPECT_EQ(ValueOf(posts[0], "METHOD"), "POST");
  EXPECT_EQ(ValueOf(kxtest::ReadFieldRecord(ValueOf(posts[0], "NEW_VALUES")), "CY_FOLDER_ID"), "7");
}

// An empty folder field must read as -2 and not as 0, which would mean the root folder. The
// variable starts at 0, a value neither case expects, so a call that writes nothing is noticed.
TEST_F(TestSetEntityTest, TheFolderIdOfAnEmptyFieldIsTheUnattachedFolder) {
  struct Case {
    const char* name;
    LONG id;
    const char* folder;
    LONG expected;
  } cases[] = {{"empty", 51, "", -2}, {"folder 8", 52, "8", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<ITestSet3> testSet = Stored(c.id, {{"CY_CYCLE", "s"}, {"CY_FOLDER_ID", c.folder}});
    ASSERT_TRUE(testSet);
    LONG folder = 0;
    ASSERT_EQ(testSet->get_FolderId(&folder), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(folder, c.expected);
  }
}

// The test-lab tree manager of the link: NodeById hands out its folder object and records the id.
class TreeManagerDouble : public kxtest::FakeRoot,
                          public KxNotImplemented<IBaseHierarchyTreeManager, IDispatchImpl<IBaseHierarchyTreeManager>> {
 public:
  BEGIN_COM_MAP(TreeManagerDouble)
    COM_INTERFACE_ENTRY(IBaseHierarchyTreeManager)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT get_NodeById(LONG id, IDispatch** node) override {
    asked.push_back(id);
    // CopyTo adds a reference for the caller, so the double keeps its folder for the next request.
    return folder.CopyTo(node);
  }
  std::vector<LONG> asked;
  CComPtr<IDispatch> folder;
};

CComPtr<TreeManagerDouble> g_tree;
// A plain function again, hence the global, which must be set before this is installed.
// QueryInterface gives the caller a reference of its own.
HRESULT MakeTree(const CRemApiLinkXPtr&, IDispatch*, IDispatch** manager) {
  return g_tree->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(manager));
}

TEST_F(TestSetEntityTest, TheFolderObjectComesFromTheTreeManagerForTheFieldAndTheFolderMember) {
  CComPtr<ITestSet3> testSet = Stored(61, {{"CY_CYCLE", "s"}, {"CY_FOLDER_ID", "12"}});
  ASSERT_TRUE(testSet);
  {
    // Confined to its block, so the missing-manager case is over and the earlier maker is back
    // before the double is installed.
    kxtest::SeamGuard none(&Global::SetTestSetTreeManagerMaker, nullptr);
    CComPtr<IDispatch> folder;
    EXPECT_EQ(testSet->get_TestSetFolder(&folder), E_NOTIMPL);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"The test-lab tree manager is not available.");
    EXPECT_FALSE(folder);
  }
  // Created before the guard below installs MakeTree, which dereferences it.
  g_tree = kxtest::MakeFake<TreeManagerDouble>();
  CComPtr<PlainObjectDouble> node = kxtest::MakeFake<PlainObjectDouble>();
  g_tree->folder = static_cast<IDispatch*>(node.p);
  kxtest::SeamGuard tree(&Global::SetTestSetTreeManagerMaker, &MakeTree);
  CComPtr<IDispatch> folder;
  ASSERT_EQ(testSet->get_TestSetFolder(&folder), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(folder.p, g_tree->folder.p);
  _variant_t field;
  // Reading the field gives the folder object and not the number 12, which is why its type is
  // asserted before the pointer is compared.
  ASSERT_EQ(testSet->get_Field(CComBSTR(u"CY_FOLDER_ID"), &field), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(field.vt, VT_DISPATCH);
  EXPECT_EQ(field.pdispVal, g_tree->folder.p);
  // Two entries, one for the member and one for the field: each read asks the tree manager again,
  // with the folder id from the record.
  EXPECT_EQ(g_tree->asked, (std::vector<LONG>{12, 12}));
  // The global outlives the test, so it is released by hand. MakeTree stays installed until the
  // guard is destroyed, so the folder must not be read after this line.
  g_tree = nullptr;
}

// The answer is compared as raw text, which shows that the server's record is handed back without
// being parsed or rewritten.
TEST_F(TestSetEntityTest, TheInstanceCheckSendsTheTestSetAndTheTestsAndAnswersTheServersText) {
  CComPtr<ITestSet3> testSet = Stored(71, {{"CY_CYCLE", "s"}});
  ASSERT_TRUE(testSet);
  const std::string answer = kxtest::WriteFieldRecord({{"5", "2"}, {"6", "0"}});
  Server().Enqueue("CheckTestInstances", kxtest::TextAnswer(answer));
  CComBSTR info;
  ASSERT_EQ(testSet->CheckTestInstances(CComBSTR(u"5,6"), &info), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // A null BSTR stands for an empty string, so it is turned into one before the text is built.
  EXPECT_EQ(KxToUtf8(std::u16string(info ? static_cast<const WCHAR*>(info) : u"")), answer);
  const std::vector<FieldItems> checks = Requests("CheckTestInstances");
  ASSERT_EQ(checks.size(), 1u);
  // The whole record is compared, order included: the test set's id as text, then the list of
  // tests exactly as the caller wrote it.
  EXPECT_EQ(checks[0], (FieldItems{{"TESTSET", "71"}, {"IDS", "5,6"}}));
}

}  // namespace
