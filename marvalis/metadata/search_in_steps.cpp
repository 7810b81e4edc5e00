/*
 * Asks the object for ISearchOptions, fetches SEARCH_IN_STEPS as a variant and reduces it to a
 * plain flag.
 */
#include "metadata/search_in_steps.h"

#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "kx/variant.h"
#include "metadata_search_options.h"

namespace Global {

HRESULT IsSearchInSteps(IUnknown* options, bool* inSteps) {
  if (!options || !inSteps) return E_POINTER;
  CComPtr<ISearchOptions> search;
  if (FAILED(options->QueryInterface(KxIidOf<ISearchOptions>(), reinterpret_cast<void**>(&search))) || !search) {
    return E_INVALIDARG;
  }
  _variant_t value;
  const HRESULT hr = search->get_Property(SEARCH_IN_STEPS, &value);
  if (FAILED(hr)) return hr;
  // A value that does not convert to a boolean gives false, not an error.
  _variant_t flag;
  *inSteps = value.vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&flag, &value, 0, VT_BOOL)) &&
             flag.boolVal == VARIANT_TRUE;
  // This can be S_FALSE for an option never set, so callers test with FAILED, not against S_OK.
  return hr;
}

}  // namespace Global
