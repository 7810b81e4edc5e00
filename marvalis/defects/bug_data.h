// CKxBaseBug: the data object of a defect (table BUG, type code 2). On the generic entity data
// object it posts with "PostBug" and fetches with "GetBugValue" (asking for the two linkage flags
// with every fetch), gives a new defect its status "New" and its detecting user, turns release and
// cycle objects set into its release and cycle fields into their ids and keeps each release field
// matched with its cycle field, exempts the mail flag from the automatic lock in a system session,
// and keeps the defect's two link factories once made. Its alert part holds the defect's alerts
// and follow-up, read from its ALERT_DATA field and forgotten by every refresh.
//
// Locks: the alert part's lock is taken before the entity's (LoadAlerts reads ALERT_DATA under it),
// so the refresh event is handled without the entity's lock held, and an alert change event is
// given to the alert part before the generic handling. The entity lock (recursive) guards the
// cached link factories and the matching flag; a
// link factory is made and bound under it (an entity's lock may be held when a factory's is taken,
// never the reverse). A matching step holds it while it reads and writes the partner field, so
// that two threads setting fields of one defect do not see each other's flag.
#pragma once

#include "defects/alerts/alert_manager_part.h"
#include "framework/kx_base_field.h"
#include "kx/com/comptr.h"
#include "kx/oaidl.h"
#include "runtime/strings/cbstr.h"

class CKxBaseBug : public CKxBaseField, public CBaseAlertAndFollowUpManager {
 public:
  explicit CKxBaseBug(const CObjectTypeInfo* type);
  // The link factories go first, then the alert part and the generic part.
  ~CKxBaseBug() override;

  // The entity's lock (the alert part has a lock of its own).
  using CKxBaseField::Lock;
  using CKxBaseField::Unlock;

  // ---- the generic slots the defect replaces ----
  // Events 1 and 2 (a change set linked or unlinked the defect): BG_HAS_CHANGE is read again on
  // its next read; a failure of that is the answer, else the generic handling. Event 8 is
  // consumed (S_OK). Event 21 (one of its alerts changed): the cached alert of the record's AT_ID
  // is replaced, then the generic handling. Every other event: the generic handling.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;
  // Under the entity lock: the generic defaults, then for a new defect BG_STATUS "New" and
  // BG_DETECTED_BY the session's user, stored as changed values over any default.
  HRESULT InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) override;
  // A release or cycle object set into a field of those types becomes its id text; the generic
  // setter; then a release field's cycle or a cycle field's release is matched. A matching
  // failure puts the set field back as it was before the set and is the answer.
  HRESULT PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                        const CRemApiLinkXPtr& link) override;
  // The generic refresh, then the alert cache forgotten whatever its result.
  HRESULT Refresh(const CRemApiLinkXPtr& link, bool dropCache) override;
  // "PostBug" with the record unchanged; S_OK on success, the server's error otherwise.
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  // The request with HAS_LINKAGE and HAS_OTHERS_LINKAGE (both empty), sent with "GetBugValue".
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;
  HRESULT VariantToFieldText(CBstr& text, const CBstr& name, const VARIANT& value,
                             const CRemApiLinkXPtr& link) override;
  // The cached other-link factory (one reference); S_FALSE with null while none was made.
  HRESULT get_LinkFactory(IDispatch** factory) override;
  // BG_HAS_OTHERS_LINKAGE as it is loaded ("Y", any case); S_FALSE with false while not loaded.
  HRESULT get_HasOthersLinkage(VARIANT_BOOL* has) override;
  // In a system session BG_TO_MAIL never locks, another field locks a stored defect while no field
  // but BG_TO_MAIL is modified; otherwise the generic rule.
  HRESULT AutoLockBeforeChange(const CRemApiLinkXPtr& link, const CBstr& name) override;

  // ---- the defect's own operations (the COM class's members) ----
  // The bug-link or other-link factory of the defect: the cached one, else a new one bound to the
  // defect (owner type 2, the object key with "~~BUG2BUGLINK" or "~~BUG2OTHERLINK"), cached only
  // when everything succeeded. E_POINTER for a null out.
  HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  HRESULT GetOthersLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  // BG_SUBJECT as a number (leading digits with an optional sign; 0 for an empty or non-numeric
  // text), read through the generic string read (fetched when not loaded); a read failure is the
  // answer. E_POINTER for a null out.
  HRESULT GetSubjectId(LONG* subject, IDispatch* item, const CRemApiLinkXPtr& link);
  // The defects similar to this one (IBug.FindSimilarBugs): E_POINTER; a ratio outside 0-100
  // E_INVALIDARG; a new defect S_OK with null; else "GetSimilarBugsById" and a list of the
  // connection's defect factory over the reply (empty for an empty reply).
  HRESULT FindSimilarBugs(const VARIANT& ratio, IList** list, const CRemApiLinkXPtr& link);
  // The change sets linking the defect: the change factory's list of "[BUGLINKS]<id>".
  HRESULT GetChangeLinks(IList** list, const CRemApiLinkXPtr& link);

  // Whether the release/cycle matching runs (false only while a matching step writes its
  // partner field).
  bool MatchingEnabled();

 protected:
  // The alert part's records: entity type "BUG", key 1 the defect's id, keys 2 and 3 -1, the records
  // the ALERT_DATA field holds; a failing read is the answer and leaves the cache not loaded.
  HRESULT LoadAlerts(const CRemApiLinkXPtr& link) override;

 private:
  // The id text of a release or cycle object set into a field of those types (empty for an object
  // without IBaseField); false for any other value or field.
  bool TreeObjectIdText(const CBstr& name, const VARIANT& value, const CRemApiLinkXPtr& link, CBstr& text);
  // The cached factory of one kind, or a new one bound to the defect.
  template <class TFactory>
  HRESULT LinkFactoryOf(CComPtr<IDispatch>& cache, const WCHAR* suffix, IDispatch** factory,
                        const CRemApiLinkXPtr& link);
  // The release/cycle steps after a successful set of `name` to `value`.
  HRESULT MatchCycleToRelease(const CBstr& name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link);
  HRESULT MatchReleaseToCycle(const CBstr& name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link);
  // Writes the partner field with the matching switched off; 1308 with `failure` when it fails.
  HRESULT PutPartner(const WCHAR* partner, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link,
                     const WCHAR* failure);

  CComPtr<IDispatch> bugLinkFactory_;
  CComPtr<IDispatch> othersLinkFactory_;
  bool matching_ = true;
};
