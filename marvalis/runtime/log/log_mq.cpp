#include "runtime/log/log_mq.h"

CLogMQ::CLogMQ(LONG level, size_t capacity) : m_level(level), m_capacity(capacity ? capacity : 1) {
  InitializeCriticalSectionAndSpinCount(&m_lock, 1024);
}

CLogMQ::~CLogMQ() { DeleteCriticalSection(&m_lock); }

bool CLogMQ::Post(const CBstr& text) {
  EnterCriticalSection(&m_lock);
  const bool room = m_texts.size() < m_capacity;
  if (room)
    m_texts.push_back(text);
  else
    ++m_dropped;
  LeaveCriticalSection(&m_lock);
  return room;
}

size_t CLogMQ::TakeBatch(size_t max, CBstr& out) {
  size_t taken = 0;
  EnterCriticalSection(&m_lock);
  while (taken < max && !m_texts.empty()) {
    out += m_texts.front();
    m_texts.pop_front();
    ++taken;
  }
  LeaveCriticalSection(&m_lock);
  return taken;
}

size_t CLogMQ::Size() const {
  EnterCriticalSection(&m_lock);
  const size_t size = m_texts.size();
  LeaveCriticalSection(&m_lock);
  return size;
}

ULONGLONG CLogMQ::DroppedCount() const {
  EnterCriticalSection(&m_lock);
  const ULONGLONG dropped = m_dropped;
  LeaveCriticalSection(&m_lock);
  return dropped;
}
