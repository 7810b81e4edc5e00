// Owner-only files and folders, and the check of a path that must be the user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_helpers.h"
#include "kx/files.h"
#include "kx/lasterror.h"
#include "kx/owner_only.h"

namespace {

// Each test creates this folder anew, and creation refuses an existing one, so every test has to
// start from a root without it.
const std::u16string kOwnFolder = u"C:\\Temp\\own";
const std::u16string kOwnFile = u"C:\\Temp\\own\\data.bin";

// Uses lstat, so a link would show its own mode and not its target's. The mask drops the file type
// and keeps the permission, set-id and sticky bits.
mode_t ModeOf(const std::u16string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(KxHostPath(path.c_str()).c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(OwnerOnly, CreatedFolderAndFileAreClosedToOthers) {
  const mode_t old = umask(0);  // nothing taken away: the modes come from the calls alone
  ASSERT_TRUE(KxCreateOwnerOnlyFolder(kOwnFolder.c_str()));
  HANDLE file = KxCreateOwnerOnlyFile(kOwnFile.c_str(), GENERIC_WRITE);
  // The umask belongs to the whole process, so it is put back as soon as both objects exist.
  umask(old);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  CloseHandle(file);
  EXPECT_EQ(ModeOf(kOwnFolder), 0700u);
  EXPECT_EQ(ModeOf(kOwnFile), 0600u);
  EXPECT_EQ(kx::test::ReadText(kOwnFile), "abc");
  EXPECT_TRUE(KxIsOwnPrivatePath(kOwnFolder.c_str(), KxOwnKind::kFolder));
  EXPECT_TRUE(KxIsOwnPrivatePath(kOwnFile.c_str(), KxOwnKind::kFile));
}

TEST(OwnerOnly, CreationNeverReusesAName) {
  ASSERT_TRUE(KxCreateOwnerOnlyFolder(kOwnFolder.c_str()));
  EXPECT_FALSE(KxCreateOwnerOnlyFolder(kOwnFolder.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(kx::test::WriteText(kOwnFile, "old"));
  EXPECT_EQ(KxCreateOwnerOnlyFile(kOwnFile.c_str(), GENERIC_WRITE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // The refused creation must not have emptied the file on its way to failing.
  EXPECT_EQ(kx::test::ReadText(kOwnFile), "old");
}

TEST(OwnerOnly, CheckRefusesWrongShapesModesAndLinks) {
  ASSERT_TRUE(KxCreateOwnerOnlyFolder(kOwnFolder.c_str()));
  ASSERT_TRUE(kx::test::WriteText(kOwnFile, "x"));
  const std::string host = KxHostPath(kOwnFile.c_str());
  const std::string link = KxHostPath(kOwnFolder.c_str()) + "/link.bin";
  // The target is a file that passes the check by itself, so a refusal of the link can only come
  // from its being a link.
  ASSERT_EQ(symlink(host.c_str(), link.c_str()), 0);
  struct Case {
    mode_t mode;
    mode_t forbidden;
    bool own;
  } cases[] = {
      {0600, kKxOthersWrite, true},         {0644, kKxOthersWrite, true},          {0664, kKxOthersWrite, false},
      {0602, kKxOthersWrite, false},        {0644, S_IRWXG | S_IRWXO, false},      {0600, S_IRWXG | S_IRWXO, true},
  };
  // Each row pairs a mode with the bits that must be clear. For example, 0644 passes when only
  // writing by others is forbidden, but fails against S_IRWXG | S_IRWXO, since 0644 & 077 leaves
  // 044.
  for (const Case& c : cases) {
    ASSERT_EQ(chmod(host.c_str(), c.mode), 0);
    EXPECT_EQ(KxIsOwnPrivateHost(host, KxOwnKind::kFile, c.forbidden), c.own) << std::oct << c.mode;
  }
  // Back to a mode that passes, so that the refusals below come from the kind of object and not
  // from its permissions.
  ASSERT_EQ(chmod(host.c_str(), 0600), 0);
  EXPECT_FALSE(KxIsOwnPrivateHost(link, KxOwnKind::kFile)) << "a link to an own file";
  EXPECT_FALSE(KxIsOwnPrivateHost(host, KxOwnKind::kFolder)) << "a file is no folder";
  EXPECT_FALSE(KxIsOwnPrivatePath(kOwnFolder.c_str(), KxOwnKind::kFile)) << "a folder is no file";
  EXPECT_FALSE(KxIsOwnPrivatePath(u"C:\\Temp\\own\\missing", KxOwnKind::kFile));
  // The folder passes as created with 0700; opening it to everyone is enough to have it refused.
  ASSERT_EQ(chmod(KxHostPath(kOwnFolder.c_str()).c_str(), 0777), 0);
  EXPECT_FALSE(KxIsOwnPrivatePath(kOwnFolder.c_str(), KxOwnKind::kFolder));
}

}  // namespace
