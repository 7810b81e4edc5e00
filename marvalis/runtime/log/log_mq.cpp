/*
 * One critical section guards both the deque and the drop counter, and records leave in the order
 * they were posted.
 */
#include "runtime/log/log_mq.h"

// A capacity of 0 is raised to 1, as a queue without room would drop every record.
CLogMQ::CLogMQ(LONG level, size_t capacity) : level_(level), capacity_(capacity ? capacity : 1) {
  InitializeCriticalSectionAndSpinCount(&lock_, 1024);
}

CLogMQ::~CLogMQ() { DeleteCriticalSection(&lock_); }

bool CLogMQ::Post(const CBstr& text) {
  EnterCriticalSection(&lock_);
  const bool room = texts_.size() < capacity_;
  if (room)
    texts_.push_back(text);
  else
    ++dropped_;
  LeaveCriticalSection(&lock_);
  return room;
}

size_t CLogMQ::TakeBatch(size_t max, CBstr& out) {
  size_t taken = 0;
  EnterCriticalSection(&lock_);
  while (taken < max && !texts_.empty()) {
    // Texts are joined with no separator added; the writer reads the records back one by one.
    out += texts_.front();
    texts_.pop_front();
    ++taken;
  }
  LeaveCriticalSection(&lock_);
  return taken;
}

size_t CLogMQ::Size() const {
  EnterCriticalSection(&lock_);
  const size_t size = texts_.size();
  LeaveCriticalSection(&lock_);
  return size;
}

ULONGLONG CLogMQ::DroppedCount() const {
  EnterCriticalSection(&lock_);
  const ULONGLONG dropped = dropped_;
  LeaveCriticalSection(&lock_);
  return dropped;
}
