/*
 * Pairs the setup and deletion of the critical section, which goes last, after the cached text and
 * list are emptied.
 */
#include "runtime/small_records/alert_manager_base.h"

CBaseAlertAndFollowUpManager::CBaseAlertAndFollowUpManager() { InitializeCriticalSection(&lock_); }

CBaseAlertAndFollowUpManager::~CBaseAlertAndFollowUpManager() {
  text_.Empty();
  alertList_.clear();
  DeleteCriticalSection(&lock_);
}
