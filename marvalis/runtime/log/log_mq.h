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

  LONG GetLevel() const { return level_; }
  // True when a record of this level is kept (errors are level 1, others 2).
  bool Accepts(LONG recordLevel) const { return recordLevel <= level_; }

  // Appends a serialised record at the tail; false (and counted) when the queue is full.
  bool Post(const CBstr& text);
  // Moves up to `max` records from the head into `out`, appending their texts; returns how many.
  size_t TakeBatch(size_t max, CBstr& out);

  size_t Size() const;
  size_t Capacity() const { return capacity_; }
  // Records dropped because the queue was full, since the queue was made.
  ULONGLONG DroppedCount() const;

 private:
  const LONG level_;
  const size_t capacity_;
  mutable CRITICAL_SECTION lock_;
  std::deque<CBstr> texts_;
  ULONGLONG dropped_ = 0;
};
