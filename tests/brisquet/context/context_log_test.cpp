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

// Log() returns the whole current log file, so a later check also sees the lines of earlier calls.
// A test that wants a text to be absent has to look before another call writes it.
class ContextLogTest : public brisquet_test::ExportsTest {
 protected:
  std::string Log() {
    std::string all;
    for (const std::string& line : kxtest::LinesOf(ApiCallLog().CurrentFileName())) all += line + "\n";
    return all;
  }
};

TEST_F(ContextLogTest, TheExportsMarkersAndMessages) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
  // Both settings and the folder have to be in place before the first export runs, because the log
  // is made once per process from the settings found then.
  kxtest::SetProductSetting(u"KX_CLNT_DEBUG", u"MASK", u"ALL");
  kxtest::SetProductSetting(u"KX_CLNT_DEBUG", u"PATH", u"C:\\Logs");

  connection.state->projectConnected = false;
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(KxAPI_CurrentTest(7, &out), 1);
  // Read before the first successful call, whose "Ended:" line would otherwise be found by the
  // search for "Ended" below.
  std::string log = Log();
  for (const char* line : {"KxAPI_CurrentTest with TestKey=7 Started:", "KxAPI_CurrentTest no connection available"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // A closed project writes its message and no end marker.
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

  // A step added, one whose run cannot be read, a test name and one that cannot be read.
  kxtest::FakeRun stepRun(journal, 14);
  runs.items[14] = Dispatch(stepRun.run.object);
  _variant_t serverTime;
  // The step calls pass -1 as their time, and the log repeats that -1, not this served date, which
  // is noon of day 46000.
  serverTime.vt = VT_DATE;
  serverTime.date = 46000.5;
  connection.object->Value(u"ServerTime", serverTime);
  int32_t number = 0;
  ASSERT_EQ(KxAPI_AddStepToRunExEx(5, 14, "Login", "Passed", "ok", "C:\\t", 3, 1, -1, &number), 0);
  // Set only after the step on run 14 has gone through, since the failure is given for the member
  // Item and names no key.
  runs.object->Fail(u"Item", E_FAIL, u"Run 13 is gone");
  EXPECT_EQ(KxAPI_AddStepToRunExEx(5, 13, "Login", "Passed", "ok", "C:\\t", 3, 1, -1, &number), 2);
  FakeEntity test(journal, u"Test", 7, u"Checkout");
  tests.items[7] = Dispatch(test.object);
  char name[1024];
  ASSERT_EQ(KxAPI_GetTestName(7, name), 0);
  EXPECT_EQ(KxAPI_GetTestName(8, name), 2);

  // Each text is searched in the whole file, so the loop proves that it was written, not where or
  // how often.
  log = Log();
  for (const char* line :
       {"KxAPI_AddStepToRunExEx Started:",
        "TestKey = 5; RunKey = 14; Step name = Login; Step status = Passed; Desc = ok; Path = C:\\t; LineNumber = 3; "
        "Mode = 1; StepTime = -1",
        "Step number = 1", "KxAPI_AddStepToRunExEx Ended:",
        "Exception inside AddStepToRun. Error message = Run 13 is gone", "KxAPI_GetTestName Started:", "TestKey = 7",
        "Exception. Name = Checkout", "Exception. err_mess = Error getting test name", "KxAPI_GetTestName Ended:"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

}  // namespace
