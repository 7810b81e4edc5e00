// A program without an application of its own, as a host without Qt widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <cstdlib>

#include "ui/forms/ensure_application.h"

namespace {

TEST(EnsureQApplicationWithoutOne, MakesOneOnTheCallingThreadAndKeepsIt) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  QApplication* made = EnsureQApplication();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(QCoreApplication::instance(), made);
  EXPECT_EQ(made->thread(), QThread::currentThread());
  EXPECT_EQ(EnsureQApplication(), made);
}

}  // namespace
