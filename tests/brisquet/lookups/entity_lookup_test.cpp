// Field labels and sizes, attachment owners, a run's client folder and the virtual-user folder.
#include <gtest/gtest.h>

#include "kx/files.h"
#include "lookup_fixture.h"
#include "lookups/entity_lookups.h"
#include "lookups/field_lookups.h"
#include "text/exceptions.h"

namespace {

using kxtest::FakeEntity;
using kxtest::FakeFactory;
using kxtest::FakeList;
using kxtest::MakeField;

class EntityLookupTest : public brisquet_test::LookupTest {
 protected:
  // Only priority is marked active, and only it has a size. The labels are in mixed case so that a
  // comparison depending on case would fail.
  _variant_t Fields() {
    FakeList list(journal, u"Fields",
                  {kxtest::Dispatch(MakeField(journal, u"Status", u"TS_STATUS", false)),
                   kxtest::Dispatch(MakeField(journal, u"priority", u"TS_USER_01", true, 70)),
                   kxtest::Dispatch(MakeField(journal, u"Owner", u"TS_USER_02", false))});
    return kxtest::Dispatch(list.object);
  }
};

TEST_F(EntityLookupTest, ALabelResolvesToTheColumnOfItsActiveField) {
  FakeFactory tests(journal, u"Tests");
  tests.fields = Fields();
  const _variant_t factory = kxtest::Dispatch(tests.object);
  const struct {
    const char16_t* name;
    const char16_t* column;
  } cases[] = {{u"Priority", u"TS_USER_01"}, {u"ts_name", u"ts_name"}, {u"Owner", u"Owner"}, {u"None", u"None"}};
  // Priority finds its label whatever the case. ts_name already begins with the prefix TS_ and is
  // returned unchanged. Owner belongs to an inactive field and None to no field, so both come back
  // as given.
  for (const auto& c : cases) {
    std::u16string column;
    // Cleared per case, so the check for no calls sees only what this name caused.
    journal->Clear();
    ResolveFieldLabel(factory, c.name, u"TS_", column);
    EXPECT_EQ(column, c.column);
    // A column name stops at once.
    if (std::u16string(c.name) == u"ts_name") {
      EXPECT_TRUE(journal->Calls().empty());
    }
  }
}

TEST_F(EntityLookupTest, TheSizeOfAColumnOrMinusHundred) {
  const _variant_t fields = Fields();
  // The lambda holds its own copy of the list and checks that the table name arrives as the
  // argument of Fields.
  connection.object->OnGet(u"Fields", [fields](kxtest::LateCall& call) {
    EXPECT_EQ(call.Text(0), u"TEST");
    return fields;
  });
  EXPECT_EQ(GetFieldSize(u"TEST", u"ts_user_01"), 70);
  // -100 is the answer for a column that is not in the list, not an error.
  EXPECT_EQ(GetFieldSize(u"TEST", u"TS_NOPE"), -100);
}

TEST_F(EntityLookupTest, AttachmentsOfEachOwnerKind) {
  FakeFactory sets(journal, u"TestSets");
  FakeFactory instances(journal, u"Instances");
  FakeFactory bugs(journal, u"Bugs");
  FakeEntity set(journal, u"Set12", 12);
  FakeEntity instance(journal, u"Instance5", 5);
  FakeEntity bug(journal, u"Bug3", 3);
  CComPtr<kxtest::LateObject> instanceAttachments = kxtest::LateObject::Make(u"InstanceAttachments", journal);
  CComPtr<kxtest::LateObject> bugAttachments = kxtest::LateObject::Make(u"BugAttachments", journal);
  instance.object->Value(u"Attachments", kxtest::Dispatch(instanceAttachments));
  bug.object->Value(u"Attachments", kxtest::Dispatch(bugAttachments));
  // An instance is reached in two steps, from the set's factory to set 12 and from that set's
  // TSTestFactory to instance 5. A bug comes straight from its factory.
  set.object->Value(u"TSTestFactory", kxtest::Dispatch(instances.object));
  sets.items[12] = kxtest::Dispatch(set.object);
  instances.items[5] = kxtest::Dispatch(instance.object);
  bugs.items[3] = kxtest::Dispatch(bug.object);
  Serve(u"TestSetFactory", sets.object);
  Serve(u"BugFactory", bugs.object);

  // For TestCycl the key is the set's number and the instance's, joined by ~, so 12 alone names no
  // owner. Table names match in any case. An unknown table, a negative number and a key that is no
  // number all find nothing.
  const struct {
    const char16_t* table;
    const char16_t* key;
    IDispatch* owner;
  } cases[] = {
      {u"TestCycl", u"12~5", instanceAttachments}, {u"BUG", u"3", bugAttachments}, {u"bug", u"-1", nullptr},
      {u"bug", u"x", nullptr},  {u"defect", u"3", nullptr}, {u"testcycl", u"12", nullptr},
  };
  for (const auto& c : cases) {
    _variant_t collection;
    GetEntityAttachments(c.table, c.key, collection);
    if (c.owner) {
      // The message shows the first three characters of the table name; every name in the cases
      // has at least three.
      ASSERT_EQ(collection.vt, VT_DISPATCH) << std::string(c.table, c.table + 3);
      EXPECT_EQ(collection.pdispVal, c.owner);
    } else {
      // An owner that is not found leaves the variant empty and raises nothing.
      EXPECT_EQ(collection.vt, VT_EMPTY);
    }
  }
}

TEST_F(EntityLookupTest, TheRunClientFolderLiesBelowTheTestsClientFolder) {
  FakeFactory tests(journal, u"Tests");
  FakeEntity test(journal, u"Test4", 4);
  CComPtr<kxtest::LateObject> storage = kxtest::LateObject::Make(u"Storage", journal);
  storage->Value(u"ClientPath", _variant_t(u"C:\\cache\\t4"));
  // FullPath and FullPathEx answer differently, so the result shows which of the two was asked.
  test.object->Value(u"ExtendedStorage", kxtest::Dispatch(storage))
      .Value(u"FullPath", _variant_t(u"[KX]\\Tests\\old"))
      .OnMethod(u"FullPathEx", [](kxtest::LateCall& call) {
        EXPECT_EQ(call.Int(0), 1);
        return _variant_t(u"[KX]\\Tests\\T4");
      });
  tests.items[4] = kxtest::Dispatch(test.object);
  Serve(u"TestFactory", tests.object);
  FakeEntity run(journal, u"Run9", 9);
  (*run.fields)[u"RN_PATH"] = _variant_t(u"[kx]\\tests\\t4\\Res1\\");
  std::u16string folder;
  // The run's path begins with the test's [KX]\Tests\T4, compared without regard to case. The
  // rest, Res1, is put below the ClientPath C:\cache\t4, and the closing backslash is dropped.
  GetRunClientFolder(kxtest::Dispatch(run.object), 4, folder);
  EXPECT_EQ(folder, u"C:\\cache\\t4\\Res1");
  // Below 721 FullPath, under which this run does not lie.
  State().version = 720;
  GetRunClientFolder(kxtest::Dispatch(run.object), 4, folder);
  // The variable still held the folder found before, so an empty text shows that it is cleared
  // when the run does not lie below the test.
  EXPECT_EQ(folder, u"");
  // The one call is from version 900; at 720 FullPathEx was not asked at all.
  EXPECT_EQ(journal->Matching("Test4.FullPathEx").size(), 1u);
  // A test without FullPathEx is asked its FullPath.
  FakeEntity older(journal, u"Test5", 5);
  // This test object has no FullPathEx, so even at version 900 its FullPath has to serve.
  older.object->Value(u"ExtendedStorage", kxtest::Dispatch(storage)).Value(u"FullPath", _variant_t(u"[KX]\\Tests\\T4"));
  tests.items[5] = kxtest::Dispatch(older.object);
  State().version = 900;
  GetRunClientFolder(kxtest::Dispatch(run.object), 5, folder);
  EXPECT_EQ(folder, u"C:\\cache\\t4\\Res1");
}

TEST_F(EntityLookupTest, TheVirtualUserFolderOfALoadTest) {
  FakeEntity test(journal, u"Test7", 7, u"Login load");
  (*test.fields)[u"TS_TYPE"] = _variant_t(u"morne-xp-test");
  const _variant_t object = kxtest::Dispatch(test.object);
  std::u16string path = u"C:\\t";
  try {
    // path is both input and output: it comes in as the test's folder and is extended by the
    // virtual user's. The call raises here because that folder does not exist yet.
    VirtualUserFolder(object, path);
    ADD_FAILURE() << "no failure without the folder";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"Error: <Login load> test does not have associated Virtual User.\r\nTo associate Virtual User with "
              u"current test, use Brindle\u00AE Orvane tool.");
  }
  // CreateDirectoryW makes one level at a time, so the parent comes first.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\t", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\t\\vuser7", nullptr));
  // Set again, so the result does not depend on what the failed call left in it.
  path = u"C:\\t";
  VirtualUserFolder(object, path);
  // The folder's name is vuser followed by the test's number, 7.
  EXPECT_EQ(path, u"C:\\t\\vuser7");
  path = u"C:\\t\\vuser7\\";
  RemoveVirtualUserFolder(object, path);
  // Removal takes off the last folder and keeps the backslash before it.
  EXPECT_EQ(path, u"C:\\t\\");
  // Another test type keeps its path.
  (*test.fields)[u"TS_TYPE"] = _variant_t(u"MANUAL");
  path = u"C:\\x";
  // C:\x was not made, yet nothing is raised: the folder is required only for the load test's
  // type.
  VirtualUserFolder(object, path);
  EXPECT_EQ(path, u"C:\\x");
}

TEST_F(EntityLookupTest, TheCurrentUserIsTheConnections) {
  connection.state->userName = u"alice";
  std::u16string name = u"before";
  GetCurrentUserName(name);
  EXPECT_EQ(name, u"alice");
  // Without a connection the name becomes empty, rather than keeping the alice of the call before.
  State().connection.Clear();
  GetCurrentUserName(name);
  EXPECT_EQ(name, u"");
}

}  // namespace
