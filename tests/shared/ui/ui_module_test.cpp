#include "ui/ui_module.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <thread>

#include "files/drive_methods.h"
#include "module/shared_module.h"

namespace {

// Maps a UNC path whose share does not exist: MapNetworkDrive shows the wait cursor meanwhile.
void MapMissingShare() {
  std::u16string drive, share;
  MapNetworkDrive(u"\\\\nohost\\noshare\\file.txt", drive, share);
}

TEST(SharedUiModule, StepsRunOnceAndTheWaitCursorHookIsInstalledUntilTheEnd) {
  EXPECT_EQ(SharedUiModuleStepNames(),
            (std::vector<std::u16string>{u"wait cursor", u"style object", u"resource modules", u"global context", u"spell checker"}));
  SharedModuleStart();
  SharedUiModuleStart();
  SharedUiModuleStart();

  int shown = 0;
  WaitCursorHook installed = SetWaitCursorHook([&](bool wait) {
    if (wait) ++shown;
  });
  ASSERT_TRUE(installed);
  // The installed hook sets the application's override cursor while the drive is mapped.
  installed(true);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  installed(false);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  SetWaitCursorHook(installed);

  MapMissingShare();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  SharedUiModuleEnd();
  SharedUiModuleEnd();
  EXPECT_FALSE(SetWaitCursorHook(nullptr));
  SharedModuleEnd();
}

TEST(SharedUiModule, AnotherThreadMappingADriveShowsNoCursor) {
  SharedUiModuleStart();
  WaitCursorHook installed = SetWaitCursorHook(nullptr);
  SetWaitCursorHook(installed);
  std::thread([&] { installed(true); }).join();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  SharedUiModuleEnd();
}

}  // namespace
