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
  bool m_flag = false;
  CBstr m_errorSource;  // the name errors of the object give as their source
};

class CLockable : public CBase {
 public:
  CLockable() = default;
  ~CLockable() override;

  bool IsLocked() const { return m_locked; }
  const CBstr& LockUser() const { return m_lockUser; }
  const CBstr& LockMachine() const { return m_clientMachineName; }

 protected:
  bool m_locked = false;
  CBstr m_lockUser;
  CBstr m_clientMachineName;
};

// The entity's own critical section. The entity framework takes it and leaves it on every exit
// path with a scope guard.
class CEntityDataLock {
 public:
  CEntityDataLock() { InitializeCriticalSection(&m_section); }
  ~CEntityDataLock() { DeleteCriticalSection(&m_section); }
  CEntityDataLock(const CEntityDataLock&) = delete;
  CEntityDataLock& operator=(const CEntityDataLock&) = delete;

  void LockData() { EnterCriticalSection(&m_section); }
  void UnlockData() { LeaveCriticalSection(&m_section); }

 private:
  CRITICAL_SECTION m_section;
};
