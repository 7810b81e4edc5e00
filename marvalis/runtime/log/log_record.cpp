/*
 * Builds one trace entry over the lifetime of a local object. The constructor writes the opening
 * attributes, AddMsg and AddError append texts under a shared counter, and the destructor adds the
 * closing times and posts the result. The queue pointer passed in decides whether record_ exists
 * at all, so code that writes to record_ tests queue_ first.
 */
#include "runtime/log/log_record.h"

#include <cstdint>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/format.h"
#include "kx/thread.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_redaction.h"

CLogMQ* g_pLogMQ = nullptr;

namespace {

CBstr LocalTimeText() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return CBstr(KxFormat(u"%d:%d:%d:%d", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds).c_str());
}

CBstr FromAnsi(const char* text) { return CBstr(KxFromUtf8(text ? text : "").c_str()); }

}  // namespace

CLogRecord::CLogRecord(const char* method, bool threadFlag, bool timeFlag, bool tickFlag, const void* object,
                       CLogMQ* queue)
    : threadFlag_(threadFlag), timeFlag_(timeFlag), tickFlag_(tickFlag), queue_(queue) {
  if (!queue_) return;
  record_.emplace();
  record_->AddItem(u"METHOD", FromAnsi(method));
  level_ = 2;
  record_->AddItem(u"TYPE", u"DBG");
  if (threadFlag_) record_->AddLong(u"Thread", static_cast<LONG>(GetCurrentThreadId()));
  if (object) {
    // The full address: a 32-bit field would cut it.
    const auto address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object));
    record_->AddItem(u"Object", KxFormat(u"[0x%llx]", address).c_str());
  }
  if (timeFlag_) record_->AddItem(u"StartTime", LocalTimeText());
  if (tickFlag_) startTick_ = GetTickCount();
}

const CFRec& CLogRecord::Record() const {
  // Static, so the returned reference stays valid when there is no record to refer to.
  static const CFRec empty;
  return record_ ? *record_ : empty;
}

CLogRecord::~CLogRecord() {
  if (!queue_) return;
  if (timeFlag_) record_->AddItem(u"EndTime", LocalTimeText());
  if (tickFlag_) {
    endTick_ = GetTickCount();
    // The unsigned difference survives a wrap of the tick count: a start of 0xFFFFFFF0 and an end
    // of 0x10 give 32.
    record_->AddItem(u"Clock", KxFormat(u"%lu", static_cast<DWORD>(endTick_ - startTick_)).c_str());
  }
  // The level is tested only now because AddError may have changed it from 2 to 1: an errors-only
  // queue takes 1 and refuses 2.
  if (queue_->Accepts(level_)) queue_->Post(record_->GetRecordString());
  record_->ClearItemList();
}

void CLogRecord::AddMsg(const WCHAR* text) {
  if (!queue_) return;
  // A message may carry a record with a secret (a clipboard record holds its session's key).
  const std::u16string masked = Global::MaskLogSecrets(text ? std::u16string_view(text) : std::u16string_view());
  // DebuggerLines reads these names from Text0 up to the first gap, so the counter must rise by
  // exactly one per message.
  record_->AddItem(KxFormat(u"Text%d", static_cast<int>(messageCounter_)).c_str(), masked.c_str());
  ++messageCounter_;
}

void CLogRecord::AddError(HRESULT code, const WCHAR* text) {
  if (!queue_) return;
  // TYPE is replaced on the first error only; the level never returns to 2 afterwards.
  if (level_ != 1) {
    level_ = 1;
    record_->SetValue(u"TYPE", u"ERR");
  }
  // Going through AddMsg gives the error text the same masking and numbering as other messages.
  AddMsg(KxFormat(u"0x%lx : %s", static_cast<DWORD>(code), text ? text : u"").c_str());
}

void CLogRecord::LogExtensionFlowEvent(const WCHAR* extensionName, LONG flow, const WCHAR* eventType,
                                       const char* method) {
  const WCHAR* flowName = u"UNKNOWN FLOW";
  switch (flow) {
    case kExtensionFlowContinue: flowName = u"CONTINUE"; break;
    case kExtensionFlowBreakAndReturn: flowName = u"BREAK_AND_RETURN"; break;
    case kExtensionFlowChangedAndContinue: flowName = u"CHANGED_AND_CONTINUE"; break;
    default: break;
  }
  CLogRecord record(method, true, true, true, nullptr, g_pLogMQ);
  // With tracing off the record is inert, so the text is not built; otherwise the record is posted
  // when this function returns.
  if (!g_pLogMQ) return;
  CBstr text(u"Extension ");
  text += extensionName ? extensionName : u"";
  text += u" Selected ";
  text += flowName;
  text += u" Flow in event of type ";
  text += eventType ? eventType : u"";
  record.AddMsg(text);
}
