// CTableProperties (coclass TableProperties): the name and display label of one table, as the
// customization lists its tables. Set once by the code that makes it, then only read.
#pragma once

#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata_tables.h"
#include "runtime/strings/cbstr.h"

class CTableProperties : public IDispatchImpl<ITableProperties>,
                         public KxSupportErrorInfoOf<CTableProperties>,
                         public CComObjectRootEx<CComSingleThreadModel>,
                         public CComCoClass<CTableProperties> {
  KX_COCLASS(CTableProperties, TableProperties)

  void Init(const WCHAR* name, const WCHAR* label);

  // New copies; E_POINTER for a null out-parameter.
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_UserLabel(BSTR* label) override;

 private:
  CBstr name_;
  CBstr label_;
};

namespace Global {

// A new table description with one reference for the caller; null texts are kept empty.
[[nodiscard]] HRESULT CreateTableProperties(const WCHAR* name, const WCHAR* label, ITableProperties** properties);

}  // namespace Global
