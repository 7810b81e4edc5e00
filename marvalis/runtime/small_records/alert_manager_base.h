// CBaseAlertAndFollowUpManager: the alert part of alertable entities and of the connection's
// alert manager: the cached alert list under its own critical section. The operations on the
// list belong to the alert subsystem, which takes the lock around them.
#pragma once

#include <list>

#include "kx/sync.h"
#include "runtime/small_records/alert_record.h"

class CBaseAlertAndFollowUpManager {
 public:
  CBaseAlertAndFollowUpManager();
  virtual ~CBaseAlertAndFollowUpManager();
  CBaseAlertAndFollowUpManager(const CBaseAlertAndFollowUpManager&) = delete;
  CBaseAlertAndFollowUpManager& operator=(const CBaseAlertAndFollowUpManager&) = delete;

  void Lock() { EnterCriticalSection(&lock_); }
  void Unlock() { LeaveCriticalSection(&lock_); }

  // Holds the manager's lock for its scope.
  class CLockGuard {
   public:
    explicit CLockGuard(CBaseAlertAndFollowUpManager& manager) : manager_(manager) { manager_.Lock(); }
    ~CLockGuard() { manager_.Unlock(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

   private:
    CBaseAlertAndFollowUpManager& manager_;
  };

 protected:
  CRITICAL_SECTION lock_;
  std::list<CAlertRecord> alertList_;
  LONG listCount_ = 0;
  CBstr text_;
};
