/*
 * Keeps a string list behind a critical section, which Add and Clear hold for one call and
 * LockList leaves held for its caller.
 */
#include "text/thread_str_list.h"

TThreadStrList::TThreadStrList() { InitializeCriticalSection(&lock_); }

TThreadStrList::~TThreadStrList() {
  EnterCriticalSection(&lock_);
  list_.clear();
  LeaveCriticalSection(&lock_);
  DeleteCriticalSection(&lock_);
}

size_t TThreadStrList::Add(std::u16string_view text) {
  KxSectionLock lock(lock_);
  list_.emplace_back(text);
  return list_.size() - 1;
}

void TThreadStrList::Clear() {
  KxSectionLock lock(lock_);
  list_.clear();
}

// The section stays entered on return, so the same thread must call UnlockList once for each call,
// after its last use of the reference.
StringList& TThreadStrList::LockList() {
  EnterCriticalSection(&lock_);
  return list_;
}

void TThreadStrList::UnlockList() { LeaveCriticalSection(&lock_); }
