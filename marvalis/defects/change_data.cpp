// CKxBaseChange: the pending defect links, the refused field, post, fetch, refresh and the
// notification of a deleted defect. Its lists and its entry factory are in change_lists.cpp.
#include <vector>

#include "connection/project_data.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "defects/change.h"
#include "kx/com/combstr.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime/strings/string_helpers.h"
#include "runtime_errors.h"

namespace {

// Collects defect links to add or remove in two pending sets, sends them with the next post and
// then tells the affected defects. _BeforePost_ writes the sets into the record, _DoPost_ sends
// it, and _AfterPost_ notifies the defects, empties the sets and drops the loaded CH_BUG_LINKS.
// The sets are guarded by the entity lock, and an atomic flag mirrors whether either holds an id,
// so code that changes a set must also store the flag. An incoming event about a deleted defect
// takes its id out of the loaded field and the sets.
constexpr UINT kLinksNotEditableText = 142;  // "This field cannot be changed directly by user"
constexpr WCHAR kLinksField[] = u"CH_BUG_LINKS";
constexpr LONG kBugType = 2;
constexpr LONG kLinkAdded = 1;
constexpr LONG kLinkRemoved = 2;
constexpr WCHAR kChangeText[] = u"15";  // the text a linked defect is told
constexpr WCHAR kDeletedDefect[] = u"[BUG]";

// The ids joined by ",", ascending.
CBstr JoinIds(const std::set<LONG>& ids) {
  CBstr text;
  for (LONG id : ids) {
    // The comma goes in before every id but the first, so {3, 12} gives "3,12" and an empty set
    // gives an empty text.
    if (!text.IsEmpty()) text += u",";
    text += CBstr(static_cast<int>(id));
  }
  return text;
}

}  // namespace

HRESULT CKxBaseChange::AddBugLink(LONG id) {
  LockGuard guard(*this);
  if (additions_.count(id)) return S_FALSE;
  // An id is never in both sets. With 5 pending for removal, AddBugLink(5) just erases it there
  // and leaves nothing to post; otherwise 5 joins the additions.
  if (!removals_.erase(id)) additions_.insert(id);
  pending_.store(HasPending(), std::memory_order_release);
  return S_OK;
}

HRESULT CKxBaseChange::RemoveBugLink(LONG id) {
  LockGuard guard(*this);
  if (removals_.count(id)) return S_FALSE;
  // The mirror of AddBugLink: an addition not yet posted is withdrawn instead of being sent as a
  // removal.
  if (!additions_.erase(id)) removals_.insert(id);
  pending_.store(HasPending(), std::memory_order_release);
  return S_OK;
}

HRESULT CKxBaseChange::GetAutoGetLinks(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  LockGuard guard(*this);
  *value = autoGetLinks_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKxBaseChange::PutAutoGetLinks(VARIANT_BOOL value) {
  LockGuard guard(*this);
  autoGetLinks_ = value != VARIANT_FALSE;
  return S_OK;
}

// Returns a copy, so the caller can walk it after the lock is released.
std::set<LONG> CKxBaseChange::PendingAdditions() {
  LockGuard guard(*this);
  return additions_;
}

std::set<LONG> CKxBaseChange::PendingRemovals() {
  LockGuard guard(*this);
  return removals_;
}

// Clears the flag together with the sets; otherwise HasUnsavedChanges would go on reporting links
// that are gone.
void CKxBaseChange::ClearPending() {
  additions_.clear();
  removals_.clear();
  pending_.store(false, std::memory_order_release);
}

bool CKxBaseChange::IsModified() {
  LockGuard guard(*this);
  return CKxBaseField::IsModified() || HasPending();
}

// Reads the atomic flag instead of the sets, since walking or testing a std::set while another
// thread changes it is a data race.
bool CKxBaseChange::HasUnsavedChanges() const {
  return CKxBaseField::HasUnsavedChanges() || pending_.load(std::memory_order_acquire);
}

HRESULT CKxBaseChange::put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                 const CRemApiLinkXPtr& link) {
  // The comparison ignores case, so "ch_bug_links" is refused too. A null name skips this test and
  // is left to the generic method.
  if (name && CBstr(name).CompareNoCase(kLinksField) == 0) return MakeKxErrorId(FIELD_E_NO_EDIT, kLinksNotEditableText);
  return CKxBaseField::put_Field(name, value, item, link);
}

HRESULT CKxBaseChange::_BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    CFRec links;
    if (!additions_.empty()) links.AddItem(u"ADD_LINK", JoinIds(additions_));
    if (!removals_.empty()) links.AddItem(u"DEL_LINK", JoinIds(removals_));
    // With 7 and 12 added and 3 removed, the prefix holds ADD_LINK "7,12" and DEL_LINK "3"; with
    // nothing pending it is an empty text.
    const CBstr prefix = links.GetNumberOfAttributes() ? links.GetRecordString() : CBstr();
    record = prefix;
    const HRESULT hr = CKxBaseField::_BeforePost_(record, item, link);
    // S_FALSE from the generic step is the case where it found no changed field. Errors, ordinary
    // posts and virtual entities keep the generic result.
    if (hr != S_FALSE || !HasPending() || IsVirtual()) return hr;
    // Only links are pending: they travel with the record of a stored entity that changed nothing.
    CFRec out(prefix);
    // The prefix is parsed back first, so the items added below join the link items already in it.
    out.ReadRecord();
    out.AddItem(u"METHOD", u"POST");
    out.AddItem(u"ID", CBstr(Ids().Id()));
    out.AddItem(u"NEW_VALUES", u"");
    out.AddItem(u"OLD_VALUES", u"*");
    if (AutoUnlockFlag()) out.AddLong(u"UNLOCK", 1);
    record = out.GetRecordString();
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseChange::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  try {
    CComBSTR answer;
    Global::ServerCalls(link).PostChange(CComBSTR(record.GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

void CKxBaseChange::NotifyDefect(LONG id, LONG event, const CRemApiLinkXPtr& link) {
  CKxUserSession* session = link.UserSession();
  const ProjectDataRef& project = ProjectData();
  // Without a session or a project there is no one to address, and the defect is silently not
  // told.
  if (!session || project.IsNull()) return;
  const CExtensibleID defect(session->DomainName(), session->ProjectName(), id, CBstr(u"BUG"));
  CBstr text(kChangeText);
  // The notification takes a pointer to a modifiable link, so it gets a copy of the const one.
  CRemApiLinkXPtr context = link;
  static_cast<void>(project->NotifySubscribers(kBugType, defect.ToString(), event, text, &context));
}

HRESULT CKxBaseChange::_AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    // Both loops must run before ClearPending, which empties the sets they read.
    for (LONG id : additions_) NotifyDefect(id, kLinkAdded, link);
    for (LONG id : removals_) NotifyDefect(id, kLinkRemoved, link);
    ClearPending();
    const HRESULT dropped = ReloadFromDataCache(CBstr(kLinksField));
    if (FAILED(dropped)) return dropped;
    return CKxBaseField::_AfterPost_(reply, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseChange::AfterCreate(const CBstr&, const CRemApiLinkXPtr&) {
  return ReloadFromDataCache(CBstr(u"CH_CREATION_DATE"));
}

HRESULT CKxBaseChange::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    CComBSTR answer;
    Global::ServerCalls(link).GetChangeValue(CComBSTR(request.GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseChange::RefreshEx(const CRemApiLinkXPtr& link) {
  {
    LockGuard guard(*this);
    ClearPending();
  }
  // The guard's scope has ended here, so this method does not hold the lock during the generic
  // refresh.
  return Refresh(link, true);
}

LONG CKxBaseChange::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) {
  // Once the last release has begun the object no longer reacts to events, not even through the
  // generic handling.
  if (LastReleaseBegun()) return S_FALSE;
  const int prefix = static_cast<int>(std::char_traits<char16_t>::length(kDeletedDefect));
  if (payload.event == kLinkRemoved && payload.text.Left(prefix).Compare(kDeletedDefect) == 0) {
    LockGuard guard(*this);
    try {
      if (IsFieldLoaded(CBstr(kLinksField))) {
        const LONG deleted = NAuxiliary::StringToLong(payload.text.Mid(prefix).GetString());
        BSTR loaded = nullptr;
        HRESULT hr = GetFieldString(kLinksField, &loaded, nullptr, link ? *link : CRemApiLinkXPtr(), false);
        const CBstr text(loaded, false);
        if (FAILED(hr)) return hr;
        CBstrList ids;
        if (!text.IsEmpty()) text.Split(&ids, u',');
        CBstrList kept;
        bool removed = false;
        for (const CBstr& id : ids) {
          // Just the first match is dropped: with "[BUG]42" a loaded "7,42,9" becomes "7,9", and
          // "42,42" becomes "42".
          if (!removed && NAuxiliary::StringToLong(id.GetString()) == deleted) {
            removed = true;
            continue;
          }
          kept.push_back(id);
        }
        const CBstr shortened(kept, u',');
        // If the deleted defect was the last one, the field is stored as an empty text and stays
        // loaded. A failing store returns before the pending sets are touched.
        hr = PutLoadedFieldValue(CBstr(kLinksField), _variant_t(shortened.IsEmpty() ? u"" : shortened.GetString()),
                                 link ? *link : CRemApiLinkXPtr());
        if (FAILED(hr)) return hr;
        additions_.erase(deleted);
        removals_.erase(deleted);
        pending_.store(HasPending(), std::memory_order_release);
      }
    } catch (...) {
      return ErrorFromCurrentException();
    }
  }
  return CKxBaseField::OnNotify(payload, link);
}
