// CChange (coclass Change): a change set of a source-control system, on the entity level of the
// entity-related items (its row in idl/marvalis/defects_rows.idl), made by the change factory
// (change_factory.h) over its data class.
//
// CKxBaseChange, the data object (table CHANGE, type code 15): the defects a change set links are
// not posted as a field; AddBugLink and RemoveBugLink collect two pending sets of defect ids that
// travel with the next post as ADD_LINK and DEL_LINK ("PostChange"). After the post every added
// defect hears event 1 and every removed one event 2 (text "15"), the sets are emptied and
// CH_BUG_LINKS is read again from the server on its next read. A change set with pending links
// counts as modified: it posts them alone and the object cache keeps it. A deleted defect
// (event 2 "[BUG]<id>") leaves a loaded CH_BUG_LINKS and the pending sets.
//
// Locks: every read and change of the pending sets and of the AutoGetLinks flag takes the entity
// lock, as the post, the after-post step and the notification read and empty them under it. A
// defect is told of its links under the change set's lock (a change set's lock may be held when a
// defect's is taken, never the reverse: a deleted defect's change sets are told by its factory).
#pragma once

#include <atomic>
#include <set>

#include "defects_rows_classes.h"
#include "framework/kx_base_field.h"
#include "runtime/strings/cbstr.h"

class CKxBaseChange : public CKxBaseField {
 public:
  explicit CKxBaseChange(const CObjectTypeInfo* type) : CKxBaseField(type) {}

  // ---- the generic slots the change set replaces ----
  // Event 2 whose text begins with exactly "[BUG]": with CH_BUG_LINKS loaded, the first element
  // equal to the id after it leaves that field (stored as its loaded value; a failing store is the
  // answer) and the id leaves both pending sets. Then, as for every other event, the generic handling.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;
  // CH_BUG_LINKS (any case): 1304 "This field cannot be changed directly by user"; else generic.
  HRESULT put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // A modified field or a pending link.
  bool IsModified() override;
  // The cache's question without the lock: unsaved fields or pending links.
  bool HasUnsavedChanges() const override;
  // ADD_LINK and DEL_LINK (ascending, comma-joined, each only when not empty) first, then the
  // generic record. A stored change set with pending links and no modified field posts the generic
  // record of a stored entity all the same (METHOD "POST", ID, empty NEW_VALUES).
  HRESULT _BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // "PostChange" with the record unchanged.
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  // Event 1 "15" to each added defect, event 2 "15" to each removed one (their answers unused),
  // the sets emptied, CH_BUG_LINKS dropped (its failure is the answer and ends the step), then the
  // generic after-post step, whose result is the answer.
  HRESULT _AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // CH_CREATION_DATE dropped, so the server's date is read.
  HRESULT AfterCreate(const CBstr& replyRecord, const CRemApiLinkXPtr& link) override;
  // "GetChangeValue" with the request unchanged.
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;

  // ---- the change set's own operations ----
  // S_FALSE when the id is pending the same way already; an id pending the other way is taken
  // out of that set (the two cancel); else it joins the set. CH_BUG_LINKS is not consulted.
  HRESULT AddBugLink(LONG id);
  HRESULT RemoveBugLink(LONG id);
  HRESULT GetAutoGetLinks(VARIANT_BOOL* value);
  // True for any non-zero value.
  HRESULT PutAutoGetLinks(VARIANT_BOOL value);
  // The pending sets emptied, then the generic refresh (IBaseField.Refresh of a change set).
  HRESULT RefreshEx(const CRemApiLinkXPtr& link);
  // The defects of CH_BUG_LINKS: NewList of the connection's defect factory with that text.
  HRESULT GetBugLinks(IList** list, IDispatch* item, const CRemApiLinkXPtr& link);
  // A new entry factory of this change set on every call, bound under the entity lock to its id
  // text, its virtual flag and the link. E_POINTER for a null out.
  HRESULT GetChangeEntryFactory(IDispatch** factory, const CRemApiLinkXPtr& link);

  // The pending ids, ascending (under the entity lock).
  std::set<LONG> PendingAdditions();
  std::set<LONG> PendingRemovals();

 private:
  // Tells the defect of the id the event with the text "15"; its answer is not used.
  void NotifyDefect(LONG id, LONG event, const CRemApiLinkXPtr& link);
  // Empties both sets (the caller holds the entity lock).
  void ClearPending();
  // Whether a set holds an id (the caller holds the entity lock).
  bool HasPending() const { return !additions_.empty() || !removals_.empty(); }

  std::set<LONG> additions_;
  std::set<LONG> removals_;
  bool autoGetLinks_ = true;
  // HasPending as the object cache reads it without the lock.
  std::atomic<bool> pending_{false};
};

class CChange : public KxImplements_Change<CChange> {
 public:
  // ---- IChange ----
  HRESULT get_Description(BSTR* value) override;
  HRESULT put_Description(BSTR value) override;
  HRESULT get_Comments(BSTR* value) override;
  HRESULT put_Comments(BSTR value) override;
  HRESULT get_CreatedBy(BSTR* value) override;
  HRESULT get_CreationDate(DATE* value) override;
  HRESULT get_ClosingDate(DATE* value) override;
  HRESULT put_ClosingDate(DATE value) override;
  HRESULT get_VOB_Labels(BSTR* value) override;
  HRESULT put_VOB_Labels(BSTR value) override;
  HRESULT get_ChangeEntryFactory(IDispatch** value) override;
  HRESULT AddBugLink(LONG id) override;
  HRESULT RemoveBugLink(LONG id) override;
  HRESULT GetBugLinks(IList** value) override;
  HRESULT get_AutoGetLinks(VARIANT_BOOL* value) override;
  HRESULT put_AutoGetLinks(VARIANT_BOOL value) override;
  HRESULT get_Links(BSTR* value) override;
  // ---- IBaseField ----
  // RefreshEx: the pending links go with the loaded fields.
  HRESULT Refresh() override;
};
