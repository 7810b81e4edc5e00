/*
 * Each method fetches the project's CSystemFields anew through the link, passes the question on
 * and hands the answer out as a BSTR or object. Outputs are nulled before the lookup, so a failure
 * leaves them null. ProjectFields reports failure by exception and is therefore called inside the
 * KxMethod body.
 */
#include "metadata/system_field_service.h"

#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "runtime/com/method_boundary.h"

namespace {

// The result needs no test by the caller, because a failed lookup does not return.
CComPtr<CSystemFields> ProjectFields(const CRemApiLinkXPtr& link) {
  CComPtr<CSystemFields> fields;
  const HRESULT hr = Global::GetProjectSystemFields(link, fields);
  if (FAILED(hr)) Global::RaisePublishedError(hr);
  return fields;
}

// Every name keeps its place, an empty one included.
CBstr JoinNames(const CBstrList& names) {
  CBstr joined;
  // A flag rather than a test for empty text, since the first name may itself be empty: "" and "B"
  // give ";B", while "A", "" and "B" give "A;;B".
  bool first = true;
  for (const CBstr& name : names) {
    if (!first) joined += u';';
    joined += name;
    first = false;
  }
  return joined;
}

}  // namespace

HRESULT CSystemFieldService::FieldProperty(BSTR field, BSTR property, BSTR* value) {
  return KxMethod(this, "FieldProperty", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = nullptr;
    *value = ProjectFields(Link())->GetFieldProperty(CBstr(field, true), CBstr(property, true)).AllocSysString();
    return S_OK;
  });
}

HRESULT CSystemFieldService::FieldRoot(BSTR field, IDispatch** root) {
  return KxMethod(this, "FieldRoot", [&]() -> HRESULT {
    if (!root) return E_POINTER;
    *root = nullptr;
    // Held in a local because it is used twice: for the call and for the link passed to it.
    CComPtr<CSystemFields> fields = ProjectFields(Link());
    return fields->GetFieldRoot(CBstr(field, true), fields->ServerLink(), root);
  });
}

HRESULT CSystemFieldService::FieldList(BSTR selection, BSTR* names) {
  return KxMethod(this, "FieldList", [&]() -> HRESULT {
    if (!names) return E_POINTER;
    *names = nullptr;
    CBstrList list;
    HRESULT hr = ProjectFields(Link())->GetFieldList(CBstr(selection, true), list);
    if (FAILED(hr)) return hr;
    *names = JoinNames(list).AllocSysString();
    return S_OK;
  });
}

namespace Global {

HRESULT CreateSystemFieldService(const CRemApiLinkXPtr& link, ISystemFieldService** service) {
  return KxCreate<CSystemFieldService>(service, link);
}

}  // namespace Global
