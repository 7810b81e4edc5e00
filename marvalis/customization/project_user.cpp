/*
 * Holds one user of a project, filled from a single record of the policy status reply and then
 * read through COM getters. The getters take no lock: CreateFromRecord fills the fields before its
 * caller can use the object, and the getters only read them.
 */
#include "customization/project_user.h"

#include "customization/policy_record.h"
#include "runtime/com/method_boundary.h"
#include "runtime/records/cfrec.h"

HRESULT CProjectUser::CreateFromRecord(const CFRec& record, CComPtr<CProjectUser>& user) {
  CComPtr<CProjectUser> made;
  const HRESULT hr = KxCreate<CProjectUser>(&made);
  if (FAILED(hr)) return hr;
  user = made;
  // An absent or empty USER_ID gives -1, which CPolicyStatus then uses as the map key.
  made->id_ = PolicyRecord::Number(record, u"USER_ID");
  made->name_ = PolicyRecord::Text(record, u"USER_NAME");
  made->fullName_ = PolicyRecord::Text(record, u"FULL_NAME");
  made->description_ = PolicyRecord::Text(record, u"DESCRIPTION");
  made->email_ = PolicyRecord::Text(record, u"EMAIL");
  made->admin_ = PolicyRecord::Flag(record, u"IS_ADMIN");
  return S_OK;
}

// Shared by the text getters: the caller receives its own BSTR and must free it. An item absent
// from the record comes out as an empty string.
HRESULT CProjectUser::Text(const char* method, const CBstr& text, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
    return *out ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CProjectUser::get_ID(LONG* pVal) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = id_;
    return S_OK;
  });
}

HRESULT CProjectUser::get_UserName(BSTR* pVal) { return Text("get_UserName", name_, pVal); }
HRESULT CProjectUser::get_FullName(BSTR* pVal) { return Text("get_FullName", fullName_, pVal); }
HRESULT CProjectUser::get_Description(BSTR* pVal) { return Text("get_Description", description_, pVal); }
HRESULT CProjectUser::get_Email(BSTR* pVal) { return Text("get_Email", email_, pVal); }

HRESULT CProjectUser::get_IsAdmin(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsAdmin", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = admin_;
    return S_OK;
  });
}
