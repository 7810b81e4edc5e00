// Where a root loads its sections, and how long its callers wait: the load-mode rule and the load
// time-out of the client setting.
#include <gtest/gtest.h>

#include "customization/load_mode.h"
#include "customization/load_timeout.h"
#include "kx/codepage.h"
#include "runtime/constants/module_values.h"

namespace {

constexpr CustomizationLoadMode kSync = CustomizationLoadMode::kSynchronous;
constexpr CustomizationLoadMode kBackground = CustomizationLoadMode::kBackground;

struct ModeCase {
  const char16_t* clientType;
  const char16_t* site;
  const char16_t* project;  // null: the project's parameters cannot be had
  CustomizationLoadMode expected;
};

TEST(DecideLoadModeTest, FollowsTheClientTypeThenTheProjectParameterThenTheSiteParameter) {
  const ModeCase cases[] = {
      // The object model's default client type loads synchronously whatever the parameters say.
      {u"Marvalis", nullptr, nullptr, kSync},
      {u"mARVALIS", u"N", u"N", kSync},
      // Another client: the site parameter decides while the project says nothing.
      {u"Zenthra Client UI", u"Y", nullptr, kSync},
      {u"Zenthra Client UI", u"y", u"", kSync},
      {u"Zenthra Client UI", u"N", nullptr, kBackground},
      {u"Zenthra Client UI", nullptr, nullptr, kBackground},
      {u"Zenthra Client UI", u"YES", nullptr, kBackground},
      // A project parameter that is not empty decides alone.
      {u"Zenthra Client UI", u"Y", u"N", kBackground},
      {u"Zenthra Client UI", u"N", u"Y", kSync},
      {u"Zenthra Client UI", nullptr, u"y", kSync},
      {u"Other", u"Y", u"anything", kBackground},
      // No client type at all is not the default one.
      {nullptr, nullptr, nullptr, kBackground},
      {u"", u"Y", nullptr, kSync},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(Global::DecideLoadMode(c.clientType, c.site, c.project), c.expected)
        << "client " << (c.clientType ? KxToUtf8(c.clientType) : "<null>") << ", site "
        << (c.site ? KxToUtf8(c.site) : "<null>") << ", project " << (c.project ? KxToUtf8(c.project) : "<null>");
  }
}

TEST(CustomizationLoadTimeoutTest, IsTheSettingInMillisecondsButNeverBelowOneMinute) {
  const struct {
    const char16_t* setting;
    DWORD expected;
  } cases[] = {
      {nullptr, 60000},  {u"", 60000},          {u"5000", 60000},    {u"0", 60000},
      {u"-90000", 60000}, {u"not a number", 60000}, {u"60000", 60000}, {u"60001", 60001},
      {u"90000", 90000},  {u"  120000ms", 120000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Global::CustomizationLoadTimeoutOf(c.setting), c.expected)
        << (c.setting ? KxToUtf8(c.setting) : "<null>");
  }
}

}  // namespace

namespace {

TEST(CustomizationLoadTimeoutTest, IsReadFromTheClientSettingsOncePerProcess) {
  CIniFile::KeyMap& section = ModuleClientSettings().Section(Global::kConfigurationSection);
  section[CBstr(u"SemaphoreTimeout")] = CBstr(u"90000");
  EXPECT_EQ(Global::CustomizationLoadTimeout(), 90000u);
  section[CBstr(u"SemaphoreTimeout")] = CBstr(u"5000");
  EXPECT_EQ(Global::CustomizationLoadTimeout(), 90000u);
  section.erase(CBstr(u"SemaphoreTimeout"));
}

}  // namespace
