// CHistory (coclass History, marked obsolete by the type library): the older field history of one
// entity, or of a whole table for a factory's history (an empty object key), answered from the
// audit log. Bound once by its maker to the link, the entity type (the table given) and the object
// key; the second entity id (a test's, whose design steps' history is asked as "TEST" history)
// stays empty until its owner sets it. It keeps no records: every NewList fetches again and hands
// out a new list of new CHistoryRecord objects, in the server's order.
//
// - NewListEx: "GetAuditPropertyInfo", or with a version "GetHistAuditPropertyInfo", with the
//   request its trimmed filter selects (history.cpp);
// - Filter: a new KxFilter bound to this history, whose HS_KEY condition is the entity's id;
// - ClearHistory: "ClearHistory" with the AUDIT_LOG and AUDIT_PROPERTIES filters the caller's
//   filter selects, after the permission check (history_clear.cpp). A filter of its own records
//   ("[Filter]...") on an entity's history keeps the entity's condition, so that it never clears
//   the matching history of every other entity of the type.
//
// Locks: the bound values are written by Initialize before the object is handed out, and the
// second entity id under the object's lock; each member reads them under it and calls the server
// after leaving it.
#pragma once

#include "connection/server_link.h"
#include "defects_rows_classes.h"
#include "runtime/strings/cbstr.h"

class CHistory : public KxImplements_History<CHistory> {
 public:
  HRESULT Initialize(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& objectKey);
  // The test whose design steps' history this is; empty: none.
  void SetSecondEntityId(const CBstr& id);

  // ---- IHistory, IHistory2 ----
  HRESULT NewList(BSTR filter, IList** list) override;
  HRESULT NewListEx(BSTR filter, VARIANT versionNumber, IList** list) override;
  HRESULT get_Filter(IDispatch** filter) override;
  HRESULT ClearHistory(VARIANT filter) override;

 private:
  // What a member reads of the binding, taken under the object's lock.
  struct Bound {
    CRemApiLinkXPtr link;
    CBstr entityType;
    CBstr entityId;
    LONG numericId = -1;
    CBstr secondEntityId;
  };
  Bound Read();
  HRESULT FetchList(const CBstr& filter, const CBstr& version, IList** list);
  // Whether the session's user may clear history: 1422 with error information when not.
  HRESULT CheckClearPermission(const Bound& bound);

  CRemApiLinkXPtr link_;
  CBstr entityType_;
  CBstr entityId_;
  CBstr secondEntityId_;
};

namespace Global {
// The history maker of framework/entity_service_makers.h: a new CHistory bound to the link, the
// table and the object key, as IDispatch with one reference.
HRESULT MakeHistory(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& objectKey, IDispatch** history);
// The request record of ClearHistory for a trimmed filter, or E_NOTIMPL for a filter that is not
// empty and begins with neither "[FieldName]" nor "[Filter]". numericId -1: no entity is bound.
[[nodiscard]] HRESULT BuildClearHistoryRequest(const CBstr& filter, const CBstr& entityType, LONG numericId,
                                               CBstr& request);
}  // namespace Global
