// The test exports: creating, copying, deleting and finding tests, their fields and their folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports/test_exports.h"
#include "exports_fixture.h"
#include "files/file_methods.h"
#include "frame/module_state.h"
#include "lookups/session_caches.h"

namespace {

using kxtest::Dispatch;
using kxtest::FakeEntity;
using kxtest::FakeFactory;
using kxtest::LateCall;
using kxtest::LateObject;

// A COM failure whose code (low 16 bits) is the object model's duplicate test name.
constexpr HRESULT kDuplicateName = static_cast<HRESULT>(0x8004041F);

// AddItem hands out one prepared test with key 57. It is not yet in the factory's items, so a test
// that looks it up by key must first put it there.
class TestExportsTest : public brisquet_test::ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    // Gives the tree its node paths. The tests below rely on them: node 3 is Subject\Node3 and
    // node 12 is Subject\Node12.
    ServeNodePaths();
    // The put of Name is accepted and leaves just its journal entry. FullPath ends in a backslash
    // on purpose: creation returns it unchanged, while the full path export drops it.
    created.object->OnPut(u"Name", [](LateCall&) {})
        .Value(u"FullPath", _variant_t(u"C:\\Repo\\Login57\\"))
        .OnMethod(u"Post", [](LateCall&) { return _variant_t(); });
    tests.object->OnMethod(u"AddItem", [this](LateCall&) { return Dispatch(created.object); });
  }
  // The storage of the created test, giving its client folder.
  void GiveClientFolder(const char16_t* folder) {
    // The storage is tied to the created test, and the test is then entered under key 57, so
    // exports that start from a key find the folder too.
    CComPtr<LateObject> storage = LateObject::Make(u"Storage", journal);
    storage->Value(u"ClientPath", _variant_t(folder));
    created.object->Value(u"ExtendedStorage", Dispatch(storage));
    tests.items[57] = Dispatch(created.object);
  }
  std::vector<std::string> CreatedCalls() const { return journal->Matching("New."); }

  FakeEntity created{journal, u"New", 57};
};

// The whole call sequence is compared, so order counts: the name and fields go in before the
// single Post, and the path and key are read only after it.
TEST_F(TestExportsTest, CreatingPutsTheNameThenTheFieldsInOrderAndPosts) {
  char path[1024] = "x";
  int32_t key = 0;
  ASSERT_EQ(KxAPI_CreateTest(0, "Login", "MANUAL", "bob", 0, path, &key), 0) << LastError();
  // A null item is passed at this version, and the name follows as a property. At version 720 the
  // name itself is the argument.
  EXPECT_EQ(journal->Matching("Tests.AddItem"), std::vector<std::string>{"Tests.AddItem(<null>)"});
  EXPECT_EQ(CreatedCalls(), (std::vector<std::string>{"New.Name=Login", "New.Field[TS_STATUS]=Design",
                                                      "New.Field[TS_TYPE]=MANUAL", "New.Field[TS_RESPONSIBLE]=bob",
                                                      "New.Post()", "New.FullPath", "New.ID"}));
  EXPECT_STREQ(path, "C:\\Repo\\Login57\\");
  EXPECT_EQ(key, 57);
  // The folder that contains the test's folder is made.
  EXPECT_TRUE(DirectoryExists(u"C:\\Repo"));
}

// A nonzero parent, here 5, is looked up in the tree and that node's own test factory makes the
// test. With parent 0 the connection's factory is used.
TEST_F(TestExportsTest, ASubjectNodeCreatesThroughItsOwnFactory) {
  FakeFactory nodeTests(journal, u"NodeTests");
  nodeTests.object->OnMethod(u"AddItem", [this](LateCall&) { return Dispatch(created.object); });
  CComPtr<LateObject> node = LateObject::Make(u"Node", journal);
  node->Value(u"TestFactory", Dispatch(nodeTests.object));
  // The node is captured by value, so the handler holds its own reference to it.
  tree->OnMethod(u"NodeById", [node](LateCall& call) {
    EXPECT_EQ(call.Int(0), 5);
    return Dispatch(node);
  });
  char path[1024];
  int32_t key = 0;
  ASSERT_EQ(KxAPI_CreateTest(0, "Login", "MANUAL", "bob", 5, path, &key), 0) << LastError();
  EXPECT_EQ(journal->Matching("NodeTests.AddItem").size(), 1u);
  // The journal matches from the start of a call, so NodeTests.AddItem does not count as
  // Tests.AddItem.
  EXPECT_TRUE(journal->Matching("Tests.AddItem").empty());
}

// Three outcomes are kept apart: the duplicate name code gets a fixed text, another failure passes
// on its own message, and a missing connection answers 1 instead of 2.
TEST_F(TestExportsTest, ADuplicateNameAndOtherFailures) {
  char path[1024];
  int32_t key = 0;
  created.object->Fail(u"Post", kDuplicateName, u"Test already exists");
  EXPECT_EQ(KxAPI_CreateTest(0, "Login", "MANUAL", "bob", 0, path, &key), 2);
  EXPECT_EQ(LastError(), "Duplicate test name");
  // This replaces the failure set above, so the same Post now throws a code that has no text of
  // its own in the export.
  created.object->Fail(u"Post", E_FAIL, u"Server down");
  EXPECT_EQ(KxAPI_CreateTest(0, "Login", "MANUAL", "bob", 0, path, &key), 2);
  EXPECT_EQ(LastError(), "Server down");
  // An empty variant stands for no connection. It comes last because the calls above need the
  // connection.
  State().connection = _variant_t();
  EXPECT_EQ(KxAPI_CreateTest(0, "Login", "MANUAL", "bob", 0, path, &key), 1);
}

// Mode 2 works with the client's folder. Creating the test records that folder under its key, and
// later path requests for 57 are answered from the record.
TEST_F(TestExportsTest, TheClientFolderModeRecordsTheFolderForTheFullPath) {
  GiveClientFolder(u"C:\\Client\\dom@proj\\test\\t_57\\57\\");
  char path[1024];
  int32_t key = 0;
  ASSERT_EQ(KxAPI_CreateTest(2, "Login", "MANUAL", "bob", 0, path, &key), 0) << LastError();
  EXPECT_STREQ(path, "C:\\Client\\dom@proj\\test\\t_57\\57\\");
  // The record keeps the trailing backslash, and the full path export removes it when answering.
  EXPECT_EQ(GetTestClientPath(57), u"C:\\Client\\dom@proj\\test\\t_57\\57\\");
  // The full path comes from the recorded folder, not from the storage.
  created.object->Fail(u"ExtendedStorage", E_FAIL, u"not asked");
  char full[1024];
  ASSERT_EQ(KxAPI_GetTestFullPath(2, 57, full), 0) << LastError();
  EXPECT_STREQ(full, "C:\\Client\\dom@proj\\test\\t_57\\57");
  // With the LAN-only mode on, mode 2 is the server's path again (a test without version control).
  State().lanOnlyMode = 1;
  // With VCS empty there is nothing to refresh, so the answer is simply FullPath without its last
  // backslash.
  created.object->Value(u"VCS", _variant_t());
  ASSERT_EQ(KxAPI_GetTestFullPath(2, 57, full), 0) << LastError();
  EXPECT_STREQ(full, "C:\\Repo\\Login57");
}

// At version 720 the name goes to AddItem and is not put again, and the test gets a TS_PATH built
// from the repository, a folder with the key and the shortened name: C:\Repo, kx_57 and Login.
TEST_F(TestExportsTest, TheOlderFormAt720NamesTheTestAndItsRepositoryFolder) {
  State().version = 720;
  connection.object->Value(u"TestRepository", _variant_t(u"C:\\Repo"));
  char path[1024];
  int32_t key = 0;
  ASSERT_EQ(KxAPI_CreateTest(0, "Login", "MANUAL", "bob", 3, path, &key), 0) << LastError();
  EXPECT_EQ(journal->Matching("Tests.AddItem"), std::vector<std::string>{"Tests.AddItem(Login)"});
  EXPECT_TRUE(journal->Matching("New.Name").empty());
  EXPECT_EQ(journal->Matching("New.Field[TS_PATH]"),
            std::vector<std::string>{"New.Field[TS_PATH]=C:\\Repo\\kx_57\\Login"});
  // Eight characters of the name, each not a letter or digit made "_".
  journal->Clear();
  // The first eight characters of "My test-case" are "My test-". The space and the hyphen become
  // underscores, which gives My_test_.
  ASSERT_EQ(KxAPI_CreateTest(0, "My test-case", "MANUAL", "bob", 0, path, &key), 0) << LastError();
  EXPECT_EQ(journal->Matching("New.Field[TS_PATH]"),
            std::vector<std::string>{"New.Field[TS_PATH]=C:\\Repo\\kx_57\\My_test_"});
}

// The name buffer is filled whether or not the test could be made, so a caller can read it after
// result 2 as well.
TEST_F(TestExportsTest, AUniqueTestGetsTheGivenNameCutTo20EvenOnFailure) {
  char path[1024];
  char name[32];
  int32_t key = 0;
  ASSERT_EQ(KxAPI_CreateUniqueTest(0, "Login", "MANUAL", "bob", 0, path, &key, name), 0);
  EXPECT_STREQ(name, "Login");
  tests.object->Fail(u"AddItem", E_FAIL, u"No rights");
  // The name has 25 letters, a to y. The first 20 end at t, and the failure's message stays
  // available next to the cut name.
  EXPECT_EQ(KxAPI_CreateUniqueTest(0, "abcdefghijklmnopqrstuvwxy", "MANUAL", "bob", 0, path, &key, name), 2);
  EXPECT_STREQ(name, "abcdefghijklmnopqrst");
  EXPECT_EQ(LastError(), "No rights");
}

// Eleven columns are listed and nine of them belong to the new test itself, such as its key, name,
// path and type. That leaves TS_USER_01 and TS_DESCRIPTION to be copied.
TEST_F(TestExportsTest, ACopyTakesEveryFieldButTheNineOwnOnes) {
  FakeEntity source(journal, u"Source", 40);
  (*source.fields)[u"TS_USER_01"] = _variant_t(12L);
  (*source.fields)[u"TS_DESCRIPTION"] = _variant_t(u"Checks the login");
  tests.items[40] = Dispatch(source.object);
  tests.items[57] = Dispatch(created.object);
  std::vector<_variant_t> fields;
  // The creation date is spelled in lower case to show that the nine are recognised whatever their
  // case.
  for (const char16_t* column : {u"TS_TEST_ID", u"TS_NAME", u"ts_creation_date", u"TS_PATH", u"TS_RESPONSIBLE",
                                 u"TS_STEPS", u"TS_SUBJECT", u"TS_TYPE", u"TS_ATTACHMENT", u"TS_USER_01",
                                 u"TS_DESCRIPTION"}) {
    fields.push_back(Dispatch(kxtest::MakeField(journal, column, column, true)));
  }
  kxtest::FakeList list(journal, u"Fields", fields);
  tests.fields = Dispatch(list.object);
  char path[1024];
  int32_t key = 0;
  ASSERT_EQ(KxAPI_CopyTest(0, 40, "Login", "MANUAL", "bob", 0, path, &key), 0) << LastError();
  EXPECT_EQ(key, 57);
  // The unconverted value: the number stays a number.
  EXPECT_EQ((*created.fields)[u"TS_USER_01"].vt, (*source.fields)[u"TS_USER_01"].vt);
  // Checked together with the variant type, because a copy made through text could still read as
  // 12.
  EXPECT_EQ(LateInt((*created.fields)[u"TS_USER_01"]), 12);
  EXPECT_EQ(LateText((*created.fields)[u"TS_DESCRIPTION"]), u"Checks the login");
  // The source is asked for the two copied fields only, so the nine are left out before any read
  // and not merely before the write.
  EXPECT_EQ(journal->Matching("Source.Field"),
            (std::vector<std::string>{"Source.Field[TS_USER_01]", "Source.Field[TS_DESCRIPTION]"}));
  // The first Post creates the test and the second stores the copied fields. The key is known, and
  // returned, from the created test.
  EXPECT_EQ(journal->Matching("New.Post()").size(), 2u);
}

TEST_F(TestExportsTest, DeletingRemovesTheItem) {
  tests.object->OnMethod(u"RemoveItem", [](LateCall&) { return _variant_t(); });
  EXPECT_EQ(KxAPI_DeleteTest(57), 0);
  // The item is removed by its key, without being fetched first.
  EXPECT_EQ(journal->Matching("Tests.RemoveItem"), std::vector<std::string>{"Tests.RemoveItem(57)"});
}

TEST_F(TestExportsTest, ExistenceFiltersByQuotedNameAndFolder) {
  FakeEntity found(journal, u"Found", 31);
  bool answer = true;
  // Both the answer and the found test are captured by reference, so changing the flag below
  // changes what the next list holds.
  tests.newList = [&](const kxtest::Conditions&) {
    return answer ? std::vector<_variant_t>{Dispatch(found.object)} : std::vector<_variant_t>{};
  };
  // The quoting depends on the name. A space calls for single quotes and a plain word for none. An
  // apostrophe or a backslash calls for double quotes, with the backslash doubled. A name that
  // holds double quotes goes in single ones.
  const struct {
    const char* name;
    const char16_t* condition;
  } cases[] = {{"My Test", u"'My Test'"},
               {"Login", u"Login"},
               {"Bob's", u"\"Bob's\""},
               {"a\\b", u"\"a\\\\b\""},
               {"say \"hi\"", u"'say \"hi\"'"}};
  for (const auto& c : cases) {
    // Cleared for each case, so that a condition left by the case before cannot satisfy the
    // checks.
    tests.conditions.clear();
    int32_t number = -1;
    EXPECT_EQ(KxAPI_TestExists(c.name, 3, &number), 0) << c.name;
    EXPECT_EQ(number, 31);
    EXPECT_EQ(tests.conditions[u"TS_NAME"], c.condition) << c.name;
    // The folder key 3 is turned into its path, and the carets enclose that path in the condition.
    EXPECT_EQ(tests.conditions[u"TS_SUBJECT"], u"^Subject\\Node3^");
  }
  answer = false;
  int32_t number = -1;
  // Finding nothing has its own result, 11. The number is set to 0 instead of keeping the caller's
  // -1, and no error text is left.
  EXPECT_EQ(KxAPI_TestExists("My Test", 3, &number), 11);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(LastError(), "");
}

// The lock state is read before the write and LockObject follows the Post. Subject is taken for
// TS_SUBJECT and the number 12 for node 12, whose path is what gets written.
TEST_F(TestExportsTest, SettingASubjectWritesItsPathAndRelocksALockedTest) {
  tests.items[7] = Dispatch(created.object);
  created.object->Value(u"AutoUnlock", _variant_t(true))
      .Value(u"IsLocked", _variant_t(true))
      .OnMethod(u"LockObject", [](LateCall&) { return _variant_t(true); });
  ASSERT_EQ(KxAPI_SetTestValue(7, "Subject", "12"), 0) << LastError();
  EXPECT_EQ(CreatedCalls(), (std::vector<std::string>{"New.AutoUnlock", "New.IsLocked",
                                                      "New.Field[TS_SUBJECT]=Subject\\Node12", "New.Post()",
                                                      "New.LockObject()"}));
  // An unlocked test is not locked; a subject that is no number stays as given.
  created.object->Value(u"IsLocked", _variant_t(false));
  journal->Clear();
  // Since "Folder" is no number, neither the value nor the caller's spelling of the column is
  // changed.
  ASSERT_EQ(KxAPI_SetTestValue(7, "subject", "Folder"), 0) << LastError();
  EXPECT_EQ(CreatedCalls(), (std::vector<std::string>{"New.AutoUnlock", "New.IsLocked", "New.Field[subject]=Folder",
                                                      "New.Post()"}));
  // AutoUnlock that cannot be read counts as true.
  created.object->Fail(u"AutoUnlock", E_FAIL, u"no member").Value(u"IsLocked", _variant_t(true));
  journal->Clear();
  ASSERT_EQ(KxAPI_SetTestValue(7, "TS_USER_01", "x"), 0) << LastError();
  // The test is locked again although AutoUnlock failed, and the failed read does not make the
  // export fail.
  EXPECT_EQ(journal->Matching("New.LockObject").size(), 1u);
}

// The lookup itself succeeds here but yields an empty variant. That case has no failure message to
// pass on, so each export answers 2 with an empty last error.
TEST_F(TestExportsTest, AnItemThatIsNoObjectAnswersTwoWithoutText) {
  tests.items[8] = _variant_t();
  char buffer[1024];
  EXPECT_EQ(KxAPI_SetTestValue(8, "TS_NAME", "x"), 2);
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(KxAPI_GetTestValue(8, "TS_NAME", buffer), 2);
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(KxAPI_GetTestFullPath(0, 8, buffer), 2);
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(KxAPI_GetTestSubjectPath(8, buffer), 2);
  EXPECT_EQ(LastError(), "");
  std::u16string text = u"old";
  // The text form also answers 2 here. That differs from a test whose subject cannot be read, for
  // which it answers 0 with an empty text.
  EXPECT_EQ(GetTestSubjectPathText(8, text), 2);
}

TEST_F(TestExportsTest, AValueIsReadByColumnOrLabelAndCutAt1022) {
  tests.items[57] = Dispatch(created.object);
  // The label Priority belongs to column TS_USER_01, and the value is stored under the column
  // only. Reading by the label therefore works only through this list.
  kxtest::FakeList fields(journal, u"Fields", {Dispatch(kxtest::MakeField(journal, u"Priority", u"TS_USER_01", true))});
  tests.fields = Dispatch(fields.object);
  (*created.fields)[u"TS_USER_01"] = _variant_t(u"High");
  char buffer[1024];
  ASSERT_EQ(KxAPI_GetTestValue(57, "Priority", buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "High");
  const std::u16string long1500(1500, u'v');
  (*created.fields)[u"TS_DESCRIPTION"] = _variant_t(long1500.c_str());
  // 1500 characters do not fit. The caller still gets the first 1022, but the result is 2, without
  // a text, so a cut value can be told from a whole one.
  EXPECT_EQ(KxAPI_GetTestValue(57, "TS_DESCRIPTION", buffer), 2);
  EXPECT_EQ(std::string(buffer), std::string(1022, 'v'));
  EXPECT_EQ(LastError(), "");
  // Exactly 1022 characters is the longest value that counts as whole, one step inside the limit
  // tested above.
  const std::u16string just1022(1022, u'w');
  (*created.fields)[u"TS_DESCRIPTION"] = _variant_t(just1022.c_str());
  EXPECT_EQ(KxAPI_GetTestValue(57, "TS_DESCRIPTION", buffer), 0);
  EXPECT_EQ(std::string(buffer), std::string(1022, 'w'));
}

// The size is taken from the connection's field list, where the column is found whatever its case.
// An unknown column answers 2 with a text.
TEST_F(TestExportsTest, AFieldSizeOrFieldNotFound) {
  kxtest::FakeList fields(journal, u"Fields", {Dispatch(kxtest::MakeField(journal, u"Name", u"TS_NAME", true, 255))});
  const _variant_t list = Dispatch(fields.object);
  // The handler keeps its own copy of the variant, so every request for the list gets the same
  // object.
  connection.object->OnGet(u"Fields", [list](LateCall&) { return list; });
  int32_t size = 0;
  ASSERT_EQ(KxAPI_GetTestFieldSize("ts_name", &size), 0);
  EXPECT_EQ(size, 255);
  EXPECT_EQ(KxAPI_GetTestFieldSize("TS_NONE", &size), 2);
  EXPECT_EQ(LastError(), "Field not found");
}

// Mode 1 asks the test's version control object to refresh, once, and answers with FullPath less
// its last backslash.
TEST_F(TestExportsTest, TheServerPathRefreshesTheVersionControlAndDropsTheBackslash) {
  tests.items[57] = Dispatch(created.object);
  CComPtr<LateObject> vcs = LateObject::Make(u"Vcs", journal);
  vcs->OnMethod(u"Refresh", [](LateCall&) { return _variant_t(); });
  created.object->Value(u"VCS", Dispatch(vcs));
  char buffer[1024];
  ASSERT_EQ(KxAPI_GetTestFullPath(1, 57, buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "C:\\Repo\\Login57");
  EXPECT_EQ(journal->Matching("Vcs.Refresh").size(), 1u);
  // Without a recorded folder, mode 2 takes the storage's and makes the folder that contains it.
  GiveClientFolder(u"C:\\Client\\t_57\\57\\");
  ASSERT_EQ(KxAPI_GetTestFullPath(2, 57, buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "C:\\Client\\t_57\\57");
  // For C:\Client\t_57\57 the folder to be made is C:\Client\t_57, one level above the answer.
  EXPECT_TRUE(DirectoryExists(u"C:\\Client\\t_57"));
}

// Without a cache entry the path is found in steps: the TS_SUBJECT field holds an object, its
// NodeID is 4, and the tree gives that node's path.
TEST_F(TestExportsTest, TheSubjectPathFromTheCacheTheTreeOrAMessage) {
  tests.items[57] = Dispatch(created.object);
  CComPtr<LateObject> subject = LateObject::Make(u"Subject", journal);
  subject->Value(u"NodeID", _variant_t(4L));
  (*created.fields)[u"TS_SUBJECT"] = Dispatch(subject);
  char buffer[1024];
  ASSERT_EQ(KxAPI_GetTestSubjectPath(57, buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "Subject\\Node4");
  std::u16string text;
  ASSERT_EQ(GetTestSubjectPathText(57, text), 0);
  EXPECT_EQ(text, u"Subject\\Node4");
  // The cache answers first, with the folder of the entry's path.
  State().testsCache->Add(u"Subject\\Cached\\Login=57");
  journal->Clear();
  ASSERT_EQ(KxAPI_GetTestSubjectPath(57, buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "Subject\\Cached");
  // No call at all is journaled, so the cache is asked before the test is even fetched.
  EXPECT_TRUE(journal->Calls().empty());
  // The entry has to go, or the cache would answer again and the failure set up next would not be
  // reached.
  State().testsCache->Clear();
  // A subject that cannot be read: the message in lower case, on two lines; the text form is empty.
  created.object->Fail(u"Field", E_FAIL, u"Subject NOT Found");
  EXPECT_EQ(KxAPI_GetTestSubjectPath(57, buffer), 2);
  EXPECT_EQ(LastError(),
            "Error getting subject path: subject not found\r\nMake sure the test is not under Unattached folder.");
  text = u"old";
  // The same failure that gives the export result 2 counts as success here, and the old text is
  // emptied.
  EXPECT_EQ(GetTestSubjectPathText(57, text), 0);
  EXPECT_EQ(text, u"");
}

// The key is read out of the folder layout: a part with @ and the project, then test, t_57 and 57.
// The project is Proj here and proj in the paths, so case does not matter.
TEST_F(TestExportsTest, AClientFolderDecodesToItsTest) {
  connection.state->projectName = u"Proj";
  // Each failing row breaks one rule: the two numbers differ, the test folder has another name,
  // the part before the project is absent, the path ends before the second number, or the key is
  // 0.
  const struct {
    const char* path;
    int32_t result;
    int32_t key;
  } cases[] = {{"C:\\cache\\dom@proj\\test\\t_57\\57\\script", 0, 57},
               {"C:\\cache\\dom@proj\\test\\t_58\\57\\script", 2, -1},
               {"C:\\cache\\dom@proj\\tests\\t_57\\57\\script", 2, -1},
               {"C:\\cache\\proj\\test\\t_57\\57\\script", 2, -1},
               {"C:\\cache\\dom@proj\\test\\t_57", 2, -1},
               {"C:\\cache\\dom@proj\\test\\t_0\\0\\s", 2, -1}};
  for (const auto& c : cases) {
    int32_t key = -1;
    EXPECT_EQ(KxAPI_FindTestByPath(2, c.path, &key), c.result) << c.path;
    // A path that is refused leaves the caller's key at -1.
    EXPECT_EQ(key, c.key) << c.path;
  }
  // A recorded client folder answers first; a test whose folder is the path is legal there.
  PutTestClientPath(61, u"D:\\Mine\\Login");
  int32_t key = -1;
  // The recorded folder does not follow the layout above and differs in case from the path asked
  // for, so only the record can give 61.
  ASSERT_EQ(KxAPI_FindTestByPath(2, "d:\\mine\\login", &key), 0);
  EXPECT_EQ(key, 61);
  EXPECT_EQ(KxAPI_TestIsLegal(2, 61, "D:\\Mine\\Login"), 0);
  // The path belongs to 61, so for 62 the answer is 2, without an error text.
  EXPECT_EQ(KxAPI_TestIsLegal(2, 62, "D:\\Mine\\Login"), 2);
  EXPECT_EQ(LastError(), "");
}

// Modes 0 and 1 both search on the server with the path behind a keyword. No match answers 2
// without a text, and a match gives the found test's key.
TEST_F(TestExportsTest, TheServerPathLookUpAsksThePathKeyword) {
  FakeEntity found(journal, u"Found", 31);
  bool answer = false;
  std::u16string asked;
  tests.newList = [&](const kxtest::Conditions& conditions) {
    // The keyword filter is set without a column name. at() throws if no such filter was set, so a
    // search by column would not pass unnoticed.
    asked = conditions.at(u"");
    return answer ? std::vector<_variant_t>{Dispatch(found.object)} : std::vector<_variant_t>{};
  };
  int32_t key = -1;
  EXPECT_EQ(KxAPI_FindTestByPath(0, "\\\\srv\\repo\\t1", &key), 2);
  EXPECT_EQ(asked, u"[path]\\\\srv\\repo\\t1");
  EXPECT_EQ(LastError(), "");
  answer = true;
  EXPECT_EQ(KxAPI_FindTestByPath(1, "\\\\srv\\repo\\t1", &key), 0);
  EXPECT_EQ(key, 31);
}

// The bracketed prefix and the backslashes at both ends are taken off first. What remains splits
// into the folder Subject\A and the name Login, one condition for each.
TEST_F(TestExportsTest, ASubjectPathIsLookedUpThenAnsweredFromTheCache) {
  FakeEntity found(journal, u"Found", 57);
  tests.newList = [&](const kxtest::Conditions&) { return std::vector<_variant_t>{Dispatch(found.object)}; };
  int32_t key = -1;
  ASSERT_EQ(KxAPI_FindTestBySubjectPath("[ZN]\\Subject\\A\\Login\\", &key), 0) << LastError();
  EXPECT_EQ(key, 57);
  EXPECT_EQ(tests.conditions[u"TS_NAME"], u"'Login'");
  EXPECT_EQ(tests.conditions[u"TS_SUBJECT"], u"^Subject\\A^");
  journal->Clear();
  key = -1;
  // Another spelling of the same path: prefix in lower case, no backslash after it and none at the
  // end. It comes down to the same cache entry, so the journal stays empty.
  ASSERT_EQ(KxAPI_FindTestBySubjectPath("[zn]Subject\\A\\Login", &key), 0);
  EXPECT_EQ(key, 57);
  EXPECT_TRUE(journal->Calls().empty());
  // A name that could end the condition goes in the escaped form.
  tests.conditions.clear();
  ASSERT_EQ(KxAPI_FindTestBySubjectPath("Subject\\A\\Bob's", &key), 0);
  EXPECT_EQ(tests.conditions[u"TS_NAME"], u"\"Bob's\"");
  // An empty path and one that names no test.
  key = -1;
  // Nothing remains once the prefix and the backslash are removed, so there is no name to look
  // for.
  EXPECT_EQ(KxAPI_FindTestBySubjectPath("[kx]\\", &key), 2);
  EXPECT_EQ(LastError(), "");
  tests.newList = [](const kxtest::Conditions&) { return std::vector<_variant_t>{}; };
  EXPECT_EQ(KxAPI_FindTestBySubjectPath("Subject\\B\\None", &key), 2);
  EXPECT_EQ(LastError(), "");
  // Neither of the two failed look-ups touched the key.
  EXPECT_EQ(key, -1);
}

TEST_F(TestExportsTest, UnattachedTestsByVersion) {
  // This test differs from the wanted one only in case and comes first in the list. Taking the
  // first hit, or ignoring case, would give 3 instead of 9.
  FakeEntity other(journal, u"Other", 3, u"login");
  FakeEntity login(journal, u"Login", 9, u"Login");
  std::u16string asked;
  tests.newList = [&](const kxtest::Conditions& conditions) {
    asked = conditions.at(u"");
    return std::vector<_variant_t>{Dispatch(other.object), Dispatch(login.object)};
  };
  CComPtr<LateObject> root = LateObject::Make(u"Root", journal);
  kxtest::FakeList found(journal, u"Found", {Dispatch(login.object)});
  root->OnMethod(u"FindTests", [&found](LateCall&) { return Dispatch(found.object); });
  tree->OnMethod(u"TreeRoot", [root](LateCall&) { return Dispatch(root); });

  // At version 800 the search goes through the tree's root, with the name and the unattached
  // keyword as arguments.
  State().version = 800;
  int32_t key = -1;
  ASSERT_EQ(KxAPI_FindTestBySubjectPath("[unattached]\\Login", &key), 0) << LastError();
  EXPECT_EQ(key, 9);
  EXPECT_EQ(journal->Matching("Tree.TreeRoot"), std::vector<std::string>{"Tree.TreeRoot(Subject)"});
  EXPECT_EQ(journal->Matching("Root.FindTests"),
            std::vector<std::string>{"Root.FindTests(Login, false, [unattached])"});

  // At version 700 the factory's filter lists the unattached tests, and the export picks the one
  // whose name is exactly Login.
  State().version = 700;
  // Without this the path found at version 800 could be answered from the cache, and the older way
  // would not run.
  State().testsCache->Clear();
  journal->Clear();
  key = -1;
  ASSERT_EQ(KxAPI_FindTestBySubjectPath("[unattached]\\Login", &key), 0) << LastError();
  EXPECT_EQ(key, 9);
  EXPECT_EQ(asked, u"[unattached]");
  EXPECT_TRUE(journal->Matching("Tree.").empty());
}

}  // namespace
