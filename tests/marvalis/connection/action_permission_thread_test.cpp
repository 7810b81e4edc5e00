// ActionEnabled on one thread while another holds the connection's lock and reads its
// customization: the action permission takes the project data's lock only, and never asks the
// connection back, so both finish.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "project_objects_fixture.h"

namespace {

using kxtest::ErrorText;

class ActionPermissionThreadTest : public kxtest::ProjectObjectsTest {};

TEST_F(ActionPermissionThreadTest, ActionEnabledFinishesWhileTheConnectionLockIsHeld) {
  OpenAs("bob");
  if (HasFatalFailure()) return;
  CComPtr<IDispatch> object;
  ASSERT_EQ(Objects()->get_ActionPermission(&object), S_OK) << KxToUtf8(ErrorText());
  CComPtr<IActionPermission2> permission = object.try_as<IActionPermission2>();
  ASSERT_NE(permission, nullptr);

  constexpr int kRounds = 200;
  std::atomic<int> customizationFailures{0};
  std::thread holder([&] {
    for (int i = 0; i < kRounds; ++i) {
      // The connection's lock, then (inside Customization) the project data's lock.
      CKxConnection::ObjectLock lock(&Object());
      CComPtr<IDispatch> customization;
      if (FAILED(Connection()->get_Customization(&customization))) ++customizationFailures;
    }
  });
  int granted = 0;
  for (int i = 0; i < kRounds; ++i) {
    VARIANT_BOOL enabled = VARIANT_FALSE;
    _variant_t target(u"alice");
    if (SUCCEEDED(permission->get_ActionEnabled(_variant_t(u"ac_tester"), target, &enabled)) && enabled) ++granted;
    enabled = VARIANT_TRUE;
    ASSERT_EQ(permission->get_ActionEnabled(_variant_t(u"ac_owner"), target, &enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_FALSE);
  }
  holder.join();
  EXPECT_EQ(granted, kRounds);
  EXPECT_EQ(customizationFailures.load(), 0);
}

}  // namespace
