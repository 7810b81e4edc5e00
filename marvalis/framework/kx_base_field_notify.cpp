// The entity's part in its project's change subscriptions: what it does with the events it is sent
// (OnNotify), how it reaches the object it registered under and the objects registered under it,
// and how it registers. Deliveries are made without the project data's lock; OnNotify takes the
// entity lock, which is why an entity never delivers while holding the project data's lock.
#include <exception>

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "customization/permission_checks.h"
#include "framework/customization_access.h"
#include "framework/kx_base_field.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/string_ids.h"

namespace {

constexpr HRESULT kUnknownFieldError = static_cast<HRESULT>(0x8004051C);

// The events the entity answers.
enum : LONG {
  kAttachmentAdded = 4,
  kAttachmentRemoved = 5,
  kHasAttachments = 6,
  kOwnerStored = 9,
  kFieldRecord = 12,
  kRefresh = 13,
  kFieldValueQuestion = 17,
  kMayChangeField = 18,
};

}  // namespace

LONG CKxBaseField::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) {
  // The last release unsubscribes the entity before anything of it goes; a delivery that had
  // already collected it is answered as if nothing were registered, its text untouched.
  if (LastReleaseBegun()) return S_FALSE;
  // A refresh takes the entity lock itself. Taken here first, it would come before the locks an
  // entity's own refresh takes, against the order they are taken elsewhere (an alertable entity
  // locks its alert part before the entity when it loads its alerts).
  if (payload.event == kRefresh) return link ? Refresh(*link, _wtol(payload.text) != 0) : E_POINTER;
  LockGuard guard(*this);
  try {
    switch (payload.event) {
      case kAttachmentAdded:
        return link ? MarkAttachments(u"Y", *link) : E_POINTER;
      case kAttachmentRemoved:
        if (_wtol(payload.text) != 0) return S_OK;
        return link ? MarkAttachments(u"N", *link) : E_POINTER;
      case kHasAttachments: {
        if (Type().attachmentFieldName_.IsEmpty()) {
          payload.text = u"0";
          return S_OK;
        }
        if (!link) return E_POINTER;
        BSTR value = nullptr;
        HRESULT hr = GetFieldString(Type().attachmentFieldName_, &value, nullptr, *link, true);
        CBstr text(value, false);
        if (FAILED(hr)) return hr;
        payload.text = text.CompareNoCase(u"Y") == 0 ? u"1" : u"0";
        return S_OK;
      }
      case kOwnerStored:
        virtualFather_ = false;
        return S_OK;
      case kFieldRecord:
        fields_.LoadRecord(payload.text);
        return S_OK;
      case kFieldValueQuestion: {
        if (!link) return E_POINTER;
        BSTR value = nullptr;
        HRESULT hr = GetFieldStringOrNotify(payload.text, &value, nullptr, *link);
        CBstr text(value, false);
        if (SUCCEEDED(hr)) payload.text = text;
        return hr;
      }
      case kMayChangeField:
        if (!link) return E_POINTER;
        return VerifyFieldChangeAllowed(payload.text, *link);
      default:
        return S_OK;
    }
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// The attachment field read once (its answer is not needed), then its server value replaced.
HRESULT CKxBaseField::MarkAttachments(const WCHAR* value, const CRemApiLinkXPtr& link) {
  const CBstr& field = Type().attachmentFieldName_;
  if (field.IsEmpty()) return S_OK;
  BSTR ignored = nullptr;
  GetFieldString(field, &ignored, nullptr, link, true);
  SysFreeString(ignored);
  return PutLoadedFieldValue(field, _variant_t(value), link);
}

HRESULT CKxBaseField::VerifyFieldChangeAllowed(const CBstr& column, const CRemApiLinkXPtr& link) {
  if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  CComPtr<ICustomizationPermissionChecks> checks;
  HRESULT hr = Global::GetPermissionChecks(*projectData_, link, checks);
  if (hr == E_NOINTERFACE) return MakeKxErrorId(KxOLE_INTERNAL, 146);
  if (FAILED(hr)) return hr;
  hr = checks->VerifyModifyField(this, column, u"", u"", link.UserSession(), nullptr);
  if (SUCCEEDED(hr)) return hr;
  if (Type().entityType_ != 0) {
    try {
      _UnLockObject(link);
    } catch (...) {
      // The refusal is the answer whatever giving up the lock met.
    }
  }
  return MakeKxErrorId(hr, kNoPermissionString);
}

void CKxBaseField::KeyAndProject(CEntityKey& key, ProjectDataRef& project) {
  LockGuard guard(*this);
  key = EntityKey();
  project = projectData_;
}

LONG CKxBaseField::NotifyTarget(LONG event, CBstr& text, CRemApiLinkXPtr* context) {
  CEntityKey key;
  ProjectDataRef project;
  KeyAndProject(key, project);
  if (project.IsNull()) return S_FALSE;
  return project->NotifyTarget(key, event, text, context);
}

LONG CKxBaseField::NotifyDependentsOfKind(LONG event, CBstr& text, LONG kind, CRemApiLinkXPtr* context) {
  CEntityKey key;
  ProjectDataRef project;
  KeyAndProject(key, project);
  if (project.IsNull()) return S_FALSE;
  return project->NotifyDependentsOfKind(key, kind, event, text, context);
}

LONG CKxBaseField::NotifyDependents(LONG event, CBstr& text, CRemApiLinkXPtr* context) {
  CEntityKey key;
  ProjectDataRef project;
  KeyAndProject(key, project);
  if (project.IsNull()) return S_FALSE;
  return project->NotifyDependents(key, event, text, context);
}

HRESULT CKxBaseField::SubscribeTo(LONG subscriberCode, const CBstr& subscriberId, LONG targetCode,
                                  const CBstr& targetId) {
  ProjectDataRef project;
  {
    LockGuard guard(*this);
    project = projectData_;
  }
  if (project.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  try {
    HRESULT hr = project->Subscribe(CEntityKey(subscriberCode, subscriberId), this, CEntityKey(targetCode, targetId));
    return FAILED(hr) ? hr : S_OK;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  }
}

HRESULT CKxBaseField::GetFieldStringOrNotify(const CBstr& name, BSTR* value, IDispatch* item,
                                             const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  *value = nullptr;
  HRESULT hr = GetFieldString(name, value, item, link, true);
  if (hr != kUnknownFieldError) return hr;
  // A field of the owner or parent: the object the entity registered under answers it.
  CBstr text = name;
  const LONG answered = NotifyTarget(kFieldValueQuestion, text, const_cast<CRemApiLinkXPtr*>(&link));
  if (answered == S_FALSE)
    return MakeError(E_NOTIMPL, u"No object answers the field <" + name + u">.", GUID_NULL, GUID_NULL);
  if (FAILED(answered)) return answered;
  if (text.IsEmpty()) return S_FALSE;
  *value = text.AllocSysString();
  return *value ? S_OK : E_OUTOFMEMORY;
}
