/*
 * Creates, reads and lists files under C:\transfer through the platform's file calls, for tests
 * that move files. TestFilePath comes first, as it makes the folder that the paths of the other
 * helpers lie in.
 */
#include "transfer_file_helpers.h"

#include <gtest/gtest.h>

#include "kx/files.h"

namespace kxtest {

std::u16string TestFilePath(const std::u16string& name) {
  // The result is ignored because the call fails harmlessly once the folder exists.
  CreateDirectoryW(u"C:\\transfer", nullptr);
  return u"C:\\transfer\\" + name;
}

void WriteTestFile(const std::u16string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed assertion leaves only this helper; the calling test runs on.
  ASSERT_TRUE(file && file != INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  EXPECT_EQ(written, bytes.size());
  CloseHandle(file);
}

std::optional<std::string> ReadTestFile(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // An empty file gives an empty string, so nullopt stands apart from it.
  if (!file || file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char block[4096];
  DWORD read = 0;
  while (ReadFile(file, block, sizeof block, &read, nullptr) && read > 0) bytes.append(block, read);
  CloseHandle(file);
  return bytes;
}

std::vector<std::u16string> FilesBeside(const std::u16string& path) {
  // Keeps the backslash: "C:\transfer\a.bin" gives "C:\transfer\".
  const std::u16string folder = path.substr(0, path.rfind(u'\\') + 1);
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((folder + u"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::u16string name = data.cFileName;
    // The file at the path itself is listed too, if it exists.
    if (name != u"." && name != u"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

}  // namespace kxtest
