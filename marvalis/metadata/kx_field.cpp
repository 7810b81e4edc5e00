/*
 * Implements a single field: Init fills in the link, name, type and property object, and the
 * getters hand them out. IsValidValue first asks the entity whether the field is required and
 * which root it has, then passes both answers to the project's system fields, which decide. Init
 * has to succeed before the object is used.
 */
#include "metadata/kx_field.h"

#include "kx/comerror.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/field_object.h"
#include "metadata/field_property.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "runtime/com/method_boundary.h"

HRESULT CKxField::Init(const CRemApiLinkXPtr& link, const CBstr& field, LONG dataType, bool relatedFields) {
  link_ = link;
  {
    // The lock covers only the name and is released before the calls below. Trimming comes first,
    // so the property object is made with the trimmed name.
    ObjectLock hold(this);
    field_ = field;
    field_.Trim();
  }
  type_ = dataType;
  HRESULT hr = Global::CheckLinkProject(link_);
  if (FAILED(hr)) return hr;
  return Global::CreateFieldProperty(link_, field_, relatedFields, &property_);
}

CBstr CKxField::Name() {
  ObjectLock hold(this);
  return field_;
}

HRESULT CKxField::get_Name(BSTR* name) {
  return KxMethod(this, "get_Name", [&]() -> HRESULT { return Global::CopyBstrOut(Name(), name); });
}

HRESULT CKxField::get_Type(LONG* type) {
  return KxMethod(this, "get_Type", [&]() -> HRESULT {
    if (!type) return E_POINTER;
    *type = type_;
    return S_OK;
  });
}

HRESULT CKxField::get_Property(IDispatch** property) {
  return KxMethod(this, "get_Property", [&]() -> HRESULT {
    if (!property) return E_POINTER;
    *property = nullptr;
    // The property object is missing until Init has passed the project check and made it.
    if (!property_) return E_POINTER;
    property_->AddRef();
    *property = property_;
    return S_OK;
  });
}

// The results are set before anything is asked, so each early way out leaves "not required" and
// -1.
void CKxField::AskEntity(IDispatch* entity, const CBstr& name, bool& required, LONG& rootId) {
  required = false;
  rootId = -1;
  if (!entity) return;
  try {
    _variant_t answer = KxDispatchCall(entity, u"_GetRequired_", DISPATCH_METHOD, {_variant_t(name)});
    _variant_t flag;
    // An answer that cannot be converted to a boolean leaves the field not required; a number 1
    // converts to true.
    if (SUCCEEDED(VariantChangeType(&flag, &answer, 0, VT_BOOL))) required = flag.boolVal != VARIANT_FALSE;
    _variant_t root = KxDispatchCall(entity, u"_GetRoot_", DISPATCH_METHOD, {_variant_t(name)});
    if (root.vt == VT_DISPATCH && root.pdispVal) {
      _variant_t id = KxDispatchCall(root.pdispVal, u"NodeID", DISPATCH_PROPERTYGET);
      _variant_t number;
      if (SUCCEEDED(VariantChangeType(&number, &id, 0, VT_I4))) rootId = number.lVal;
    }
  } catch (const _com_error&) {
    // Both results fall back together: if _GetRequired_ answered true and _GetRoot_ then throws,
    // the field still counts as not required.
    required = false;
    rootId = -1;
  }
}

HRESULT CKxField::IsValidValue(VARIANT value, IDispatch* entity) {
  return KxMethod(this, "IsValidValue", [&]() -> HRESULT {
    const CBstr name = Name();
    bool required = false;
    LONG rootId = -1;
    AskEntity(entity, name, required, rootId);
    // An exception escaping the check is answered by the method boundary: the object model's own
    // with their code and text, anything else as 5000 (KxOLE_UNEXPECTED).
    CComPtr<CSystemFields> fields;
    HRESULT hr = Global::GetProjectSystemFields(link_, fields);
    if (FAILED(hr)) return hr;
    CBstr text;
    return fields->VerifyFieldValue(*this, name, value, text, required, rootId, link_);
  });
}

namespace Global {

// The system fields passed in are not used, because the object finds them through its link when a
// value is checked. The output is cleared before the field name is tested, so a null name leaves a
// null output.
HRESULT CreateFieldObject(CSystemFields*, const CRemApiLinkXPtr& link, const WCHAR* field, LONG dataType,
                          bool relatedFields, IKxField** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!field) return E_POINTER;
  return KxCreate<CKxField>(out, link, CBstr(field), dataType, relatedFields);
}

}  // namespace Global
