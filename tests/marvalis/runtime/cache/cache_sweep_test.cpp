// Sweeps of a real cache folder: which items go, in which order, what is spared, and what a
// failed removal does to the figures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "cache_tree_builder.h"
#include "runtime/cache/cache_file_size.h"
#include "runtime/cache/cache_sweep.h"
#include "runtime/cache/cache_tree_delete.h"

namespace {

using namespace cache_test;

const std::u16string kCache = u"C:\\Cache";
const std::u16string kTests = kCache + u"\\Srv\\Test\\";
const std::u16string kAttach = kCache + u"\\Srv\\Attach\\";

std::vector<std::u16string> Texts(const std::vector<CBstr>& list) {
  std::vector<std::u16string> texts;
  for (const CBstr& item : list) texts.emplace_back(item.GetString());
  return texts;
}

class CacheSweepTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallClockAtNow();
    // Five tests, t1 the oldest; an attachment older than a week and one of yesterday; the user
    // interface's files, older than everything.
    for (int i = 1; i <= 5; ++i) MakeItem(kTests + u"t" + char16_t(u'0' + i), 6 - i);
    MakeItem(kAttach + u"old", 10);
    MakeItem(kAttach + u"new", 1);
    MakeItem(kCache + u"\\Srv\\Other\\guifiles", 30);
    cluster_ = CacheClusterSize(kCache.c_str());
    ASSERT_GT(cluster_, 0u);
  }

  CCacheSweepResult Sweep(ULONGLONG limit, const std::u16string& currentTest = u"") {
    return SweepCacheFolder(CBstr(kCache.c_str()), limit, CBstr(currentTest.c_str()), NowSeconds());
  }

  // Bytes of an item made by MakeItem with the default size: one cluster.
  ULONGLONG ItemSize() const { return cluster_; }

  DWORD cluster_ = 0;
};

TEST_F(CacheSweepTest, OldAttachmentAndTwoOldestTestsGoTheRestStays) {
  const CCacheSweepResult result = Sweep(1, kTests + u"t5\\script.vbs");
  EXPECT_EQ(result.testCount, 5);
  EXPECT_EQ(result.folderSize, 8 * ItemSize());
  EXPECT_EQ(result.amountToFree, 8 * ItemSize() - 1);
  EXPECT_EQ(Texts(result.deleted),
            (std::vector<std::u16string>{kAttach + u"old", kTests + u"t1", kTests + u"t2"}));
  EXPECT_TRUE(result.failed.empty());
  EXPECT_EQ(result.freed, 3 * ItemSize());
  for (const char16_t* gone : {u"Attach\\old", u"Test\\t1", u"Test\\t2"})
    EXPECT_FALSE(Exists(kCache + u"\\Srv\\" + gone)) << KxHostPath(gone);
  for (const char16_t* kept : {u"Attach\\new", u"Test\\t3", u"Test\\t4", u"Test\\t5", u"Other\\guifiles"})
    EXPECT_TRUE(Exists(kCache + u"\\Srv\\" + kept)) << KxHostPath(kept);
}

TEST_F(CacheSweepTest, CurrentTestIsSparedEvenWhenOldest) {
  // The current test's path names a file inside the oldest test, in another letter case.
  const CCacheSweepResult result = Sweep(1, u"c:\\cache\\srv\\test\\T1\\script.vbs");
  EXPECT_EQ(Texts(result.deleted),
            (std::vector<std::u16string>{kAttach + u"old", kTests + u"t2", kTests + u"t3"}));
  EXPECT_TRUE(Exists(kTests + u"t1"));
  EXPECT_TRUE(Exists(kTests + u"t4"));
  EXPECT_TRUE(Exists(kTests + u"t5"));
}

TEST_F(CacheSweepTest, StopsAsSoonAsTheFolderFits) {
  const struct {
    const char* name;
    ULONGLONG limitBelowSize;  // the limit is the folder's size less this
    size_t deleted;
  } cases[] = {
      {"folder fits", 0, 0},
      {"one byte too many", 1, 1},
      {"one item too many", ItemSize(), 1},
      {"one byte more than an item", ItemSize() + 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // rebuilds what an earlier case removed
    const ULONGLONG size = 8 * ItemSize();
    const CCacheSweepResult result = Sweep(size - c.limitBelowSize);
    EXPECT_EQ(result.folderSize, size);
    EXPECT_EQ(result.amountToFree, c.limitBelowSize);
    EXPECT_EQ(result.deleted.size(), c.deleted);
    EXPECT_EQ(result.freed, c.deleted * ItemSize());
    EXPECT_GE(result.freed, result.amountToFree);
    KxUninstallTestClock();
  }
}

TEST_F(CacheSweepTest, FileInAServerFolderIsDeletedByEveryScan) {
  WriteFileOfSize(kCache + u"\\Srv\\stray.txt", 10);
  WriteFileOfSize(kCache + u"\\top.txt", 10);  // at the top: kept
  // A stray file whose host name no Windows path reaches cannot be deleted: it stays counted.
  std::ofstream(KxHostPath((kCache + u"\\Srv").c_str()) + "/x\\y", std::ios::binary) << "x";
  const CCacheSweepResult result = Sweep(1ull << 40);
  EXPECT_FALSE(Exists(kCache + u"\\Srv\\stray.txt"));
  EXPECT_TRUE(Exists(kCache + u"\\top.txt"));
  EXPECT_EQ(result.folderSize, 10 * ItemSize());  // the eight items, the top file and x\y
  EXPECT_TRUE(result.deleted.empty());
}

TEST_F(CacheSweepTest, ItemThatIsAFileIsDeletedAndCounted) {
  WriteFileOfSize(kAttach + u"report.doc", 3 * cluster_);
  SetAge(kAttach + u"report.doc", 20 * kDay);
  const CCacheSweepResult result = Sweep(8 * ItemSize() + 3 * cluster_ - 1);
  EXPECT_EQ(Texts(result.deleted), std::vector<std::u16string>{kAttach + u"report.doc"});
  EXPECT_EQ(result.freed, 3 * ItemSize());
  EXPECT_FALSE(Exists(kAttach + u"report.doc"));
}

TEST_F(CacheSweepTest, WhatCouldNotBeDeletedIsNotCountedAsFreed) {
  // A host name holding a backslash cannot be reached through a Windows path: its removal fails
  // even for the host's administrator.
  std::ofstream(KxHostPath((kTests + u"t1").c_str()) + "/x\\y", std::ios::binary) << "x";
  SetAge(kTests + u"t1", 5 * kDay);
  const CCacheSweepResult result = Sweep(1, kTests + u"t5");
  EXPECT_EQ(Texts(result.failed), std::vector<std::u16string>{kTests + u"t1"});
  // t1 still counts as a test, so t2 and t3 go to bring the tests down to three.
  EXPECT_EQ(Texts(result.deleted),
            (std::vector<std::u16string>{kAttach + u"old", kTests + u"t2", kTests + u"t3"}));
  // Of t1 only its ordinary file was removed.
  EXPECT_EQ(result.freed, 4 * ItemSize());
  EXPECT_TRUE(Exists(kTests + u"t1"));
  EXPECT_FALSE(Exists(kTests + u"t1\\content.bin"));
}

TEST_F(CacheSweepTest, StopRequestDuringTheScanDeletesNothing) {
  int checks = 0;
  const CCacheSweepResult result =
      SweepCacheFolder(CBstr(kCache.c_str()), 1, CBstr(), NowSeconds(), [&] { return ++checks > 3; });
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(result.deleted.empty());
  EXPECT_EQ(result.freed, 0u);
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(Exists(kTests + u"t" + char16_t(u'0' + i)));
  EXPECT_TRUE(Exists(kAttach + u"old"));
}

TEST_F(CacheSweepTest, StopRequestBetweenItemsEndsTheDeletions) {
  // The scan sees the old attachment; the first check after its removal asks to stop.
  const CCacheSweepResult result = SweepCacheFolder(CBstr(kCache.c_str()), 1, CBstr(), NowSeconds(),
                                                    [&] { return !Exists(kAttach + u"old"); });
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(Texts(result.deleted), std::vector<std::u16string>{kAttach + u"old"});
  EXPECT_TRUE(Exists(kTests + u"t1"));
}

TEST_F(CacheSweepTest, MissingFolderIsNothingToSweep) {
  const CCacheSweepResult result = SweepCacheFolder(CBstr(u"C:\\Absent"), 1, CBstr(), NowSeconds());
  EXPECT_EQ(result.folderSize, 0u);
  EXPECT_EQ(result.amountToFree, 0u);
  EXPECT_TRUE(result.deleted.empty());
}

TEST(CacheTreeDelete, ReportsWhatItRemovedAndWhatItCouldNot) {
  MakeFolders(u"C:\\Tree\\a\\b");
  WriteFileOfSize(u"C:\\Tree\\a\\b\\f1", 1);
  WriteFileOfSize(u"C:\\Tree\\f2", 1);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Tree\\f2", FILE_ATTRIBUTE_READONLY));
  const DWORD cluster = CacheClusterSize(u"C:\\Tree");
  CCacheDeletion deletion;
  EXPECT_TRUE(DeleteCacheTree(u"C:\\Tree", cluster, {}, &deletion));
  EXPECT_EQ(deletion.bytesRemoved, 2ull * cluster);
  EXPECT_EQ(deletion.failures, 0u);
  EXPECT_FALSE(Exists(u"C:\\Tree"));

  CCacheDeletion nothing;
  EXPECT_TRUE(DeleteCacheTree(u"C:\\Tree", cluster, {}, &nothing)) << "an absent path is already gone";
  EXPECT_TRUE(DeleteCacheTree(u"", cluster, {}, &nothing));
  EXPECT_EQ(nothing.bytesRemoved, 0u);

  MakeFolders(u"C:\\Stuck\\in");
  WriteFileOfSize(u"C:\\Stuck\\in\\ok", 1);
  std::ofstream(KxHostPath(u"C:\\Stuck\\in") + "/x\\y", std::ios::binary) << "x";
  CCacheDeletion partial;
  EXPECT_FALSE(DeleteCacheTree(u"C:\\Stuck", cluster, {}, &partial));
  EXPECT_EQ(partial.bytesRemoved, ULONGLONG(cluster));
  EXPECT_EQ(partial.failures, 3u);  // the file, its folder and the top folder
  EXPECT_TRUE(Exists(u"C:\\Stuck\\in"));
  EXPECT_FALSE(Exists(u"C:\\Stuck\\in\\ok"));
}

// A folder linked into the cache is removed as a link; what it points to stays untouched.
TEST(CacheTreeDelete, ALinkedFolderIsRemovedAsALinkOnly) {
  MakeFolders(u"C:\\Precious");
  WriteFileOfSize(u"C:\\Precious\\keep", 1);
  MakeFolders(u"C:\\Tree");
  ASSERT_EQ(symlink(KxHostPath(u"C:\\Precious").c_str(), KxHostPath(u"C:\\Tree\\link").c_str()), 0);
  CCacheDeletion deletion;
  EXPECT_TRUE(DeleteCacheTree(u"C:\\Tree", CacheClusterSize(u"C:\\Tree"), {}, &deletion));
  EXPECT_EQ(deletion.failures, 0u);
  EXPECT_FALSE(Exists(u"C:\\Tree"));
  EXPECT_TRUE(Exists(u"C:\\Precious\\keep"));
}

}  // namespace
