// Filter lists built from texts against a real base folder: which entries are kept, their
// normal form, names left out joining earlier filters, and entries outside the base.
#include "runtime/auxiliary/filter_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_test_support.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "runtime/auxiliary/file_path.h"
#include "runtime/auxiliary/server_exception.h"

using filter_test::Describe;
using filter_test::Narrow;
using NAuxiliary::CAbsoluteFilePath;
using NAuxiliary::CFileExploreFilterList;
using NAuxiliary::CServerException;

namespace {

// Creates a small folder tree, builds filter lists from texts against C:\Base and compares them in
// the short text form that Describe returns. One constructor call either yields the filters in the
// order written or throws, and Build lets the exception through to the test. The tree matters
// because an entry's result depends on whether its name is a folder, a file or missing.
bool MakeFile(const char16_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The file is opened with share mode 0, so a handle left open would keep others from opening it.
  CloseHandle(file);
  return true;
}

// C:\Base holds a.txt, sub\ (with s.txt) and docs\; C:\Other lies beside it.
class FilterListTest : public testing::Test {
 protected:
  void SetUp() override {
    // Parents come before their subfolders, as CreateDirectoryW makes only the last level. A
    // failed ASSERT here keeps the test body from running.
    for (const char16_t* folder : {u"C:\\Base", u"C:\\Base\\sub", u"C:\\Base\\docs", u"C:\\Other"})
      ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
    ASSERT_TRUE(MakeFile(u"C:\\Base\\a.txt"));
    ASSERT_TRUE(MakeFile(u"C:\\Base\\sub\\s.txt"));
  }

  static std::vector<std::string> Build(const char16_t* text) {
    const CFileExploreFilterList list(CAbsoluteFilePath(u"C:\\Base"), text);
    std::vector<std::string> filters;
    for (size_t i = 0; i < list.Count(); ++i) filters.push_back(Describe(list.Item(i)));
    return filters;
  }
};

using Filters = std::vector<std::string>;

TEST_F(FilterListTest, EntriesResolvedAgainstTheBase) {
  // The expected texts hold flags, folder, pattern and excludes. In the flags, 02 marks a wildcard
  // pattern, 01 comes with -r, and -R on a folder gives 13; a bare folder such as sub becomes *.*
  // with 03. A missing plain name is dropped unless -r is given, and a leading backslash starts at
  // the base, not at the drive root.
  const std::pair<const char16_t*, Filters> cases[] = {
      {u"sub\\*.txt", {"02|sub\\|*.txt|"}},
      {u"-R <docs\\>", {"13|docs\\|*.*|"}},
      {u"a.txt", {"00|.\\|a.txt|"}},
      {u"sub", {"03|sub\\|*.*|"}},
      {u"SUB\\S.TXT", {"00|SUB\\|S.TXT|"}},
      {u"nothing.txt", {}},
      {u"-r nothing.txt", {"01|.\\|nothing.txt|"}},
      {u"missing\\*.txt", {}},
      {u"a.txt\\*.txt", {}},
      {u"..\\Base\\sub\\*.txt", {"02|sub\\|*.txt|"}},
      {u"\\sub\\*.txt", {"02|sub\\|*.txt|"}},
      {u"..\\Base", {"03|.\\|*.*|"}},
      {u"", {}},
      {u"  ", {}},
      {u"-x *.tmp", {"03|.\\|*.*|*.tmp"}},
      {u"<>", {"03|.\\|*.*|"}},
      {u"*.txt,sub\\*.c,-R <docs\\>", {"02|.\\|*.txt|", "02|sub\\|*.c|", "13|docs\\|*.*|"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Build(text), expected) << Narrow(text);
}

TEST_F(FilterListTest, ExcludeOnlyEntryJoinsTheWildcardFiltersOfTheBase) {
  // Without brackets, -x takes the rest of the comma list, so *.bak is a second exclude and not a
  // filter. Both go to *.txt and *.log, but not to sub\*.c, which has another folder, nor to
  // a.txt, which has no wildcard.
  EXPECT_EQ(Build(u"*.txt,*.log,sub\\*.c,a.txt,-x *.tmp,*.bak"),
            (Filters{"02|.\\|*.txt|*.tmp;*.bak", "02|.\\|*.log|*.tmp;*.bak", "02|sub\\|*.c|", "00|.\\|a.txt|"}));
  EXPECT_EQ(Build(u"<*.txt -x a*>,<-x b*>"), (Filters{"02|.\\|*.txt|a*;b*"}));
  // Written after a plain name only, it has no wildcard filter to join and is dropped.
  EXPECT_EQ(Build(u"a.txt,<-x b*>"), (Filters{"00|.\\|a.txt|"}));
}

TEST_F(FilterListTest, TextFormOfTheList) {
  const CFileExploreFilterList list(CAbsoluteFilePath(u"C:\\Base\\"), u"sub\\*.txt, -R <docs\\>,<*.* -x q>");
  EXPECT_EQ(Narrow(list.ToString()), "<sub\\*.txt>,-R <docs\\*.*>,<.\\*.* -x q>");
  EXPECT_EQ(Narrow(CFileExploreFilterList().ToString()), "");
}

TEST_F(FilterListTest, EntriesOutsideTheBaseThrow) {
  // The message quotes the filter as resolved: ..\Other is an existing folder, so it appears with
  // -r and *.*. SetUp makes no C:\a.txt, yet ..\a.txt throws where a missing name inside the base
  // would be dropped.
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"..\\Other\\*.txt", "The filter '<..\\Other\\*.txt>' is not valid given the base path 'C:\\Base\\'"},
      {u"*.txt,..\\Other", "The filter '-r <..\\Other\\*.*>' is not valid given the base path 'C:\\Base\\'"},
      {u"..\\a.txt", "The filter '<..\\a.txt>' is not valid given the base path 'C:\\Base\\'"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(Narrow(text));
    try {
      Build(text);
      ADD_FAILURE() << "no exception";
    } catch (const CServerException& error) {
      EXPECT_STREQ(error.Source(), "CFileExploreFilter::CFileExploreFilterList");
      EXPECT_EQ(error.Code(), E_INVALIDARG);
      EXPECT_EQ(Narrow(error.GetText()), message);
    }
  }
}

TEST_F(FilterListTest, UnreadableTextsThrowTheReadingError) {
  try {
    Build(u"*.txt,<sub");
    ADD_FAILURE() << "no exception";
  } catch (const CServerException& error) {
    EXPECT_STREQ(error.Source(), "CFilterParser::ParseFilter");
    // The position is the end of the text: five characters for *.txt, one for the comma and four
    // for <sub make 10. The valid first entry does not save the list.
    EXPECT_EQ(Narrow(error.GetText()), "The filter '*.txt,<sub' is not valid - no closing '>' (stopped at 10)");
  }
}

TEST_F(FilterListTest, ItemsOutOfRangeThrow) {
  CFileExploreFilterList list(CAbsoluteFilePath(u"C:\\Base"), u"*.txt");
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(Narrow(list.Item(0).GetPattern()), "*.txt");
  EXPECT_THROW(list.Item(1), CServerException);
  // Through a const reference only a const Item can be called, so this checks the range test there
  // as well.
  const CFileExploreFilterList& read_only = list;
  EXPECT_THROW(read_only.Item(7), CServerException);
}

}  // namespace
