// The lock-related parts of the entity data base: CLockable's own members (filled by the entity
// framework's lock operations from the server's "LOCKED", "LK_USER", "LK_CLIENT_MACHINE_NAME" and
// "LK_LOCK_TIME_OUT" items), and the critical section every entity data object enters and leaves
// around its own data.
#pragma once

#include "kx/sync.h"
#include "runtime/strings/cbstr.h"

// The base of the entity data objects. The entity framework adds the error helpers of the
// entity classes; these are the members its lockable part relies on.
class CBase {
 public:
  CBase() = default;
  virtual ~CBase();

 protected:
  bool flag_ = false;
  CBstr errorSource_;  // the name errors of the object give as their source
};

class CLockable : public CBase {
 public:
  CLockable() = default;
  ~CLockable() override;

  bool IsLocked() const { return locked_; }
  const CBstr& LockUser() const { return lockUser_; }
  const CBstr& LockMachine() const { return clientMachineName_; }

 protected:
  bool locked_ = false;
  CBstr lockUser_;
  CBstr clientMachineName_;
};

// The entity's own critical section. The entity framework takes it and leaves it on every exit
// path with a scope guard.
class CEntityDataLock {
 public:
  CEntityDataLock() { InitializeCriticalSection(&section_); }
  ~CEntityDataLock() { DeleteCriticalSection(&section_); }
  CEntityDataLock(const CEntityDataLock&) = delete;
  CEntityDataLock& operator=(const CEntityDataLock&) = delete;

  void LockData() { EnterCriticalSection(&section_); }
  void UnlockData() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};
