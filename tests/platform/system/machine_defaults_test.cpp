// What a fresh platform root answers as every machine of the designed platform does.
#include <gtest/gtest.h>

#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/registry.h"
#include "kx/wnet.h"

namespace {

// Proves the folder from both sides: the registry names it and the file system really has it.
TEST(MachineDefaultsTest, CommonFilesFolderIsNamedAndExists) {
  char16_t buffer[MAX_PATH] = {};
  // RegGetValueW counts in bytes, so it is given 520 for these 260 two-byte characters, not
  // MAX_PATH.
  DWORD bytes = sizeof buffer;
  DWORD type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", u"CommonFilesDir",
                         RRF_RT_ANY, &type, buffer, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(std::u16string(buffer), u"C:\\Program Files\\Common Files");
  EXPECT_NE(GetFileAttributesW(buffer) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A missing path answers INVALID_FILE_ATTRIBUTES, which has every bit set and so would pass the
  // mask test above. Only the exact comparison rules that out.
  EXPECT_EQ(GetFileAttributesW(buffer), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  // The value is machine-wide, so the same path under the user's hive must not be there at all.
  HKEY user = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &user),
            ERROR_FILE_NOT_FOUND);
}

TEST(MachineDefaultsTest, NoDriveIsConnectedToTheNetwork) {
  char16_t remote[MAX_PATH] = {};
  DWORD length = MAX_PATH;
  EXPECT_EQ(WNetGetConnectionW(u"Z:", remote, &length), DWORD(ERROR_NOT_CONNECTED));
  EXPECT_EQ(WNetGetConnectionW(u"D:", remote, &length), DWORD(ERROR_NOT_CONNECTED));
  // NETRESOURCEW holds pointers to writable strings, so the names are arrays rather than literals.
  char16_t local[] = u"D:";
  char16_t share[] = u"\\\\srv\\share";
  NETRESOURCEW resource{};
  resource.dwType = RESOURCETYPE_DISK;
  resource.lpLocalName = local;
  resource.lpRemoteName = share;
  EXPECT_EQ(WNetAddConnection2W(&resource, nullptr, nullptr, 0), DWORD(ERROR_NO_NETWORK));
  EXPECT_EQ(GetDriveTypeW(u"D:\\"), DWORD(DRIVE_NO_ROOT_DIR));
}

TEST(MachineDefaultsTest, FoldersCarryTheReadOnlyMark) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\Marked", nullptr));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Temp\\Marked", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Temp\\Marked"), DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
  // FILE_ATTRIBUTE_NORMAL clears the mark, but the directory bit belongs to the object and stays.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Temp\\Marked", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Temp\\Marked"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\Temp\\Marked"));
}

}  // namespace
