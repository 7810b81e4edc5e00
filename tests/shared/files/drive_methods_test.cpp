/*
 * Checks how paths are classed by drive and how mapping behaves on a platform where no network
 * share connects. Local paths pass through unchanged, and a UNC path comes back as it was after
 * one attempt to map it.
 */
#include "files/drive_methods.h"

#include <gtest/gtest.h>

#include <vector>

#include "kx/codepage.h"

namespace {

TEST(DriveMethodsTest, KindsOfPaths) {
  // The colon decides for a bare letter: z: is a fixed drive, while C alone is no drive at all.
  struct Case {
    const char16_t* path;
    int kind;
  } cases[] = {
      {u"\\\\srv\\share", kDriveUnc}, {u"relative\\path", kDriveNone}, {u"", kDriveOther}, {u"C:\\Temp", kDriveFixed},
      {u"z:", kDriveFixed},           {u"Q:\\x", kDriveOther},         {u"C", kDriveNone},
  };
  for (const Case& c : cases) EXPECT_EQ(GetDriveKind(c.path), c.kind) << KxToUtf8(c.path);
}

TEST(DriveMethodsTest, NoNetworkDrivesOnThisPlatform) {
  EXPECT_EQ(GetRemoteName(u'z'), u"");
  // The entry put in beforehand shows that the listing leaves the caller's list as it is instead
  // of clearing it.
  StringList drives{u"kept"};
  ListMappedDrives(drives);
  EXPECT_EQ(drives, StringList{u"kept"});
  EXPECT_EQ(MappedPathToUNC(u"C:\\Temp\\a"), u"C:\\Temp\\a");
  EXPECT_EQ(FindFreeDriveLetter(), u'd');
}

TEST(DriveMethodsTest, UncPathStaysAfterOneAttemptToMap) {
  std::vector<bool> cursor;
  WaitCursorHook previous = SetWaitCursorHook([&cursor](bool wait) { cursor.push_back(wait); });
  EXPECT_EQ(UNCToMappedPath(u"\\\\srv\\share\\a"), u"\\\\srv\\share\\a");
  // One true followed by one false means a single attempt that put the wait cursor back.
  EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
  EXPECT_EQ(UNCToMappedPath(u"C:\\Temp"), u"C:\\Temp");
  EXPECT_EQ(cursor.size(), 2u);
  // The hook refers to the local cursor vector, so it must be replaced before this function
  // returns.
  SetWaitCursorHook(previous);
}

TEST(DriveMethodsTest, MapNetworkDriveByKind) {
  struct Case {
    const char16_t* path;
    std::u16string drive;
    std::u16string share;
  } cases[] = {
      {u"C:\\Temp\\x", u"C:\\", u""},
      {u"relative", u"", u""},
      {u"Q:\\x", u"", u""},
      {u"\\\\srv\\share\\a", u"", u""},  // no share connects here
  };
  for (const Case& c : cases) {
    // The stale values prove that both outputs are overwritten even when there is nothing to
    // report.
    std::u16string drive = u"stale";
    std::u16string share = u"stale";
    MapNetworkDrive(c.path, drive, share);
    EXPECT_EQ(drive, c.drive) << KxToUtf8(c.path);
    EXPECT_EQ(share, c.share) << KxToUtf8(c.path);
  }
}

}  // namespace
