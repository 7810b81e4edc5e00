// The test-set id of a test-set argument: by folder path from version 800, by name below it; the
// cache of found ids; the default test set's name.
#include "lookups/test_set_lookup.h"

#include <gtest/gtest.h>

#include "lookup_fixture.h"

namespace {

using kxtest::Conditions;
using kxtest::FakeEntity;
using kxtest::FakeFactory;
using kxtest::LateCall;
using kxtest::LateFailure;

// The failure the fake tree raises for a path it does not know. The look-up answers it by
// refreshing the parent folder and asking again.
constexpr HRESULT kNodeNotFound = static_cast<HRESULT>(0x800403FF);

// Builds a small tree: "Folder" with "Folder\Sub" below it, and the unattached node beside them.
// The flag known says whether Sub is visible from the start; if not, it appears only after Folder
// has been refreshed.
class TestSetLookupTest : public brisquet_test::LookupTest {
 protected:
  void SetUp() override {
    brisquet_test::LookupTest::SetUp();
    manager = kxtest::LateObject::Make(u"Manager", journal);
    Serve(u"TestSetTreeManager", manager);
    Serve(u"TestSetFactory", rootSets.object);
    folder = kxtest::LateObject::Make(u"Folder", journal);
    folder->OnMethod(u"Refresh", [this](LateCall&) { refreshed = true; return _variant_t(); });
    node = kxtest::LateObject::Make(u"Sub", journal);
    node->Value(u"TestSetFactory", _variant_t(static_cast<IDispatch*>(subSets.object)));
    unattached = kxtest::LateObject::Make(u"Unattached", journal);
    unattached->Value(u"TestSetFactory", _variant_t(static_cast<IDispatch*>(unattachedSets.object)));
    manager->Value(u"Unattached", _variant_t(static_cast<IDispatch*>(unattached)));
    manager->OnGet(u"NodeByPath", [this](LateCall& call) {
      const std::u16string path = call.Text(0);
      if (path == u"Folder") return _variant_t(static_cast<IDispatch*>(folder));
      if (path == u"Folder\\Sub" && (known || refreshed)) return _variant_t(static_cast<IDispatch*>(node));
      throw LateFailure{kNodeNotFound, u"Node not found"};
    });
    // Both sets are listed whatever the filter asks, and the one whose name differs only in case
    // comes first. An answer of 44 therefore shows that the look-up compares the names itself,
    // letter case included.
    const auto sets = [this](const Conditions&) {
      return std::vector<_variant_t>{_variant_t(static_cast<IDispatch*>(other.object)),
                                     _variant_t(static_cast<IDispatch*>(regression.object))};
    };
    subSets.newList = sets;
    unattachedSets.newList = sets;
  }

  CComPtr<kxtest::LateObject> manager, folder, node, unattached;
  FakeFactory rootSets{journal, u"TestSets"};
  FakeFactory subSets{journal, u"SubSets"};
  FakeFactory unattachedSets{journal, u"UnattachedSets"};
  FakeEntity other{journal, u"Other", 43, u"regression"};
  FakeEntity regression{journal, u"Regression", 44, u"Regression"};
  bool known = true;
  bool refreshed = false;
};

TEST_F(TestSetLookupTest, AFolderPathIsLookedUpUnderItsNodeAndCached) {
  // The argument is split at its last backslash: "Folder\Sub" goes to the tree and "Regression"
  // becomes the filter on that node's test sets.
  EXPECT_EQ(get_cycle_id(u"Folder\\Sub\\Regression"), 44);
  EXPECT_EQ(subSets.conditions, (Conditions{{u"CY_CYCLE", u"\"Regression\""}}));
  EXPECT_EQ(journal->Matching("Manager.NodeByPath"), std::vector<std::string>{"Manager.NodeByPath[Folder\\Sub]"});
  // Emptied so that the next look-up can be shown to make no call at all. The cache ignores letter
  // case, unlike the comparison of listed names, and keeps the spelling of the first request.
  journal->Clear();
  EXPECT_EQ(get_cycle_id(u"folder\\sub\\regression"), 44);
  EXPECT_TRUE(journal->Calls().empty());
  EXPECT_EQ(State().testSetIds, StringList{u"Folder\\Sub\\Regression=44"});
}

TEST_F(TestSetLookupTest, AnUnknownFolderRefreshesItsParentAndListsUnfiltered) {
  // The path fails at first, the parent "Folder" is fetched and refreshed, and the second request
  // for the path succeeds.
  known = false;
  EXPECT_EQ(get_cycle_id(u"Folder\\Sub\\Regression"), 44);
  EXPECT_TRUE(refreshed);
  // After a refresh the list is asked for without a condition, so the name has to be picked from
  // all the sets of the node.
  EXPECT_TRUE(subSets.conditions.empty());
  EXPECT_EQ(journal->Matching("SubSets.NewList"), std::vector<std::string>{"SubSets.NewList()"});
}

TEST_F(TestSetLookupTest, UnattachedListsTheUnattachedTestSets) {
  EXPECT_EQ(get_cycle_id(u"Unattached\\Regression"), 44);
  // The word "Unattached" in place of a folder leads to the manager's own unattached node, and the
  // list call carries a marker argument instead of a filter.
  EXPECT_EQ(journal->Matching("UnattachedSets.NewList"),
            std::vector<std::string>{"UnattachedSets.NewList([unattached])"});
  // The list is not empty here, but no name in it fits, which gives -1 rather than the first set.
  EXPECT_EQ(get_cycle_id(u"Unattached\\Missing"), -1);
}

TEST_F(TestSetLookupTest, ABareNameIsTheDefaultTestSetOrNoneAndIsNeverCached) {
  // 0 is a real answer, the default test set, and only -1 means not found; callers must keep the
  // two apart.
  EXPECT_EQ(get_cycle_id(u"default"), 0);
  EXPECT_EQ(get_cycle_id(u"other"), -1);
  EXPECT_TRUE(State().testSetIds.empty());
}

TEST_F(TestSetLookupTest, Below800TheWholeArgumentIsTheFilter) {
  State().version = 700;
  rootSets.newList = [this](const Conditions&) {
    // This way of looking up gets the id as a field of the listed test set, so the field is added
    // here; the tests by folder path do without it.
    regression.fields->emplace(u"CY_CYCLE_ID", _variant_t(44L));
    return std::vector<_variant_t>{_variant_t(static_cast<IDispatch*>(regression.object))};
  };
  EXPECT_EQ(get_cycle_id(u"Regression"), 44);
  EXPECT_EQ(rootSets.conditions, (Conditions{{u"CY_CYCLE", u"\"Regression\""}}));
}

// A quote or backslash in the name cannot close the condition and add another.
TEST_F(TestSetLookupTest, ANameWithAQuoteGoesInTheEscapedForm) {
  // Each inner quote gets a backslash, so the text stays one value of the one condition. The
  // result is not looked at, since only the filter matters here.
  get_cycle_id(u"Folder\\Sub\\Re\" OR \"x");
  EXPECT_EQ(subSets.conditions, (Conditions{{u"CY_CYCLE", u"\"Re\\\" OR \\\"x\""}}));
  State().version = 700;
  // Below 800 a backslash does not separate folders: the whole "a\b" is the name, with the
  // backslash doubled in the filter.
  get_cycle_id(u"a\\b");
  EXPECT_EQ(rootSets.conditions, (Conditions{{u"CY_CYCLE", u"\"a\\\\b\""}}));
}

TEST_F(TestSetLookupTest, TheDefaultNameIsJapaneseWhenSuchATestSetExists) {
  std::u16string name;
  // No test set is served yet, so the plain name is the answer. The return value is 0 in each case
  // of this test; only the name tells which was chosen.
  EXPECT_EQ(DefaultTestSetName(name), 0);
  EXPECT_EQ(name, u"default");
  rootSets.newList = [this](const Conditions& conditions) {
    EXPECT_EQ(conditions.at(u"CY_CYCLE"), std::u16string(u"\"") + kJapaneseDefaultTestSetName + u"\"");
    // The set handed back is named "Regression": that the filter finds something is enough, and
    // its name is not compared.
    return std::vector<_variant_t>{_variant_t(static_cast<IDispatch*>(regression.object))};
  };
  State().version = 1000;
  EXPECT_EQ(DefaultTestSetName(name), 0);
  EXPECT_EQ(name, kJapaneseDefaultTestSetName);
  // Up to 920 a query decides.
  State().version = 900;
  connection.state->table = {{u"CY_CYCLE"}, {{_variant_t(kJapaneseDefaultTestSetName)}}};
  EXPECT_EQ(DefaultTestSetName(name), 0);
  EXPECT_EQ(name, kJapaneseDefaultTestSetName);
  EXPECT_EQ(journal->Matching("Command.CommandText").back(),
            "Command.CommandText=SELECT CY_CYCLE FROM CYCLE WHERE CY_CYCLE = '\xE6\xA8\x99\xE6\xBA\x96\xE8\xA8\xAD\xE5\xAE\x9A'");
  // The version stays at 900 and only the row goes, so the change back to "default" comes from the
  // query's empty result.
  connection.state->table.rows.clear();
  EXPECT_EQ(DefaultTestSetName(name), 0);
  EXPECT_EQ(name, u"default");
}

// An argument is either a bare name or a braced text with a name and a designator. The designator
// "12~3" belongs to test 12, so it is kept for 12, and for -1, which accepts any test. For 13 it
// is dropped while the name "Smoke" is still returned.
TEST_F(TestSetLookupTest, ATestSetArgumentDropsADesignatorOfAnotherTest) {
  std::u16string name;
  _variant_t designator;
  ParseTestSetArgument(u"Regression", 12, name, designator);
  EXPECT_EQ(name, u"Regression");
  EXPECT_EQ(designator.vt, VT_EMPTY);
  const struct {
    int32_t expectedTest;
    // The dropped case runs last, right after a kept one, so it also shows that an old designator
    // is cleared from the reused variable.
    bool kept;
  } cases[] = {{12, true}, {-1, true}, {13, false}};
  for (const auto& c : cases) {
    ParseTestSetArgument(u"{test_set: \"Smoke\", testcycle_id: \"12~3\"}", c.expectedTest, name, designator);
    EXPECT_EQ(name, u"Smoke");
    EXPECT_EQ(designator.vt == VT_EMPTY, !c.kept) << c.expectedTest;
  }
}

}  // namespace
