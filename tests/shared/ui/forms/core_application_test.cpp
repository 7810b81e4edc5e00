// A host that runs a Qt application without widgets.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "text/exceptions.h"
#include "ui/forms/ensure_application.h"

namespace {

TEST(EnsureQApplicationBesideACoreApplication, RefusesWithAClearError) {
  int argc = 1;
  char name[] = "host";
  char* argv[] = {name, nullptr};
  QCoreApplication host(argc, argv);
  EXPECT_THROW(EnsureQApplication(), Exception);
  EXPECT_EQ(QCoreApplication::instance(), &host);
}

}  // namespace
