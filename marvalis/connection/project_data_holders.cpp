// The project data's holders of the system fields, the alert manager and the project properties.
#include <utility>

#include "connection/alert_manager_maker.h"
#include "connection/project_data.h"
#include "connection/project_properties.h"
#include "kx/com/comptr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/log/log_record.h"

HRESULT CProjectData::SystemFields(const CRemApiLinkXPtr& link, IProjectSystemFields** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  { CLogRecord record("CProjectData::SystemFields begin", true, true, false, this, g_pLogMQ); }
  HRESULT hr = KxHelperMethod([&]() -> HRESULT {
    // Held while the object is made, so two first callers cannot build two. It is re-entrant, so
    // the maker may use the project data on this thread.
    DataLock guard(*this);
    if (systemFields_) {
      // A link that still has its user session is kept and the caller's is ignored; only a dead
      // one is replaced.
      if (!systemFields_->ServerLinkHasUserSession()) systemFields_->SetServerLink(link);
    } else {
      // A maker that fails or throws leaves nothing behind.
      CComPtr<IProjectSystemFields> made;
      HRESULT created = Global::CreateSystemFields(link, &made);
      if (FAILED(created)) return created;
      if (!made) return E_POINTER;
      systemFields_ = made.Detach();
    }
    // The reference detached from made belongs to the project data. This second one belongs to the
    // caller, who must release it.
    systemFields_->AddRef();
    *fields = systemFields_;
    return S_OK;
  });
  { CLogRecord record("CProjectData::SystemFields end", true, true, false, this, g_pLogMQ); }
  return hr;
}

void CProjectData::ReleaseSystemFields() {
  IProjectSystemFields* fields = nullptr;
  {
    DataLock guard(*this);
    // Clearing the member under the lock means the next SystemFields call builds a new object,
    // even while earlier callers still use the old one.
    fields = std::exchange(systemFields_, nullptr);
  }
  if (fields) fields->Release();
}

HRESULT CProjectData::PeekSystemFields(IProjectSystemFields** fields) {
  if (!fields) return E_POINTER;
  DataLock guard(*this);
  *fields = systemFields_;
  // S_FALSE is a success code, so callers must test for S_OK or a null pointer; SUCCEEDED alone
  // does not tell them that there is no object.
  if (!systemFields_) return S_FALSE;
  systemFields_->AddRef();
  return S_OK;
}

HRESULT CProjectData::GetAlertManager(const CRemApiLinkXPtr& link, IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  return KxHelperMethod([&]() -> HRESULT {
    CComPtr<IUnknown> kept;
    {
      DataLock guard(*this);
      if (!alertManager_) {
        CComPtr<IUnknown> made;
        HRESULT created = Global::CreateAlertManager(link, &made);
        if (FAILED(created)) return created;
        if (!made) return E_POINTER;
        alertManager_ = made.Detach();
      }
      // The copy keeps the manager alive after the lock is left, so the query below runs unlocked
      // even if ReleaseAlertManager clears the member meanwhile.
      kept = alertManager_;
    }
    return kept.QueryInterface(manager);
  });
}

void CProjectData::ReleaseAlertManager() {
  IUnknown* manager = nullptr;
  {
    DataLock guard(*this);
    manager = std::exchange(alertManager_, nullptr);
  }
  if (manager) manager->Release();
}

HRESULT CProjectData::get_ProjectProperties(IDispatch** properties) {
  if (!properties) return E_POINTER;
  *properties = nullptr;
  return KxHelperMethod([&]() -> HRESULT {
    DataLock guard(*this);
    if (!projectProperties_) {
      CComPtr<IDispatch> made;
      // settings_ is const, so the record is the same whenever the object has to be made again,
      // for instance after a failed attempt.
      HRESULT created = Global::CreateProjectProperties(settings_.DATACONST(), &made);
      if (FAILED(created)) return created;
      if (!made) return E_POINTER;
      projectProperties_ = made.Detach();
    }
    projectProperties_->AddRef();
    *properties = projectProperties_;
    return S_OK;
  });
}
