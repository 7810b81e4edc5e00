#include "runtime/log/log_writer.h"

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/debugout.h"
#include "kx/format.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "runtime/log/log_file.h"
#include "runtime/log/log_format.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"

namespace {

// The writer's own failures become error records of the queue it drains. The text is the one
// of the module's string 353 and the system's message, composed here because the writer thread
// must not reach the module's resources (that looks the module up, which takes the loader lock).
constexpr WCHAR kLogErrorText[] = u"Log Error : ";

CBstr SystemMessage(DWORD code) {
  WCHAR buffer[512] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      buffer, 512, nullptr);
  CBstr text(static_cast<const WCHAR*>(buffer), static_cast<int>(length));
  text.TrimRight();
  return text;
}

CLog* g_pLog = nullptr;

}  // namespace

CLog::CLog(LONG outputMode) : CLog(outputMode, g_pLogMQ) {}

CLog::CLog(LONG outputMode, CLogMQ* queue) : queue_(queue), outputMode_(outputMode) {
  if (!queue_) throw static_cast<DWORD>(ERROR_INVALID_PARAMETER);
  start();
}

// Its owner deletes a log only once Cleanup has ended the thread (DestroyGlobalLog leaves a log
// whose thread did not end); then this finds nothing left to stop.
CLog::~CLog() { static_cast<void>(Cleanup()); }

void CLog::start() {
  if (outputMode_ == kXmlFile) {
    DWORD error = 0;
    file_ = CLogFile::Create(&error);
    if (!file_) throw error;
    filePath_ = file_->Path();
  }
  // The members are complete before the thread exists, so it needs no start signal.
  HANDLE thread = CreateThread(nullptr, 0, &CLog::threadLogProc, this, 0, nullptr);
  if (!thread) {
    const DWORD error = GetLastError();
    throw error ? error : static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY);
  }
  thread_.store(thread);
}

DWORD CLog::threadLogProc(LPVOID parameter) {
  CLog* self = static_cast<CLog*>(parameter);
  size_t drainLeft = 0;
  bool stopping = false;
  for (;;) {
    if (!stopping && (self->stop_.load() || KxThreadStopRequested())) {
      stopping = true;
      // What is queued when the stop comes is written; producers that keep posting meanwhile
      // cannot hold the thread beyond one queue's worth.
      drainLeft = self->queue_->Capacity();
    }
    CBstr batch;
    const size_t limit = stopping ? (drainLeft < kBatchSize ? drainLeft : kBatchSize) : kBatchSize;
    const size_t count = self->queue_->TakeBatch(limit, batch);
    self->reportDropped();
    if (count) self->writeBatch(batch, count);
    if (stopping) {
      drainLeft -= count;
      if (count == 0 || drainLeft == 0) break;
      continue;
    }
    Sleep(kPeriodMs);
  }
  self->stopped_.store(1);
  return 0;
}

void CLog::reportDropped() {
  const ULONGLONG dropped = queue_->DroppedCount();
  if (dropped <= droppedReported_) return;
  const ULONGLONG lost = dropped - droppedReported_;
  droppedReported_ = dropped;
  CFRec record;
  record.AddItem(u"METHOD", u"CLogMQ::Post");
  record.AddItem(u"TYPE", u"ERR");
  record.AddItem(u"Text0", KxFormat(u"%llu log records were dropped: the log queue was full", lost).c_str());
  writeBatch(record.GetRecordString(), 1);
}

void CLog::writeBatch(const CBstr& batch, size_t count) {
  CFRec record(batch);
  if (outputMode_ == kXmlFile) {
    std::u16string xml;
    while (record.ReadRecord() == 1) LogFormat::AppendXmlRecord(record, &xml);
    const DWORD error = file_->Append(KxToUtf8(xml));
    if (error) {
      // The batch is lost; say so once per batch, as an error record of the queue.
      CLogRecord failure("CLog::threadLogProc", true, true, false, nullptr, queue_);
      failure.AddError(HRESULT_FROM_WIN32(error), (CBstr(kLogErrorText) + SystemMessage(error)).GetString());
      return;
    }
  } else if (outputMode_ == kDebuggerOutput) {
    while (record.ReadRecord() == 1)
      for (const std::u16string& line : LogFormat::DebuggerLines(record)) OutputDebugStringW(line.c_str());
  } else {
    return;  // no output of that mode
  }
  batches_.fetch_add(1);
  records_.fetch_add(count);
}

bool CLog::Cleanup(DWORD timeoutMs) {
  HANDLE thread = thread_.exchange(nullptr);
  if (!thread) return true;
  if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0) {
    OutputDebugStringW(u"CLog::Cleanup - ThreadLogProc completed.\r\n");
    CloseHandle(thread);
    return true;
  }
  stop_.store(1);
  KxRequestThreadStop(thread);
  const bool ended = KxJoinThread(thread, timeoutMs);
  OutputDebugStringW(ended ? u"CLog::Cleanup - WARN! threadLogProc completed.\r\n"
                           : u"CLog::Cleanup - WARN! threadLogProc was not completed.\r\n");
  CloseHandle(thread);
  return ended;
}

DWORD CreateGlobalLog(DWORD traceLog, DWORD logOutput) {
  if (traceLog == 0 || g_pLogMQ) return 0;
  auto* queue = new CLogMQ(traceLog == 1 ? CLogMQ::kErrorsOnly : CLogMQ::kEverything);
  g_pLogMQ = queue;
  try {
    g_pLog = new CLog(logOutput == 1 ? CLog::kDebuggerOutput : CLog::kXmlFile, queue);
    return 0;
  } catch (DWORD error) {
    // The module runs on without tracing.
    g_pLogMQ = nullptr;
    delete queue;
    OutputDebugStringW(KxFormat(u"CLog - the log writer could not start (error %lu); tracing is off.\r\n", error).c_str());
    return error ? error : static_cast<DWORD>(ERROR_INVALID_FUNCTION);
  }
}

void DestroyGlobalLog() {
  CLog* log = g_pLog;
  CLogMQ* queue = g_pLogMQ;
  g_pLog = nullptr;
  g_pLogMQ = nullptr;  // records made from now on are no-ops
  if (log && !log->Cleanup()) return;  // still running: leave it what it uses
  delete log;
  if (queue) {
    const size_t left = queue->Size();
    if (left) OutputDebugStringW(KxFormat(u"CLog - %llu queued log records were not written.\r\n",
                                          static_cast<ULONGLONG>(left)).c_str());
    delete queue;
  }
}

CLog* GetGlobalLog() { return g_pLog; }
