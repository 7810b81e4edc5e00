// CKxBaseReq: the data object of a requirement (table REQ, type code 7), one node of the project's
// requirements tree. On the generic entity data object it keeps the fields the requirement's type
// does not use out of reach (get and set refuse them unless the session is a system one), guards
// the tree fields and the type, trims and checks the name, turns release and cycle lists into
// their ";" texts, posts with "PostReq" (a create carries ORDER and FATHERID first and tells the
// father of its new son), fetches with "GetReqValue", moves a requirement under another father
// and relays the brothers' new orders, keeps the son counts, orders, cover counts, trace and link
// flags of cached requirements in step from their notifications, and refreshes its subtree. Its
// alert part holds the requirement's alerts, read from ALERT_DATA and forgotten by every refresh;
// its three risk-based testing records are bound to their fields.
//
// Locks: the entity lock (recursive) guards the field map, the father id and the sync flag. The
// refresh holds it for the requirement's own refresh only: the children are told (event 13) and
// the alerts forgotten after it is left, so that a child posting to its father while the father
// refreshes cannot wait on the father's lock while the father waits on the child's.
#pragma once

#include "defects/alerts/alert_manager_part.h"
#include "framework/kx_base_field.h"
#include "kx/com/comptr.h"
#include "kx/oaidl.h"
#include "requirements/rbt_records.h"
#include "requirements_types.h"
#include "runtime/strings/cbstr.h"

class CKxBaseReq : public CKxBaseField, public CBaseAlertAndFollowUpManager {
 public:
  static constexpr LONG kTypeCode = 7;

  // The REQ type's descriptor from the object types (the data class is default-constructible).
  CKxBaseReq();
  ~CKxBaseReq() override;

  using CKxBaseField::Lock;
  using CKxBaseField::Unlock;

  // ---- the generic slots the requirement replaces ----
  void OnInitializing(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                      const VARIANT& id) override;
  // Under the entity lock: the generic defaults, then for a new requirement RQ_ORDER_ID "-4" and
  // RQ_TYPE_ID "0" as unmodified default values.
  HRESULT InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) override;
  // A field the type does not use: 1308/255 with the output cleared; RQ_FATHER_ID read is kept.
  HRESULT get_Field(const WCHAR* name, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link,
                    bool typed = true) override;
  // The type's relevance, the tree fields, the type change rules, the name rule, the list texts,
  // then the generic setter and what follows a successful set (the type's definitions stale,
  // the release and cycle syncs, the risk-based testing recomputation, the rich-content flag).
  HRESULT PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                        const CRemApiLinkXPtr& link) override;
  HRESULT _BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // "PostReq".
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  // The generic reply handling; after a create the father is told of one more son (event 1, "1");
  // then each MOVED_REQ item {id: order} relayed as event 10.
  HRESULT _AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // The request with HAS_LINKAGE, HAS_TRACED_FROM and HAS_TRACED_TO (empty), sent with "GetReqValue".
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;
  // Release (16) and cycle (18) list fields: an object value is its items' texts joined with ";".
  HRESULT VariantToFieldText(CBstr& text, const CBstr& name, const VARIANT& value,
                             const CRemApiLinkXPtr& link) override;
  // Events 1, 2, 10, 11, 13, 21, 23, 29 and 30 of requirements; the others the generic handling.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;
  // The generic refresh, then the alert cache forgotten whatever its result.
  HRESULT Refresh(const CRemApiLinkXPtr& link, bool dropCache) override;

  // ---- the requirement's own operations ----
  // {METHOD MOVE, ID, NEW_FATHER, NEW_ORDER[, UNLOCK 1]} with "PostReq": the replied FIELDS loaded,
  // the new father told of a son (1) and the old one of one less (2) when they differ, every
  // MOVED_REQ item relayed (10), the local lock state cleared with auto-unlock.
  HRESULT Move(LONG newFather, LONG newOrder, const CRemApiLinkXPtr& link);
  // Its own refresh under the entity lock, then (the lock left) the alerts forgotten and every
  // cached requirement told of the refresh (event 13 with this id), which refreshes its children.
  HRESULT RefreshAndNotifyChildren(const CRemApiLinkXPtr& link);
  // The project's list and data caches of REQ emptied, then RefreshAndNotifyChildren.
  HRESULT RefreshEx(const CRemApiLinkXPtr& link);
  // The requirement factory's type of the name or id, asked for IReqType2 (E_FAIL without it).
  HRESULT TypeHasDirectCoverage(const CBstr& type, VARIANT_BOOL* has, const CRemApiLinkXPtr& link);
  // The requirement's type (its typed RQ_TYPE_ID text) and whether it has direct coverage.
  HRESULT CurrentTypeCoverage(CBstr& type, VARIANT_BOOL* has, IDispatch* item, const CRemApiLinkXPtr& link);
  HRESULT TypeRiskAnalysisType(const CBstr& type, LONG* analysisType, const CRemApiLinkXPtr& link);
  // Whether the requirement's type uses the field: the factory's ISupportEntityTypes answer (false
  // when it fails), true when the factory does not answer that interface.
  bool IsFieldRelevantToType(const CBstr& name, const CRemApiLinkXPtr& link);
  // A reviewed requirement (or a new one without a review value) changed by a post that does not
  // set RQ_REQ_REVIEWED itself becomes "Not Reviewed" when the review list holds that value;
  // never with the login parameter REQUIREMENT_REVIEWED_FIELD_AUTOMATIC_UPDATE "N".
  HRESULT UpdateReviewedOnChange(IDispatch* item, const CRemApiLinkXPtr& link);
  // The requirement's id as a number (-1 when it has none).
  LONG NumericId();
  // The father id last read through get_Field (0 before).
  LONG FatherId();

 protected:
  // The alert part's records: entity type "REQ", key 1 the requirement's id, the records ALERT_DATA
  // holds.
  HRESULT LoadAlerts(const CRemApiLinkXPtr& link) override;

 private:
  // 1308/255 for the field and the requirement's type text.
  HRESULT NotRelevant(const CBstr& name, const CRemApiLinkXPtr& link);
  // The checks of a type change (the status that follows it) before the generic setter.
  HRESULT CheckTypeChange(const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link);
  // The value stored as the field's current and reset value, not marked modified (the post does
  // not send it).
  HRESULT ResetValue(const WCHAR* name, const CBstr& value, const CRemApiLinkXPtr& link);
  // A new requirement's status from its type: "Not Covered" sent, else "N/A" as its default.
  HRESULT SetNewStatus(bool typeCovers, IDispatch* item, const CRemApiLinkXPtr& link);
  // What follows a successful set of the field.
  HRESULT AfterFieldSet(const CBstr& name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link);
  // The requirement factory's type of the name or decimal id as IReqType2 (E_FAIL without it).
  HRESULT RequirementTypeOf(const CBstr& type, const CRemApiLinkXPtr& link, CComPtr<IReqType2>& found);
  // The typed text of a field ("" when empty); a read failure is the answer.
  HRESULT ReadText(const WCHAR* name, CBstr& text, IDispatch* item, const CRemApiLinkXPtr& link);
  // Tells the cached requirement of the id (its subscribers of kind 7) the event with the text.
  LONG NotifyRequirement(const CBstr& id, LONG event, const WCHAR* text, const CRemApiLinkXPtr& link);
  // Every item {id: order} of each record of the MOVED_REQ text relayed as event 10.
  LONG RelayMovedRequirements(const CBstr& moved, const CRemApiLinkXPtr& link, LONG result);
  // Event 1 or 2: RQ_NO_OF_SONS moved by the count when loaded.
  LONG ChangeSonCount(const CBstr& text, LONG sign);
  // Event 29 or 30: the flag field "Y" for a count above 0, else "N", through put_Field.
  void SetFlagFromCount(const WCHAR* field, const CBstr& count, CRemApiLinkXPtr* link);

  CRBTAssessmentData assessment_;
  CRBTAnalysisResultData analysisResult_;
  CRBTAnalysisSetupData analysisSetup_;
  LONG fatherId_ = 0;
  LONG coverCount_ = -1;
  LONG createdFather_ = 0;
  bool fatherToTell_ = false;
  bool syncEnabled_ = false;
};
