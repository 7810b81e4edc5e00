/*
 * Writes the MASK, PATH and MAX LINES settings, builds a logger from them and reads its state
 * back. A logger takes its settings when it is made, so each test must store them before it asks
 * for one. The first tests make a fresh logger per case through MakeApiCallLogFromSettings. The
 * last one goes through ApiCallLog(), whose single object lives on in the process, so its settings
 * count only if they are in place before the first call.
 */
#include "log/api_call_log.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brisquet/log/api_call_log_fixture.h"

namespace {

using apilog::kFolder;
using kxtest::FilesIn;
using kxtest::LinesOf;

constexpr char16_t kSection[] = u"KX_CLNT_DEBUG";

// std::nullopt stands for a setting that is absent, as opposed to one holding an empty text.
void SetApiLogSetting(const char16_t* name, std::optional<std::u16string> value, HKEY root = HKEY_CURRENT_USER) {
  kxtest::SetProductSetting(kSection, name, std::move(value), root);
}

class ApiCallLogSettingsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(apilog::PrepareLogFolder()); }
};

TEST_F(ApiCallLogSettingsTest, OnlyMaskAllOnAnExistingFolderLogs) {
  struct Case {
    const char* what;
    std::optional<std::u16string> mask;
    HKEY root;
    std::u16string path;
    bool enabled;
  } cases[] = {
      {"mask missing", std::nullopt, HKEY_CURRENT_USER, u"C:\\Logs\\", false},
      {"None", u"None", HKEY_CURRENT_USER, u"C:\\Logs\\", false},
      {"all", u"all", HKEY_CURRENT_USER, u"C:\\Logs\\", true},
      {"ALL", u"ALL", HKEY_CURRENT_USER, u"C:\\Logs\\", true},
      {"ALL under the machine's key", u"ALL", HKEY_LOCAL_MACHINE, u"C:\\Logs\\", true},
      {"a path without its backslash", u"ALL", HKEY_CURRENT_USER, u"C:\\Logs", true},
      {"a folder that does not exist", u"ALL", HKEY_CURRENT_USER, u"C:\\Missing\\", false},
  };
  for (const Case& c : cases) {
    // Both roots are written for every case, the one not under test with std::nullopt, so a value
    // from the case before cannot answer for this one.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      SetApiLogSetting(u"MASK", root == c.root ? c.mask : std::nullopt, root);
      SetApiLogSetting(u"PATH", root == c.root ? std::optional<std::u16string>(c.path) : std::nullopt, root);
    }
    auto logger = MakeApiCallLogFromSettings();
    EXPECT_EQ(logger->Enabled(), c.enabled) << c.what;
    EXPECT_TRUE(logger->Html()) << c.what;
    // C:\Logs must come back as C:\Logs\, since file names are appended directly to the path.
    EXPECT_EQ(logger->Path().back(), u'\\') << c.what;
    EXPECT_TRUE(FilesIn(kFolder).empty()) << c.what << ": no file before the first line";
    logger->LogStart(u"X");
    // Destroying the logger ends its file before the files are counted.
    logger.reset();
    EXPECT_EQ(FilesIn(kFolder).size(), c.enabled ? 1u : 0u) << c.what;
    // The clock stands still, so the next case would use the same file name, and its check for an
    // empty folder would find this file.
    apilog::EmptyLogFolder();
  }
  EXPECT_EQ(GetFileAttributesW(u"C:\\Missing"), INVALID_FILE_ATTRIBUTES) << "nothing is ever created";
}

TEST_F(ApiCallLogSettingsTest, DefaultsWithoutSettings) {
  auto logger = MakeApiCallLogFromSettings();
  EXPECT_FALSE(logger->Enabled());
  EXPECT_EQ(logger->Path(), u"c:\\tmp\\");
  EXPECT_EQ(logger->MaxLines(), 10000);
}

TEST_F(ApiCallLogSettingsTest, LineLimitFromTheSettings) {
  struct Case {
    std::optional<std::u16string> setting;
    int32_t limit;
  } cases[] = {{u"50", 100}, {u"abc", 10000}, {std::nullopt, 10000}, {u"250", 250}, {u"99", 100}, {u"100", 100}};
  // 50 and 99 are raised to the minimum of 100, 250 is taken as it is, and a text that is no
  // number counts like a missing setting: 10000.
  for (const Case& c : cases) {
    SetApiLogSetting(u"MAX LINES", c.setting);
    EXPECT_EQ(MakeApiCallLogFromSettings()->MaxLines(), c.limit) << KxToUtf8(c.setting.value_or(u"(absent)"));
  }
}

// The only test of the program that reaches the library's instance, so that its first use is here.
TEST(ApiCallLogInstance, MadeOnceOnFirstUseFromTheSettingsOfThatMoment) {
  ASSERT_NO_FATAL_FAILURE(apilog::PrepareLogFolder());
  SetApiLogSetting(u"MASK", u"ALL");
  SetApiLogSetting(u"PATH", u"C:\\Logs");
  SetApiLogSetting(u"MAX LINES", u"500");
  // Sized before the threads start, so each thread writes its own element and no lock is needed.
  std::vector<ApiCall::TKxLoger*> seen(8, nullptr);
  {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &ApiCallLog(); });
    for (std::thread& thread : threads) thread.join();
  }
  for (ApiCall::TKxLoger* log : seen) EXPECT_EQ(log, &ApiCallLog());
  EXPECT_TRUE(ApiCallLog().Enabled());
  EXPECT_EQ(ApiCallLog().MaxLines(), 500);
  EXPECT_EQ(ApiCallLog().Path(), kFolder);
  EXPECT_TRUE(FilesIn(kFolder).empty()) << "no file before the first line";

  // The instance already exists, so turning the mask off now must not stop the lines that follow.
  SetApiLogSetting(u"MASK", u"None");
  ApiCallLog().LogFirstStart(u"Initialization");
  ApiCallLog().LogEnd(u"Initialization");
  ASSERT_EQ(FilesIn(kFolder), std::vector<std::string>{apilog::FileNameAt1731(".html")});
  // No end line is expected, because the instance is still alive when its file is read.
  EXPECT_EQ(LinesOf(ApiCallLog().CurrentFileName()),
            (std::vector<std::string>{apilog::Stamped("Start of Logfile:"), apilog::Stamped(""), "<B>",
                                      apilog::Stamped("Initialization Started:"), "</B>", "<B>",
                                      apilog::Stamped("Initialization Ended:"), "</B><br><br><br>"}));
}

}  // namespace
