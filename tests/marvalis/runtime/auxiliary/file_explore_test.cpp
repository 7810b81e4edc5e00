// The file walk over real temporary trees: the order of the visitor's calls and the folders it is
// told about, what patterns and options select, record flags, visitor filters and AcceptAll,
// results, aborting from another thread, partners that throw, the forest builder, the current
// directory, and deletion that reports what it could not remove.
#include "runtime/auxiliary/file_explore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/handle.h"
#include "kx/hresult.h"
#include "runtime/auxiliary/explore_current_directory.h"
#include "runtime/auxiliary/explore_delete.h"
#include "runtime/auxiliary/explore_visitors.h"
#include "runtime/auxiliary/file_explore_files.h"
#include "runtime/auxiliary/file_info_record.h"
#include "runtime/auxiliary/file_path.h"
#include "runtime/auxiliary/filter_list.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/auxiliary/server_exception.h"

using namespace NAuxiliary;

namespace {

using Events = std::vector<std::string>;

std::string Narrow(const std::u16string& text) { return KxToUtf8(text); }

// True only when every byte was written. The handle is closed before the function returns, so a
// test can change the file's attributes or delete it without a handle of its own still open on it.
bool MakeFile(const char16_t* path, const std::string& content) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == content.size();
}

constexpr const char16_t* kRoot = u"C:\\Root";

// The walk's current directory below the root: "." for the root itself, else "a\b".
std::string Where(const IHFSExplorerCallback& context) {
  const std::u16string text = context.GetCurrentDirectory().GetString();
  // The current directory ends in a backslash, so the root is compared with one added:
  // "C:\Root\a\b\" loses the eight characters of "C:\Root\" and then its last backslash, which
  // leaves "a\b". The added backslash also keeps a sibling such as "C:\Rooted\" from passing as
  // inside the root.
  const std::u16string root = std::u16string(kRoot) + u"\\";
  if (text.compare(0, root.size(), root) != 0) return "outside:" + Narrow(text);
  std::u16string below = text.substr(root.size());
  if (below.empty()) return ".";
  below.pop_back();
  return Narrow(below);
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

// Writes each call as "Call name@where" (with the record's flags when asked).
class RecordingVisitor : public IFileVisitor {
 public:
  explicit RecordingVisitor(bool with_flags = false) : with_flags_(with_flags) {}

  void Begin(IHFSExplorerCallback&) override { events.push_back("Begin"); }
  bool End(IHFSExplorerCallback&) override {
    events.push_back("End");
    return end_value;
  }
  // The context still names the parent while a folder is entered, and does so again when it is
  // left: "Enter b@a" and "Leave b@a" carry the same place, while files inside b are logged with
  // "@a\b".
  void EnterFolder(const CFileInfo& r, IHFSExplorerCallback& c) override { Add("Enter", r, c); }
  void LeaveFolder(const CFileInfo& r, IHFSExplorerCallback& c) override { Add("Leave", r, c); }
  void VisitFile(const CFileInfo& r, IHFSExplorerCallback& c) override { Add("File", r, c); }
  void VisitFolder(const CFileInfo& r, IHFSExplorerCallback& c) override { Add("Folder", r, c); }
  void VisitError(const CFileInfo& r, IHFSExplorerCallback& c) override { Add("Error", r, c); }

  Events events;
  // What End answers. Explore passes it on as its own result, except for an empty filter list,
  // where End is not called.
  bool end_value = true;

 protected:
  // Builds the line that the expected lists compare. With flags on, hexadecimal flags and the
  // decimal filter index follow: "4E/1" means flags 0x4E from the second filter of the list.
  void Add(const char* call, const CFileInfo& r, IHFSExplorerCallback& c) {
    std::string line = std::string(call) + " " + Narrow(r.name) + "@" + Where(c);
    if (with_flags_) line += " " + Hex(r.flags) + "/" + std::to_string(r.filter_index);
    events.push_back(line);
  }

 private:
  bool with_flags_;
};

// C:\Root:
//   a\x.dat  a\b\other.dat  a\b\c\deep.txt
//   docs\d1.doc  docs\notes.txt  docs\inner\d2.dat
//   empty (a folder)
//   top.dat
class FileExploreTest : public testing::Test {
 protected:
  void SetUp() override { MakeTree(); }

  // CreateDirectoryW fails on a folder that exists and makes no parents, so the list goes from the
  // outside in, and the tree must be gone before a second call. DeletingWhatFiltersSelect removes
  // the root for that reason before each rebuild.
  static void MakeTree() {
    for (const char16_t* folder : {u"C:\\Root", u"C:\\Root\\a", u"C:\\Root\\a\\b", u"C:\\Root\\a\\b\\c", u"C:\\Root\\docs",
                                   u"C:\\Root\\docs\\inner", u"C:\\Root\\empty"})
      ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
    const std::pair<const char16_t*, const char*> files[] = {
        {u"C:\\Root\\a\\x.dat", "xx"},          {u"C:\\Root\\a\\b\\other.dat", "ooo"},
        {u"C:\\Root\\a\\b\\c\\deep.txt", "d"},  {u"C:\\Root\\docs\\d1.doc", "1234"},
        {u"C:\\Root\\docs\\notes.txt", "nnnnn"}, {u"C:\\Root\\docs\\inner\\d2.dat", "222222"},
        {u"C:\\Root\\top.dat", "tttttttttt"},
    };
    for (const auto& [path, content] : files) ASSERT_TRUE(MakeFile(path, content));
  }

  static Events Walk(const char16_t* filter_text, bool base_folder_matches = false) {
    RecordingVisitor visitor;
    const CAbsoluteFilePath root(kRoot);
    const CFileExploreFilterList filters(root, filter_text);
    CExploreFiles explorer(base_folder_matches);
    explorer.Explore(root, g_alwaysOKVisitorFilter, visitor, filters, nullptr);
    return visitor.events;
  }

  static bool Exists(const char16_t* path) { return GetEntryType(path) != ENTRY_MISSING; }
};

// ---- order and selection ----

TEST_F(FileExploreTest, FoldersAreAnnouncedOnlyOnTheWayToAVisitedItem) {
  // Each Enter is held back until something below the folder is taken. deep.txt thus brings out a,
  // b and c together, though a and b hold no .txt file themselves. inner, empty and top.dat have
  // no match and leave no trace.
  EXPECT_EQ(Walk(u"-r *.txt"), (Events{"Begin", "Enter .\\@.", "Enter a@.", "Enter b@a", "Enter c@a\\b",
                                        "File deep.txt@a\\b\\c", "Leave c@a\\b", "Leave b@a", "Leave a@.",
                                        "Enter docs@.", "File notes.txt@docs", "Leave docs@.", "Leave .\\@.", "End"}));
}

TEST_F(FileExploreTest, WhatPatternsAndOptionsSelect) {
  // Without recursion a folder's files and subfolders come mixed: d1.doc, inner, notes.txt. With
  // -r or -R its files come first and its subfolders after them: d1.doc, notes.txt, then inner.
  const std::pair<const char16_t*, Events> cases[] = {
      // Without recursion "*" takes files only, "*.*" files and folders.
      {u"docs\\*", {"Begin", "Enter docs\\@.", "File d1.doc@docs", "File notes.txt@docs", "Leave docs\\@.", "End"}},
      {u"docs\\*.*",
       {"Begin", "Enter docs\\@.", "File d1.doc@docs", "Folder inner@docs", "File notes.txt@docs", "Leave docs\\@.",
        "End"}},
      // A matched folder in which nothing was taken is reported itself, unless -f.
      {u"-r e*", {"Begin", "Enter .\\@.", "Folder empty@.", "Leave .\\@.", "End"}},
      {u"-f -r e*", {"Begin", "End"}},
      // -r applies the pattern in every folder; -R takes everything inside a matching folder.
      {u"-r do*", {"Begin", "Enter .\\@.", "Folder docs@.", "Leave .\\@.", "End"}},
      {u"-R do*",
       {"Begin", "Enter .\\@.", "Enter docs@.", "File d1.doc@docs", "File notes.txt@docs", "Enter inner@docs",
        "File d2.dat@docs\\inner", "Leave inner@docs", "Leave docs@.", "Leave .\\@.", "End"}},
      // Excluded names are skipped, folders with everything below them.
      {u"-r <*.* -x *.dat,b,*.doc>",
       {"Begin", "Enter .\\@.", "Folder a@.", "Enter docs@.", "File notes.txt@docs", "Folder inner@docs", "Leave docs@.",
        "Folder empty@.", "Leave .\\@.", "End"}},
      // A plain name.
      {u"top.dat", {"Begin", "Enter .\\@.", "File top.dat@.", "Leave .\\@.", "End"}},
  };
  // In the exclusion case b is skipped whole, so deep.txt below it is not seen although no
  // excluded pattern matches its name. As x.dat is excluded too, nothing is taken in a, and a
  // itself becomes the reported item.
  for (const auto& [text, expected] : cases) EXPECT_EQ(Walk(text), expected) << Narrow(text);
}

TEST_F(FileExploreTest, FiltersAreWalkedInTurnFromTheirOwnFolders) {
  // One Begin and one End enclose all three filters. Each filter starts from the folder written in
  // front of its pattern, and that text is the name of its base folder, as in "Enter a\b\@.".
  // "*.dat" has no -r, so it takes top.dat and does not go down to x.dat.
  EXPECT_EQ(Walk(u"a\\b\\*.dat,*.dat,docs\\inner\\*.*"),
            (Events{"Begin", "Enter a\\b\\@.", "File other.dat@a\\b", "Leave a\\b\\@.", "Enter .\\@.", "File top.dat@.",
                    "Leave .\\@.", "Enter docs\\inner\\@.", "File d2.dat@docs\\inner", "Leave docs\\inner\\@.", "End"}));
}

TEST_F(FileExploreTest, FiltersWithoutAFolderAreSkipped) {
  // One filter's folder does not exist, and the other's is this file. Both are passed over without
  // a VisitError, and the walk still returns the visitor's true.
  ASSERT_TRUE(MakeFile(u"C:\\Root\\plain", "p"));
  CFileExploreFilterList filters;
  filters.AddFilter(CFileExploreFilter(u"missing\\", u"*.*", FILTER_RECURSIVE | FILTER_WILDCARD));
  filters.AddFilter(CFileExploreFilter(u"plain\\", u"*.*", FILTER_RECURSIVE | FILTER_WILDCARD));
  RecordingVisitor visitor;
  CExploreFiles explorer;
  EXPECT_TRUE(explorer.Explore(CAbsoluteFilePath(kRoot), g_alwaysOKVisitorFilter, visitor, filters, nullptr));
  EXPECT_EQ(visitor.events, (Events{"Begin", "End"}));
}

TEST_F(FileExploreTest, AnEmptyListCallsNothing) {
  const CFileExploreFilterList filters;
  RecordingVisitor visitor;
  CExploreFiles explorer;
  // With no filters even Begin and End are left out. end_value is true at this point, so the false
  // comes from Explore itself.
  EXPECT_FALSE(explorer.Explore(CAbsoluteFilePath(kRoot), g_alwaysOKVisitorFilter, visitor, filters, nullptr));
  EXPECT_TRUE(visitor.events.empty());
  // Otherwise the walk's value is the visitor's End.
  const CFileExploreFilterList some(CAbsoluteFilePath(kRoot), u"*.dat");
  visitor.end_value = false;
  EXPECT_FALSE(explorer.Explore(CAbsoluteFilePath(kRoot), g_alwaysOKVisitorFilter, visitor, some, nullptr));
  visitor.end_value = true;
  EXPECT_TRUE(explorer.Explore(CAbsoluteFilePath(kRoot), g_alwaysOKVisitorFilter, visitor, some, nullptr));
}

TEST_F(FileExploreTest, RecordFlagsAndFilterIndexes) {
  // Set before the walk, because records take the read-only flag from the disk. It separates the
  // two files in docs: d1.doc gets 0x40+0x08+0x04+0x02 = 0x4E, notes.txt 0x4C.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Root\\docs\\d1.doc", FILE_ATTRIBUTE_READONLY));
  const CAbsoluteFilePath root(kRoot);
  const CFileExploreFilterList filters(root, u"*.dat,-s -n <docs\\*.*>");
  // Only the second filter's base folder reacts to the switch: 0x29 is 0x20+0x08+0x01, and 0x2D
  // adds 0x04. The root stays at 0x21 because "*.dat" is no all-files pattern. inner shows 0x0D,
  // so -s reaches folders while the 0x40 of -n does not.
  for (bool base_folder_matches : {false, true}) {
    RecordingVisitor visitor(true);
    CExploreFiles explorer(base_folder_matches);
    explorer.Explore(root, g_alwaysOKVisitorFilter, visitor, filters, nullptr);
    // Items carry 0x04; the base folder 0x20 (and 0x04 for an all-files pattern when the base
    // folder matches); -s gives 0x08 and -n 0x40, never on folders; read-only files 0x02.
    const std::string docs_base = base_folder_matches ? "2D/1" : "29/1";
    EXPECT_EQ(visitor.events, (Events{"Begin", "Enter .\\@. 21/0", "File top.dat@. 4/0", "Leave .\\@. 21/0",
                                      "Enter docs\\@. " + docs_base, "File d1.doc@docs 4E/1", "Folder inner@docs D/1",
                                      "File notes.txt@docs 4C/1", "Leave docs\\@. " + docs_base, "End"}))
        << base_folder_matches;
  }
}

// ---- visitor filters ----

// Refuses to enter the folders and to take the items it is given; switches itself off in one.
class ScriptedFilter : public IFileVisitorFilter {
 public:
  bool MayEnterFolder(const CFileInfo& r, IHFSExplorerCallback& c) override {
    calls.push_back("May " + Narrow(r.name));
    if (r.name == accept_all_in) c.AcceptAll();
    return r.name != refused_folder;
  }
  // Takes no record, so a filter must remember by itself which folder it is in. While AcceptAll
  // has not been called, the walk calls this for the folders the filter let in and not for a
  // refused one: the next test logs it for a, empty and the base folder, but not for b.
  void FolderLeft() override { calls.push_back("Left"); }
  bool AcceptFile(CFileInfo& r, IHFSExplorerCallback&) override {
    calls.push_back("File " + Narrow(r.name));
    // An item can be accepted and failed at once: a record that comes back with an error goes to
    // the visitor's VisitError in place of VisitFile.
    if (r.name == failed_file) r.SetError(E_ACCESSDENIED, u"locked");
    return r.name != refused_item;
  }
  bool AcceptFolder(CFileInfo& r, IHFSExplorerCallback&) override {
    calls.push_back("Folder " + Narrow(r.name));
    return r.name != refused_item;
  }

  std::u16string refused_folder, refused_item, accept_all_in, failed_file;
  Events calls;
};

TEST_F(FileExploreTest, TheVisitorFilterDecidesWhatIsEnteredAndTaken) {
  ScriptedFilter filter;
  filter.refused_folder = u"b";
  filter.refused_item = u"x.dat";
  filter.failed_file = u"top.dat";
  RecordingVisitor visitor;
  const CAbsoluteFilePath root(kRoot);
  CExploreFiles explorer;
  explorer.Explore(root, filter, visitor, CFileExploreFilterList(root, u"-r <*.* -x docs>"), nullptr);
  // The refused item still counts as found, so its folder is not reported as empty.
  // A folder it would not enter is still offered as an item, having had nothing taken inside.
  EXPECT_EQ(filter.calls, (Events{"May .\\", "File top.dat", "May a", "File x.dat", "May b", "Folder b", "Left",
                                  "May empty", "Left", "Folder empty", "Left"}));
  // top.dat was accepted with an error, which is enough to announce the base folder. x.dat was
  // refused and appears nowhere, so a is announced only when b is taken as an item in it.
  EXPECT_EQ(visitor.events, (Events{"Begin", "Enter .\\@.", "Error top.dat@.", "Enter a@.", "Folder b@a", "Leave a@.",
                                    "Folder empty@.", "Leave .\\@.", "End"}));
}

TEST_F(FileExploreTest, AcceptAllSwitchesTheFilterOffUntilItsFolderIsLeft) {
  ScriptedFilter filter;
  filter.accept_all_in = u"docs";
  filter.refused_item = u"notes.txt";  // in docs: never asked
  filter.refused_folder = u"inner";    // in docs: never asked
  RecordingVisitor visitor;
  const CAbsoluteFilePath root(kRoot);
  CExploreFiles explorer;
  explorer.Explore(root, filter, visitor, CFileExploreFilterList(root, u"-r <*.* -x a>"), nullptr);
  // After "May docs" the filter hears nothing until "May empty": no questions about the content of
  // docs, and no FolderLeft for docs either. The two "Left" entries belong to empty and the base
  // folder. A filter that pushes state in MayEnterFolder must therefore not count on a matching
  // FolderLeft for the folder in which it calls AcceptAll.
  EXPECT_EQ(filter.calls, (Events{"May .\\", "File top.dat", "May docs", "May empty", "Left", "Folder empty", "Left"}));
  EXPECT_EQ(visitor.events,
            (Events{"Begin", "Enter .\\@.", "File top.dat@.", "Enter docs@.", "File d1.doc@docs", "File notes.txt@docs",
                    "Enter inner@docs", "File d2.dat@docs\\inner", "Leave inner@docs", "Leave docs@.", "Folder empty@.",
                    "Leave .\\@.", "End"}));
}

// ---- results, abort, failures ----

class SizeCountingVisitor : public RecordingVisitor {
 public:
  // AddToResult hands back the amount just added, not the running total: in the recursive walk
  // below, the second file would otherwise give 10 + 2 instead of 2.
  void VisitFile(const CFileInfo& r, IHFSExplorerCallback& c) override { EXPECT_EQ(c.AddToResult(r.size), r.size); }
};

TEST_F(FileExploreTest, TheResultSumsWhatVisitorsAdd) {
  const CAbsoluteFilePath root(kRoot);
  SizeCountingVisitor visitor;
  EXPECT_EQ(ExploreFiles(root, g_alwaysOKVisitorFilter, visitor, CFileExploreFilterList(root, u"-r *.dat")), 2 + 3 + 6 + 10);
  EXPECT_EQ(ExploreFiles(root, g_alwaysOKVisitorFilter, visitor, CFileExploreFilterList(root, u"docs\\*.*")), 4 + 5);
  CExploreFiles explorer;
  explorer.Explore(root, g_alwaysOKVisitorFilter, visitor, CFileExploreFilterList(root, u"top.dat"), nullptr);
  EXPECT_EQ(explorer.GetResult(), 10);
  explorer.Explore(root, g_alwaysOKVisitorFilter, visitor, CFileExploreFilterList(root, u"a\\*.dat"), nullptr);
  EXPECT_EQ(explorer.GetResult(), 2);  // each walk starts from 0
}

// Sets the abort byte from another thread when it is shown a given file.
class AbortingVisitor : public RecordingVisitor {
 public:
  AbortingVisitor(ExploreAbortFlag& flag, std::u16string at) : flag_(flag), at_(std::move(at)) {}
  void VisitFile(const CFileInfo& r, IHFSExplorerCallback& c) override {
    RecordingVisitor::VisitFile(r, c);
    // Joining the thread completes the store before VisitFile returns, so the walk finds the flag
    // set at its next check and stops at the same point in every run.
    if (r.name == at_) std::thread([this] { flag_.store(1); }).join();
  }

 private:
  ExploreAbortFlag& flag_;
  std::u16string at_;
};

TEST_F(FileExploreTest, AbortingFromAnotherThreadStopsTheWalk) {
  const CAbsoluteFilePath root(kRoot);
  const CFileExploreFilterList filters(root, u"-r *.*,*.doc");
  ExploreAbortFlag flag{0};
  AbortingVisitor visitor(flag, u"deep.txt");
  CExploreFiles explorer;
  explorer.Explore(root, g_alwaysOKVisitorFilter, visitor, filters, &flag);
  // Nothing after deep.txt, no folder reported for being empty, every announced folder left.
  EXPECT_EQ(visitor.events, (Events{"Begin", "Enter .\\@.", "File top.dat@.", "Enter a@.", "File x.dat@a",
                                    "Enter b@a", "File other.dat@a\\b", "Enter c@a\\b", "File deep.txt@a\\b\\c",
                                    "Leave c@a\\b", "Leave b@a", "Leave a@.", "Leave .\\@.", "End"}));

  // A walk whose flag is already set sees no filter at all.
  RecordingVisitor idle;
  // The flag still holds 1, as a walk does not reset it; a caller that reuses the flag must clear
  // it first. Begin and End are called even so.
  explorer.Explore(root, g_alwaysOKVisitorFilter, idle, filters, &flag);
  EXPECT_EQ(idle.events, (Events{"Begin", "End"}));
}

class ThrowingVisitor : public RecordingVisitor {
 public:
  void VisitFile(const CFileInfo& r, IHFSExplorerCallback& c) override {
    RecordingVisitor::VisitFile(r, c);
    if (r.name == u"other.dat") throw std::runtime_error("visitor failed");
  }
};

TEST_F(FileExploreTest, PartnerExceptionsPassOutAndTheNextWalkStartsAfresh) {
  const CAbsoluteFilePath root(kRoot);
  const CFileExploreFilterList filters(root, u"-r *.dat");
  CExploreFiles explorer;
  ThrowingVisitor thrower;
  // The exception leaves Explore while the base folder, a and b are all open. The same explorer
  // then walks again: folders kept from the broken walk would show as wrong places after the @ or
  // as missing Enter lines.
  EXPECT_THROW(explorer.Explore(root, g_alwaysOKVisitorFilter, thrower, filters, nullptr), std::runtime_error);
  RecordingVisitor visitor;
  explorer.Explore(root, g_alwaysOKVisitorFilter, visitor, filters, nullptr);
  EXPECT_EQ(visitor.events, (Events{"Begin", "Enter .\\@.", "File top.dat@.", "Enter a@.", "File x.dat@a", "Enter b@a",
                                    "File other.dat@a\\b", "Leave b@a", "Leave a@.", "Enter docs@.", "Enter inner@docs",
                                    "File d2.dat@docs\\inner", "Leave inner@docs", "Leave docs@.", "Leave .\\@.", "End"}));
  // The searches left open by the failed walk were closed: the tree can be removed.
  EXPECT_TRUE(DeleteFiles(root, u"-r *.*"));
}

// ---- forest builder ----

class RecordingConstruct : public IHFSConstruct {
 public:
  void OpenFolder(const CFileInfo& r) override { calls.push_back("Open " + Narrow(r.name)); }
  void CloseFolder() override { calls.push_back("Close"); }
  void AddItem(const CFileInfo& r) override { calls.push_back("Add " + Narrow(r.name)); }
  Events calls;
};

TEST_F(FileExploreTest, TheForestBuilderForwardsTheWalk) {
  const CAbsoluteFilePath root(kRoot);
  RecordingConstruct construct;
  CFV_BuildForest builder(construct);
  ExploreFiles(root, g_alwaysOKVisitorFilter, builder, CFileExploreFilterList(root, u"-r <*.txt>,-r e*"));
  // Enter and Leave become Open and Close, files and folders taken as items both become Add, and
  // Begin and End leave no mark. Each filter yields a tree of its own, so ".\" is opened twice.
  EXPECT_EQ(construct.calls, (Events{"Open .\\", "Open a", "Open b", "Open c", "Add deep.txt", "Close", "Close", "Close",
                                     "Open docs", "Add notes.txt", "Close", "Close", "Open .\\", "Add empty", "Close"}));
}

// ---- current directory ----

TEST(ExploreCurrentDirectory, PushAndPop) {
  CCurrentDirectory current;
  // A new object already holds a directory, whose root part "C:\" has 3 characters. For a share
  // the root part runs through the share name and its backslash: "\\srv\share\" has 12.
  EXPECT_EQ(current.GetString(), u"C:\\TEMP\\");
  EXPECT_EQ(current.GetRootLength(), 3);
  current.Pushd(u"x");
  // Set replaces the whole text and forgets earlier pushes, so the x is gone and the depth is back
  // at 0.
  current.Set(CAbsoluteFilePath(u"\\\\srv\\share\\base"));
  EXPECT_EQ(current.GetString(), u"\\\\srv\\share\\base\\");
  EXPECT_EQ(current.GetRootLength(), 12);
  EXPECT_EQ(current.Depth(), 0u);

  // Each push counts as one level, whatever it adds: ".\" and the empty name leave the text alone,
  // and "b\c\" adds two folders at once. Callers can thus pop once for each push without looking
  // at the names.
  const std::pair<const char16_t*, const char16_t*> pushes[] = {
      {u"a", u"\\\\srv\\share\\base\\a\\"},
      {u".\\", u"\\\\srv\\share\\base\\a\\"},
      {u"", u"\\\\srv\\share\\base\\a\\"},
      {u"b\\c\\", u"\\\\srv\\share\\base\\a\\b\\c\\"},
      {u"d", u"\\\\srv\\share\\base\\a\\b\\c\\d\\"},
  };
  for (const auto& [name, text] : pushes) {
    current.Pushd(name);
    EXPECT_EQ(current.GetString(), text) << Narrow(name);
  }
  EXPECT_EQ(current.Depth(), 5u);
  // Pops count pushes, not folders: the two undone are "d" and "b\c\", which takes three folders
  // off the text and leaves three levels.
  current.TrivialPopd(2);
  EXPECT_EQ(current.GetString(), u"\\\\srv\\share\\base\\a\\");
  current.TrivialPopd(0);
  EXPECT_EQ(current.GetString(), u"\\\\srv\\share\\base\\a\\");
  current.TrivialPopd(10);  // more than it holds: what is there
  EXPECT_EQ(current.GetString(), u"\\\\srv\\share\\base\\");
  EXPECT_EQ(current.Depth(), 0u);
}

// ---- deletion ----

TEST_F(FileExploreTest, DeletingEverythingRemovesTheRootToo) {
  // The stale entry shows that DeleteFiles empties the list before it reports into it.
  std::vector<CDeleteFailure> failures{{u"stale", 1}};
  EXPECT_TRUE(DeleteFiles(CAbsoluteFilePath(kRoot), u"-r *.*", &failures));
  EXPECT_TRUE(failures.empty());
  EXPECT_FALSE(Exists(kRoot));
  EXPECT_TRUE(Exists(u"C:\\"));
}

// A folder linked into the tree is removed as a link: what it points to, outside the tree, stays.
TEST_F(FileExploreTest, DeletingNeverFollowsALinkedFolder) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Outside", nullptr));
  ASSERT_TRUE(MakeFile(u"C:\\Outside\\keep.txt", "keep"));
  // The link is made on the host, under the path that KxHostPath gives. The attribute check that
  // follows makes sure it is seen as a reparse point; otherwise the deletion would prove nothing
  // about links.
  ASSERT_EQ(symlink(KxHostPath(u"C:\\Outside").c_str(), KxHostPath(u"C:\\Root\\linked").c_str()), 0);
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW(u"C:\\Root\\linked", &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  EXPECT_EQ(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, FILE_ATTRIBUTE_REPARSE_POINT);

  std::vector<CDeleteFailure> failures;
  EXPECT_TRUE(DeleteFiles(CAbsoluteFilePath(kRoot), u"-r *.*", &failures));
  EXPECT_TRUE(failures.empty());
  EXPECT_FALSE(Exists(kRoot));
  EXPECT_TRUE(Exists(u"C:\\Outside\\keep.txt"));
}

TEST_F(FileExploreTest, DeletingWhatFiltersSelect) {
  // A call is complete when nothing it tried has failed, so "missing\*.*" gives true and an empty
  // list. Folders emptied on the way stay unless the filter takes them: with "-r *.dat" inner is
  // kept though d2.dat was all it held.
  const struct {
    const char16_t* text;
    bool matching_only;
    std::vector<const char16_t*> gone;
    std::vector<const char16_t*> kept;
  } cases[] = {
      {u"docs", false, {u"C:\\Root\\docs"}, {u"C:\\Root\\a\\b\\c\\deep.txt", u"C:\\Root\\top.dat", u"C:\\Root\\empty"}},
      {u"-r *.dat", false,
       {u"C:\\Root\\top.dat", u"C:\\Root\\a\\x.dat", u"C:\\Root\\a\\b\\other.dat", u"C:\\Root\\docs\\inner\\d2.dat"},
       {u"C:\\Root\\a\\b\\c\\deep.txt", u"C:\\Root\\docs\\inner", u"C:\\Root\\docs\\d1.doc", u"C:\\Root\\empty"}},
      // Folders the filter names stay when only matching entries go; matching subfolders do not.
      {u"-r *.*", true, {u"C:\\Root\\a", u"C:\\Root\\docs", u"C:\\Root\\empty", u"C:\\Root\\top.dat"}, {u"C:\\Root"}},
      {u"docs", true, {u"C:\\Root\\docs\\d1.doc", u"C:\\Root\\docs\\inner"}, {u"C:\\Root\\docs", u"C:\\Root\\a\\x.dat"}},
      {u"top.dat", false, {u"C:\\Root\\top.dat"}, {u"C:\\Root\\a\\x.dat"}},
      {u"missing\\*.*", false, {}, {u"C:\\Root\\top.dat"}},
  };
  for (const auto& c : cases) {
    // MakeTree needs the root to be absent, and what SetUp or the case before left is still there.
    // DeleteFiles with "-r *.*" takes the root as well.
    if (Exists(kRoot)) {
      ASSERT_TRUE(DeleteFiles(CAbsoluteFilePath(kRoot), u"-r *.*"));
    }
    MakeTree();
    std::vector<CDeleteFailure> failures;
    const bool complete = c.matching_only ? DeleteMatchingFiles(CAbsoluteFilePath(kRoot), c.text, &failures)
                                          : DeleteFiles(CAbsoluteFilePath(kRoot), c.text, &failures);
    EXPECT_TRUE(complete) << Narrow(c.text);
    EXPECT_TRUE(failures.empty()) << Narrow(c.text);
    for (const char16_t* path : c.gone) EXPECT_FALSE(Exists(path)) << Narrow(c.text) << ": " << Narrow(path);
    for (const char16_t* path : c.kept) EXPECT_TRUE(Exists(path)) << Narrow(c.text) << ": " << Narrow(path);
  }
}

TEST_F(FileExploreTest, DeletionReportsWhatItCouldNotRemove) {
  // The attribute makes the deletion of this one file fail. The walk goes on after the failure,
  // which is why docs and c are gone at the end.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Root\\a\\b\\other.dat", FILE_ATTRIBUTE_READONLY));
  std::vector<CDeleteFailure> failures;
  EXPECT_FALSE(DeleteFiles(CAbsoluteFilePath(kRoot), u"-r *.*", &failures));
  // The file, then each folder that still holds it.
  ASSERT_EQ(failures.size(), 4u);
  EXPECT_EQ(failures[0].path, u"C:\\Root\\a\\b\\other.dat");
  EXPECT_EQ(failures[0].error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  const char16_t* folders[] = {u"C:\\Root\\a\\b", u"C:\\Root\\a", u"C:\\Root"};
  // Folders are tried from the inside out, each after its content, so the one file left over
  // blocks b, then a, then the root: 1 + 3 = 4 entries.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(failures[i + 1].path, folders[i]);
    EXPECT_EQ(failures[i + 1].error, static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  }
  // Everything else went.
  EXPECT_FALSE(Exists(u"C:\\Root\\docs"));
  EXPECT_FALSE(Exists(u"C:\\Root\\a\\b\\c"));
  EXPECT_TRUE(Exists(u"C:\\Root\\a\\b\\other.dat"));

  failures.clear();
  // No folder matches the pattern, so none is tried, and the list has one entry instead of four.
  EXPECT_FALSE(DeleteMatchingFiles(CAbsoluteFilePath(kRoot), u"-r *.dat", &failures));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].path, u"C:\\Root\\a\\b\\other.dat");
  EXPECT_FALSE(DeleteMatchingFiles(CAbsoluteFilePath(kRoot), u"-r *.dat"));  // without a list, still reported
}

TEST(FileExploreDrive, ADriveRootIsNeverRemoved) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\only", nullptr));
  std::vector<CDeleteFailure> failures;
  // The result is false although everything below the root went: the drive root itself counts as a
  // failure. A caller who clears a whole drive has to expect this one entry.
  EXPECT_FALSE(DeleteFiles(CAbsoluteFilePath(u"C:\\"), u"-r *.*", &failures));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].path, u"C:\\");
  EXPECT_EQ(GetEntryType(u"C:\\only"), ENTRY_MISSING);
  EXPECT_EQ(GetEntryType(u"C:\\"), ENTRY_FOLDER);
}

TEST_F(FileExploreTest, UnreadableFilterTextsThrow) {
  // The first text opens a bracket and does not close it; the second climbs two levels from
  // C:\Root, which has only one above it. Both throw before anything is deleted, as top.dat shows.
  EXPECT_THROW((void)DeleteFiles(CAbsoluteFilePath(kRoot), u"<*.*"), CServerException);
  EXPECT_THROW((void)DeleteMatchingFiles(CAbsoluteFilePath(kRoot), u"..\\..\\*.*"), CServerException);
  EXPECT_TRUE(Exists(u"C:\\Root\\top.dat"));
}

}  // namespace
