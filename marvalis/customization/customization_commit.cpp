// Committing the customization root: the user's rights, worked out before the root's critical
// section is entered, the sections' changes in their fixed order, the risk-based testing
// settings' consent, "SetProjectCustomizationData" and the reading of its answer; and the lists'
// own commit without a reload.
#include <string_view>

#include "connection/project_data.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "customization/customization.h"
#include "customization_lists.h"
#include "customization_rbt.h"
#include "customization/section_names.h"
#include "customization/section_read_context.h"
#include "customization_commit.h"
#include "ferrant_api_raising.h"
#include "kx/com/combstr.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

typedef CustomizationSectionId Id;

constexpr UINT kNoCommitPermissionText = 265;  // "You do not have the required permissions to get customization object."
// The commit waits this long for a running load, whatever the load time-out.
constexpr DWORD kCommitLoadWait = 60000;

CComBSTR ToBstr(const CBstr& text) {
  return CComBSTR(std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())));
}

CBstr FromBstr(const CComBSTR& text) { return CBstr(static_cast<BSTR>(text), true); }

HRESULT NoPermission() {
  return Global::MakeKxError(FIELD_E_NO_PERMISSION, kNoCommitPermissionText, GUID_NULL, GUID_NULL);
}

// Runs the action when the scope ends, however it ends.
template <class Action>
class AtScopeEnd {
 public:
  explicit AtScopeEnd(Action action) : action_(action) {}
  ~AtScopeEnd() { action_(); }
  AtScopeEnd(const AtScopeEnd&) = delete;
  AtScopeEnd& operator=(const AtScopeEnd&) = delete;

 private:
  Action action_;
};

}  // namespace

// ---- Rights ----

CustomizationCommitRights CCustomization::WorkOutCommitRights(const CRemApiLinkXPtr& link) {
  CBstr groupMask;
  CComPtr<_ICustomizationPermissionsCommit> permissions;
  {
    RootLock guard(lock_);
    if (CKxUserSession* session = link.UserSession()) groupMask = session->Group();
    if (IUnknown* object = sections_[static_cast<int>(Id::kPermissions)].object) {
      object->QueryInterface(KxIidOf<_ICustomizationPermissionsCommit>(), reinterpret_cast<void**>(&permissions));
    }
  }
  // Without the permissions' commit face no table permission is granted.
  auto tablePermission = [&](const WCHAR* table) {
    VARIANT_BOOL permitted = VARIANT_FALSE;
    return permissions && SUCCEEDED(permissions->HasModifyPermission(ToBstr(CBstr(table)), ToBstr(groupMask), &permitted)) &&
           permitted != VARIANT_FALSE;
  };
  auto actionPermission = [&](const WCHAR* action) { return IsActionPermitted(action, link); };
  return Global::WorkOutCommitRights(groupMask, tablePermission, actionPermission);
}

// ---- Changes ----

HRESULT CCustomization::ChangesTextOf(const WCHAR* item, CBstr& text) {
  text = CBstr();
  const bool tables = lstrcmpiW(item, u"Tables") == 0;
  if (tables || lstrcmpiW(item, u"TransitionsRules") == 0) {
    IUnknown* object = sections_[static_cast<int>(Id::kPermissions)].object;
    CComPtr<_ICustomizationPermissionsCommit> permissions;
    if (!object ||
        FAILED(object->QueryInterface(KxIidOf<_ICustomizationPermissionsCommit>(), reinterpret_cast<void**>(&permissions))) ||
        !permissions) {
      return S_OK;
    }
    CComBSTR changes;
    HRESULT hr = tables ? permissions->GetTablesChangesText(&changes) : permissions->GetTransitionsRulesChangesText(&changes);
    if (FAILED(hr)) return hr;
    text = FromBstr(changes);
    return S_OK;
  }
  Id id;
  CCustomizationSection* section = Global::SectionIdOfName(item, id) ? Section(id) : nullptr;
  return section ? section->GetChangesText(text) : S_OK;
}

HRESULT CCustomization::AskRBTForCommit() {
  IUnknown* object = sections_[static_cast<int>(Id::kRBT)].object;
  CComPtr<ICustomizationRBTInternal> rbt;
  if (!object || FAILED(object->QueryInterface(KxIidOf<ICustomizationRBTInternal>(), reinterpret_cast<void**>(&rbt))) ||
      !rbt) {
    return Global::MakeError(E_FAIL, u"The risk-based testing settings cannot be asked whether they may be committed.",
                             GUID_NULL, GUID_NULL);
  }
  CSectionHold hold(loadLocks_, CustomizationSectionRowOf(Id::kRBT).sectionName);
  HRESULT hr = hold.Wait();
  if (FAILED(hr)) return hr;
  VARIANT_BOOL valid = VARIANT_FALSE;
  hr = rbt->ValidateForCommit(&valid);
  const HRESULT released = hold.Release();
  if (FAILED(hr)) return hr;
  if (FAILED(released)) return released;
  if (valid == VARIANT_FALSE) {
    return Global::MakeKxError(KxOLE_CAN_NOT_COMNMIT_RBT_CUSTOMIZATION, kNoCommitPermissionText, GUID_NULL, GUID_NULL);
  }
  return S_OK;
}

HRESULT CCustomization::CollectChanges(const CustomizationCommitRights& rights, const CBstr& userName, CFRec& commit,
                                       bool& fieldsChanged) {
  for (const CommitItem& item : Global::kCustomizationCommitOrder) {
    if (lstrcmpiW(item.section, u"RBT") == 0) {
      HRESULT hr = AskRBTForCommit();
      if (FAILED(hr)) return hr;
    }
    CBstr text;
    CSectionHold hold(loadLocks_, item.section);
    HRESULT hr = hold.Wait();
    if (FAILED(hr)) return hr;
    hr = ChangesTextOf(item.section, text);
    const HRESULT released = hold.Release();
    if (FAILED(hr)) return hr;
    if (FAILED(released)) return released;
    if (text.IsEmpty()) continue;
    if (lstrcmpiW(item.section, u"Fields") == 0) fieldsChanged = true;
    bool allowed = Global::HasCommitRight(rights, item.right);
    if (!allowed && item.right == CommitRight::kUsers) allowed = Global::OnlyOwnUserRecords(text, userName);
    if (!allowed) return NoPermission();
    commit.AddItem(item.section, text);
  }
  return S_OK;
}

// ---- Commit ----

HRESULT CCustomization::CommitLocked(const CustomizationCommitRights& rights, const CRemApiLinkXPtr& link,
                                     bool& fieldsChanged) {
  RootLock guard(lock_);
  HRESULT hr = CheckNotReleased();
  if (FAILED(hr)) return hr;
  CBstr userName;
  if (CKxUserSession* session = link.UserSession()) userName = session->UserName();
  CFRec commit;
  hr = CollectChanges(rights, userName, commit, fieldsChanged);
  if (FAILED(hr)) return hr;
  if (commit.GetNumberOfAttributes() == 0) return S_OK;
  KxRaising<IKxServerApi4> api = Global::ServerCalls(link);
  CComBSTR answer;
  try {
    api.SetProjectCustomizationData(ToBstr(commit.GetRecordString()), &answer);
  } catch (const _com_error& error) {
    const _bstr_t description = error.Description();
    const WCHAR* text = static_cast<const WCHAR*>(description);
    return Global::MakeKxError(KxOLE_FAIL_TO_COMMIT_CUSTOMIZATION, text ? text : u"", GUID_NULL, GUID_NULL);
  }
  SectionReadContext context;
  MakeReadContext(context, true);
  return ParseCustomizationRecord(FromBstr(answer), context);
}

void CCustomization::ReleaseProjectSystemFields() {
  CBstr key;
  {
    RootLock guard(lock_);
    key = ProjectKey();
  }
  ProjectDataRef data;
  if (SUCCEEDED(CProjectData::FindByKey(key, data)) && !data.IsNull()) data->ReleaseSystemFields();
}

HRESULT CCustomization::Commit() { return CommitThrough(CurrentLink()); }

// The rights are the committing connection's user's, and the changes go through its link.
HRESULT CCustomization::CommitThrough(const CRemApiLinkXPtr& link) {
  return KxMethod(this, "Commit", [&]() -> HRESULT {
    HRESULT hr = CheckNotReleased();
    if (FAILED(hr)) return hr;
    {
      // A load that is running ends first. What was not taken is not given back: that would let
      // a second load run beside the first.
      CLoadSemaphoreHold load(loadLocks_, kCommitLoadWait);
      hr = load.Wait();
      if (FAILED(hr)) return hr;
      static_cast<void>(load.Release());
    }
    const CustomizationCommitRights rights = WorkOutCommitRights(link);
    bool fieldsChanged = false;
    // The project data's lock is taken only after the root's critical section is left: the
    // project data enters that section under its own lock.
    AtScopeEnd dropFields([&] {
      if (fieldsChanged) ReleaseProjectSystemFields();
    });
    return CommitLocked(rights, link, fieldsChanged);
  });
}

HRESULT CCustomization::Commit2() { return Commit(); }

HRESULT CCustomization::CommitListsWithoutReload() { return CommitListsThrough(CurrentLink()); }

HRESULT CCustomization::CommitListsThrough(const CRemApiLinkXPtr& link) {
  return KxMethod(this, "CommitListsWithoutReload", [&]() -> HRESULT {
    HRESULT hr = CheckNotReleased();
    if (FAILED(hr)) return hr;
    const bool listsRight = WorkOutCommitRights(link).lists;
    // The gate first: the loader needs the critical section to open it.
    hr = WaitSection(CustomizationSectionRowOf(Id::kLists).sectionName);
    if (FAILED(hr)) return hr;
    RootLock guard(lock_);
    hr = CheckNotReleased();
    if (FAILED(hr)) return hr;
    const WCHAR* name = CustomizationSectionRowOf(Id::kLists).sectionName;
    CCustomizationSection* lists = Section(Id::kLists);
    if (!lists) return MissingSection(Id::kLists);
    CBstr text;
    {
      CSectionHold hold(loadLocks_, name);
      hr = hold.Wait();
      if (FAILED(hr)) return hr;
      hr = lists->GetChangesText(text);
      const HRESULT released = hold.Release();
      if (FAILED(hr)) return hr;
      if (FAILED(released)) return released;
    }
    if (text.IsEmpty()) return S_OK;
    if (!listsRight) return NoPermission();
    CFRec request;
    request.AddItem(name, text);
    CComBSTR answer;
    KxRaising<IKxServerApi>(link.operator->())
        .GenericFRecCall(CComBSTR(u"SetProjectCustomizationListsData"), ToBstr(request.GetRecordString()), &answer);
    // The answer's lists item holds the server's ids of the new nodes; the section keeps its lists.
    const CBstr answerText = FromBstr(answer);
    CBstr listsReply;
    if (!answerText.IsEmpty()) {
      CFRec reply(answerText);
      if (reply.ReadRecord() != 1) return S_OK;
      const WCHAR* newLists = reply.GetValue(name);
      if (!newLists || !*newLists) return S_OK;
      listsReply = newLists;
    }
    CComPtr<ICustomizationListsInternal> internal;
    IUnknown* object = sections_[static_cast<int>(Id::kLists)].object;
    if (object && SUCCEEDED(object->QueryInterface(KxIidOf<ICustomizationListsInternal>(),
                                                   reinterpret_cast<void**>(&internal))) && internal) {
      CComBSTR replyText(listsReply.GetString());
      return internal->ApplyCommitReply(replyText);
    }
    // A lists section without the commit reply (a replacement section) takes the answer as a load.
    return lists->LoadSection(listsReply);
  });
}
