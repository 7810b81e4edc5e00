// Locks shared by every process that uses the same platform root, for work that only one process
// of the machine may do at a time (a sweep of a shared folder, say). A lock is a file under
// <root>/locks/ held with flock(): the host drops it when its holder releases it, closes it or
// dies, so a holder that crashes or is killed never blocks the others. Taking it is one atomic
// step; nobody can see it free and take it together with another holder.
// Each object opens the lock file for itself, so two objects of one process exclude each other
// as two processes do; a test can stand in for a second process with a second object. A child
// made by fork() shares the holder's lock until either side releases it; an exec'd program does
// not inherit it. One object is meant for one thread at a time.
#pragma once

#include <string>
#include <string_view>

#include "kx/types.h"

class KxProcessLock {
 public:
  // Names compare exactly (case counts), as kernel object names do; any characters are allowed.
  explicit KxProcessLock(std::u16string_view name);
  ~KxProcessLock();  // releases the lock when held
  KxProcessLock(const KxProcessLock&) = delete;
  KxProcessLock& operator=(const KxProcessLock&) = delete;

  // Takes the lock without waiting. TRUE when this object holds it (also when it already did);
  // FALSE with ERROR_LOCK_VIOLATION when another holder has it, or with the file error when the
  // lock file cannot be opened (ERROR_INVALID_NAME for an empty name,
  // ERROR_FILENAME_EXCED_RANGE for a name too long for a file).
  BOOL TryAcquire();
  void Release();
  bool IsHeld() const { return fd_ >= 0; }

  // True when some holder, in any process (this object included), has the lock named `name`.
  // A snapshot: by the time the caller acts on it the holder may have changed.
  static bool IsTaken(std::u16string_view name);

 private:
  std::u16string name_;
  int fd_ = -1;
};
