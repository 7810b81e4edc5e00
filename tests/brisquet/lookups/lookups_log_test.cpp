// The look-ups' and the connect's lines in the log of exported calls (a program of its own: the log
// is made once per process, from the settings of the first test that writes).
#include <gtest/gtest.h>

#include <string>

#include "kx/files.h"
#include "log/api_call_log.h"
#include "lookup_fixture.h"
#include "lookups/current_run.h"
#include "lookups/path_resolution.h"
#include "lookups/session_caches.h"
#include "lookups/test_set_lookup.h"
#include "support/log_files.h"
#include "kxapi.h"

namespace {

using kxtest::LateCall;

class LookupsLogTest : public brisquet_test::LookupTest {
 protected:
  std::string Log() {
    std::string all;
    for (const std::string& line : kxtest::LinesOf(ApiCallLog().CurrentFileName())) all += line + "\n";
    return all;
  }
};

TEST_F(LookupsLogTest, TheLinesOfTheLookUpsTheStepsTheCachesAndTheConnect) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
  kxtest::SetProductSetting(u"KX_CLNT_DEBUG", u"MASK", u"ALL");
  kxtest::SetProductSetting(u"KX_CLNT_DEBUG", u"PATH", u"C:\\Logs");

  // A test set under a folder, found and then answered from the cache; a failing look-up.
  kxtest::FakeFactory sets(journal, u"Sets");
  kxtest::FakeEntity set(journal, u"Set", 44, u"Regression");
  sets.newList = [&](const kxtest::Conditions&) { return std::vector<_variant_t>{kxtest::Dispatch(set.object)}; };
  CComPtr<kxtest::LateObject> node = kxtest::LateObject::Make(u"Node", journal);
  node->Value(u"TestSetFactory", kxtest::Dispatch(sets.object));
  CComPtr<kxtest::LateObject> manager = kxtest::LateObject::Make(u"Manager", journal);
  manager->OnGet(u"NodeByPath", [&](LateCall& call) {
    if (call.Text(0) == u"Gone") throw kxtest::LateFailure{E_FAIL, u"tree unavailable"};
    return kxtest::Dispatch(node);
  });
  Serve(u"TestSetTreeManager", manager);
  EXPECT_EQ(get_cycle_id(u"F\\Regression"), 44);
  EXPECT_EQ(get_cycle_id(u"F\\Regression"), 44);
  EXPECT_EQ(get_cycle_id(u"Gone\\X"), -1);
  // A step with the server's time.
  _variant_t serverTime;
  serverTime.vt = VT_DATE;
  serverTime.date = 46095.5;  // 3/14/2026 12:00:00
  connection.object->Value(u"ServerTime", serverTime);
  kxtest::FakeRun run(journal, 1);
  CurrentRun().add_step(kxtest::Dispatch(run.run.object), u"s", u"", u"", u"", 0, -50, -1);
  // The caches cleared while the held step cannot be posted.
  *run.postFailures = 1;
  ClearApiCaches();
  // The connect to a Unix server.
  connection.state->connected = true;
  connection.object->OnPut(u"IgnoreHtmlFormat", [](LateCall&) {}).OnPut(u"KeepConnection", [](LateCall&) {});
  connection.state->params = {{u"UNIX_SERVER", u"Y"}};
  if (KxAPI_Connect("Billing", "", "bob", "pw") != 0) {
    char error[1024];
    KxAPI_GetLastErrorString(error);
    ADD_FAILURE() << error;
  }

  const std::string log = Log();
  for (const char* line : {
           "get_cycle_id Started:", "cycle string = F\\Regression",
           "The cycle F\\Regression is NOT inside unattached. TSPath = F. TSName = Regression", "List count = 1",
           "Test cycle found.", "The cycle F\\Regression has id = 44", "Found in cache. Result = 44",
           "get_cycle_id Ended:", "Exception inside get_cycle_id. Error string = tree unavailable",
           "Tcurr_run.add_step: setting Step Date = 3/14/2026; Time = 12:00:00", "Post failed",
           "KxAPI_Connect Started:", "get_paths_from_server Started:", "get_paths_from_server Ended:",
           "KxAPI_Connect Ended:"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("pw"), std::string::npos);
}

}  // namespace
