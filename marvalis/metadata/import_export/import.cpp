/*
 * Puts the COM face on one CKxBaseImport: both calls refuse a null output, clear it, and hold the
 * lock until the answer has become a BSTR.
 */
#include "metadata/import_export/import.h"

#include "runtime/com/method_boundary.h"

HRESULT CImport::GetColumnNames(BSTR* bstrpColumns, BSTR bstrResourceeName) {
  return KxMethod(this, "GetColumnNames", [&]() -> HRESULT {
    if (!bstrpColumns) return E_POINTER;
    *bstrpColumns = nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    *bstrpColumns = import_.ReadColumnNames(bstrResourceeName).AllocSysString();
    return *bstrpColumns ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CImport::ImportData(BSTR bstrColumnNames, BSTR* bstrpData) {
  return KxMethod(this, "ImportData", [&]() -> HRESULT {
    if (!bstrpData) return E_POINTER;
    *bstrpData = nullptr;
    // The remembered name comes from GetColumnNames, so both calls take the same lock.
    std::lock_guard<std::mutex> guard(lock_);
    *bstrpData = import_.GetParams(bstrColumnNames).AllocSysString();
    return *bstrpData ? S_OK : E_OUTOFMEMORY;
  });
}
