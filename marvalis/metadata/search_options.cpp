/*
 * Keeps one boolean option and an optional filter, and writes both into a single record text. The
 * setters convert or check their input before they take the object lock, so a refused value leaves
 * the stored state as it was. get_Text works on copies taken under the lock, so a setter running
 * at the same time affects only a later call.
 */
#include "metadata/search_options.h"

#include "framework_seams.h"
#include "kx/variant.h"
#include "metadata/attached_filter.h"
#include "metadata_filters.h"
#include "runtime/com/method_boundary.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr const WCHAR* kSearchInSteps = u"SearchInSteps";

}  // namespace

HRESULT CSearchOptions::get_Property(SEARCH_OPTIONS option, VARIANT* value) {
  return KxMethod(this, "get_Property", [&]() -> HRESULT {
    if (option != SEARCH_IN_STEPS) return E_INVALIDARG;
    if (!value) return E_POINTER;
    ObjectLock lock(this);
    const auto found = options_.find(CBstr(kSearchInSteps));
    if (found == options_.end()) return S_FALSE;
    // Copied into a local first, so a failed copy leaves the caller's variant untouched. The
    // hand-over is a plain assignment that does not clear the old content, so the caller passes a
    // variant that owns nothing.
    VARIANT copy;
    VariantInit(&copy);
    const HRESULT hr = VariantCopy(&copy, &found->second);
    if (FAILED(hr)) return hr;
    *value = copy;
    return S_OK;
  });
}

HRESULT CSearchOptions::put_Property(SEARCH_OPTIONS option, VARIANT value) {
  return KxMethod(this, "put_Property", [&]() -> HRESULT {
    if (option != SEARCH_IN_STEPS) return E_INVALIDARG;
    CComVariant flag;
    // Other types are accepted as far as they convert: a VT_I4 of 5 is stored as VARIANT_TRUE.
    const HRESULT hr = VariantChangeType(&flag, &value, 0, VT_BOOL);
    if (FAILED(hr)) return KxMethodError(hr, u"The value of SearchInSteps must be a boolean.");
    ObjectLock lock(this);
    options_[CBstr(kSearchInSteps)] = flag;
    return S_OK;
  });
}

HRESULT CSearchOptions::get_Filter(IDispatch** filter) {
  return KxMethod(this, "get_Filter", [&]() -> HRESULT {
    if (!filter) return E_POINTER;
    *filter = nullptr;
    ObjectLock lock(this);
    if (!filter_) return S_OK;
    return filter_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(filter));
  });
}

HRESULT CSearchOptions::put_Filter(IDispatch* filter) {
  return KxMethod(this, "put_Filter", [&]() -> HRESULT {
    CComPtr<IKxFilter2> attached;
    const HRESULT hr = Global::AsAttachableFilter(filter, attached);
    if (FAILED(hr)) return KxMethodError(hr, u"The search filter must be a filter object.");
    ObjectLock lock(this);
    filter_ = attached;
    return S_OK;
  });
}

HRESULT CSearchOptions::get_Text(BSTR* text) {
  return KxMethod(this, "get_Text", [&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = nullptr;
    // This reference keeps the filter alive if put_Filter replaces it while its text is being
    // read.
    CComPtr<IKxFilter2> filter;
    std::map<CBstr, CComVariant, CBstrLessNoCase> options;
    {
      ObjectLock lock(this);
      filter = filter_;
      options = options_;
    }
    CFRec record;
    if (filter) {
      CBstr filterText;
      const HRESULT hr = Global::AttachedFilterText(filter, filterText);
      if (FAILED(hr)) return hr;
      record.AddItem(u"FILTER", filterText.GetString());
    }
    for (const auto& [name, value] : options) {
      // put_Property stores VT_BOOL only, so a set option takes the VT_BOOL branch.
      switch (value.vt) {
        case VT_I4:
          record.AddLong(name.GetString(), value.lVal);
          break;
        case VT_BSTR:
          record.AddString(name.GetString(), value.bstrVal);
          break;
        case VT_BOOL:
          record.AddBool(name.GetString(), value.boolVal);
          break;
        default:
          break;
      }
    }
    *text = SysAllocString(record.GetRecordString().GetString());
    return *text ? S_OK : E_OUTOFMEMORY;
  });
}
