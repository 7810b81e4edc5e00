// The current-context exports' lines in the log of exported calls.
#include <gtest/gtest.h>

#include <string>

#include "exports_fixture.h"
#include "kx/files.h"
#include "log/api_call_log.h"
#include "support/log_files.h"

namespace {

using kxtest::Dispatch;
using kxtest::FakeEntity;

class ContextLogTest : public brisquet_test::ExportsTest {
 protected:
  std::string Log() {
    std::string all;
    for (const std::string& line : kxtest::LinesOf(ApiCallLog().CurrentFileName())) all += line + "\n";
    return all;
  }
};

TEST_F(ContextLogTest, AClosedProjectWritesItsMessageAndNoEndMarker) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
  kxtest::SetProductSetting(u"KX_CLNT_DEBUG", u"MASK", u"ALL");
  kxtest::SetProductSetting(u"KX_CLNT_DEBUG", u"PATH", u"C:\\Logs");

  connection.state->projectConnected = false;
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(KxAPI_CurrentTest(7, &out), 1);
  std::string log = Log();
  for (const char* line : {"KxAPI_CurrentTest with TestKey=7 Started:", "KxAPI_CurrentTest no connection available"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("Ended"), std::string::npos) << log;

  // An open project: the run's end text keeps its blank.
  connection.state->projectConnected = true;
  FakeEntity run(journal, u"Run", 12);
  kxtest::FakeFactory runs(journal, u"Runs");
  runs.items[12] = Dispatch(run.object);
  Serve(u"RunFactory", runs.object);
  EXPECT_EQ(KxAPI_CurrentRun(12, &out), 0);
  VariantClear(&out);
  log = Log();
  for (const char* line : {"KxAPI_CurrentRun RunKey=12 Started:", "KxAPI_CurrentRun  Ended:"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

}  // namespace
