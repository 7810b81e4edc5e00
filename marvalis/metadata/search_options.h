// CSearchOptions: the options of one text search (coclass SearchOptions, not creatable; a
// searchable factory's CreateSearchOptions makes one). It holds the options by name (only
// "SearchInSteps", option SEARCH_IN_STEPS, stored as VT_BOOL) and an optional filter; the
// factory's Search sends its Text and reads the flag through Global::IsSearchInSteps.
//
// Threads: the object may be called from any thread, so every member runs under its lock; Text
// asks the filter for its text outside the lock.
#pragma once

#include <map>

#include "connection/kx_base.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/comvariant.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata_search_options.h"
#include "runtime/strings/cbstr.h"

class CSearchOptions : public IDispatchImpl<ISearchOptions>,
                       public KxSupportErrorInfoOf<CSearchOptions>,
                       public CKxBase,
                       public CComObjectRootEx<CComMultiThreadModel> {
  KX_COCLASS(CSearchOptions, SearchOptions)

  // E_INVALIDARG for an option other than SEARCH_IN_STEPS; E_POINTER for a null out; S_FALSE,
  // the out untouched, while the option was never set; else a copy of the stored VT_BOOL.
  HRESULT get_Property(SEARCH_OPTIONS option, VARIANT* value) override;
  // E_INVALIDARG for another option; the conversion's failure keeps the stored value.
  HRESULT put_Property(SEARCH_OPTIONS option, VARIANT value) override;
  HRESULT get_Filter(IDispatch** filter) override;
  // E_INVALIDARG for null or an object without IKxFilter2 (the former filter stays).
  HRESULT put_Filter(IDispatch* filter) override;
  // "FILTER" with the filter's text form when one is set (its failure answered), then each option
  // in name order: VT_I4 decimal, VT_BSTR as it is, VT_BOOL "Y" or "N"; other types left out.
  HRESULT get_Text(BSTR* text) override;

 private:
  std::map<CBstr, CComVariant, CBstrLessNoCase> options_;
  CComPtr<IKxFilter2> filter_;
};
