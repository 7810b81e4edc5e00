// With the old-server switch set, every test, query and run-information export hands its arguments
// to the back end's counterpart and does nothing else; and the folder mappings of the LAN-only mode.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exports/test_exports.h"
#include "exports_fixture.h"
#include "frame/old_server.h"
#include "lookups/path_resolution.h"

namespace {

using kxtest::Dispatch;
using kxtest::FakeEntity;
using kxtest::LateCall;

// A back end that answers every counterpart with 77 and records which were asked.
class RecordingBackEnd : public OldServerBackEnd {
 public:
  // The vector is shared because the back end itself is handed over by unique_ptr; the test goes
  // on reading the names through its own pointer.
  explicit RecordingBackEnd(std::shared_ptr<std::vector<std::string>> asked) : asked_(std::move(asked)) {}
  int32_t KxAPI_CreateTest(int32_t, const char*, const char*, const char*, int32_t, char*, int32_t*) override {
    return Answer("CreateTest");
  }
  int32_t KxAPI_CreateUniqueTest(int32_t, const char*, const char*, const char*, int32_t, char*, int32_t*,
                                 char*) override {
    return Answer("CreateUniqueTest");
  }
  int32_t KxAPI_GetTestValue(int32_t, const char*, char*) override { return Answer("GetTestValue"); }
  int32_t KxAPI_FindTestBySubjectPath(const char*, int32_t*) override { return Answer("FindTestBySubjectPath"); }
  int32_t GetTestSubjectPathText(int32_t, std::u16string&) override { return Answer("GetTestSubjectPathText"); }
  int32_t KxAPI_TestListMove(int32_t, int32_t*) override { return Answer("TestListMove"); }
  int32_t KxAPI_RunQuery(const char*, int32_t*, int32_t, char*, char*, int32_t*, int32_t*) override {
    return Answer("RunQuery");
  }
  int32_t KxAPI_RunQueryEx(const char*, int32_t*, int32_t, char*, char*, int32_t*, int32_t*, const char*,
                           int32_t*) override {
    return Answer("RunQueryEx");
  }
  // Reached by the export without a length as well: the case table below calls
  // KxAPI_GetCyclesForTest and expects this name.
  int32_t KxAPI_GetCyclesForTestEx(int32_t, char*, int32_t*) override { return Answer("GetCyclesForTestEx"); }
  int32_t KxAPI_DeleteDuplicateRuns(int32_t, const char*, const char*) override {
    return Answer("DeleteDuplicateRuns");
  }
  int32_t KxAPI_CreateStepList(const char*, int32_t*) override { return Answer("CreateStepList"); }

 private:
  // Records the name and answers 77, a value that the exports' own results in these tests (0, 1, 2
  // and 556) don't use, so 77 at the caller shows that the back end's result was passed through
  // unchanged.
  int32_t Answer(const char* name) {
    asked_->push_back(name);
    return 77;
  }
  std::shared_ptr<std::vector<std::string>> asked_;
};

class OldServerExportsTest : public brisquet_test::ExportsTest {};

// Each case pairs an export call with the name the back end must record. To cover a further
// counterpart, override it in RecordingBackEnd with its own name and add a case here.
TEST_F(OldServerExportsTest, EveryExportAsksItsCounterpartOnly) {
  auto asked = std::make_shared<std::vector<std::string>>();
  // The back end has to be in place before the switch below leads the exports to it.
  SetOldServerBackEnd(std::make_unique<RecordingBackEnd>(asked));
  State().oldServer = true;
  State().version = 600;
  char buffer[1024];
  int32_t number = 0;
  int32_t length = 10;
  std::u16string text;
  const struct {
    const char* counterpart;
    std::function<int32_t()> call;
  } cases[] = {
      {"CreateTest", [&] { return KxAPI_CreateTest(1, "n", "t", "u", 0, buffer, &number); }},
      {"CreateUniqueTest", [&] { return KxAPI_CreateUniqueTest(1, "n", "t", "u", 0, buffer, &number, buffer); }},
      {"GetTestValue", [&] { return KxAPI_GetTestValue(1, "TS_NAME", buffer); }},
      {"FindTestBySubjectPath", [&] { return KxAPI_FindTestBySubjectPath("A\\b", &number); }},
      {"GetTestSubjectPathText", [&] { return GetTestSubjectPathText(1, text); }},
      {"TestListMove", [&] { return KxAPI_TestListMove(1, &number); }},
      {"RunQuery", [&] { return KxAPI_RunQuery("q", &number, 0, buffer, buffer, &length, &length); }},
      // Before the parameters are looked at.
      {"RunQueryEx",
       [&] { return KxAPI_RunQueryEx("q", &number, 0, buffer, buffer, &length, &length, "p", &number); }},
      {"GetCyclesForTestEx", [&] { return KxAPI_GetCyclesForTest(1, buffer); }},
      {"DeleteDuplicateRuns", [&] { return KxAPI_DeleteDuplicateRuns(1, "s", "r"); }},
      {"CreateStepList", [&] { return KxAPI_CreateStepList("q", &number); }},
  };
  for (const auto& c : cases) {
    // Emptied before each call, so the comparison with a one-element vector proves that the export
    // asked exactly one counterpart, once.
    asked->clear();
    EXPECT_EQ(c.call(), 77) << c.counterpart;
    EXPECT_EQ(*asked, std::vector<std::string>{c.counterpart});
  }
  // A counterpart the back end does not serve answers that it is not served.
  EXPECT_EQ(KxAPI_DeleteTest(5), 556);
  EXPECT_EQ(State().lastError, u"KxAPI_DeleteTest is not supported by the old-server back end.");
  // Checked after all the calls: none of them, the unserved one included, reached the fake
  // connection's objects.
  EXPECT_TRUE(journal->Calls().empty());
}

class MappedPathsTest : public brisquet_test::ExportsTest {
 protected:
  // The parameters must be set before the two calls that read them from the connection. A mapping
  // is written as server folder, "->", client folder, here /u01/tests to X:\tests.
  void SetUp() override {
    ExportsTest::SetUp();
    State().lanOnlyMode = 1;
    connection.state->params = {{u"UNIX_SERVER", u"Y"}, {u"FOLDER_MAPPING_0", u"/u01/tests->X:\\tests"}};
    ASSERT_TRUE(PathResolution()->IsUnixServer(connection.object));
    PathResolution()->LoadFolderMappings(connection.object);
  }
};

TEST_F(MappedPathsTest, ServerPathsAreMappedBothWays) {
  FakeEntity created(journal, u"New", 57);
  // The entity accepts a name and a Post and reports a server path with forward slashes, which the
  // exports must turn into a client path.
  created.object->OnPut(u"Name", [](LateCall&) {})
      .Value(u"FullPath", _variant_t(u"/u01/tests/Login57"))
      .Value(u"VCS", _variant_t())
      .OnMethod(u"Post", [](LateCall&) { return _variant_t(); });
  tests.object->OnMethod(u"AddItem", [&](LateCall&) { return Dispatch(created.object); });
  // The same entity is found under key 57, so reading the path later meets the object that AddItem
  // returned.
  tests.items[57] = Dispatch(created.object);
  char path[1024];
  int32_t key = 0;
  // Mode 2 too: the LAN-only mode asks for the server's path.
  ASSERT_EQ(KxAPI_CreateTest(2, "Login", "MANUAL", "bob", 0, path, &key), 0) << LastError();
  // The prefix /u01/tests becomes X:\tests, and the slash before Login57 becomes a backslash.
  EXPECT_STREQ(path, "X:\\tests\\Login57");
  ASSERT_EQ(KxAPI_GetTestFullPath(2, 57, path), 0) << LastError();
  EXPECT_STREQ(path, "X:\\tests\\Login57");
  std::u16string asked;
  // Keeps the condition filed under the empty field name, which is where the path search arrives,
  // and answers the entity as the one match.
  tests.newList = [&](const kxtest::Conditions& conditions) {
    asked = conditions.at(u"");
    return std::vector<_variant_t>{Dispatch(created.object)};
  };
  ASSERT_EQ(KxAPI_FindTestByPath(2, "X:\\tests\\Login57", &key), 0) << LastError();
  // On the way back the mapped prefix alone is replaced: X:\tests turns into /u01/tests, while the
  // rest, \Login57, keeps its backslash.
  EXPECT_EQ(asked, u"[path]/u01/tests\\Login57");
  EXPECT_EQ(key, 57);
}

}  // namespace
