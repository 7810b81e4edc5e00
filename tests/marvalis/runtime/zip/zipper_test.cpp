// The zip writer over real folder walks: the archive format (names, flag word, method, extra
// fields, DOS times in UTC whatever the zone), the names that the transfer filters store files
// under, the empty flag, and files that cannot be read.
#include "runtime/zip/zipper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/files.h"
#include "kx/hresult.h"
#include "runtime/auxiliary/explore_visitors.h"
#include "runtime/auxiliary/file_explore_files.h"
#include "runtime/auxiliary/file_info_record.h"
#include "runtime/auxiliary/file_path.h"
#include "runtime/auxiliary/filter_list.h"
#include "runtime/auxiliary/transfer_filter_client.h"
#include "runtime/zip/path_mapping.h"
#include "runtime/zip/unzipper.h"
#include "zip_test_support.h"

namespace {

using NAuxiliary::CAbsoluteFilePath;
using NAuxiliary::CFileExploreFilterList;
using NAuxiliary::CFileInfo;
using ziptest::Dos;
using ziptest::ReadArchive;
using ziptest::StoredEntry;
using Names = std::vector<std::string>;

const std::u16string kSource = u"C:\\Source";
const std::u16string kArchive = u"C:\\out.zip";

// An archive opened for writing and closed however the test leaves it.
class ArchiveBeingWritten {
 public:
  explicit ArchiveBeingWritten(const std::u16string& path)
      : handle_(zipOpen(KxHostPath(path.c_str()).c_str(), APPEND_STATUS_CREATE)) {}
  ~ArchiveBeingWritten() { Close(); }
  void** Handle() { return &handle_; }
  int Close() {
    const int result = handle_ ? zipClose(handle_, nullptr) : ZIP_OK;
    handle_ = nullptr;
    return result;
  }

 private:
  zipFile handle_;
};

// The pairs of a transfer text resolved on the client, as an upload does.
struct TransferFilters {
  explicit TransferFilters(const char16_t* text) {
    std::vector<int> unmatched;
    NAuxiliary::ParseTransferFilterOnClient(text, client, CAbsoluteFilePath(kSource.c_str()),
                                            CAbsoluteFilePath(u"C:\\Server"), true, server, unmatched);
    BuildPathMappings(client, mappings, server);
  }
  CFileExploreFilterList client, server;
  PathMappingList mappings;
};

class ZipperTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectoryW(kSource.c_str(), nullptr)); }

  static void MakeFolder(const std::u16string& relative) {
    ASSERT_TRUE(CreateDirectoryW((kSource + u"\\" + relative).c_str(), nullptr)) << ziptest::Narrow(relative);
  }
  static void MakeFile(const std::u16string& relative, const std::string& content, int64_t time) {
    const std::u16string path = kSource + u"\\" + relative;
    ASSERT_TRUE(ziptest::WriteText(path, content)) << ziptest::Narrow(relative);
    ASSERT_TRUE(ziptest::SetWriteTime(path, time));
  }

  // Walks the source with the transfer text into a new archive; returns whether the zipper stayed
  // empty. Exceptions of the zipper pass out, the archive closed.
  static bool Zip(const char16_t* transfer) {
    TransferFilters filters(transfer);
    ArchiveBeingWritten archive(kArchive);
    CZipper zipper(kSource, &filters.mappings, archive.Handle());
    NAuxiliary::CFV_BuildForest builder(zipper);
    NAuxiliary::ExploreFiles(CAbsoluteFilePath(kSource.c_str()), NAuxiliary::g_alwaysOKVisitorFilter, builder,
                             filters.client);
    EXPECT_EQ(archive.Close(), ZIP_OK);
    return zipper.IsEmpty();
  }
};

// 2021-06-15 10:20:30 UTC and two more instants, as seconds since 1970.
constexpr int64_t kJune2021 = 1623752430;
constexpr int64_t kNewYear2000 = 946684800;
constexpr int64_t kLeapDay2024 = 1709210096;  // 2024-02-29 12:34:56 UTC

TEST_F(ZipperTest, ATreeRoundTripsInTheSharedFormatWithUtcTimes) {
  ziptest::ZoneGuard zone;
  const std::u16string long_folder(150, u'd');
  const std::u16string long_file = std::u16string(145, u'f') + u".txt";  // 300 characters with the folder
  MakeFile(u"\u00e9.txt", "\xc3\xa9!", kJune2021);
  MakeFile(u"empty.bin", "", kNewYear2000);
  MakeFolder(long_folder);
  MakeFile(long_folder + u"\\" + long_file, std::string(300000, 'x') + "end", kLeapDay2024);
  const std::string long_name = ziptest::Narrow(long_folder + u"/" + long_file);
  ASSERT_EQ(long_name.size(), 300u);

  EXPECT_FALSE(Zip(u"-r *"));
  const std::vector<StoredEntry> entries = ReadArchive(kArchive);
  struct Expected {
    std::string name;
    uLong dos_time;
    size_t size;
  };
  std::vector<Expected> expected = {{"\xc3\xa9.txt", Dos(2021, 6, 15, 10, 20, 30), 3},
                                    {"empty.bin", Dos(2000, 1, 1, 0, 0, 0), 0},
                                    {long_name, Dos(2024, 2, 29, 12, 34, 56), 300003}};
  ASSERT_EQ(entries.size(), expected.size());
  for (const Expected& want : expected) {
    SCOPED_TRACE(want.name.substr(0, 20));
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const StoredEntry& e) { return e.name == want.name; });
    ASSERT_NE(entry, entries.end());
    EXPECT_EQ(entry->central_flag, 0u);
    EXPECT_EQ(entry->local_flag, 0u);
    EXPECT_EQ(entry->method, uLong(Z_DEFLATED));
    EXPECT_EQ(entry->dos_time, want.dos_time);
    EXPECT_EQ(entry->central_extra, 0u);
    // The only local field is the library's own Zip64 field (header id 1, 16 bytes of sizes).
    EXPECT_EQ(entry->local_extra.size(), 20u);
    EXPECT_EQ(entry->local_extra.substr(0, 4), std::string("\x01\x00\x10\x00", 4));
    EXPECT_EQ(entry->comment, 0u);
    // Ours are 0; the library itself marks data that looks like text (bit 0).
    EXPECT_EQ(entry->internal_attributes & ~1ul, 0u);
    EXPECT_EQ(entry->external_attributes, 0u);
    EXPECT_EQ(entry->data.size(), want.size);
  }

  CUnzipper(u"C:\\Copy").Extract(kArchive);
  EXPECT_EQ(ziptest::ListTree(u"C:\\Copy"), (Names{ziptest::Narrow(long_folder) + "/", long_name, "empty.bin",
                                                   "\xc3\xa9.txt"}));
  const std::pair<std::u16string, int64_t> files[] = {
      {u"\u00e9.txt", kJune2021}, {u"empty.bin", kNewYear2000}, {long_folder + u"\\" + long_file, kLeapDay2024}};
  for (const auto& [relative, time] : files) {
    SCOPED_TRACE(ziptest::Narrow(relative).substr(0, 20));
    EXPECT_EQ(ziptest::ReadText(u"C:\\Copy\\" + relative), ziptest::ReadText(kSource + u"\\" + relative));
    EXPECT_LE(std::abs(ziptest::WriteTimeOf(u"C:\\Copy\\" + relative) - time), 2);
  }
}

// The walk reports a folder only when nothing inside it is taken; the zipper writes what it is
// told, a folder as "<name>/" below the levels it was opened into.
TEST_F(ZipperTest, FoldersBecomeSlashTerminatedEntriesWithoutData) {
  MakeFolder(u"a");
  MakeFolder(u"a\\b");
  ASSERT_TRUE(ziptest::SetWriteTime(kSource + u"\\a\\b", kJune2021));
  EXPECT_FALSE(Zip(u"-r *"));
  const std::vector<StoredEntry> walked = ReadArchive(kArchive);
  ASSERT_EQ(ziptest::NamesOf(walked), (Names{"a/b/"}));
  EXPECT_EQ(walked[0].dos_time, Dos(2021, 6, 15, 10, 20, 30));
  EXPECT_EQ(walked[0].data, "");

  // The events of a walk that reports every folder: ".\" opens no level, a trailing "\" is dropped.
  {
    ArchiveBeingWritten archive(kArchive);
    TransferFilters filters(u"-r *");
    CZipper zipper(kSource + u"\\", &filters.mappings, archive.Handle());
    CFileInfo folder;
    folder.Set(u".\\", 0, NAuxiliary::FILE_INFO_FOLDER, 0, kJune2021, 0);
    zipper.OpenFolder(folder);
    folder.name = u"a";
    zipper.AddItem(folder);
    folder.name = u"a\\";
    zipper.OpenFolder(folder);
    folder.name = u"b";
    zipper.AddItem(folder);
    zipper.CloseFolder();
    zipper.CloseFolder();  // one more than was opened: nothing to leave
    folder.name = u"c";
    zipper.AddItem(folder);
    EXPECT_FALSE(zipper.IsEmpty());
    ASSERT_EQ(archive.Close(), ZIP_OK);
  }
  const std::vector<StoredEntry> entries = ReadArchive(kArchive);
  EXPECT_EQ(ziptest::NamesOf(entries), (Names{"a/", "a/b/", "c/"}));
  for (const StoredEntry& entry : entries) EXPECT_EQ(entry.data, "") << entry.name;
}

TEST_F(ZipperTest, AWalkThatReportsNothingLeavesTheArchiveEmpty) {
  MakeFile(u"only.txt", "x", kJune2021);
  EXPECT_TRUE(Zip(u"-r *.none"));
  // The end record alone, every number 0 (minizip's reader does not open such an archive).
  EXPECT_EQ(ziptest::ReadBytes(kArchive), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  CUnzipper(u"C:\\Copy").Extract(kArchive);
  EXPECT_FALSE(ziptest::Exists(u"C:\\Copy"));
}

TEST_F(ZipperTest, TransferFiltersNameTheStoredFiles) {
  struct Case {
    const char16_t* transfer;
    Names stored;
  };
  MakeFile(u"a1.txt", "one", kJune2021);
  const Case cases[] = {
      {u"<a*.txt> <b*.log>", {"b1.log"}},        // renamed into the server's pattern
      {u"<a*.txt> <out\\a*.txt>", {"a1.txt"}},   // equal patterns: the own name
      {u"<*.txt> <out\\name.txt>", {"name.txt"}},  // a server side without wildcard names the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ziptest::Narrow(c.transfer));
    Zip(c.transfer);
    const std::vector<StoredEntry> entries = ReadArchive(kArchive);
    EXPECT_EQ(ziptest::NamesOf(entries), c.stored);
    for (const StoredEntry& entry : entries) EXPECT_EQ(entry.data, "one");
  }
  Zip(u"<a*.txt> <b*.log>");
  CUnzipper(u"C:\\Copy").Extract(kArchive);
  EXPECT_EQ(ziptest::ListTree(u"C:\\Copy"), Names{"b1.log"});
  EXPECT_EQ(ziptest::ReadText(u"C:\\Copy\\b1.log"), "one");
}

// A file that cannot be opened fails the walk with its error number before its entry is begun:
// the server's copy is never replaced by an empty file, and what was written stays readable. A
// file that someone holds open for writing is read all the same.
TEST_F(ZipperTest, AnUnreadableFileThrowsItsErrorNumberAndWritesNoEntry) {
  MakeFile(u"first.txt", "first", kJune2021);
  MakeFile(u"locked.txt", "locked", kJune2021);
  MakeFile(u"secret.txt", "secret", kJune2021);
  ASSERT_EQ(chmod(KxHostPath((kSource + u"\\secret.txt").c_str()).c_str(), 0), 0);
  HANDLE writer = CreateFileW((kSource + u"\\locked.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);

  ArchiveBeingWritten archive(kArchive);
  TransferFilters filters(u"-r *");
  CZipper zipper(kSource, &filters.mappings, archive.Handle());
  CFileInfo item;
  for (const char16_t* name : {u"first.txt", u"locked.txt"}) {
    item.Set(name, 0, 0, 5, kJune2021, 0);
    zipper.AddItem(item);
  }
  item.Set(u"secret.txt", 0, 0, 6, kJune2021, 0);
  try {
    zipper.AddItem(item);
    ADD_FAILURE() << "no error";
  } catch (int error) {
    EXPECT_EQ(error, EACCES);
  }
  // A time without a DOS form (before 1980) is the platform's error, also before any entry.
  item.Set(u"first.txt", 0, 0, 5, 315532799, 0);
  try {
    zipper.AddItem(item);
    ADD_FAILURE() << "no error";
  } catch (DWORD error) {
    EXPECT_EQ(error, DWORD(ERROR_INVALID_PARAMETER));
  }
  CloseHandle(writer);
  ASSERT_EQ(archive.Close(), ZIP_OK);

  const std::vector<StoredEntry> entries = ReadArchive(kArchive);
  ASSERT_EQ(ziptest::NamesOf(entries), (Names{"first.txt", "locked.txt"}));
  EXPECT_EQ(entries[0].data, "first");
  EXPECT_EQ(entries[1].data, "locked");
}

}  // namespace
