// The preparation of a client path: full paths whose folder names are allowed have their folder
// made (with the folders above it); paths with a forbidden character, a step out of their base or
// no base are refused with a text that says why, and nothing is made for them.
#include <gtest/gtest.h>

#include <string>

#include "framework/client_path.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "support/error_text.h"

namespace {

bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(ClientPathTest, AFullPathWithAllowedNamesHasItsFolderMade) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;  // made
  } cases[] = {
      {u"C:\\Cache\\PROJ", u"C:\\Cache\\PROJ"},
      {u"C:\\Cache\\PROJ\\ext\\sample\\deep\\er", u"C:\\Cache\\PROJ\\ext\\sample\\deep\\er"},
      {u"C:\\Cache\\trailing\\", u"C:\\Cache\\trailing"},
      {u"c:\\Cache\\lower drive", u"C:\\Cache\\lower drive"},
      {u"C:\\Cache\\a.b\\.hidden\\x..y\\name with spaces", u"C:\\Cache\\a.b\\.hidden\\x..y\\name with spaces"},
      {u"C:\\Cache\\\u00e9t\u00e9 \u6d4b\u8bd5", u"C:\\Cache\\\u00e9t\u00e9 \u6d4b\u8bd5"},
      {u"C:\\", u"C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.path));
    EXPECT_EQ(Global::PrepareClientFolder(c.path), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_TRUE(IsFolder(c.folder));
  }
  // A folder that exists already is prepared as it is.
  EXPECT_EQ(Global::PrepareClientFolder(u"C:\\Cache\\PROJ"), S_OK);
  EXPECT_TRUE(IsFolder(u"C:\\Cache\\PROJ\\ext\\sample\\deep\\er")) << "what is in it stays";
}

TEST(ClientPathTest, ForbiddenCharactersStepsOutAndPathsWithoutBaseAreRefused) {
  const std::u16string characters =
      u"holds a character that is not allowed in a folder name: / : * ? \" < > |";
  const std::u16string steps =
      u"may not lead out of its folder: \"..\", \".\" and empty folder names are not allowed.";
  const std::u16string noBase = u"is not a full path: it must begin with a drive (\"C:\\\") or a network share.";
  struct Case {
    const char16_t* path;
    const std::u16string& rule;
  } cases[] = {
      {u"C:\\Cache\\a/b", characters},
      {u"C:\\Cache\\a:b", characters},
      {u"C:\\Cache\\a*", characters},
      {u"C:\\Cache\\a?", characters},
      {u"C:\\Cache\\\"a\"", characters},
      {u"C:\\Cache\\<a", characters},
      {u"C:\\Cache\\a>", characters},
      {u"C:\\Cache\\a|b", characters},
      {u"C:\\Cache\\D:\\x", characters},  // a second drive inside the path
      {u"C:/Cache", noBase},              // only "\" separates folder names
      {u"C:\\Cache\\..\\Outside", steps},
      {u"C:\\Cache\\..", steps},
      {u"C:\\..\\Outside", steps},
      {u"C:\\Cache\\.\\x", steps},
      {u"C:\\Cache\\...\\x", steps},  // read as ".." by the file system
      {u"C:\\Cache\\. .\\x", steps},
      {u"C:\\Cache\\\\Outside", steps},  // an empty name: a second root inside the path
      {u"C:\\\\Outside", steps},
      {u"C:\\Cache\\x\\\\", steps},
      {u"\\\\server\\share\\..\\x", steps},
      {u"\\\\..\\share\\x", steps},
      {u"\\\\server\\sh*re\\x", characters},
      {u"\\\\?\\C:\\Cache", characters},
      {u"", noBase},
      {u"Cache\\x", noBase},
      {u"..\\x", noBase},
      {u"\\Cache\\x", noBase},
      {u"C:Cache", noBase},
      {u"C:", noBase},
      {u"/tmp/x", noBase},
      {u"\\\\server", noBase},
      {u"\\\\server\\\\x", noBase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.path));
    EXPECT_EQ(Global::PrepareClientFolder(c.path), E_INVALIDARG);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"The client path < " + std::u16string(c.path) + u" > " + c.rule);
  }
  EXPECT_FALSE(Exists(u"C:\\Cache")) << "nothing was made for a refused path";
  EXPECT_FALSE(Exists(u"C:\\Outside"));
}

TEST(ClientPathTest, AFolderThatCannotBeMadeIsReportedWithTheSystemsCode) {
  ASSERT_EQ(Global::PrepareClientFolder(u"C:\\Cache"), S_OK);
  HANDLE file = CreateFileW(u"C:\\Cache\\taken", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  const HRESULT hr = Global::PrepareClientFolder(u"C:\\Cache\\taken\\below");
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(HRESULT_FACILITY(hr), FACILITY_WIN32);
  EXPECT_EQ(kxtest::TakeErrorDescription(),
            u"The folder of the client path < C:\\Cache\\taken\\below > cannot be made.");
  EXPECT_FALSE(IsFolder(u"C:\\Cache\\taken\\below"));
}

}  // namespace
