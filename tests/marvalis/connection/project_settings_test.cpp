// The project's settings as the "Session" record of the connect reply gives them.
#include "connection/project_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "support/cfrec_items.h"
#include "support/string_text.h"

namespace {

// Writes the items as the record text that the CProjectSettings constructor parses, so a test can
// state its input as name and value pairs.
CBstr Session(const kx::test::RecordItems& items) { return CBstr(kx::test::WriteWithCFRec(items).c_str()); }

// Puts every item of the table into one record, builds one settings object from it and compares
// each getter with its own item. A new text item needs a row here that says whether its trailing
// backslash is cut.
TEST(ProjectSettingsTest, FolderItemsLoseOneTrailingBackslashOthersKeepIt) {
  struct Case {
    const char16_t* item;
    // A plain function pointer is enough, since the lambdas in the table capture nothing. It ties
    // the item name in the record to the getter that has to return it.
    std::u16string (*read)(const CProjectSettings&);
    // True where the getter drops one trailing backslash. The item's name does not tell:
    // ResultRepository and VMRepository keep theirs, while the other items named as repositories
    // lose one.
    bool trimmed;
  };
  // Every text item: the folders lose one trailing backslash, the others keep it.
  const Case cases[] = {
      {u"DBName", [](const CProjectSettings& s) { return kxtest::Text(s.DBName()); }, false},
      {u"DBType", [](const CProjectSettings& s) { return kxtest::Text(s.DBType()); }, false},
      {u"DBPath", [](const CProjectSettings& s) { return kxtest::Text(s.DBPath()); }, true},
      {u"SharedDBPath", [](const CProjectSettings& s) { return kxtest::Text(s.SharedDBPath()); }, true},
      {u"BinDir", [](const CProjectSettings& s) { return kxtest::Text(s.BinDir()); }, true},
      {u"SharedBinDir", [](const CProjectSettings& s) { return kxtest::Text(s.SharedBinDir()); }, true},
      {u"TestRepository", [](const CProjectSettings& s) { return kxtest::Text(s.TestRepository()); }, true},
      {u"ResourceRepository", [](const CProjectSettings& s) { return kxtest::Text(s.ResourceRepository()); }, true},
      {u"ResultRepository", [](const CProjectSettings& s) { return kxtest::Text(s.ResultRepository()); }, false},
      {u"BaselineRepository", [](const CProjectSettings& s) { return kxtest::Text(s.BaselineRepository()); }, true},
      {u"HistRepository", [](const CProjectSettings& s) { return kxtest::Text(s.HistRepository()); }, true},
      {u"CheckoutRepository", [](const CProjectSettings& s) { return kxtest::Text(s.CheckoutRepository()); }, true},
      {u"ViewsRepository", [](const CProjectSettings& s) { return kxtest::Text(s.ViewsRepository()); }, true},
      {u"VcsDbRepository", [](const CProjectSettings& s) { return kxtest::Text(s.VcsDbRepository()); }, true},
      {u"SharedTestRepository", [](const CProjectSettings& s) { return kxtest::Text(s.SharedTestRepository()); }, true},
      {u"SharedKxRepository", [](const CProjectSettings& s) { return kxtest::Text(s.SharedKxRepository()); }, true},
      {u"SharedCheckoutRepository", [](const CProjectSettings& s) { return kxtest::Text(s.SharedCheckoutRepository()); }, true},
      {u"SharedViewsRepository", [](const CProjectSettings& s) { return kxtest::Text(s.SharedViewsRepository()); }, true},
      {u"SharedVcsDbRepository", [](const CProjectSettings& s) { return kxtest::Text(s.SharedVcsDbRepository()); }, true},
      {u"AttachmentRepository", [](const CProjectSettings& s) { return kxtest::Text(s.AttachmentRepository()); }, true},
      {u"SharedAttachmentRepository", [](const CProjectSettings& s) { return kxtest::Text(s.SharedAttachmentRepository()); },
       true},
      {u"CommonCFGPath", [](const CProjectSettings& s) { return kxtest::Text(s.CommonCFGPath()); }, false},
      {u"DefaultCFGPath", [](const CProjectSettings& s) { return kxtest::Text(s.DefaultCFGPath()); }, false},
      {u"ExtendedUDFSupport", [](const CProjectSettings& s) { return kxtest::Text(s.ExtendedUDFSupport()); }, false},
      {u"DATACONST", [](const CProjectSettings& s) { return kxtest::Text(s.DATACONST()); }, false},
      {u"VMRepository", [](const CProjectSettings& s) { return kxtest::Text(s.VMRepository()); }, false},
      {u"TypesUnderVcs", [](const CProjectSettings& s) { return kxtest::Text(s.TypesUnderVcs()); }, false},
      {u"ResourceTypesNotUnderVcs", [](const CProjectSettings& s) { return kxtest::Text(s.ResourceTypesNotUnderVcs()); },
       false},
      {u"ComponentRepository", [](const CProjectSettings& s) { return kxtest::Text(s.ComponentRepository()); }, true},
      {u"StylesheetRepository", [](const CProjectSettings& s) { return kxtest::Text(s.StylesheetRepository()); }, true},
      {u"OTHER_DIR", [](const CProjectSettings& s) { return kxtest::Text(s.OTHER_DIR()); }, false},
      {u"OTHER_SHARE_DIR", [](const CProjectSettings& s) { return kxtest::Text(s.OTHER_SHARE_DIR()); }, false},
  };
  kx::test::RecordItems items;
  // Each value contains its own item name, so a getter that reads a neighbouring item returns a
  // different text and fails. For DBPath the value is \\srv\rep\DBPath followed by two
  // backslashes.
  for (const Case& c : cases) items.emplace_back(c.item, std::u16string(u"\\\\srv\\rep\\") + c.item + u"\\\\");
  const CProjectSettings settings(Session(items));
  for (const Case& c : cases) {
    // Two backslashes at the end: exactly one goes from a folder item.
    const std::u16string given = std::u16string(u"\\\\srv\\rep\\") + c.item + u"\\\\";
    // A trimmed item is expected one character shorter, so DBPath still ends in one backslash;
    // cutting them all would fail as surely as cutting none. The failure message narrows the item
    // name unit by unit, which works because the names are plain ASCII.
    EXPECT_EQ(c.read(settings), c.trimmed ? given.substr(0, given.size() - 1) : given)
        << std::string(c.item, c.item + std::char_traits<char16_t>::length(c.item));
  }
}

// A record with typical values, single trailing backslashes and empty items, which checks the
// trimming, the flags and the number side by side.
TEST(ProjectSettingsTest, TheIssueRecord) {
  const CProjectSettings settings(Session({{u"TestRepository", u"\\\\srv\\rep\\tests\\"},
                                           {u"ResultRepository", u"\\\\srv\\rep\\results\\"},
                                           {u"SKIP_DIR_PERM", u""},
                                           {u"VCS", u"y"},
                                           {u"RepositoryInDB", u"N"},
                                           {u"SubjectId", u""}}));
  // The one trailing backslash is cut, since this is a folder item; the results folder on the next
  // line keeps its own.
  EXPECT_EQ(kxtest::Text(settings.TestRepository()), u"\\\\srv\\rep\\tests");
  EXPECT_EQ(kxtest::Text(settings.ResultRepository()), u"\\\\srv\\rep\\results\\");
  // The item is there with an empty value and still counts as set: for this flag its presence
  // decides, not its text.
  EXPECT_TRUE(settings.SKIP_DIR_PERM());
  // A lower-case y is enough to set a flag that goes by its value.
  EXPECT_TRUE(settings.VCS());
  EXPECT_FALSE(settings.RepositoryInDB());
  // An empty number reads as 0, the same result as for an item that is not in the record.
  EXPECT_EQ(settings.SubjectId(), 0);
}

// Shows how the two kinds of flag differ, how numbers are read and what items that are not in the
// record give.
TEST(ProjectSettingsTest, FlagsNumbersAndMissingItems) {
  struct Case {
    kx::test::RecordItems items;
    bool repositoryInDB, vcs, skipDirPerm;
    LONG subjectId;
  };
  // The first row has no items and gives false and 0 throughout. The second finds the items under
  // lower-case names, and its skip_dir_perm of "N" is still true because the item is present. In
  // the third, "Yes" does not set RepositoryInDB, so the value has to be the single letter, and
  // "-7" keeps its sign.
  const Case cases[] = {
      {{}, false, false, false, 0},
      {{{u"repositoryindb", u"y"}, {u"vcs", u"Y"}, {u"skip_dir_perm", u"N"}, {u"subjectid", u"1234"}}, true, true, true,
       1234},
      {{{u"RepositoryInDB", u"Yes"}, {u"VCS", u"N"}, {u"SubjectId", u"-7"}}, false, false, false, -7},
  };
  for (const Case& c : cases) {
    const CProjectSettings settings(Session(c.items));
    EXPECT_EQ(settings.RepositoryInDB(), c.repositoryInDB);
    EXPECT_EQ(settings.VCS(), c.vcs);
    EXPECT_EQ(settings.SKIP_DIR_PERM(), c.skipDirPerm);
    EXPECT_EQ(settings.SubjectId(), c.subjectId);
    // No row has a DBName item, so this reads a text item that is not in the record: it gives
    // empty text and no failure.
    EXPECT_EQ(kxtest::Text(settings.DBName()), u"");
  }
  // A text that holds no record leaves everything empty.
  const CProjectSettings none{CBstr(u"not a record")};
  // Construction from such a text does not throw; the getters answer as they do for a record
  // without items.
  EXPECT_EQ(kxtest::Text(none.TestRepository()), u"");
  EXPECT_FALSE(none.SKIP_DIR_PERM());
}

}  // namespace
