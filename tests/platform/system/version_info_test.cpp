// Version information: a program that states its version carries it in its file; other files,
// missing files and damaged files have none, and reading them never fails badly.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "kx/module.h"
#include "kx/module_self.h"
#include "kx/root.h"
#include "kx/version_info.h"
#include "support/build_file.h"

// Gives this test program the version that the first test reads back: 11 characters, hence the
// length of 12 with the NUL.
KX_FILE_VERSION("9.87.6543.2");

namespace {

// Builds the string from the returned length, not by searching for the NUL.
std::u16string ThisProgram() {
  WCHAR name[1024] = {};
  const DWORD length = GetModuleFileNameW(KxThisModule(), name, 1024);
  EXPECT_GT(length, 0u);
  return std::u16string(name, length);
}

// A file in the test's own platform root (removed after the test) with the given bytes, by its
// Windows-form path.
std::u16string WriteFile(const std::string& name, const std::string& bytes) {
  const std::string host = KxPlatformRoot() + "/" + name;
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the path is handed to a reader.
  std::ofstream(host, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return KxWindowsPath(host);
}

// Returns at most count bytes: the string is cut to what was really read, so a short file gives
// fewer and one that can't be opened gives none.
std::string ReadBytes(const std::u16string& file, size_t count) {
  std::ifstream in(KxHostPath(file.c_str()), std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

TEST(VersionInfo, AProgramThatStatesItsVersionCarriesIt) {
  const std::u16string program = ThisProgram();
  // A non-zero start shows that the call itself sets the handle to 0.
  DWORD handle = 7;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  // Four bytes are one pair of WORDs, language then code page. Written as hex digits, 0x0409 and
  // 0x04B0 form the 040904B0 block name used in the queries below.
  ASSERT_EQ(length, 4u);
  const WORD* ids = static_cast<const WORD*>(value);
  EXPECT_EQ(ids[0], 0x0409);
  EXPECT_EQ(ids[1], 0x04B0);

  // The same entry is asked for twice, the second time in lower case, since names are matched
  // without regard to case.
  for (const char16_t* name : {u"\\StringFileInfo\\040904B0\\FileVersion", u"\\stringfileinfo\\040904b0\\fileversion"}) {
    ASSERT_TRUE(VerQueryValueW(block.data(), name, &value, &length));
    EXPECT_EQ(length, 12u);  // with the NUL
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), u"9.87.6543.2");
  }
  // A wrong language, an absent entry, the root and an empty name all fail. On the first pass
  // value and length still hold the last successful result, so the checks show that a failed query
  // clears both.
  for (const char16_t* name : {u"\\StringFileInfo\\040704B0\\FileVersion", u"\\StringFileInfo\\040904B0\\ProductName",
                               u"\\", u""}) {
    EXPECT_FALSE(VerQueryValueW(block.data(), name, &value, &length));
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(length, 0u);
  }

  // One byte less than the reported size is already refused.
  std::vector<unsigned char> small(size - 1);
  EXPECT_FALSE(GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(small.size()), small.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(VersionInfo, OtherMissingAndDamagedFilesHaveNone) {
  const std::u16string program = ThisProgram();
  const std::string head = ReadBytes(program, 4096);  // an ELF head whose section table is cut off
  std::string garbledTable = ReadBytes(program, 64);  // the head with a section table far away
  // In a 64-bit ELF header the eight bytes at 0x28 hold the section table's offset; little-endian,
  // these read 0x0FFFFFFFFFFFFFFF, far past the end of the file. The size check keeps replace from
  // running on a short read, where it could throw.
  if (garbledTable.size() == 64) garbledTable.replace(0x28, 8, std::string("\xff\xff\xff\xff\xff\xff\xff\x0f", 8));
  struct Case {
    const char* what;
    std::u16string file;
    DWORD error;
  } cases[] = {
      {"a module without a version", KxWindowsPath(KX_TEST_MODULE_A), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"a text file", WriteFile("version_text.txt", "12.53.1234.0\n"), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"an empty file", WriteFile("version_empty.bin", ""), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"a cut program", WriteFile("version_cut.bin", head), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"a section table out of the file", WriteFile("version_far.bin", garbledTable), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"a missing file", u"C:\\no\\such\\module.so", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"no name", u"", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so that the error checked below can't be left over from the case
    // before.
    SetLastError(0);
    DWORD handle = 7;
    EXPECT_EQ(GetFileVersionInfoSizeW(c.file.c_str(), &handle), 0u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(GetLastError(), c.error);
    // Reading is tried even though the size query gave 0: a caller that skips that result must
    // still get a failure.
    unsigned char block[256] = {};
    EXPECT_FALSE(GetFileVersionInfoW(c.file.c_str(), 0, sizeof block, block));
  }
  EXPECT_EQ(GetFileVersionInfoSizeW(nullptr, nullptr), 0u);
  void* value = nullptr;
  UINT length = 0;
  // A zeroed block has no entries to find, and the query must report failure on it.
  const unsigned char notABlock[32] = {};
  EXPECT_FALSE(VerQueryValueW(notABlock, u"\\VarFileInfo\\Translation", &value, &length));
}

}  // namespace
