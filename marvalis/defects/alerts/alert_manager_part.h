// CBaseAlertAndFollowUpManager: the alert part of alertable entities and of the connection's
// alert manager: the cached alert list under its own critical section, and the alert and
// follow-up operations over it. Two kinds of owner take it as a base part:
// - an alertable entity's data class (the defect, later the requirement, test, test instance and
//   run), whose COM class answers IAlertable, IAlertable2, IAlertable2Dispatch and
//   IFollowUpManager through it with the entity's link (KxAlertableEntity,
//   defects/alerts/alertable_entity.h); the entity answers LoadAlerts from its ALERT_DATA field;
// - the connection-wide manager of the user's alerts (CAlertManager), whose key 1 is -1.
//
// The operations are defined in alert_manager_part.cpp and, those of the connection-wide manager
// by filter, alert_manager_filter.cpp. The cache holds the alerts newest insertion first (a reply of A, B, C is listed C, B, A). Every operation takes the caller's
// server link; the Alert objects it makes hold a copy of it.
//
// Locks: the critical section (re-entrant) guards every member; each operation holds it for its
// whole run, the server call and LoadAlerts included, so one manager serialises its callers. The
// manager is entered before the project data's lock (releasing the project's manager takes that
// one) and never while it is held. A failed server call leaves the section and comes back as its
// COM error (Global::MakeKxError of the error, naming the source SetErrorSource gave).
#pragma once

#include <list>

#include "kx/oaidl.h"
#include "kx/sync.h"
#include "runtime/small_records/alert_record.h"

class CRemApiLinkXPtr;
struct IDispatch;
struct IList;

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

  // The class and interface its errors name (GUID_NULL for both until set).
  void SetErrorSource(REFCLSID source, REFIID iid);

  // ---- internal operations ----
  // A loaded cache is emptied (type and keys stay); otherwise the manager takes the type and keys
  // and becomes loaded. Then each record of the text is inserted at the front; a connection-wide
  // manager (key 1 below 0) takes each record's own AT_KEY1-3 and AT_ENTITY_TYPE.
  void FillAlerts(const CBstr& entityType, LONG key1, LONG key2, LONG key3, const CBstr& records);
  // Not loaded, nothing cached.
  void ResetAlerts();
  // The cached alert of the record's AT_ID replaced, at the front, by the record's values; no
  // match changes nothing; a connection-wide manager ignores it. The load's failure as it came.
  HRESULT UpdateAlertFromReply(const CBstr& record, const CRemApiLinkXPtr& link);
  bool IsLoaded();

  // ---- IAlertable, IAlertable2 ----
  // ids: an id list ("12,15"; a number as its text), a tag ("[BUG]", "[REQ]", "[TEST]",
  // "[TESTCYCL]", "[ALL]", any case) or empty for all. Only traceability alerts are cleared; they
  // leave the cache once the server deleted them. Found alerts not cleared give 1692, 1690 or
  // 1691. connectionWide: the connection-wide manager's run (an unloaded cache is read from
  // GetAlertValueByUser; the project's manager is released also when nothing was taken).
  HRESULT DeleteAlert(const VARIANT& ids, const CRemApiLinkXPtr& link, bool connectionWide = false);
  // Every cached alert found; the traceability ones cleared as above.
  HRESULT CleanAllAlerts(const CRemApiLinkXPtr& link);
  // S_FALSE and null when the id is not cached.
  HRESULT GetAlert(LONG id, IDispatch** alert, const CRemApiLinkXPtr& link);
  // needRefresh VARIANT_TRUE asks GetAlertValue again (a cache not loaded is loaded instead).
  HRESULT GetAlertList(VARIANT_BOOL needRefresh, IList** list, const CRemApiLinkXPtr& link);
  HRESULT HasAlerts(VARIANT_BOOL* has, const CRemApiLinkXPtr& link);
  HRESULT HasNewAlerts(VARIANT_BOOL* has, const CRemApiLinkXPtr& link);
  // changedEntityType "REQ", "BUG", "TEST" or "TESTCYCL" (any case), else 5101 and nothing sent.
  // The cache is loaded first (its keys are the owner's). S_FALSE and null when the server gave
  // no id.
  HRESULT AddAlert(const CBstr& changedEntityType, LONG changedEntityId, const CBstr& subject,
                   const CBstr& description, IDispatch** alert, const CRemApiLinkXPtr& link);

  // ---- IFollowUpManager ----
  HRESULT GetFollowUp(DATE* date, BSTR* description, const CRemApiLinkXPtr& link);
  // E_INVALIDARG for a date that is no valid DATE, before anything is sent.
  HRESULT SetFollowUp(DATE date, const CBstr& description, const CRemApiLinkXPtr& link);
  // Loads the cache first when it is not loaded, as the other follow-up operations do.
  HRESULT CancelFollowUp(const CRemApiLinkXPtr& link);
  HRESULT HasFollowUp(VARIANT_BOOL* has, const CRemApiLinkXPtr& link);
  // The follow-up's date (server time) moved to local time, not later than now.
  HRESULT IsFollowUpOverdue(VARIANT_BOOL* overdue, const CRemApiLinkXPtr& link);

  // ---- the connection-wide manager's operations ----
  // GetAlertValueByUser when needRefresh or not loaded (AT_ENTITY_TYPE left out for "" and "ALL"),
  // else the cache as it is.
  HRESULT GetUserAlertList(const CBstr& entityType, bool needRefresh, IList** list, const CRemApiLinkXPtr& link);
  // "[Filter]" and the record of the ALERT table's AT_ALERT_TYPE column, condition 2.
  static HRESULT GetFilterText(BSTR* text);
  // Deletion on the server by a filter, for the user's alerts of one entity type; the cache stays.
  HRESULT DeleteAlertsByFilter(const CBstr& entityType, const CBstr& filter, const CRemApiLinkXPtr& link);

 protected:
  // Fills the cache for the owner (called with the section held). The default fills it empty with
  // entity type "" and keys -1 (the connection-wide manager, whose list comes from
  // GetAlertValueByUser).
  virtual HRESULT LoadAlerts(const CRemApiLinkXPtr& link);

  // The error of a failed call (the current exception, from a catch block).
  HRESULT ErrorOfCall();
  HRESULT ErrorOf(LONG code, const WCHAR* text);

  CRITICAL_SECTION lock_;
  std::list<CAlertRecord> alertList_;
  LONG listCount_ = 0;  // the list's size
  CBstr text_;
  bool loaded_ = false;
  LONG key1_ = -1;
  LONG key2_ = -1;
  LONG key3_ = -1;
  CBstr entityType_;
  GUID source_{};
  GUID iid_{};

 private:
  typedef std::list<CAlertRecord>::iterator Entry;

  HRESULT EnsureLoaded(const CRemApiLinkXPtr& link);
  HRESULT MakeList(IList** list, const CRemApiLinkXPtr& link);
  Entry FirstFollowUp();
  void PushFront(CAlertRecord record);
  void Erase(Entry entry);
  // PostAlert "CREATE" of the prepared record; S_OK with the record cached at the front, S_FALSE
  // when the reply names no id.
  HRESULT CreateAlert(CAlertRecord& record, const CBstr& changedEntityType, LONG changedEntityId,
                      const CBstr& subject, const CRemApiLinkXPtr& link);
  // The deletion of the alerts found: those of type 0 sent in one DeleteAlert and removed from the
  // cache after it succeeded, then the counts' answer.
  HRESULT DeleteFound(const std::list<Entry>& found, bool releaseWhenNothingTaken, const CRemApiLinkXPtr& link);
  // Refills the cache from GetAlertValueByUser (type "" and keys -1).
  HRESULT LoadUserAlerts(const CBstr& entityType, const CRemApiLinkXPtr& link);
};
