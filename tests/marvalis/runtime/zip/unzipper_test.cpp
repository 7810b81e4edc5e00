// The zip reader on archives written here with minizip's writer (and patched where a damaged or
// hostile archive is needed) and on one archive made by Info-ZIP: what lands where, with which
// times, what a damaged archive throws and leaves, and names that would leave the target folder.
#include "runtime/zip/unzipper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kx/files.h"
#include "kx/hresult.h"
#include "runtime/zip/entry_names.h"
#include "support/build_file.h"
#include "zip_test_support.h"

namespace {

using ziptest::Dos;
using ziptest::RawEntry;
using Names = std::vector<std::string>;

const std::u16string kTarget = u"C:\\Target";
const std::u16string kInput = u"C:\\in.zip";

// What Extract threw, as one comparable text: "int:-102", "DWORD:5", "path:<name>", "none".
std::string Outcome(const std::u16string& target, const std::u16string& archive) {
  try {
    CUnzipper(target).Extract(archive);
    return "none";
  } catch (int error) {
    return "int:" + std::to_string(error);
  } catch (DWORD error) {
    return "DWORD:" + std::to_string(error);
  } catch (const CZipPathError& error) {
    return "path:" + ziptest::Narrow(error.Name());
  }
}

class UnzipperTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectoryW(kTarget.c_str(), nullptr)); }
};

TEST_F(UnzipperTest, EntriesLandWithTheirNamesContentsAndUtcTimes) {
  ziptest::ZoneGuard zone;
  ASSERT_TRUE(ziptest::WriteArchive(kInput, {{"top.txt", "top", Dos(2022, 12, 31, 23, 59, 58)},
                                               {"deep/er/file.bin", std::string(300000, 'z'), Dos(2001, 2, 3, 4, 5, 6)},
                                               {"empty/", "", Dos(2010, 10, 10, 10, 10, 10)},
                                               {"stored.txt", "kept as is", Dos(1999, 1, 1, 0, 0, 0), 0}}));
  // A trailing "\" of the target is one too many, not an error.
  EXPECT_EQ(Outcome(kTarget + u"\\", kInput), "none");
  EXPECT_EQ(ziptest::ListTree(kTarget),
            (Names{"deep/", "deep/er/", "deep/er/file.bin", "empty/", "stored.txt", "top.txt"}));
  EXPECT_EQ(ziptest::ReadText(kTarget + u"\\top.txt"), "top");
  EXPECT_EQ(ziptest::ReadText(kTarget + u"\\deep\\er\\file.bin"), std::string(300000, 'z'));
  EXPECT_EQ(ziptest::ReadText(kTarget + u"\\stored.txt"), "kept as is");
  EXPECT_EQ(ziptest::WriteTimeOf(kTarget + u"\\top.txt"), 1672531198);          // 2022-12-31 23:59:58 UTC
  EXPECT_EQ(ziptest::WriteTimeOf(kTarget + u"\\deep\\er\\file.bin"), 981173106);  // 2001-02-03 04:05:06 UTC
  EXPECT_EQ(ziptest::WriteTimeOf(kTarget + u"\\empty"), 1286705410);              // 2010-10-10 10:10:10 UTC
}

// A folder's time is set after everything inside it is written, and also when a later entry
// fails.
TEST_F(UnzipperTest, FolderTimesAreSetLastAndAfterAFailure) {
  ASSERT_TRUE(ziptest::WriteArchive(kInput, {{"d/", "", Dos(2005, 5, 5, 5, 5, 4)},
                                               {"d/inner/", "", Dos(2006, 6, 6, 6, 6, 6)},
                                               {"d/inner/late.txt", "late", Dos(2020, 1, 1, 0, 0, 0)},
                                               {"d/bad.txt", "damaged", Dos(2020, 1, 1, 0, 0, 0), 0}}));
  // The stored CRC of the last entry, in its local and its central header, no longer matches.
  std::string bytes = ziptest::ReadBytes(kInput);
  const uint32_t crc = 0x5A3F1C2Bu;  // crc32("damaged") is something else
  size_t local = bytes.rfind("PK\x03\x04");
  size_t central = bytes.rfind("PK\x01\x02");
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  ziptest::Write32(bytes, local + 14, crc);
  ziptest::Write32(bytes, central + 16, crc);
  ASSERT_TRUE(ziptest::WriteBytes(kInput, bytes));

  EXPECT_EQ(Outcome(kTarget, kInput), "int:23");  // the CRC error, mapped
  EXPECT_EQ(ziptest::ReadText(kTarget + u"\\d\\inner\\late.txt"), "late");
  EXPECT_EQ(ziptest::ReadText(kTarget + u"\\d\\bad.txt"), "damaged");  // written before the check
  EXPECT_EQ(ziptest::WriteTimeOf(kTarget + u"\\d"), 1115269504);        // 2005-05-05 05:05:04 UTC
  EXPECT_EQ(ziptest::WriteTimeOf(kTarget + u"\\d\\inner"), 1149573966);  // 2006-06-06 06:06:06 UTC
}

TEST_F(UnzipperTest, AReadOnlyFileInTheWayIsReplaced) {
  ASSERT_TRUE(ziptest::WriteText(kTarget + u"\\old.txt", "old"));
  ASSERT_TRUE(SetFileAttributesW((kTarget + u"\\old.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(ziptest::WriteArchive(kInput, {{"old.txt", "new"}}));
  EXPECT_EQ(Outcome(kTarget, kInput), "none");
  EXPECT_EQ(ziptest::ReadText(kTarget + u"\\old.txt"), "new");
}

TEST_F(UnzipperTest, AnInfoZipArchiveKeepsItsNameOutsideAscii) {
  const std::u16string archive = KxWindowsPath(kx::test::BuildFile("tests/marvalis/runtime/zip/infozip_names.zip"));
  EXPECT_EQ(Outcome(kTarget, archive), "none");
  const std::string name = "Gr\xc3\xb6\xc3\x9f" "e-\xc3\xb1-\xe6\x97\xa5\xe6\x9c\xac.txt";
  EXPECT_EQ(ziptest::ListTree(kTarget), Names{name});
  EXPECT_EQ(ziptest::ReadText(kTarget + u"\\" + KxFromUtf8(name)), "made by Info-ZIP\n");
  EXPECT_EQ(ziptest::WriteTimeOf(kTarget + u"\\" + KxFromUtf8(name)), 1582979696);  // 2020-02-29 12:34:56 UTC
}

TEST_F(UnzipperTest, EmptyMissingAndForeignArchives) {
  // Without entries: the end record alone, then with a comment.
  ASSERT_TRUE(ziptest::WriteArchive(kInput, {}));
  EXPECT_EQ(Outcome(kTarget, kInput), "none");
  const std::string end_record = std::string("PK\x05\x06", 4) + std::string(16, '\0');
  ASSERT_TRUE(ziptest::WriteBytes(kInput, end_record + std::string("\x03\0", 2) + "abc"));
  EXPECT_EQ(Outcome(kTarget, kInput), "none");
  ASSERT_TRUE(ziptest::WriteBytes(kInput, end_record + std::string("\x04\0", 2) + "abc"));
  EXPECT_EQ(Outcome(kTarget, kInput), "int:-102");  // its comment is cut short
  // What cannot be opened fails at the first positioning call; its result is passed on unmapped.
  ASSERT_TRUE(ziptest::WriteText(u"C:\\text.zip", "this is no archive"));
  EXPECT_EQ(Outcome(kTarget, u"C:\\text.zip"), "int:-102");
  EXPECT_EQ(Outcome(kTarget, u"C:\\missing.zip"), "int:-102");
  EXPECT_TRUE(ziptest::ListTree(kTarget).empty());
}

// The directory is cut after its first entry while its end record stays consistent: the first
// file is written, then the walk to the second fails and that result is thrown.
TEST_F(UnzipperTest, ATruncatedDirectoryThrowsAfterTheEntriesBeforeIt) {
  ASSERT_TRUE(ziptest::WriteArchive(kInput, {{"one.txt", "1"}, {"two.txt", "2"}, {"three.txt", "3"}}));
  std::string bytes = ziptest::ReadBytes(kInput);
  const size_t end = bytes.rfind("PK\x05\x06");
  ASSERT_NE(end, std::string::npos);
  const size_t directory = ziptest::Read32(bytes, end + 16);
  const size_t second = bytes.find("PK\x01\x02", directory + 4);
  ASSERT_NE(second, std::string::npos);
  std::string cut = bytes.substr(0, second) + bytes.substr(end);
  ziptest::Write32(cut, second + 12, static_cast<uint32_t>(second - directory));  // the directory's new size
  ASSERT_TRUE(ziptest::WriteBytes(kInput, cut));

  EXPECT_EQ(Outcome(kTarget, kInput), "int:-103");
  EXPECT_EQ(ziptest::ListTree(kTarget), Names{"one.txt"});
}

// A name that would land outside the target refuses the whole archive before anything is
// written, even the harmless entry before it.
TEST_F(UnzipperTest, NamesOutsideTheTargetRefuseTheArchive) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Outside", nullptr));
  ASSERT_TRUE(ziptest::WriteArchive(kInput, {{"fine.txt", "fine"}}));
  const Names drive_before = ziptest::ListTree(u"C:\\");
  const std::string hostile[] = {"../x", "a/../../x", "/abs", "\\abs", "C:/x", "C:x", "a\x01" "b", "./x", "a/./b",
                                 "a/..", ""};
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ziptest::WriteArchive(kInput, {{"fine.txt", "fine"}, {name, "evil"}}));
    EXPECT_EQ(Outcome(kTarget + u"\\inner", kInput), "path:" + name);
    EXPECT_TRUE(ziptest::ListTree(kTarget).empty());
  }
  // NUL inside a name: written as "a_b", then the byte patched in both headers.
  ASSERT_TRUE(ziptest::WriteArchive(kInput, {{"fine.txt", "fine"}, {"a_b/../../x", "evil"}}));
  std::string bytes = ziptest::ReadBytes(kInput);
  ASSERT_EQ(ziptest::Patch(bytes, "a_b/", std::string("a\0b/", 4)), 2);
  ASSERT_TRUE(ziptest::WriteBytes(kInput, bytes));
  EXPECT_EQ(Outcome(kTarget, kInput), "path:" + ziptest::Narrow(KxFromUtf8(std::string("a\0b/../../x", 11))));
  EXPECT_TRUE(ziptest::ListTree(kTarget).empty());

  EXPECT_EQ(ziptest::ListTree(u"C:\\"), drive_before);
  EXPECT_FALSE(std::filesystem::exists("/abs"));
}

// A link inside the target leads outside it: an entry through it, or onto it, is refused and
// writes nothing there; links are found whatever the case of the entry's name.
TEST_F(UnzipperTest, EntriesThroughASymbolicLinkAreRefused) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Outside", nullptr));
  ASSERT_TRUE(ziptest::WriteText(u"C:\\Outside\\victim.txt", "victim"));
  ASSERT_EQ(symlink(KxHostPath(u"C:\\Outside").c_str(), KxHostPath((kTarget + u"\\link").c_str()).c_str()), 0);
  ASSERT_EQ(symlink(KxHostPath(u"C:\\Outside\\victim.txt").c_str(), KxHostPath((kTarget + u"\\file").c_str()).c_str()),
            0);
  for (const std::string name : {"link/x", "LINK/x", "link/sub/x", "link/", "file", "FILE"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ziptest::WriteArchive(kInput, {{name, "evil"}}));
    EXPECT_EQ(Outcome(kTarget, kInput), "path:" + name);
  }
  EXPECT_EQ(ziptest::ListTree(u"C:\\Outside"), Names{"victim.txt"});
  EXPECT_EQ(ziptest::ReadText(u"C:\\Outside\\victim.txt"), "victim");
}

}  // namespace
