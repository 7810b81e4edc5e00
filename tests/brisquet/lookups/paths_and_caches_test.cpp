// The folder mappings of a Unix server, the repository prefixes and the result marker, the quoting
// of filter and SQL values, and the session caches with their clean-up.
#include <gtest/gtest.h>

#include "lookup_fixture.h"
#include "lookups/current_run.h"
#include "lookups/path_resolution.h"
#include "lookups/quoting.h"
#include "lookups/session_caches.h"
#include "lookups/session_objects.h"
#include "text/exceptions.h"

namespace {

using kxtest::FakeEntity;
using kxtest::FakeFactory;

class PathsAndCachesTest : public brisquet_test::LookupTest {};

// Covers the whole way of a mapping: the server must say it is a Unix server, the numbered
// settings are read into "server=client" entries, and the two conversions swap the folder at the
// start of a path. Path resolution counts as inactive until the server has been asked.
TEST_F(PathsAndCachesTest, FolderMappingsMapBothWays) {
  // Number 1 is left out on purpose. Reading stops at the first missing number, so entry 2 is not
  // reached and must not appear among the mappings below.
  connection.state->params = {{u"UNIX_SERVER", u"Y"},
                              {u"FOLDER_MAPPING_0", u"/u01/tests->X:\\tests"},
                              {u"FOLDER_MAPPING_2", u"/never->Z:\\read"}};
  CPathResolution& resolution = *PathResolution();
  EXPECT_FALSE(resolution.IsPathResolutionActive());
  ASSERT_TRUE(resolution.IsUnixServer(connection.object));
  resolution.LoadFolderMappings(connection.object);
  EXPECT_EQ(resolution.Mappings(), StringList{u"/u01/tests=X:\\tests"});
  // Towards the client the rest of the path changes its separators too: "/u01/tests" becomes
  // "X:\tests" and "/a/b" becomes "\a\b".
  EXPECT_EQ(resolution.ToClientPath(u"/u01/tests/a/b"), u"X:\\tests\\a\\b");
  // Towards the server only the folder is swapped; the rest keeps its backslash, hence the mixed
  // "/u01/tests\a".
  EXPECT_EQ(resolution.ToServerPath(u"X:\\tests\\a"), u"/u01/tests\\a");
  // A path under no mapped folder comes back unchanged in both directions, its separators
  // included.
  EXPECT_EQ(resolution.ToClientPath(u"/u02/a"), u"/u02/a");
  EXPECT_EQ(resolution.ToServerPath(u"Y:\\a"), u"Y:\\a");
  // Exactly "Y" only.
  connection.state->params[u"UNIX_SERVER"] = u"y";
  EXPECT_FALSE(resolution.IsUnixServer(connection.object));
}

// A value is split at its first "->", so a server folder may hold a "-"; without "->" the older
// form "<server>-<one character><client>" still reads.
TEST_F(PathsAndCachesTest, AMappingSplitsAtItsArrow) {
  connection.state->params = {{u"FOLDER_MAPPING_0", u"/u01/my-tests->Y:\\t"}, {u"FOLDER_MAPPING_1", u"/srv->Q:\\s"},
                              {u"FOLDER_MAPPING_2", u"/old->W:\\o"}};
  CPathResolution& resolution = *PathResolution();
  resolution.LoadFolderMappings(connection.object);
  // The entries come out ordered by server folder, not by setting number: "/old" is number 2 but
  // stands first.
  EXPECT_EQ(resolution.Mappings(), (StringList{u"/old=W:\\o", u"/srv=Q:\\s", u"/u01/my-tests=Y:\\t"}));
  EXPECT_EQ(resolution.ToClientPath(u"/u01/my-tests/a"), u"Y:\\t\\a");
  connection.state->params = {{u"FOLDER_MAPPING_0", u"/legacy-+L:\\l"}};
  // A second load replaces the list instead of adding to it, so the three earlier mappings are
  // gone.
  resolution.LoadFolderMappings(connection.object);
  EXPECT_EQ(resolution.Mappings(), StringList{u"/legacy=L:\\l"});
}

TEST_F(PathsAndCachesTest, TheClientPathIntoACallersBuffer) {
  connection.state->params = {{u"FOLDER_MAPPING_0", u"/u01->X:\\u"}};
  PathResolution()->LoadFolderMappings(connection.object);
  const std::string path = "/u01/a/b-and-more";
  char buffer[64];
  // The length goes in as the size of the buffer and comes back as the number of bytes written,
  // terminator included.
  int32_t length = sizeof buffer;
  ToClientPathBuffer(path.data(), 6, &length, buffer);
  EXPECT_STREQ(buffer, "X:\\u\\a");
  EXPECT_EQ(length, 7);
  // With room for 4 bytes the result is cut to 3 characters and still terminated. The length then
  // tells what was written, not what the full path would need.
  length = 4;
  ToClientPathBuffer(path.data(), static_cast<int32_t>(path.size()), &length, buffer);
  EXPECT_STREQ(buffer, "X:\\");
  EXPECT_EQ(length, 4);
}

TEST(PathTextTest, PrefixesAndMarkers) {
  // The prefix goes only at the start of the text, in either letter case, together with a
  // backslash right after it if there is one. In the last case it stands further on and stays.
  const struct {
    const char16_t* in;
    const char16_t* out;
  } prefixes[] = {{u"[KX]\\Tests\\a", u"Tests\\a"}, {u"[kx]Tests", u"Tests"}, {u"[ZN]\\a", u"a"},
                  {u"[zn]a", u"a"},                 {u"Tests\\[kx]", u"Tests\\[kx]"}};
  for (const auto& c : prefixes) EXPECT_EQ(StripRepositoryPrefix(c.in), c.out);
  // The marker is cut at the end of the text; with more text after it, as in the second case, the
  // value is left whole.
  const struct {
    const char16_t* in;
    const char16_t* out;
  } markers[] = {{u"C:\\res<[exp]>", u"C:\\res"}, {u"a<[EXP]>b", u"a<[EXP]>b"}, {u"plain", u"plain"}};
  for (const auto& c : markers) EXPECT_EQ(StripExpMarker(c.in), c.out);
}

TEST(QuotingTest, AValueCanNeverAddACondition) {
  EXPECT_EQ(FilterValueQuoted(u"Smoke", u'"'), u"\"Smoke\"");
  EXPECT_EQ(FilterValueQuoted(u"it's", u'"'), u"\"it's\"");
  // The asked-for apostrophes give way to double quotes when the value holds an apostrophe itself,
  // because it would otherwise end the quoted value early.
  EXPECT_EQ(FilterValueQuoted(u"it's", u'\''), u"\"it's\"");
  EXPECT_EQ(FilterValueQuoted(u"Smoke", u'\''), u"'Smoke'");
  // Quotes and backslashes inside the value each get a backslash in front. Without the second
  // rule, a backslash at the end of a value would swallow the closing quote.
  EXPECT_EQ(FilterValueQuoted(u"a\"b\\c", u'"'), u"\"a\\\"b\\\\c\"");
  EXPECT_EQ(SqlText(u"O'Brien"), u"'O''Brien'");
  EXPECT_EQ(SqlIdentifier(u"TS_USER_01"), u"TS_USER_01");
  // A column name stands in the SQL without quotes, so it cannot be escaped; what is not a plain
  // identifier, the empty text included, throws instead.
  EXPECT_THROW(SqlIdentifier(u"TS_NAME = 1 OR 1"), Exception);
  EXPECT_THROW(SqlIdentifier(u""), Exception);
}

TEST_F(PathsAndCachesTest, TestClientPaths) {
  PutTestClientPath(4, u"C:\\a");
  PutTestClientPath(5, u"C:\\b");
  PutTestClientPath(4, u"C:\\c");
  // This entry has the path of test 5 but a key that is no number; the search must still answer 5.
  State().testClientPaths->push_back(u"x=C:\\b");
  EXPECT_EQ(GetTestClientPath(4), u"C:\\c");
  EXPECT_EQ(GetTestClientPath(6), u"");
  EXPECT_EQ(FindTestByClientPath(u"c:\\B"), 5);
  // The second put for test 4 replaced its path, so the old one finds nothing.
  EXPECT_EQ(FindTestByClientPath(u"C:\\a"), -1);
}

// A flush that fails while the caches are cleared is logged and the run dropped; the list cursor
// is emptied all the same.
TEST_F(PathsAndCachesTest, ClearingTheCachesSurvivesAFailingFlush) {
  kxtest::FakeRun run(journal, 3);
  CurrentRun().add_step(kxtest::Dispatch(run.run.object), u"s", u"", u"", u"", 0, -50, 1.0);
  *run.postFailures = 1;
  State().testSetIds = {u"a=1"};
  State().createdRuns = {u"2=2"};
  State().attachmentPaths = {u"3=C:\\f"};
  State().guiAges = {u"c:\\g=1"};
  PutTestClientPath(4, u"C:\\a");
  State().testsCache->Add(u"Subject\\T=4");
  // The cursor gets a value first, so that finding it empty afterwards proves it was cleared.
  State().listCursor = kxtest::Dispatch(connection.object);
  ClearApiCaches();
  // The held step is tried exactly once; after the failure there is no second attempt.
  EXPECT_EQ(journal->Matching("StepList1.Post").size(), 1u);
  EXPECT_EQ(Session().currentRun, nullptr);
  EXPECT_EQ(State().listCursor.vt, VT_EMPTY);
  EXPECT_TRUE(State().testSetIds.empty());
  EXPECT_TRUE(State().createdRuns.empty());
  EXPECT_TRUE(State().attachmentPaths.empty());
  EXPECT_TRUE(State().guiAges.empty());
  EXPECT_TRUE(State().testClientPaths->empty());
  EXPECT_TRUE(State().testsCache->LockList().empty());
  // Each LockList here is paired with an UnlockList, even where only the emptiness is looked at.
  State().testsCache->UnlockList();
  // The next step makes a new current run.
  EXPECT_EQ(CurrentRun().add_step(kxtest::Dispatch(run.run.object), u"s", u"", u"", u"", 0, -50, 1.0), 1);
}

// Test 9 goes in before test 4, so the expected calls show that the order is that of adding, not
// of ids or paths. Each test is fetched from the factory by its id and refreshed, and the cache is
// empty afterwards.
TEST_F(PathsAndCachesTest, CleaningTheTestsCacheRefreshesEachTestOnceInOrder) {
  FakeFactory tests(journal, u"Tests");
  FakeEntity first(journal, u"Test4", 4);
  FakeEntity second(journal, u"Test9", 9);
  tests.items[4] = kxtest::Dispatch(first.object);
  tests.items[9] = kxtest::Dispatch(second.object);
  Serve(u"TestFactory", tests.object);
  State().testsCache->Add(u"S\\b=9");
  State().testsCache->Add(u"S\\a=4");
  CleanUpTestsCache();
  EXPECT_EQ(journal->Matching("Test"),
            (std::vector<std::string>{"Tests.Item[9]", "Test9.Refresh()", "Tests.Item[4]", "Test4.Refresh()"}));
  EXPECT_TRUE(State().testsCache->LockList().empty());
  State().testsCache->UnlockList();
}

}  // namespace
