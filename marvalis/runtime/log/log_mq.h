// CLogMQ: the process-wide queue of closed log records (their field-record texts), filled by
// any thread and drained by the log writer. The queue is bounded: a record that finds it full
// is dropped and counted, so a slow or stalled writer never blocks or exhausts the callers.
#pragma once

#include <cstddef>
#include <deque>

#include "kx/sync.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CLogMQ {
 public:
  enum : LONG { kErrorsOnly = 1, kEverything = 2 };
  static constexpr size_t kDefaultCapacity = 20000;

  explicit CLogMQ(LONG level, size_t capacity = kDefaultCapacity);
  ~CLogMQ();
  CLogMQ(const CLogMQ&) = delete;
  CLogMQ& operator=(const CLogMQ&) = delete;

  LONG GetLevel() const { return m_level; }
  // True when a record of this level is kept (errors are level 1, others 2).
  bool Accepts(LONG recordLevel) const { return recordLevel <= m_level; }

  // Appends a serialised record at the tail; false (and counted) when the queue is full.
  bool Post(const CBstr& text);
  // Moves up to `max` records from the head into `out`, appending their texts; returns how many.
  size_t TakeBatch(size_t max, CBstr& out);

  size_t Size() const;
  size_t Capacity() const { return m_capacity; }
  // Records dropped because the queue was full, since the queue was made.
  ULONGLONG DroppedCount() const;

 private:
  const LONG m_level;
  const size_t m_capacity;
  mutable CRITICAL_SECTION m_lock;
  std::deque<CBstr> m_texts;
  ULONGLONG m_dropped = 0;
};
