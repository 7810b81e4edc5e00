// Feature checks from project settings that hold group masks.
#include <gtest/gtest.h>

#include "kx/com/comptr.h"
#include "runtime/permissions/feature_checks.h"
#include "support/marvalis/framework_fakes.h"

namespace {

// One row's description of a link. The mask, privileged and nesting values matter only when
// session is true, because otherwise MakeLink creates no session to carry them.
struct LinkState {
  bool session;
  const char16_t* userMask;
  bool privileged;
  bool nesting;
  const char16_t* setting;  // the named setting, null: properties unavailable
};

// Builds a link from the row, leaving out whatever the row says is unavailable. settingName is the
// property under which the mask is stored, so the same rows can serve a setting that forbids and
// one that allows.
CComPtr<_IKxServerLinkAccess> MakeLink(const LinkState& s, const char16_t* settingName,
                                       const char16_t* disableParameter = nullptr) {
  auto link = fakes::MakeFake<fakes::Link>();
  if (s.session) {
    link->session = fakes::MakeFake<fakes::Session>();
    link->session->mask = s.userMask;
    link->session->privileged = s.privileged;
    link->session->nesting = s.nesting;
  }
  // A null setting leaves the link without any properties, while an empty text gives properties
  // whose setting is empty. The tests cover both cases.
  if (s.setting) {
    link->properties = fakes::MakeFake<fakes::Properties>();
    link->properties->values[settingName] = s.setting;
  }
  if (disableParameter) link->parameters[u"DISABLE_EXTENDED_STORAGE"] = disableParameter;
  CComPtr<_IKxServerLinkAccess> result;
  result = link;
  return result;
}

// The setting names the groups that are refused. A user passes when sharing no group with it, when
// privileged, or during a nested call. User mask "4" is group 1 and setting "8" is group 0, so
// they do not meet; "8" against "8" does.
TEST(FeatureChecksTest, IsAllowedBySettingMask) {
  struct Case {
    LinkState setup;
    bool allowed;
  } cases[] = {
      {{false, u"8", false, false, u"8"}, false},  // no session
      {{true, u"8", false, false, u""}, false},    // empty setting
      {{true, u"8", false, false, nullptr}, false},  // properties unavailable
      {{true, u"8", false, false, u"8"}, false},   // shares group 0, not privileged
      {{true, u"8", true, false, u"8"}, true},     // privileged login
      {{true, u"8", false, true, u"8"}, true},     // nested call
      {{true, u"4", false, false, u"8"}, true},    // no group in common
      {{true, u"0", false, false, u"F"}, true},
      {{true, u"01", false, false, u"8"}, true},   // only the common digits count
  };
  int index = 0;
  // The zero-based row number is added to a failure message, as the rows carry no names.
  for (const auto& c : cases) {
    SCOPED_TRACE(index++);
    CComPtr<_IKxServerLinkAccess> link = MakeLink(c.setup, u"DISABLE_COMMAND_INTERFACE");
    EXPECT_EQ(Global::IsAllowedBySettingMask(u"DISABLE_COMMAND_INTERFACE", link), c.allowed);
  }
  EXPECT_FALSE(Global::IsAllowedBySettingMask(u"DISABLE_COMMAND_INTERFACE", nullptr));
}

TEST(FeatureChecksTest, ASessionThatCannotAnswerRefuses) {
  CComPtr<_IKxServerLinkAccess> link = MakeLink({true, u"4", false, false, u"8"}, u"X");
  // Masks "4" and "8" share no group, so this link would be allowed; the refusal comes from the
  // failing session alone. The cast holds because MakeLink always puts a fake link behind the
  // interface.
  static_cast<fakes::Link*>(link.get())->session->maskResult = E_FAIL;
  EXPECT_FALSE(Global::IsAllowedBySettingMask(u"X", link));
  static_cast<fakes::Link*>(link.get())->properties->result = E_FAIL;
  EXPECT_FALSE(Global::IsAllowedBySettingMask(u"X", link));
}

// Here a shared group grants access, the reverse of IsAllowedBySettingMask. Independently of
// groups, the parameter value "N" in either case also grants it, while "No", "Y", an empty text or
// an absent parameter does not.
TEST(FeatureChecksTest, ExtendedStorage) {
  struct Case {
    LinkState setup;
    const char16_t* disable;  // DISABLE_EXTENDED_STORAGE
    // Expected answer of the group check alone. With a session, allowed is true when this is true
    // or when the parameter is "N"; without a session even "N" does not help, as the first row
    // shows.
    bool byGroups;
    bool allowed;
  } cases[] = {
      {{false, u"8", true, false, u"8"}, u"N", false, false},  // no session at all
      {{true, u"8", true, false, u""}, nullptr, true, true},   // privileged
      {{true, u"8", false, true, u""}, nullptr, true, true},   // nested call
      {{true, u"8", false, false, u"8"}, nullptr, true, true}, // allowed group
      {{true, u"4", false, false, u"8"}, nullptr, false, false},
      {{true, u"8", false, false, u""}, nullptr, false, false},
      {{true, u"4", false, false, u"8"}, u"N", false, true},   // storage not disabled
      {{true, u"4", false, false, u"8"}, u"n", false, true},
      {{true, u"4", false, false, u"8"}, u"Y", false, false},
      {{true, u"4", false, false, u"8"}, u"No", false, false},
      {{true, u"4", false, false, nullptr}, u"", false, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index++);
    CComPtr<_IKxServerLinkAccess> link = MakeLink(c.setup, u"ALLOW_EXTENDED_STORAGE", c.disable);
    EXPECT_EQ(Global::IsExtendedStorageAllowedByGroups(link), c.byGroups);
    EXPECT_EQ(Global::IsExtendedStorageAllowed(link), c.allowed);
  }
  EXPECT_FALSE(Global::IsExtendedStorageAllowed(nullptr));
  EXPECT_FALSE(Global::IsExtendedStorageAllowedByGroups(nullptr));
}

}  // namespace
