// The asynchronous streamed query: polling, Cancel on the worker's own transport, a second run
// while one is pending, and a command released while its worker runs.
#include "query_fixture.h"

#include <chrono>

#include "kx/com/module_lock.h"
#include "support/error_text.h"
#include "support/server/held_answer.h"
#include "support/thread_waiting.h"

namespace querytest {
namespace {

using namespace std::chrono_literals;

kxtest::WireAnswer ResultFile(const std::u16string& text) {
  kxtest::WireAnswer answer = kxtest::TextAnswer("");
  answer.download = kxtest::Download{.bytes = KxToUtf8(text)};
  return answer;
}

std::u16string OneRowResult(const char16_t* status) {
  CFRec record;
  record.AddItem(u"FIELDS", Structure({u"A"}).c_str());
  record.AddItem(u"DATA", Rows({{u"1"}}).c_str());
  record.AddItem(u"EXEC_QUERY_STATUS", status);
  return record.GetRecordString().GetString();
}

struct Poll {
  HRESULT hr = E_FAIL;
  bool finished = false;
  CComPtr<IDispatch> recordset;
  LONG status = -7;
};

class AsyncQueryTest : public QueryTest {
 protected:
  static Poll PollOnce(ICommand2* command) {
    Poll poll;
    VARIANT_BOOL finished = VARIANT_FALSE;
    poll.hr = command->IsActionFinished(&poll.recordset, &poll.status, &finished);
    poll.finished = finished != VARIANT_FALSE;
    return poll;
  }

  static Poll WaitFinished(ICommand2* command) {
    Poll poll;
    EXPECT_TRUE(kx::test::WaitUntil([&] {
      poll = PollOnce(command);
      return poll.finished;
    }));
    return poll;
  }

  static HRESULT Start(ICommand2* command) {
    CComPtr<IDispatch> none;
    LONG status = -7;
    const HRESULT hr = command->ExecuteQuery(10, &status, VARIANT_FALSE, &none);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(status, -7);
    return hr;
  }
};

TEST_F(AsyncQueryTest, PollsUntilTheServerAnswers) {
  CComPtr<ICommand2> command = CommandWith(u"SELECT A FROM T");
  Poll idle = PollOnce(command);
  EXPECT_EQ(idle.hr, S_OK);
  EXPECT_TRUE(idle.finished);
  EXPECT_EQ(command->Cancel(), S_FALSE);

  kxtest::HeldAnswer held(ResultFile(OneRowResult(u"2")));
  Server().SetCallHandler("GetQueryResultByStream", held.Handler());
  ASSERT_EQ(Start(command), S_OK);
  ASSERT_TRUE(Server().WaitForCalls("GetQueryResultByStream", 1, 10s));
  Poll pending = PollOnce(command);
  EXPECT_EQ(pending.hr, S_OK);
  EXPECT_FALSE(pending.finished);
  EXPECT_EQ(pending.recordset, nullptr);
  EXPECT_EQ(Start(command), KX_HR(0x8004139D));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"A query of this command is still running.");

  held.Release();
  Poll done = WaitFinished(command);
  EXPECT_EQ(done.hr, S_OK);
  EXPECT_EQ(done.status, 2);
  CComPtr<IRecordset> recordset = AsRecordset(done.recordset);
  ASSERT_NE(recordset, nullptr);
  LONG count = 0;
  ASSERT_EQ(recordset->get_RecordCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Server().CallCount("GetQueryResultByStream"), 1u);
  CComPtr<IDispatch> again;
  EXPECT_EQ(command->IsActionFinished(&again, nullptr, nullptr), E_POINTER);
  VARIANT_BOOL finished = VARIANT_FALSE;
  EXPECT_EQ(command->IsActionFinished(&again, nullptr, &finished), E_POINTER);
}

TEST_F(AsyncQueryTest, AFailureIsReportedByThePoll) {
  CComPtr<ICommand2> command = CommandWith(u"SELECT A FROM T");
  Server().Enqueue("GetQueryResultByStream", ResultFile(u"x"));
  ASSERT_EQ(Start(command), S_OK);
  Poll done = WaitFinished(command);
  EXPECT_EQ(done.hr, KX_HR(0x800403EA));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Returned result is not valid FREC");
  EXPECT_EQ(done.recordset, nullptr);
  EXPECT_EQ(done.status, -1);
}

TEST_F(AsyncQueryTest, CancelStopsTheQueryAndNothingElse) {
  CComPtr<ICommand2> command = CommandWith(u"SELECT A FROM T");
  kxtest::WireAnswer stalled = ResultFile(OneRowResult(u"0"));
  stalled.stall = true;
  Server().Enqueue("GetQueryResultByStream", stalled);
  const size_t threads = kx::test::ThreadCount();
  ASSERT_EQ(Start(command), S_OK);
  ASSERT_TRUE(Server().WaitForCalls("GetQueryResultByStream", 1, 10s));

  // The connection's own calls pass while the query waits, before and after the cancel.
  Server().Enqueue("RunQuery", RunQueryAnswer(0, Structure({u"B"}), Rows({{u"x"}})));
  CComPtr<IDispatch> other;
  ASSERT_EQ(CommandWith(u"SELECT B FROM U")->Execute(&other), S_OK);
  EXPECT_NE(other, nullptr);

  ASSERT_EQ(command->Cancel(), S_OK);
  Poll cancelled = PollOnce(command);
  EXPECT_EQ(cancelled.hr, S_OK);
  EXPECT_TRUE(cancelled.finished);
  EXPECT_EQ(cancelled.recordset, nullptr);
  EXPECT_EQ(cancelled.status, -1);
  EXPECT_EQ(command->Cancel(), S_FALSE);

  Server().Enqueue("RunQuery", RunQueryAnswer(2));
  CComPtr<IDispatch> after;
  ASSERT_EQ(CommandWith(u"UPDATE BUG SET A=1")->Execute(&after), S_OK);
  // The worker ends; the cancelled run stays as Cancel left it.
  const LONG live = KxLiveObjectCount();
  command = nullptr;
  EXPECT_TRUE(kx::test::WaitUntil([&] { return KxLiveObjectCount() < live; }));
  // The command is counted out before its members go, the worker's transport among them: the link
  // is closed only once the worker's thread has ended.
  EXPECT_TRUE(kx::test::WaitUntil([&] { return kx::test::ThreadCount() <= threads; }));
}

TEST_F(AsyncQueryTest, ACommandReleasedWhileItsWorkerRunsGoesWithTheWorker) {
  const LONG before = KxLiveObjectCount();
  size_t threads = 0;
  kxtest::HeldAnswer held(ResultFile(OneRowResult(u"0")));
  Server().SetCallHandler("GetQueryResultByStream", held.Handler());
  {
    CComPtr<ICommand2> command = CommandWith(u"SELECT A FROM T");
    threads = kx::test::ThreadCount();
    ASSERT_EQ(Start(command), S_OK);
  }
  ASSERT_TRUE(Server().WaitForCalls("GetQueryResultByStream", 1, 10s));
  // Let go of by the test while the server holds the answer: the worker keeps the command.
  EXPECT_GT(KxLiveObjectCount(), before);
  EXPECT_GT(kx::test::ThreadCount(), threads);
  held.Release();
  EXPECT_TRUE(kx::test::WaitUntil([&] { return KxLiveObjectCount() == before; }));
  // The command's object is counted out before its members go, the worker's transport among them:
  // the link is closed only once the worker's thread has ended.
  EXPECT_TRUE(kx::test::WaitUntil([&] { return kx::test::ThreadCount() <= threads; }));
}

}  // namespace
}  // namespace querytest
