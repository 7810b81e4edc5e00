// KxAPI_InitKxClient's lines in the log of exported calls (a program of its own: the log is made
// once per process, from the settings of the first test that writes).
#include <gtest/gtest.h>

#include <string>

#include "kx/files.h"
#include "kxapi.h"
#include "log/api_call_log.h"
#include "support/brisquet/fake_connection.h"
#include "support/brisquet/fresh_flat_api.h"
#include "support/log_files.h"

namespace {

class InitClientLogTest : public kxtest::FreshFlatApi {};

TEST_F(InitClientLogTest, TheNamesAreLoggedAndThePasswordNever) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
  kxtest::SetProductSetting(u"KX_CLNT_DEBUG", u"MASK", u"ALL");
  kxtest::SetProductSetting(u"KX_CLNT_DEBUG", u"PATH", u"C:\\Logs");
  kxtest::FakeConnection connection(std::make_shared<kxtest::LateJournal>());
  VARIANT hosted;
  VariantInit(&hosted);
  hosted.vt = VT_DISPATCH;
  hosted.pdispVal = connection.object;
  EXPECT_EQ(KxAPI_InitKxClient(hosted, "qa-host", "ann", "Pa55-word", "QA", "Billing", nullptr), 0);

  const std::vector<std::string> lines = kxtest::LinesOf(ApiCallLog().CurrentFileName());
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  EXPECT_NE(all.find("KxAPI_InitKxClient Started:"), std::string::npos) << all;
  EXPECT_NE(all.find("Server: qa-host, User: ann, Domain: QA, Project: Billing"), std::string::npos) << all;
  EXPECT_NE(all.find("KxAPI_InitKxClient Ended:"), std::string::npos) << all;
  EXPECT_EQ(all.find("Pa55-word"), std::string::npos) << all;
}

}  // namespace
