// CLog: the log writer. One thread takes up to 30 records from the global queue every 50 ms
// (on the platform clock) and writes them to the debugger output or to the XML log file in the
// user's temporary folder.
//
// Stopping is cooperative: Cleanup asks the thread to stop, the thread writes what is still
// queued and ends, and Cleanup waits for it with a bound. Nothing on the writer thread loads or
// looks up modules, so Cleanup may run under the dynamic loader's lock (module unload).
#pragma once

#include <atomic>
#include <memory>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CLogMQ;
class CLogFile;

class CLog {
 public:
  enum : LONG { kDebuggerOutput = 0, kXmlFile = 1 };
  static constexpr size_t kBatchSize = 30;
  static constexpr DWORD kPeriodMs = 50;

  // Takes the queue from g_pLogMQ; in XML mode creates the log file. Throws the Windows error
  // code (DWORD) when the thread or the file cannot be made.
  explicit CLog(LONG outputMode);
  // The same over a given queue (which must outlive the writer).
  CLog(LONG outputMode, CLogMQ* queue);
  ~CLog();  // runs Cleanup
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // Stops the thread: asks it to stop, lets it write what is queued, and waits for it at most
  // `timeoutMs` of real time. True when the thread has ended (or none ran); a second call does
  // nothing and returns true. A thread that does not end in time is reported, never killed.
  [[nodiscard]] bool Cleanup(DWORD timeoutMs = kDefaultStopTimeoutMs);

  LONG OutputMode() const { return outputMode_; }
  // The XML file (Windows-form path), empty in debugger mode.
  const CBstr& FilePath() const { return filePath_; }
  // Batches written so far (a batch holds 1 to 30 records).
  ULONG BatchesWritten() const { return batches_.load(); }
  // Records handed to the output so far.
  ULONGLONG RecordsWritten() const { return records_.load(); }
  bool Stopped() const { return stopped_.load() != 0; }

  static constexpr DWORD kDefaultStopTimeoutMs = 5000;

 private:
  static DWORD threadLogProc(LPVOID parameter);
  void start();
  void writeBatch(const CBstr& batch, size_t count);
  void reportDropped();

  std::atomic<LONG> stop_{0};
  std::atomic<LONG> stopped_{0};
  std::atomic<HANDLE> thread_{nullptr};
  CBstr filePath_;
  CLogMQ* queue_;
  LONG outputMode_;
  std::unique_ptr<CLogFile> file_;
  std::atomic<ULONG> batches_{0};
  std::atomic<ULONGLONG> records_{0};
  ULONGLONG droppedReported_ = 0;
};

// Starts tracing as the module entry asks: traceLog 0 leaves tracing off; 1 keeps error records
// only, any other value everything; logOutput 1 writes to the debugger output, any other value
// to the XML file. When the writer cannot start, tracing stays off (g_pLogMQ null) and the
// Windows error is returned; 0 on success or when tracing is off.
[[nodiscard]] DWORD CreateGlobalLog(DWORD traceLog, DWORD logOutput);
// Stops the writer (see CLog::Cleanup) and frees the queue. When the writer did not end in
// time, the writer and the queue it drains are left allocated rather than freed under it.
void DestroyGlobalLog();
// The writer made by CreateGlobalLog, or null.
CLog* GetGlobalLog();
