// A test's name and its subject path with the name, a test-set argument's name, and the keys of a
// subject folder's tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports_fixture.h"
#include "kx/safearray.h"

namespace {

using kxtest::Dispatch;
using kxtest::FakeEntity;
using kxtest::LateCall;
using kxtest::LateObject;

// AddTest links each test to a folder through its TS_SUBJECT object, whose NodeID selects the path
// that the tree's NodePath answers.
class ContextNamesTest : public brisquet_test::ExportsTest {
 protected:
  // Test `id` named `name` in the folder of node `nodeId` (0: the root, whose path is empty).
  void AddTest(long id, const std::u16string& name, long nodeId) {
    entities.push_back(std::make_unique<FakeEntity>(journal, u"Test", id, name));
    CComPtr<LateObject> subject = LateObject::Make(u"Subject", journal);
    subject->Value(u"NodeID", _variant_t(nodeId));
    (*entities.back()->fields)[u"TS_SUBJECT"] = Dispatch(subject);
    tests.items[id] = Dispatch(entities.back()->object);
  }
  // Held by pointer, so an entity keeps its address while the vector grows.
  std::vector<std::unique_ptr<FakeEntity>> entities;
};

TEST_F(ContextNamesTest, TheSubjectPathWithTheNameOrTheNameAloneInTheRoot) {
  // Only node 4 has a path; the root's empty one must give the bare name, with no leading
  // backslash.
  tree->OnMethod(u"NodePath", [](LateCall& call) {
    return _variant_t(call.Int(0) == 0 ? u"" : call.Int(0) == 4 ? u"Subject\\A" : u"");
  });
  AddTest(5, u"T", 4);
  AddTest(6, u"Top", 0);
  // 1500 characters after the 10 of "Subject\A\" make 1510, more than the buffer takes. The answer
  // is cut to 1022 characters, which with the terminator fill 1023 of the 1024 bytes. The path
  // comes first and survives; the name loses its end.
  AddTest(7, std::u16string(1500, u'n'), 4);
  char buffer[1024];
  ASSERT_EQ(KxAPI_GetTestSubjectPathWithName(5, buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "Subject\\A\\T");
  ASSERT_EQ(KxAPI_GetTestSubjectPathWithName(6, buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "Top");
  ASSERT_EQ(KxAPI_GetTestSubjectPathWithName(7, buffer), 0) << LastError();
  EXPECT_EQ(std::string(buffer).size(), 1022u);
  EXPECT_EQ(std::string(buffer).substr(0, 10), "Subject\\A\\");

  EXPECT_EQ(KxAPI_GetTestName(5, buffer), 0);
  EXPECT_STREQ(buffer, "T");
}

// Both kinds of unreadable test give the same fixed message and leave the caller's buffer as it
// was. A missing connection is told apart by the answer 1.
TEST_F(ContextNamesTest, ATestNameThatCannotBeReadAnswers2) {
  char buffer[1024] = "unchanged";
  // An item that is no object, and an item that fails.
  tests.items[8] = _variant_t();
  EXPECT_EQ(KxAPI_GetTestName(8, buffer), 2);
  EXPECT_EQ(LastError(), "Error getting test name");
  EXPECT_EQ(KxAPI_GetTestName(9, buffer), 2);
  EXPECT_EQ(LastError(), "Error getting test name");
  EXPECT_STREQ(buffer, "unchanged");
  EXPECT_EQ(KxAPI_GetTestSubjectPathWithName(8, buffer), 2);

  State().connection = _variant_t();
  EXPECT_EQ(KxAPI_GetTestName(5, buffer), 1);
  EXPECT_STREQ(buffer, "unchanged");
}

TEST_F(ContextNamesTest, TheTestSetNameOfARecordOrAPlainNameNeedsNoConnection) {
  State().connection = _variant_t();
  State().lastError = u"kept";
  const struct {
    const char* argument;
    const char* name;
  } cases[] = {
      {"Smoke", "Smoke"},
      {"{test_set: \\00000005\\Smoke, testcycle_id: \"12~3\"}", "Smoke"},
      {"", ""},
  };
  for (const auto& one : cases) {
    // The buffer starts as "x", so the case of the empty argument passes only if the export writes
    // an empty string over it.
    char buffer[1024] = "x";
    EXPECT_EQ(KxAPI_GetTSName(one.argument, buffer), 0) << one.argument;
    EXPECT_STREQ(buffer, one.name) << one.argument;
  }
  EXPECT_EQ(LastError(), "kept");
}

class FolderContentTest : public ContextNamesTest {
 protected:
  // Node 5 at "Subject\A" with its own test factory answering `direct`.
  void SetUp() override {
    ContextNamesTest::SetUp();
    node->Value(u"Path", _variant_t(u"Subject\\A"));
    Serve(node, u"TestFactory", folderTests.object);
    CComPtr<LateObject> held(node);
    // The same node is answered whatever id is asked for, so these tests do not check the folder
    // key.
    tree->OnMethod(u"NodeById", [held](LateCall&) { return _variant_t(static_cast<IDispatch*>(held)); });
    // The ids are unsorted, so a result put into numeric order would fail the comparisons below.
    for (long id : {31, 12, 40}) items.push_back(std::make_unique<FakeEntity>(journal, u"Test", id));
  }
  // This overload hides the base fixture's two-argument Serve inside this class. The lambda holds
  // a reference of its own, which keeps the object alive as long as the member is served.
  static void Serve(LateObject* owner, const char16_t* member, IDispatch* object) {
    CComPtr<IDispatch> held(object);
    owner->OnGet(member, [held](LateCall&) { return _variant_t(static_cast<IDispatch*>(held)); });
  }
  std::vector<_variant_t> Listed() {
    std::vector<_variant_t> listed;
    for (auto& item : items) listed.push_back(Dispatch(item->object));
    return listed;
  }
  // The bounds are written only for an array of VT_I4. Another type records a failure and returns
  // an empty list before a SafeArray function touches it.
  static std::vector<LONG> Ids(const VARIANT& array, LONG* lower, LONG* upper) {
    EXPECT_EQ(array.vt, VT_ARRAY | VT_I4);
    std::vector<LONG> ids;
    if (array.vt != (VT_ARRAY | VT_I4)) return ids;
    SafeArrayGetLBound(array.parray, 1, lower);
    SafeArrayGetUBound(array.parray, 1, upper);
    for (LONG i = *lower; i <= *upper; ++i) {
      LONG id = 0;
      SafeArrayGetElement(array.parray, &i, &id);
      ids.push_back(id);
    }
    return ids;
  }
  CComPtr<LateObject> node = LateObject::Make(u"Node5", journal);
  kxtest::FakeFactory folderTests{journal, u"FolderTests"};
  std::vector<std::unique_ptr<FakeEntity>> items;
};

TEST_F(FolderContentTest, TheFolderOwnTestsInListOrder) {
  folderTests.newList = [&](const kxtest::Conditions&) { return Listed(); };
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(KxAPI_GetFolderContent(5, 0, &out), 0) << LastError();
  // Neither start value matches the expected bounds 0 and 2, so both must come from the array.
  LONG lower = 1, upper = 0;
  EXPECT_EQ(Ids(out, &lower, &upper), (std::vector<LONG>{31, 12, 40}));
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 2);
  VariantClear(&out);

  // A folder without tests still gives an array, not a null variant: it has no elements, and its
  // upper bound is one below the lower, -1.
  folderTests.newList = [](const kxtest::Conditions&) { return std::vector<_variant_t>{}; };
  ASSERT_EQ(KxAPI_GetFolderContent(5, 0, &out), 0) << LastError();
  EXPECT_TRUE(Ids(out, &lower, &upper).empty());
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, -1);
  VariantClear(&out);
}

TEST_F(FolderContentTest, TheRecursiveFormFiltersTheTestFactoryOnTheFolderAndItsSubfolders) {
  // Without a TS_SUBJECT condition this factory answers an empty list, so the ids arrive only if
  // the filter is set before the list is asked for.
  tests.newList = [&](const kxtest::Conditions& conditions) {
    return conditions.count(u"TS_SUBJECT") ? Listed() : std::vector<_variant_t>{};
  };
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(KxAPI_GetFolderContent(5, 1, &out), 0) << LastError();
  LONG lower = 1, upper = 0;
  EXPECT_EQ(Ids(out, &lower, &upper), (std::vector<LONG>{31, 12, 40}));
  // The filter text is the node's Path, Subject\A, between two carets.
  EXPECT_EQ(tests.conditions[u"TS_SUBJECT"], u"^Subject\\A^");
  VariantClear(&out);
}

TEST_F(FolderContentTest, NoConnectionObjectAnswers2WithAMessage) {
  State().connection = _variant_t();
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(KxAPI_GetFolderContent(5, 0, &out), 2);
  // VariantInit left VT_EMPTY, so the null was written by the export. Without a connection it
  // answers 2, where KxAPI_GetTestName answers 1.
  EXPECT_EQ(out.vt, VT_NULL);
  EXPECT_NE(LastError(), "");
}

}  // namespace
