// The test and query exports' lines in the log of exported calls (a program of its own: the log is
// made once per process, from the settings of the first test that writes).
#include <gtest/gtest.h>

#include <string>

#include "exports_fixture.h"
#include "kx/files.h"
#include "log/api_call_log.h"
#include "support/log_files.h"

namespace {

using kxtest::Dispatch;
using kxtest::FakeEntity;
using kxtest::LateCall;

class ExportsLogTest : public brisquet_test::ExportsTest {
 protected:
  std::string Log() {
    std::string all;
    for (const std::string& line : kxtest::LinesOf(ApiCallLog().CurrentFileName())) all += line + "\n";
    return all;
  }
};

TEST_F(ExportsLogTest, TheLinesOfTheValueTheSubjectPathAndTheTestSetsExports) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
  kxtest::SetProductSetting(u"KX_CLNT_DEBUG", u"MASK", u"ALL");
  kxtest::SetProductSetting(u"KX_CLNT_DEBUG", u"PATH", u"C:\\Logs");

  // A value read, and one whose test cannot be read: the closing lines on both paths.
  FakeEntity test(journal, u"Test", 57);
  (*test.fields)[u"TS_NAME"] = _variant_t(u"Login");
  tests.items[57] = Dispatch(test.object);
  char buffer[1024];
  EXPECT_EQ(KxAPI_GetTestValue(57, "TS_NAME", buffer), 0);
  EXPECT_EQ(KxAPI_GetTestValue(58, "TS_TYPE", buffer), 2);
  // A subject path found, then found in the cache.
  tests.newList = [&](const kxtest::Conditions&) { return std::vector<_variant_t>{Dispatch(test.object)}; };
  int32_t key = -1;
  EXPECT_EQ(KxAPI_FindTestBySubjectPath("[kx]\\Subject\\A\\Login", &key), 0);
  EXPECT_EQ(KxAPI_FindTestBySubjectPath("Subject\\A\\Login", &key), 0);
  // The test sets of a test without a connection.
  State().connection = _variant_t();
  int32_t length = 100;
  EXPECT_EQ(KxAPI_GetCyclesForTestEx(42, buffer, &length), 1);
  // A locked test whose AutoUnlock cannot be read.
  State().connection = _variant_t(static_cast<IDispatch*>(connection.object));
  test.object->Fail(u"AutoUnlock", E_FAIL, u"no such member").Value(u"IsLocked", _variant_t(false));
  test.object->OnMethod(u"Post", [](LateCall&) { return _variant_t(); });
  EXPECT_EQ(KxAPI_SetTestValue(57, "TS_STATUS", "Ready"), 0);

  const std::string log = Log();
  for (const char* line : {"GetTestValue Started:", "FieldName = TS_NAME Value = Login", "GetTestValue Ended:",
                           "FieldName = TS_TYPE Value = ", "KxAPI_FindTestBySubjectPath Started:",
                           "SubjectPath = [kx]\\Subject\\A\\Login", "tname = Login spath = Subject\\A",
                           "TestKey = 57", "Found in cache. TestKey = 57", "KxAPI_FindTestBySubjectPath Ended:",
                           "KxAPI_GetCyclesForTestEx Started:", "Test Key=42 Buf size=100", "KxAPI_OBJNOTINITIALIZED",
                           "Exception in AutoUnlock: no such member"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // The failing read closes its block too: two ends for two starts.
  size_t ends = 0;
  const std::string end = "GetTestValue Ended:";
  for (size_t at = log.find(end); at != std::string::npos; at = log.find(end, at + 1)) ++ends;
  EXPECT_EQ(ends, 2u);
}

}  // namespace
