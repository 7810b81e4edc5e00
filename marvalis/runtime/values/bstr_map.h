// CBSTRMap (coclass BSTRMap): texts by text key, kept in key order. Keys are compared exactly
// (letter case and every UTF-16 unit count); texts keep embedded zero characters.
#pragma once

#include <map>
#include <string>

#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "framework_seams.h"
#include "runtime_values.h"

class CBSTRMap : public IDispatchImpl<IBSTRMap>,
                 public KxSupportErrorInfoOf<CBSTRMap>,
                 public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CBSTRMap> {
  KX_COCLASS(CBSTRMap, BSTRMap)

  // Stores the value under the key, replacing what was there. A null text counts as empty.
  HRESULT Put(BSTR key, BSTR value) override;
  // S_OK and a copy of the key's value, or S_FALSE and null when the key is absent; E_POINTER
  // for a null out-parameter.
  HRESULT Get(BSTR key, BSTR* value) override;
  // A new plain list (Global::CreatePlainList) of the keys as VT_BSTR items in key order;
  // E_POINTER for a null out-parameter, the list's failure as it is.
  HRESULT get_KeyList(IList** keys) override;

 private:
  std::map<std::u16string, std::u16string> values_;
};

namespace Global {

// A new empty map, with one reference for the caller.
[[nodiscard]] HRESULT CreateBSTRMap(IBSTRMap** map);

}  // namespace Global
