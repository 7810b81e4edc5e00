// CNamedListValue (coclass NamedListValue): a name and the list of values that goes with it, filled
// once by the code that makes it (Global::CreateNamedListValue) and read by the client.
#pragma once

#include <string>

#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_impl.h"
#include "framework_seams.h"
#include "runtime_values.h"

class CNamedListValue : public IDispatchImpl<INamedListValue>,
                        public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CNamedListValue> {
  KX_COCLASS(CNamedListValue, NamedListValue)

  // Stores the name and the list (with a reference of its own; null is kept as null).
  void Init(const WCHAR* name, IList* values);

  // A copy of the name; E_POINTER for a null out-parameter.
  HRESULT get_Name(BSTR* name) override;
  // The list, with a reference for the caller (null when none was given); E_POINTER for a null
  // out-parameter.
  HRESULT get_Values(IList** values) override;

 private:
  std::u16string name_;
  CComPtr<IList> values_;
};

namespace Global {

// A new named list value holding name and values, with one reference for the caller.
[[nodiscard]] HRESULT CreateNamedListValue(const WCHAR* name, IList* values, INamedListValue** value);

}  // namespace Global
