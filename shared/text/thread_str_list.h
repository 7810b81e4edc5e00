// TThreadStrList: a string list (unsorted, duplicates kept) guarded by a critical section. Add
// and Clear hold the section for their run; LockList and UnlockList bracket longer work on the
// inner list, which no other member touches meanwhile.
#pragma once

#include <string>
#include <string_view>

#include "kx/sync.h"
#include "text/string_list.h"

class TThreadStrList {
 public:
  TThreadStrList();
  ~TThreadStrList();
  TThreadStrList(const TThreadStrList&) = delete;
  TThreadStrList& operator=(const TThreadStrList&) = delete;

  // Adds the text under the lock; returns its index.
  size_t Add(std::u16string_view text);
  void Clear();
  // Enters the section and returns the inner list; UnlockList leaves it.
  StringList& LockList();
  void UnlockList();

 private:
  CRITICAL_SECTION lock_;
  StringList list_;
};
