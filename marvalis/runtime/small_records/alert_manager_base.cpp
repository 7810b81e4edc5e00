#include "runtime/small_records/alert_manager_base.h"

CBaseAlertAndFollowUpManager::CBaseAlertAndFollowUpManager() { InitializeCriticalSection(&m_lock); }

CBaseAlertAndFollowUpManager::~CBaseAlertAndFollowUpManager() {
  m_text.Empty();
  m_alertList.clear();
  DeleteCriticalSection(&m_lock);
}
