/*
 * Checks that EnsureQApplication hands out the application already running, on the first call and
 * on a repeated one.
 */
#include "ui/forms/ensure_application.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

TEST(EnsureQApplication, ReusesTheRunningApplication) {
  QApplication* running = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(EnsureQApplication(), running);
  EXPECT_EQ(EnsureQApplication(), running);
}

}  // namespace
