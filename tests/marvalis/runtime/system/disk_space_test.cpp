// Free disk space and what its query leaves in the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/format.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"
#include "support/marvalis/free_space_fake.h"

namespace {

using free_space_fake::kMB;

// Captures the records written while it lives.
class LogCapture {
 public:
  // Asks for every kind of record because the successful query logs at debug level. The global
  // pointer refers to the member queue, so only one capture can be active at a time.
  LogCapture() : queue_(CLogMQ::kEverything) { g_pLogMQ = &queue_; }
  // Must clear the pointer before the queue is destroyed, or later logging would write to a dead
  // object.
  ~LogCapture() { g_pLogMQ = nullptr; }
  // The messages (Text0, Text1, ...) of every record, and its TYPE.
  std::vector<std::vector<std::u16string>> Records() {
    CBstr texts;
    // Asking for the full capacity gets all waiting records in one batch.
    queue_.TakeBatch(queue_.Capacity(), texts);
    CFRec reader(texts);
    std::vector<std::vector<std::u16string>> records;
    while (reader.ReadRecord() == 1) {
      // METHOD and TYPE take the first two places, so Text0 is found at index 2.
      std::vector<std::u16string> record{reader.GetValue(u"METHOD"), reader.GetValue(u"TYPE")};
      // Stops at the first missing number, so the texts must be numbered without gaps from 0.
      for (int i = 0; reader.IsAttribute(KxFormat(u"Text%d", i).c_str()); ++i)
        record.push_back(reader.GetValue(KxFormat(u"Text%d", i).c_str()));
      records.push_back(record);
    }
    return records;
  }

 private:
  CLogMQ queue_;
};

}  // namespace

TEST(DiskSpaceTest, ReportsTheVolumeAndLogsMegabytes) {
  // From 300 MB available the fake reports a total of 600 MB and 300 MB + 1 byte free. The three
  // different values would expose swapped out-parameters.
  free_space_fake::Scope fake({{u"C:\\", 300 * kMB}});
  LogCapture log;
  ULARGE_INTEGER available{}, total{}, free{};
  ASSERT_TRUE(Global::Kx_GetDiskFreeSpace(&available, &total, u"C:\\Temp\\", &free));
  EXPECT_EQ(available.QuadPart, 300 * kMB);
  EXPECT_EQ(total.QuadPart, 600 * kMB);
  EXPECT_EQ(free.QuadPart, 300 * kMB + 1);
  // The last out-parameter is optional: null is accepted here and only shortens the log record.
  ASSERT_TRUE(Global::Kx_GetDiskFreeSpace(&available, &total, u"C:\\", nullptr));
  const auto records = log.Records();
  ASSERT_EQ(records.size(), 2u);
  // Sizes are logged in whole megabytes, so the extra byte of the free space disappears and 300 MB
  // is shown.
  EXPECT_EQ(records[0], (std::vector<std::u16string>{u"Global::Kx_GetDiskFreeSpace", u"DBG",
                                                     u"\n\nGetDiskFreeSpaceEx reports\n\n",
                                                     u"Available space to caller = 300 MB\n",
                                                     u"Total space               = 600 MB\n",
                                                     u"Free space on drive       = 300 MB\n"}));
  // The five are METHOD, TYPE, the heading, the available space and the total.
  EXPECT_EQ(records[1].size(), 5u);  // no free-space line when it was not asked for
}

// The available and total out-parameters are both required, unlike the free one. Each of the three
// failing calls leaves exactly one error record.
TEST(DiskSpaceTest, FailuresReturnZeroAndLogAnError) {
  free_space_fake::Scope fake({});
  LogCapture log;
  ULARGE_INTEGER available{}, total{};
  EXPECT_FALSE(Global::Kx_GetDiskFreeSpace(nullptr, &total, u"C:\\", nullptr));
  EXPECT_FALSE(Global::Kx_GetDiskFreeSpace(&available, nullptr, u"C:\\", nullptr));
  EXPECT_FALSE(Global::Kx_GetDiskFreeSpace(&available, &total, u"Q:\\nowhere", nullptr));
  const auto records = log.Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], (std::vector<std::u16string>{u"Global::Kx_GetDiskFreeSpace", u"ERR",
                                                     u"0x800403ea : Invalid function parameters."}));
  EXPECT_EQ(records[1][2], u"0x800403ea : Invalid function parameters.");
  // 0x80070003 is the HRESULT form of the Windows error for a path that was not found, so the
  // record carries the cause of the failed query as well as the path.
  EXPECT_EQ(records[2], (std::vector<std::u16string>{u"Global::Kx_GetDiskFreeSpace", u"ERR",
                                                     u"0x80070003 : Could not get free space for \"Q:\\nowhere\""}));
  EXPECT_EQ(free_space_fake::Queries().size(), 1u);  // bad parameters never reach the query
}

// No fake is in place here, so the query goes through to the real drive map, where C: exists and
// Q: does not. Only relations between the sizes are checked because the host decides the values.
TEST(DiskSpaceTest, RealQueryReadsTheDriveMap) {
  ULARGE_INTEGER available{}, total{};
  ASSERT_TRUE(Global::Kx_GetDiskFreeSpace(&available, &total, u"C:\\", nullptr));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(available.QuadPart, total.QuadPart);
  EXPECT_FALSE(Global::Kx_GetDiskFreeSpace(&available, &total, u"Q:\\", nullptr));
}

TEST(DiskSpaceTest, RoomForCacheNeedsMoreThanTwentyMegabytes) {
  struct Case {
    ULONGLONG available;
    // The limit is exclusive: exactly 20 MB is refused and a single byte more is enough.
    bool room;
  } cases[] = {{0, false}, {20 * kMB, false}, {20 * kMB + 1, true}, {1024 * kMB, true}};
  for (const Case& c : cases) {
    // Declared inside the loop so that each fake is gone before the next one, or the one after the
    // loop, takes over.
    free_space_fake::Scope fake({{u"C:\\", c.available}});
    EXPECT_EQ(Global::HasRoomForCache(u"C:\\x"), c.room) << c.available;
  }
  free_space_fake::Scope none({});
  EXPECT_FALSE(Global::HasRoomForCache(u"C:\\x"));  // unreadable counts as no room
}
