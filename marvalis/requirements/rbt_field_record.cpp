// The field-backed record's load and save, and the project's risk-based testing section the
// records ask.
#include "connection/project_data.h"
#include "customization_root.h"
#include "framework/customization_access.h"
#include "framework/kx_base_field.h"
#include "kx/com/combstr.h"
#include "kx/com/comvariant.h"
#include "requirements/rbt_record_calls.h"
#include "requirements/rbt_records.h"

CFrecField::CFrecField(CKxBaseField& owner, const WCHAR* fieldName) : owner_(owner), fieldName_(fieldName) {}

CFrecField::~CFrecField() = default;

HRESULT CFrecField::ReadField(const WCHAR* name, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link) {
  return owner_.get_Field(name, value, item, link);
}

HRESULT CFrecField::PutField(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link) {
  return owner_._put_Field(name, value, item, link, false);
}

// Reads the field anew on each call, whatever loaded_ says, and replaces what is in memory;
// unsaved changes are lost. The derived record supplies Clear, SetDefaults and FromText. With
// reset the stored text is not read at all.
HRESULT CFrecField::Load(IDispatch* item, const CRemApiLinkXPtr& link, bool reset) {
  return Global::RBTRecordCall([&]() -> HRESULT {
    Clear();
    HRESULT hr;
    if (reset) {
      hr = SetDefaults(item, link);
    } else {
      CComVariant value;
      hr = ReadField(fieldName_.GetString(), &value, item, link);
      if (FAILED(hr)) return hr;
      // An empty variant becomes an empty text here and so leads to the defaults.
      if (value.vt != VT_BSTR) {
        hr = value.ChangeType(VT_BSTR);
        if (FAILED(hr)) return hr;
      }
      const bool empty = !value.bstrVal || !*value.bstrVal;
      hr = empty ? SetDefaults(item, link) : FromText(value.bstrVal);
    }
    if (FAILED(hr)) return hr;
    // Set after a success alone, as this is what lets Save through.
    loaded_ = true;
    return S_OK;
  });
}

// Refuses with E_FAIL until a Load has succeeded, so a record that was just constructed can't
// overwrite the stored text with its initial values.
HRESULT CFrecField::Save(IDispatch* item, const CRemApiLinkXPtr& link) {
  return Global::RBTRecordCall([&]() -> HRESULT {
    if (!loaded_) return E_FAIL;
    CComBSTR text;
    HRESULT hr = ToText(&text);
    if (FAILED(hr)) return hr;
    // A null text is put as an empty one, which the next Load takes as a call for the defaults.
    CComVariant value(static_cast<BSTR>(text) ? static_cast<const WCHAR*>(static_cast<BSTR>(text)) : u"");
    return PutField(fieldName_.GetString(), value, item, link);
  });
}

namespace Global {

// Goes from the link to its project, to the customization object, to the RBT section, and asks
// that for its second interface. On success the caller holds its own reference; on failure rbt is
// null, as it is released first.
HRESULT GetProjectRBT(const CRemApiLinkXPtr& link, CComPtr<ICustomizationRBT2>& rbt) {
  rbt.Release();
  ProjectDataRef project;
  HRESULT hr = CProjectData::FindForLink(link, project);
  if (FAILED(hr)) return hr;
  // A successful search may still yield no project, and project is dereferenced below.
  if (project.IsNull()) return E_FAIL;
  CComPtr<IDispatch> object;
  hr = GetCustomizationObject(*project, link, object);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomization3> customization;
  if (!object) return E_FAIL;
  hr = object->QueryInterface(KxIidOf<ICustomization3>(), reinterpret_cast<void**>(&customization));
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationRBT> section;
  hr = customization->get_RBT(&section);
  if (FAILED(hr)) return hr;
  if (!section) return E_FAIL;
  return section->QueryInterface(KxIidOf<ICustomizationRBT2>(), reinterpret_cast<void**>(&rbt));
}

// The policy text comes from the section's internal interface. The output is assigned in the last
// step, so a failure leaves the caller's text as it was; a null policy gives an empty text.
HRESULT GetDefaultPolicyText(const CRemApiLinkXPtr& link, CBstr& text) {
  CComPtr<ICustomizationRBT2> rbt;
  HRESULT hr = GetProjectRBT(link, rbt);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationRBTInternal> internal;
  hr = rbt->QueryInterface(KxIidOf<ICustomizationRBTInternal>(), reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return hr;
  if (!internal) return E_NOINTERFACE;
  CComBSTR policy;
  hr = internal->GetTestingPolicyText(&policy);
  if (FAILED(hr)) return hr;
  text = static_cast<BSTR>(policy) ? static_cast<const WCHAR*>(static_cast<BSTR>(policy)) : u"";
  return S_OK;
}

}  // namespace Global
