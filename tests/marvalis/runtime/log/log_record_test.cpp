// Log records and the queue: the attributes a record carries, in order, which records a queue
// keeps, and what a full queue does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kx/clock.h"
#include "kx/format.h"
#include "kx/thread.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"

namespace {

// Builds log records, lets them reach a queue, then takes the queued text back and reads it as
// records to compare attribute names, order and values. A record is queued when it goes out of
// scope, so the tests close an inner block or loop body before they look at the queue. Drain
// empties the queue and parses its text, and Names and Value pick from the result what a test
// compares. Tests that check times install the test clock first, so that time moves only when they
// say so. The queue tests use the same path, or post plain strings, to reach the limits of
// capacity and batch size.
struct Attribute {
  std::u16string name;
  std::u16string value;
};

// Every record queued so far, each as its list of attributes.
std::vector<std::vector<Attribute>> Drain(CLogMQ& queue) {
  // A batch of Capacity() records empties the queue, which cannot hold more, so a second call
  // returns only what was posted since.
  CBstr texts;
  queue.TakeBatch(queue.Capacity(), texts);
  CFRec reader(texts);
  std::vector<std::vector<Attribute>> records;
  // A result other than 1 ends the loop, so text that does not parse gives fewer records and no
  // failure here. Callers check the number of records before they index the list.
  while (reader.ReadRecord() == 1) {
    std::vector<Attribute> record;
    for (int i = 0; i < reader.GetNumberOfAttributes(); ++i)
      record.push_back({reader.GetAttributeName(i), reader.GetValuePos(i)});
    records.push_back(record);
  }
  return records;
}

std::vector<std::u16string> Names(const std::vector<Attribute>& record) {
  std::vector<std::u16string> names;
  for (const Attribute& a : record) names.push_back(a.name);
  return names;
}

// Returns the first match. The marker for a missing name keeps it apart from an attribute that is
// present with an empty value.
std::u16string Value(const std::vector<Attribute>& record, const std::u16string& name) {
  for (const Attribute& a : record)
    if (a.name == name) return a.value;
  return u"<absent>";
}

}  // namespace

TEST(LogRecordTest, WithoutQueueNothingIsRecorded) {
  const int object = 0;
  // The flags are all set and the object is not null, so the missing queue is the one reason for
  // the record to stay empty.
  CLogRecord record("Method", true, true, true, &object, nullptr);
  record.AddMsg(u"message");
  record.AddError(E_FAIL, u"error");
  EXPECT_EQ(record.Record().GetNumberOfAttributes(), 0);
  EXPECT_EQ(record.Level(), 2);
}

TEST(LogRecordTest, AttributesComeInTheOrderTheyAreAdded) {
  KxInstallTestClock();
  CLogMQ queue(CLogMQ::kEverything);
  int object = 0;
  {
    CLogRecord record("get_CurrentTimeStamp", true, true, true, &object, &queue);
    record.AddMsg(u"first");
    // The clock moves only here, between the two messages, so the time from start to end is
    // exactly 25 ms, the value expected for Clock.
    KxAdvanceTestClock(25);
    record.AddMsg(u"second");
    record.AddError(HRESULT(0x800403FD), u"Project is not connected.");
  }
  const auto records = Drain(queue);
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records[0];
  // TYPE stays second although the error comes last, because AddError changes the value already
  // there. Messages and errors share one counter, so the error after Text0 and Text1 becomes
  // Text2. EndTime and Clock follow the texts because they are added when the record ends.
  EXPECT_EQ(Names(r), (std::vector<std::u16string>{u"METHOD", u"TYPE", u"Thread", u"Object", u"StartTime", u"Text0",
                                                   u"Text1", u"Text2", u"EndTime", u"Clock"}));
  EXPECT_EQ(Value(r, u"METHOD"), u"get_CurrentTimeStamp");
  EXPECT_EQ(Value(r, u"TYPE"), u"ERR");
  EXPECT_EQ(Value(r, u"Thread"), KxFormat(u"%lu", GetCurrentThreadId()));
  const auto address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&object));
  EXPECT_EQ(Value(r, u"Object"), KxFormat(u"[0x%llx]", address));  // the full address, not 32 bits of it
  EXPECT_EQ(Value(r, u"Text0"), u"first");
  EXPECT_EQ(Value(r, u"Text1"), u"second");
  EXPECT_EQ(Value(r, u"Text2"), u"0x800403fd : Project is not connected.");
  EXPECT_EQ(Value(r, u"Clock"), u"25");
}

TEST(LogRecordTest, FlagsLeaveTheirAttributesOut) {
  CLogMQ queue(CLogMQ::kEverything);
  { CLogRecord record("Plain", false, false, false, nullptr, &queue); }
  const auto records = Drain(queue);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Names(records[0]), (std::vector<std::u16string>{u"METHOD", u"TYPE"}));
  EXPECT_EQ(Value(records[0], u"TYPE"), u"DBG");
}

TEST(LogRecordTest, MethodNameIsReadAsUtf8) {
  CLogMQ queue(CLogMQ::kEverything);
  { CLogRecord record("Caf\xC3\xA9::Open", false, false, false, nullptr, &queue); }
  const auto records = Drain(queue);
  ASSERT_EQ(records.size(), 1u);
  // The bytes C3 A9 are one character in UTF-8, U+00E9. Widening byte by byte would give two
  // characters.
  EXPECT_EQ(Value(records[0], u"METHOD"), u"Caf\u00E9::Open");
}

TEST(LogRecordTest, TimesHaveNoLeadingZeros) {
  KxInstallTestClock();
  SYSTEMTIME utc{};
  utc.wYear = 2014;
  utc.wMonth = 3;
  utc.wDay = 7;
  utc.wHour = 9;
  utc.wMinute = 5;
  utc.wSecond = 3;
  utc.wMilliseconds = 7;
  ASSERT_TRUE(KxSetTestClockSystemTime(&utc));
  SYSTEMTIME local{};
  // The clock is set in UTC but records carry local time, so the expected text is built from the
  // local time of the host's zone.
  GetLocalTime(&local);
  CLogMQ queue(CLogMQ::kEverything);
  { CLogRecord record("Timed", false, true, false, nullptr, &queue); }
  const auto records = Drain(queue);
  ASSERT_EQ(records.size(), 1u);
  const std::u16string expected = KxFormat(u"%d:%d:%d:%d", local.wHour, local.wMinute, local.wSecond, 7);
  EXPECT_EQ(Value(records[0], u"StartTime"), expected);
  EXPECT_EQ(Value(records[0], u"EndTime"), expected);
  // A zone whose offset is not a whole number of hours changes the minute, so the literal is
  // checked only if the minute is still 5. It then ends in ":5:3:7", not ":05:03:007".
  if (local.wMinute == 5) {
    EXPECT_NE(expected.find(u":5:3:7"), std::u16string::npos);
  }
}

TEST(LogRecordTest, QueueLevelDecidesWhichRecordsAreKept) {
  struct Case {
    LONG queueLevel;
    bool addError;
    bool kept;
  } cases[] = {
      {CLogMQ::kErrorsOnly, false, false},
      {CLogMQ::kErrorsOnly, true, true},
      {CLogMQ::kEverything, false, true},
      {CLogMQ::kEverything, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.queueLevel << " error " << c.addError);
    CLogMQ queue(c.queueLevel);
    {
      CLogRecord record("Method", false, false, false, nullptr, &queue);
      // The note comes before the error, so whether the record is kept can be decided only at its
      // end. With kErrorsOnly the note alone is discarded, while the note followed by an error is
      // queued as ERR.
      record.AddMsg(u"note");
      if (c.addError) record.AddError(E_INVALIDARG, u"bad");
    }
    const auto records = Drain(queue);
    ASSERT_EQ(records.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(Value(records[0], u"TYPE"), c.addError ? u"ERR" : u"DBG");
    }
  }
}

TEST(LogRecordTest, SecondErrorKeepsOneTypeAttribute) {
  CLogMQ queue(CLogMQ::kErrorsOnly);
  {
    CLogRecord record("Method", false, false, false, nullptr, &queue);
    record.AddError(E_FAIL, u"one");
    // The two codes differ, so the texts show that each error keeps its own code while TYPE is
    // still written once.
    record.AddError(HRESULT(0x80070005), u"two");
  }
  const auto records = Drain(queue);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Names(records[0]), (std::vector<std::u16string>{u"METHOD", u"TYPE", u"Text0", u"Text1"}));
  EXPECT_EQ(Value(records[0], u"Text0"), u"0x80004005 : one");
  EXPECT_EQ(Value(records[0], u"Text1"), u"0x80070005 : two");
}

TEST(LogRecordTest, ExtensionFlowEventNamesTheFlow) {
  // 999 and 1003 lie just outside the named values 1000 to 1002 and test both ends of the range.
  struct Case {
    LONG flow;
    const char16_t* name;
  } cases[] = {
      {1000, u"CONTINUE"}, {1001, u"BREAK_AND_RETURN"}, {1002, u"CHANGED_AND_CONTINUE"},
      {999, u"UNKNOWN FLOW"}, {1003, u"UNKNOWN FLOW"},
  };
  CLogMQ queue(CLogMQ::kEverything);
  // LogExtensionFlowEvent takes no queue argument and uses this global. It must be cleared before
  // the local queue is destroyed, or later records would go through a dangling pointer.
  g_pLogMQ = &queue;
  for (const Case& c : cases) CLogRecord::LogExtensionFlowEvent(u"Ext", c.flow, u"BeforePost", "Bug::Post");
  g_pLogMQ = nullptr;
  const auto records = Drain(queue);
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(cases[i].flow);
    EXPECT_EQ(Value(records[i], u"METHOD"), u"Bug::Post");
    EXPECT_EQ(Value(records[i], u"Text0"),
              std::u16string(u"Extension Ext Selected ") + cases[i].name + u" Flow in event of type BeforePost");
    EXPECT_EQ(Value(records[i], u"Text1"), u"<absent>");
    EXPECT_NE(Value(records[i], u"Clock"), u"<absent>");
  }
}

TEST(LogRecordTest, ExtensionFlowEventWithTracingOffQueuesNothing) {
  ASSERT_EQ(g_pLogMQ, nullptr);
  CLogMQ queue(CLogMQ::kEverything);
  CLogRecord::LogExtensionFlowEvent(u"Ext", 1000, u"Event", "Method");
  EXPECT_EQ(queue.Size(), 0u);
}

TEST(LogQueueTest, FullQueueDropsAndCountsWithoutBlocking) {
  // Of five records, 0, 1 and 2 fill the queue, and 3 and 4 are dropped and counted.
  CLogMQ queue(CLogMQ::kEverything, 3);
  for (int i = 0; i < 5; ++i) {
    CLogRecord record("Method", false, false, false, nullptr, &queue);
    record.AddMsg(KxFormat(u"%d", i).c_str());
  }
  EXPECT_EQ(queue.Size(), 3u);
  EXPECT_EQ(queue.DroppedCount(), 2u);
  const auto records = Drain(queue);
  ASSERT_EQ(records.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Value(records[i], u"Text0"), KxFormat(u"%d", i));  // oldest kept
  EXPECT_TRUE(queue.Post(u"{\r\n}\r\n"));  // room again after taking
}

TEST(LogQueueTest, TakeBatchTakesFromTheHeadAtMostMax) {
  CLogMQ queue(CLogMQ::kEverything);
  // Post accepts any text, not just records, and TakeBatch joins the texts without a separator.
  // Seven entries come out as 3, then 4 although 30 are asked for, then none.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(queue.Post(KxFormat(u"[%d]", i).c_str()));
  CBstr batch;
  EXPECT_EQ(queue.TakeBatch(3, batch), 3u);
  EXPECT_EQ(std::u16string(batch.GetString()), u"[0][1][2]");
  CBstr rest;
  EXPECT_EQ(queue.TakeBatch(30, rest), 4u);
  EXPECT_EQ(std::u16string(rest.GetString()), u"[3][4][5][6]");
  CBstr none;
  EXPECT_EQ(queue.TakeBatch(30, none), 0u);
  EXPECT_TRUE(none.IsEmpty());
}

TEST(LogQueueTest, ConcurrentRecordsAreAllKept) {
  CLogMQ queue(CLogMQ::kEverything);
  struct Job {
    CLogMQ* queue;
    int index;
  };
  // The lambda captures nothing, so that it converts to a plain thread routine. Its input comes
  // through the Job, which stays alive in the array until the threads are joined.
  auto body = [](LPVOID p) -> DWORD {
    auto* job = static_cast<Job*>(p);
    for (int i = 0; i < 200; ++i) {
      CLogRecord record("Worker", true, false, false, nullptr, job->queue);
      record.AddMsg(KxFormat(u"%d-%d", job->index, i).c_str());
    }
    return 0;
  };
  Job jobs[4];
  HANDLE threads[4];
  for (int t = 0; t < 4; ++t) {
    jobs[t] = {&queue, t};
    threads[t] = CreateThread(nullptr, 0, body, &jobs[t], 0, nullptr);
    ASSERT_NE(threads[t], nullptr);
  }
  for (HANDLE h : threads) {
    EXPECT_TRUE(KxJoinThread(h, 10000));
    CloseHandle(h);
  }
  // Drained only after the joins, when the last record has been queued: 4 threads with 200 records
  // each make 800.
  const auto records = Drain(queue);
  EXPECT_EQ(records.size(), 800u);
  EXPECT_EQ(queue.DroppedCount(), 0u);
}
