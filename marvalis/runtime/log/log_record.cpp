#include "runtime/log/log_record.h"

#include <cstdint>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/format.h"
#include "kx/thread.h"
#include "runtime/log/log_mq.h"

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
    : m_threadFlag(threadFlag), m_timeFlag(timeFlag), m_tickFlag(tickFlag), m_queue(queue) {
  if (!m_queue) return;
  m_record.AddItem(u"METHOD", FromAnsi(method));
  m_level = 2;
  m_record.AddItem(u"TYPE", u"DBG");
  if (m_threadFlag) m_record.AddLong(u"Thread", static_cast<LONG>(GetCurrentThreadId()));
  if (object) {
    // The full address: a 32-bit field would cut it.
    const auto address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object));
    m_record.AddItem(u"Object", KxFormat(u"[0x%llx]", address).c_str());
  }
  if (m_timeFlag) m_record.AddItem(u"StartTime", LocalTimeText());
  if (m_tickFlag) m_startTick = GetTickCount();
}

CLogRecord::~CLogRecord() {
  if (!m_queue) return;
  if (m_timeFlag) m_record.AddItem(u"EndTime", LocalTimeText());
  if (m_tickFlag) {
    m_endTick = GetTickCount();
    m_record.AddItem(u"Clock", KxFormat(u"%lu", static_cast<DWORD>(m_endTick - m_startTick)).c_str());
  }
  if (m_queue->Accepts(m_level)) m_queue->Post(m_record.GetRecordString());
  m_record.ClearItemList();
}

void CLogRecord::AddMsg(const WCHAR* text) {
  if (!m_queue) return;
  m_record.AddItem(KxFormat(u"Text%d", static_cast<int>(m_messageCounter)).c_str(), text ? text : u"");
  ++m_messageCounter;
}

void CLogRecord::AddError(HRESULT code, const WCHAR* text) {
  if (!m_queue) return;
  if (m_level != 1) {
    m_level = 1;
    m_record.SetValue(u"TYPE", u"ERR");
  }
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
  if (!g_pLogMQ) return;
  CBstr text(u"Extension ");
  text += extensionName ? extensionName : u"";
  text += u" Selected ";
  text += flowName;
  text += u" Flow in event of type ";
  text += eventType ? eventType : u"";
  record.AddMsg(text);
}
