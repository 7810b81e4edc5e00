// CKxBaseReq: what cached requirements do when other requirements tell them of a change, and the
// refresh that runs down the subtree.
#include <cwchar>

#include "connection/project_caches.h"
#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "framework/notify_events.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "requirements/req_data.h"

namespace {

// Has to keep the same value as kReqOrderChanged in req_post.cpp, under which
// RelayMovedRequirements sends the new orders.
constexpr LONG kReqOrderEvent = 10;
constexpr LONG kReqRichContentEvent = 23;
constexpr LONG kReqTraceEvent = 29;
constexpr LONG kReqLinkageEvent = 30;

// Reads the leading number of a payload, so an empty text or one that starts with no number gives
// 0.
LONG ReqCountOf(const CBstr& text) { return text.IsEmpty() ? 0 : static_cast<LONG>(wcstol(text.GetString(), nullptr, 10)); }

}  // namespace

// Runs on the requirement that is told, not on the one that changed. What payload.text means
// depends on the event: a count, an order, a father's ID or a field with its count. The link may
// be null; some cases then go on with an empty link, others do nothing.
LONG CKxBaseReq::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) {
  // An object whose last release has begun takes no more changes.
  if (LastReleaseBegun()) return S_FALSE;
  try {
    switch (payload.event) {
      case NotifyEvent::kChildAdded:
        // The text is the number of sons to add, "1" when sent from req_post.cpp; the removal case
        // passes the same kind of text with the sign turned.
        return ChangeSonCount(payload.text, 1);
      case NotifyEvent::kChildRemoved:
        return ChangeSonCount(payload.text, -1);
      case kReqOrderEvent: {
        _variant_t order(payload.text.GetString());
        return PutLoadedFieldValue(CBstr(u"RQ_ORDER_ID"), order, link ? *link : CRemApiLinkXPtr());
      }
      case NotifyEvent::kCoverageChanged: {
        const LONG count = ReqCountOf(payload.text);
        {
          // Covers coverCount_ only and is left before the field value is put.
          LockGuard guard(*this);
          coverCount_ = count;
        }
        _variant_t value(count);
        (void)PutLoadedFieldValue(CBstr(u"COVER_COUNT"), value, link ? *link : CRemApiLinkXPtr());
        return S_OK;
      }
      case NotifyEvent::kRefresh: {
        const LONG id = NumericId();
        // The refresh goes to all requirements, with the sender's ID as text, and each picks out
        // whether it is meant. After "12" only those whose father is 12 go on, and each then sends
        // its own ID, which carries the refresh down the tree. A requirement that names itself as
        // father is stopped here, as it would otherwise refresh without end.
        if (ReqCountOf(payload.text) != FatherId() || ReqCountOf(payload.text) == id || id < 0) return S_OK;
        return RefreshAndNotifyChildren(link ? *link : CRemApiLinkXPtr());
      }
      case NotifyEvent::kAlertChanged:
        if (link) (void)UpdateAlertFromReply(payload.text, *link);
        return S_OK;
      case kReqRichContentEvent: {
        _variant_t flag(u"Y");
        (void)PutLoadedFieldValue(CBstr(u"RQ_HAS_RICH_CONTENT"), flag, link ? *link : CRemApiLinkXPtr());
        return S_OK;
      }
      case kReqTraceEvent: {
        const int comma = payload.text.Find(u',');
        // The text is a field name, a comma and a count. "HAS_TRACED_TO,3" has its comma at 13,
        // giving the field HAS_TRACED_TO and the count "3", so the flag becomes Y. Texts without a
        // usable name before the comma are ignored.
        if (comma < 2) return S_OK;
        const CBstr field = payload.text.Left(comma);
        if (field.CompareNoCase(u"HAS_TRACED_FROM") != 0 && field.CompareNoCase(u"HAS_TRACED_TO") != 0) return S_OK;
        SetFlagFromCount(field.GetString(), payload.text.Mid(comma + 1), link);
        return S_OK;
      }
      case kReqLinkageEvent:
        SetFlagFromCount(u"RQ_HAS_LINKAGE", payload.text, link);
        return S_OK;
      default:
        return CKxBaseField::OnNotify(payload, link);
    }
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Reads, adds and writes under one lock, so that two notices arriving together do not lose a son.
// With a current value of "3", the text "1" and the sign -1, "2" is written. Without a current
// value there is nothing to adjust.
LONG CKxBaseReq::ChangeSonCount(const CBstr& text, LONG sign) {
  LockGuard guard(*this);
  CBstr current;
  if (!Fields().CurrentValue(CBstr(u"RQ_NO_OF_SONS"), current)) return S_OK;
  const LONG count = current.IsEmpty() ? 0 : static_cast<LONG>(wcstol(current.GetString(), nullptr, 10));
  // Room enough for any 32-bit number: eleven characters with the sign, plus the ending null.
  WCHAR next[16];
  swprintf(next, 16, u"%ld", static_cast<long>(count + sign * ReqCountOf(text)));
  _variant_t value(next);
  return PutLoadedFieldValue(CBstr(u"RQ_NO_OF_SONS"), value, CRemApiLinkXPtr());
}

// Stores Y for a count above 0 and N otherwise, an empty count included. It goes through
// put_Field, which is given the link and the COM object around this data, so without a link
// nothing is set.
void CKxBaseReq::SetFlagFromCount(const WCHAR* field, const CBstr& count, CRemApiLinkXPtr* link) {
  if (!link) return;
  _variant_t flag(ReqCountOf(count) > 0 ? u"Y" : u"N");
  CComPtr<IDispatch> item;
  if (IUnknown* owner = GetControllingUnknown())
    (void)owner->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&item));
  (void)put_Field(field, flag, item, *link);
}

// The alerts are reset even when the refresh failed, unlike in RefreshAndNotifyChildren, which
// returns first.
HRESULT CKxBaseReq::Refresh(const CRemApiLinkXPtr& link, bool dropCache) {
  const HRESULT hr = CKxBaseField::Refresh(link, dropCache);
  ResetAlerts();
  return hr;
}

HRESULT CKxBaseReq::RefreshAndNotifyChildren(const CRemApiLinkXPtr& link) {
  // The own refresh holds the entity lock (inside CKxBaseField::Refresh) and leaves it before the
  // children are told: a child's refresh never runs under its father's lock.
  const HRESULT hr = CKxBaseField::Refresh(link, true);
  if (FAILED(hr)) return hr;
  ResetAlerts();
  const ProjectDataRef& project = ProjectData();
  if (project.IsNull()) return hr;
  WCHAR id[16];
  swprintf(id, 16, u"%ld", static_cast<long>(NumericId()));
  CBstr text(id);
  // The notice takes a pointer to a link it may change, so it gets a copy and the caller's link
  // stays as it was.
  CRemApiLinkXPtr context = link;
  (void)project->NotifyAllOfKind(kTypeCode, NotifyEvent::kRefresh, text, &context);
  return hr;
}

HRESULT CKxBaseReq::RefreshEx(const CRemApiLinkXPtr& link) {
  const ProjectDataRef& project = ProjectData();
  if (!project.IsNull()) {
    // Ends with this block, so the project's data lock is not held while the requirement and its
    // children refresh.
    CProjectData::DataLock guard(*project);
    // A link without a context is passed as connection 0.
    const ULONGLONG connection = link.Context() ? link.Context()->Serial() : 0;
    project->InvalidateCaches(connection, TableName(),
                              CProjectCaches::kInvalidateLists | CProjectCaches::kInvalidateData);
  }
  const HRESULT hr = RefreshAndNotifyChildren(link);
  // Needed for the failure case, where RefreshAndNotifyChildren returns before its own reset.
  ResetAlerts();
  return hr;
}
