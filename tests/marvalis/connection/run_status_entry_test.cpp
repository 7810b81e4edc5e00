// Filling a test's run status entry from the texts of one status record.
#include "connection/run_status_entry.h"
#include "support/string_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Global::FillRunStatusEntry is called with the texts of a status record, and the entry is
// compared field by field. The table starts each case from this marked entry, whose values occur
// in no case, so a field left alone can be told from one that was written. An empty test id or
// test set test id leaves the whole entry as it was, while a number that cannot be read becomes -1
// and the rest is still filled.
CRunStatusEntry Marked() {
  CRunStatusEntry entry;
  entry.testId = 77;
  entry.testInstance = 78;
  entry.status = u"old status";
  entry.message = u"old message";
  entry.testSetTestId = u"79";
  return entry;
}

TEST(RunStatusEntryTest, TheRecordsTextsFillTheEntry) {
  const struct Case {
    const char16_t* testId;
    const char16_t* testSetTestId;
    const char16_t* testInstance;
    // When this is false the two numbers after it are not looked at; the entry is compared with a
    // fresh Marked() instead.
    bool filled;
    LONG wantTestId;
    LONG wantInstance;
  } cases[] = {
      {u"12", u"40", u"3", true, 12, 3},
      {u"x", u"40", u"3", true, -1, 3},
      {u"12", u"40", u"x", true, 12, -1},
      {u"12", u"40", u"", true, 12, -1},
      {u"99999999999", u"40", u"3", true, -1, 3},  // beyond 32 bits
      {u"-7", u"40", u"2", true, -7, 2},
      {u"", u"40", u"3", false, 0, 0},
      {u"12", u"", u"3", false, 0, 0},
      {u"", u"", u"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // The trace gives the length of the test id and the row's index, found by pointer distance
    // from the start of the table.
    SCOPED_TRACE(std::string("test id ") + std::to_string(std::u16string(c.testId).size()) + " chars, case " +
                 std::to_string(&c - cases));
    CRunStatusEntry entry = Marked();
    Global::FillRunStatusEntry(CBstr(c.testId), entry, CBstr(u"Passed"), CBstr(u"done"), CBstr(c.testSetTestId),
                               CBstr(c.testInstance));
    if (!c.filled) {
      const CRunStatusEntry unchanged = Marked();
      EXPECT_EQ(entry.testId, unchanged.testId);
      EXPECT_EQ(entry.testInstance, unchanged.testInstance);
      EXPECT_EQ(kxtest::Text(entry.status), kxtest::Text(unchanged.status));
      EXPECT_EQ(kxtest::Text(entry.message), kxtest::Text(unchanged.message));
      EXPECT_EQ(kxtest::Text(entry.testSetTestId), kxtest::Text(unchanged.testSetTestId));
      continue;
    }
    EXPECT_EQ(entry.testId, c.wantTestId);
    EXPECT_EQ(entry.testInstance, c.wantInstance);
    EXPECT_EQ(kxtest::Text(entry.status), u"Passed");
    EXPECT_EQ(kxtest::Text(entry.message), u"done");
    EXPECT_EQ(kxtest::Text(entry.testSetTestId), std::u16string(c.testSetTestId));
  }
}

// The test instance's id is kept as the controller sent it, not as a number.
TEST(RunStatusEntryTest, TheTestInstancesIdStaysText) {
  CRunStatusEntry entry;
  // Kept as a number, 00412 would come back as 412. The empty status and message do not stop the
  // fill, unlike an empty id.
  Global::FillRunStatusEntry(CBstr(u"5"), entry, CBstr(u""), CBstr(u""), CBstr(u"00412"), CBstr(u"1"));
  EXPECT_EQ(kxtest::Text(entry.testSetTestId), u"00412");
  EXPECT_EQ(entry.testId, 5);
  EXPECT_EQ(entry.testInstance, 1);
}

}  // namespace
