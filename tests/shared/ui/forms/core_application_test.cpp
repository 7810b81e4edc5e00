// A host that runs a Qt application without widgets.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "text/exceptions.h"
#include "ui/forms/ensure_application.h"
#include "ui/forms/resource_form.h"
#include "ui/style/kx_style_object.h"
#include "ui/ui_module.h"

namespace {

TEST(EnsureQApplicationBesideACoreApplication, RefusesWithAClearError) {
  int argc = 1;
  char name[] = "host";
  char* argv[] = {name, nullptr};
  QCoreApplication host(argc, argv);
  EXPECT_THROW(EnsureQApplication(), Exception);
  EXPECT_EQ(QCoreApplication::instance(), &host);
  // The shared UI units refuse to start too, rather than draw without a widget application.
  EXPECT_THROW(SharedUiModuleStart(), Exception);
  EXPECT_FALSE(GlobalStyleObject());
  EXPECT_FALSE(ResourceForm());
  SharedUiModuleEnd();
}

}  // namespace
