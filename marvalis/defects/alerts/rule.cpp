/*
 * Serves an alert rule's fields to COM callers and sends its two flags back to the server. Init
 * fills the object from a field record; the setters then change a flag in memory only, and Post
 * sends the result. Setters and Post first ask the project's customization whether the user's
 * group may modify rules. The critical section guards the fields but is not held during permission
 * checks or the server call.
 */
#include "defects/alerts/rule.h"

#include "connection/project_data.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "framework/customization_access.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr UINT kRuleNoPermissionText = 362;  // "You do not have the required permissions to execute this action."

}  // namespace

CRule::CRule() { InitializeCriticalSection(&section_); }

CRule::~CRule() { DeleteCriticalSection(&section_); }

void CRule::Init(const CFRec& record, const CRemApiLinkXPtr& link) {
  link_ = link;
  KxSectionLock guard(section_);
  id_ = record.GetLongValue(u"RL_ID");
  description_ = record.GetValue(u"RL_DESCRIPTION");
  recipient_ = record.GetValue(u"RL_RECIPIENT");
  active_ = record.GetBoolValue(u"RL_IS_ACTIVE");
  toMail_ = record.GetBoolValue(u"RL_TO_MAIL");
  // A freshly filled rule counts as unchanged, so Post sends nothing until a setter has run.
  modified_ = VARIANT_FALSE;
}

HRESULT CRule::get_ID(LONG* pVal) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    KxSectionLock guard(section_);
    *pVal = id_;
    return S_OK;
  });
}

// The setter stores the caller's value as given, and reading normalises it: a flag put as 1 reads
// back as VARIANT_TRUE (-1).
HRESULT CRule::get_IsActive(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsActive", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    KxSectionLock guard(section_);
    *pVal = active_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CRule::get_ToMail(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_ToMail", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    KxSectionLock guard(section_);
    *pVal = toMail_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// Each call allocates a new string, which the caller must free.
HRESULT CRule::get_Description(BSTR* pVal) {
  return KxMethod(this, "get_Description", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    KxSectionLock guard(section_);
    *pVal = description_.AllocSysString();
    return S_OK;
  });
}

HRESULT CRule::get_Recipient(BSTR* pVal) {
  return KxMethod(this, "get_Recipient", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    KxSectionLock guard(section_);
    *pVal = recipient_.AllocSysString();
    return S_OK;
  });
}

// Anything that prevents the check, including an exception, gives KxOLE_UNEXPECTED, so a change
// goes ahead only on a definite yes. A plain refusal gives FIELD_E_NO_PERMISSION instead.
HRESULT CRule::CheckModify() {
  bool permitted = false;
  try {
    CKxUserSession* session = link_.UserSession();
    ProjectDataRef project;
    CComPtr<ICustomizationPermissionChecks> checks;
    // The order matters: the project is dereferenced only after FindForLink has succeeded.
    if (!session || FAILED(CProjectData::FindForLink(link_, project)) ||
        FAILED(Global::GetPermissionChecks(*project, link_, checks)) || !checks) {
      return Global::MakeKxError(KxOLE_UNEXPECTED, CLSID_Rule, KxIidOf<IRule2>());
    }
    permitted = checks->HasModifyPermission(u"RULES", session->Group());
  } catch (...) {
    return Global::MakeKxError(KxOLE_UNEXPECTED, CLSID_Rule, KxIidOf<IRule2>());
  }
  if (!permitted) return Global::MakeKxError(FIELD_E_NO_PERMISSION, kRuleNoPermissionText, CLSID_Rule, KxIidOf<IRule2>());
  return S_OK;
}

// The member pointer lets both setters share one path. A failed check returns before the flag or
// modified_ is touched.
HRESULT CRule::PutFlag(VARIANT_BOOL CRule::*flag, VARIANT_BOOL value) {
  const HRESULT hr = CheckModify();
  if (FAILED(hr)) return hr;
  KxSectionLock guard(section_);
  this->*flag = value;
  modified_ = VARIANT_TRUE;
  return S_OK;
}

HRESULT CRule::put_IsActive(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_IsActive", [&] { return PutFlag(&CRule::active_, newVal); });
}

HRESULT CRule::put_ToMail(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_ToMail", [&] { return PutFlag(&CRule::toMail_, newVal); });
}

HRESULT CRule::Post() {
  return KxMethod(this, "Post", [&]() -> HRESULT {
    // Checked before modified_, so a user without permission gets the error even when there is
    // nothing to send.
    HRESULT hr = CheckModify();
    if (FAILED(hr)) return hr;
    CFRec request;
    {
      // The fields are copied into the request under the section, which is released before the
      // server call so that other callers need not wait for it. Both flags are sent even if only
      // one was set.
      KxSectionLock guard(section_);
      if (!modified_) return S_OK;
      request.AddLong(u"RL_ID", id_);
      request.AddBool(u"RL_IS_ACTIVE", active_);
      request.AddBool(u"RL_TO_MAIL", toMail_);
    }
    try {
      CComBSTR reply;
      // The reply is not examined; failure shows only as an exception.
      Global::ServerCalls(link_).PostRule(CComBSTR(request.GetRecordString().GetString()), &reply);
    } catch (...) {
      return Global::MakeKxError(KxOLE_UNEXPECTED, CLSID_Rule, KxIidOf<IRule2>());
    }
    return S_OK;
  });
}
