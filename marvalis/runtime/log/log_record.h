// CLogRecord: one entry of the object model's trace. A method opens a record as a local object,
// adds messages and errors while it runs, and the record is queued for the log writer when it
// goes out of scope. Without a queue (tracing off) every operation does nothing.
#pragma once

#include <optional>

#include "kx/windows.h"
#include "runtime/records/cfrec.h"

class CLogMQ;

// The process-wide log queue; null while tracing is off.
extern CLogMQ* g_pLogMQ;

class CLogRecord {
 public:
  // method: the method's name, 8-bit text in the ANSI code page. With a null queue nothing is
  // made: no record, no clock, thread or time call.
  CLogRecord(const char* method, bool threadFlag, bool timeFlag, bool tickFlag, const void* object,
             CLogMQ* queue);
  ~CLogRecord();
  CLogRecord(const CLogRecord&) = delete;
  CLogRecord& operator=(const CLogRecord&) = delete;

  // Adds the next message attribute (Text0, Text1, ...), with the values of secret record items
  // masked (log_redaction.h).
  void AddMsg(const WCHAR* text);
  // Marks the record as an error record (TYPE "ERR", kept by an errors-only queue) and adds the
  // message "0x%lx : %s" of the code and the text.
  void AddError(HRESULT code, const WCHAR* text);

  // Writes "Extension <name> Selected <flow> Flow in event of type <event>" as the only message of
  // a record named after the method, on the global queue.
  static void LogExtensionFlowEvent(const WCHAR* extensionName, LONG flow, const WCHAR* eventType,
                                    const char* method);

  // The record as built so far (for inspection; the queue receives its text form).
  const CFRec& Record() const;
  LONG Level() const { return level_; }

 private:
  bool threadFlag_;
  bool timeFlag_;
  bool tickFlag_;
  DWORD startTick_ = 0;
  DWORD endTick_ = 0;
  std::optional<CFRec> record_;  // made only with a queue
  CLogMQ* queue_;
  LONG level_ = 2;
  LONG messageCounter_ = 0;
};

// The flow names of LogExtensionFlowEvent.
enum : LONG {
  kExtensionFlowContinue = 1000,
  kExtensionFlowBreakAndReturn = 1001,
  kExtensionFlowChangedAndContinue = 1002,
};
