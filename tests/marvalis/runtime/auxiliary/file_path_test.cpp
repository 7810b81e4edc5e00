// Path texts parsed into kind, server, drive, up-levels, text and tail lengths; the full text and
// root length built back; the absolute-only variant; paths below a base.
#include "runtime/auxiliary/file_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/hresult.h"
#include "runtime/auxiliary/server_exception.h"

using NAuxiliary::CAbsoluteFilePath;
using NAuxiliary::CFilePath;
using NAuxiliary::CServerException;
using NAuxiliary::IAbsoluteFilePath;

namespace {

// Runs the path classes through tables of input texts and expected parts, with single tests for
// null input, failed sets, copying and construction from an interface. Each table row is built
// into a path and compared with what the getters return, and a scoped trace names the row that
// failed. CFilePath also takes relative texts, while CAbsoluteFilePath throws CServerException
// unless a server or a drive root is given. Several tests start from a path that is already
// filled, so that values left over from it, or lost after a throw, show up.
std::string Narrow(const std::u16string& text) { return KxToUtf8(text); }

struct ParseCase {
  const char16_t* text;
  // In the rows, 1 is a relative path, 2 has a root but no drive, 5 is a drive without a root
  // (C:x), 6 a drive with one (C:\), and 10 a server.
  uint32_t kind;
  const char16_t* server;
  char16_t drive;
  // Counts the .. parts that no earlier name could cancel: a\..\.. leaves 1, because the first ..
  // removes a. Rows with a root have 0, since a .. at the root is dropped.
  uint32_t up_levels;
  const char16_t* normalised;
  std::vector<int32_t> tails;
  const char16_t* full;
  int root_length;
};

TEST(FilePath, TextsParseIntoTheirParts) {
  // Runs of backslashes count as one, a forward slash stays an ordinary character inside a name,
  // and 1: is read as a name, not a drive. The .. parts after \\srv\share cannot climb into the
  // share or server.
  const ParseCase cases[] = {
      {u"C:\\Temp\\..\\Data\\.\\a.txt", 6, u"", u'C', 0, u"Data\\a.txt\\", {0, 6, 11}, u"C:\\Data\\a.txt\\", 3},
      {u"\\\\srv\\share\\dir", 10, u"srv\\share", 0, 0, u"dir\\", {0, 4}, u"\\\\srv\\share\\dir\\", 12},
      {u"\\\\srv", 10, u"srv", 0, 0, u"", {0}, u"\\\\srv\\", 6},
      {u"\\\\srv\\\\\\share\\x", 10, u"srv\\share", 0, 0, u"x\\", {0, 2}, u"\\\\srv\\share\\x\\", 12},
      {u"\\\\srv\\\\", 10, u"srv", 0, 0, u"", {0}, u"\\\\srv\\", 6},
      {u"\\\\srv\\share\\..\\..\\x", 10, u"srv\\share", 0, 0, u"x\\", {0, 2}, u"\\\\srv\\share\\x\\", 12},
      {u"..\\..\\x", 1, u"", 0, 2, u"..\\..\\x\\", {0, 2}, u"..\\..\\x\\", 0},
      {u"a\\..\\..", 1, u"", 0, 1, u"..\\", {0}, u"..\\", 0},
      {u"..\\a\\..\\..\\b", 1, u"", 0, 2, u"..\\..\\b\\", {0, 2}, u"..\\..\\b\\", 0},
      {u"\\a\\..\\..\\b", 2, u"", 0, 0, u"b\\", {0, 2}, u"\\b\\", 1},
      {u"\\", 2, u"", 0, 0, u"", {0}, u"\\", 1},
      {u"C:x", 5, u"", u'C', 0, u"x\\", {0, 2}, u"C:x\\", 0},
      {u"c:..\\y", 5, u"", u'c', 1, u"..\\y\\", {0, 2}, u"c:..\\y\\", 0},
      {u"C:\\", 6, u"", u'C', 0, u"", {0}, u"C:\\", 3},
      {u"C:\\..", 6, u"", u'C', 0, u"", {0}, u"C:\\", 3},
      {u"C:\\\\a\\\\\\bc\\\\", 6, u"", u'C', 0, u"a\\bc\\", {0, 3, 5}, u"C:\\a\\bc\\", 3},
      {u"dir/sub\\f", 1, u"", 0, 0, u"dir/sub\\f\\", {0, 2, 10}, u"dir/sub\\f\\", 0},
      {u"", 1, u"", 0, 0, u"", {0}, u"", 0},
      {u".", 1, u"", 0, 0, u"", {0}, u"", 0},
      {u"1:\\x", 1, u"", 0, 0, u"1:\\x\\", {0, 2, 5}, u"1:\\x\\", 0},
      {u"abc", 1, u"", 0, 0, u"abc\\", {0, 4}, u"abc\\", 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    CFilePath path;
    path.Set(c.text);
    EXPECT_EQ(path.GetKind(), c.kind);
    EXPECT_EQ(Narrow(path.GetServer()), Narrow(c.server));
    EXPECT_EQ(path.GetDrive(), c.drive);
    EXPECT_EQ(path.GetUpLevels(), c.up_levels);
    EXPECT_EQ(Narrow(path.GetText()), Narrow(c.normalised));
    EXPECT_EQ(path.GetTailLengths(), c.tails);
    EXPECT_EQ(Narrow(path.GetString()), Narrow(c.full));
    EXPECT_EQ(path.GetRootLength(), c.root_length);
    // The full text is a fixed point: reading it again changes nothing.
    CFilePath again(path.GetString().c_str());
    EXPECT_EQ(Narrow(again.GetString()), Narrow(c.full));
    EXPECT_EQ(again.GetKind(), c.kind);
  }
}

TEST(FilePath, NullReadsAsAnEmptyRelativePath) {
  // Starts with a drive and a name, so the checks below also prove that Set(nullptr) clears the
  // old fields.
  CFilePath path(u"C:\\x");
  path.Set(nullptr);
  EXPECT_EQ(path.GetKind(), NAuxiliary::PATH_RELATIVE);
  EXPECT_EQ(path.GetString(), u"");
  EXPECT_EQ(path.GetDrive(), 0);
  EXPECT_EQ(path.GetComponentCount(), 0);
}

TEST(FilePath, BadServerOrShareNamesThrowAndLeaveThePathAlone) {
  // A server name may stand without a share, but neither may be . or .., and the server may not be
  // empty. In \\srv\\.. the doubled backslash is skipped first, so .. is still judged as the
  // share.
  for (const char16_t* text : {u"\\\\", u"\\\\\\x", u"\\\\.", u"\\\\..\\share", u"\\\\srv\\.", u"\\\\srv\\..\\x",
                               u"\\\\srv\\\\..", u"\\\\.\\pipe"}) {
    SCOPED_TRACE(Narrow(text));
    CFilePath path(u"C:\\kept\\here");
    try {
      path.Set(text);
      ADD_FAILURE() << "no exception";
    } catch (const CServerException& error) {
      EXPECT_STREQ(error.Source(), "NAuxiliary::GetPathServer");
      EXPECT_EQ(error.Code(), ERROR_BAD_PATHNAME);
      EXPECT_EQ(Narrow(error.GetText()), "The path '" + Narrow(text) + "' is invalid");
    }
    EXPECT_EQ(path.GetString(), u"C:\\kept\\here\\");
    EXPECT_EQ(path.GetKind(), 6u);
  }
}

TEST(FilePath, AssignCopiesEveryField) {
  const CFilePath source(u"\\\\Srv\\Share\\a\\b");
  // Differs from the source in kind, server, up-levels and text, so a field that Assign missed
  // would keep its old value and fail below.
  CFilePath target(u"..\\x");
  target.Assign(source);
  EXPECT_EQ(target.GetKind(), source.GetKind());
  EXPECT_EQ(target.GetServer(), u"Srv\\Share");
  EXPECT_EQ(target.GetUpLevels(), 0u);
  EXPECT_EQ(target.GetText(), u"a\\b\\");
  EXPECT_EQ(target.GetTailLengths(), (std::vector<int32_t>{0, 2, 4}));
}

TEST(AbsoluteFilePath, AcceptsOnlyAServerOrADriveRoot) {
  // C: alone is refused because it has a drive but no root, and \a because it has a root but no
  // drive.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"C:\\", true},  {u"\\\\srv\\share", true}, {u"\\\\srv", true}, {u"d:\\a\\..\\b", true},
      {u"C:x", false},  {u"C:", false},            {u"\\a", false},    {u"\\", false},
      {u"a\\b", false}, {u"", false},              {u"..\\x", false},
  };
  for (const auto& [text, accepted] : cases) {
    SCOPED_TRACE(Narrow(text));
    try {
      CAbsoluteFilePath path(text);
      EXPECT_TRUE(accepted);
      EXPECT_EQ(static_cast<const IAbsoluteFilePath&>(path).GetString(), CFilePath(text).GetString());
    } catch (const CServerException& error) {
      EXPECT_FALSE(accepted);
      EXPECT_STREQ(error.Source(), "CAbsoluteFilePath::Set");
      EXPECT_EQ(error.Code(), ERROR_BAD_PATHNAME);
      EXPECT_EQ(Narrow(error.GetText()),
                "The path '" + Narrow(text) + "' must be absolute with either the server or drive specified");
    }
  }
}

TEST(AbsoluteFilePath, SetAndAssignRejectRelativePathsAndKeepTheOldOne) {
  CAbsoluteFilePath path(u"C:\\base");
  EXPECT_THROW(path.Set(u"rel\\x"), CServerException);
  EXPECT_EQ(path.GetString(), u"C:\\base\\");
  try {
    path.Assign(CFilePath(u"\\a\\..\\b"));
    ADD_FAILURE() << "no exception";
  } catch (const CServerException& error) {
    // The message names the full text of the other path.
    EXPECT_EQ(Narrow(error.GetText()), "The path '\\b\\' must be absolute with either the server or drive specified");
  }
  EXPECT_EQ(path.GetString(), u"C:\\base\\");
  path.Assign(CFilePath(u"\\\\s\\h\\x"));
  EXPECT_EQ(path.GetString(), u"\\\\s\\h\\x\\");
  EXPECT_EQ(path.GetRootLength(), 6);
}

// Another implementation of the interface, as the walk's current folder is.
class FixedAbsolutePath : public IAbsoluteFilePath {
 public:
  explicit FixedAbsolutePath(std::u16string text) : text_(std::move(text)) {}
  std::u16string GetString() const override { return text_; }
  // Fits texts that begin with a drive root such as C:\; the relative text below has to be refused
  // whatever this returns.
  int GetRootLength() const override { return 3; }

 private:
  std::u16string text_;
};

TEST(AbsoluteFilePath, BuiltFromTheInterfaceCopiesOrParses) {
  const CAbsoluteFilePath original(u"\\\\srv\\share\\dir");
  // The cast selects the constructor that takes the interface instead of the copy constructor;
  // server and text must still arrive separately.
  const CAbsoluteFilePath copy(static_cast<const IAbsoluteFilePath&>(original));
  EXPECT_EQ(copy.GetServer(), u"srv\\share");
  EXPECT_EQ(copy.GetText(), u"dir\\");
  const CAbsoluteFilePath parsed(FixedAbsolutePath(u"C:\\TEMP\\.\\x\\"));
  EXPECT_EQ(parsed.GetString(), u"C:\\TEMP\\x\\");
  EXPECT_EQ(parsed.GetComponentCount(), 2);
  EXPECT_THROW(CAbsoluteFilePath(FixedAbsolutePath(u"relative\\")), CServerException);
}

struct BelowCase {
  const char16_t* path;
  const char16_t* base;
  const char16_t* below;  // null: not below
};

TEST(FilePath, PathBelowABase) {
  const BelowCase cases[] = {
      {u"C:\\Data\\Sub\\f.txt", u"C:\\Data\\", u"Sub\\f.txt\\"},
      {u"c:\\DATA\\sub", u"C:\\data", u"sub\\"},
      {u"C:\\Data", u"C:\\Data\\", u""},
      {u"C:\\Other", u"C:\\Data\\", nullptr},
      {u"C:\\DataX\\f", u"C:\\Data\\", nullptr},
      {u"D:\\Data\\f", u"C:\\Data\\", nullptr},
      {u"C:\\Data\\f", u"\\Data\\", nullptr},
      {u"\\Data\\f", u"C:\\Data\\", u"f\\"},
      {u"\\Data\\f", u"Data\\", nullptr},
      {u"..\\Data\\x", u"C:\\Data\\", u"x\\"},
      {u"..\\data\\x", u"C:\\Data\\", u"x\\"},
      {u"..\\Other\\x", u"C:\\Data\\", nullptr},
      {u"..\\..\\A\\B\\x", u"C:\\A\\B\\", u"x\\"},
      {u"..\\..\\..\\A\\x", u"C:\\A\\", u"x\\"},
      {u"sub\\f", u"C:\\Data\\", u"sub\\f\\"},
      {u"", u"C:\\Data\\", u""},
      {u"..\\b\\x", u"a\\b\\", u"x\\"},
      {u"..\\..\\x", u"b\\", nullptr},
      {u"\\\\srv\\share\\d", u"\\\\SRV\\Share\\", u"d\\"},
      {u"\\\\srv\\share\\d", u"\\\\srv\\other\\", nullptr},
      {u"\\\\srv\\share\\d", u"C:\\", nullptr},
      {u"\\\\srv\\share\\d", u"\\\\srv", u"share\\d\\"},
      {u"\\\\srv\\share", u"\\\\SRV", u"share"},
      {u"\\\\srvx\\share", u"\\\\srv", nullptr},
      {u"C:x\\y", u"C:\\x\\", u"x\\y\\"},
  };
  // Names match without regard to case and only as a whole, so DataX is not below Data. Under the
  // base \\srv the share becomes part of the result, without a closing backslash when nothing
  // follows it.
  for (const BelowCase& c : cases) {
    SCOPED_TRACE(Narrow(c.path) + " below " + Narrow(c.base));
    // The marker proves that the output is written only on a match, and keeps a failure apart from
    // the empty result of a path equal to its base.
    std::u16string below = u"<untouched>";
    const bool found = CFilePath(c.path).GetPathBelow(CFilePath(c.base), &below);
    EXPECT_EQ(found, c.below != nullptr);
    EXPECT_EQ(Narrow(below), c.below ? Narrow(c.below) : "<untouched>");
  }
}

}  // namespace
