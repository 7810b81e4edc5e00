// CDaradovadHash: the creatable hash object. GenerateHash gives the SHA-1 of a string's UTF-16
// code units (little-endian bytes, up to the first NUL) as 40 lower-case hexadecimal digits.
#pragma once

#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime_hash.h"

class CDaradovadHash : public IDispatchImpl<IDaradovadHash>,
                       public KxSupportErrorInfoOf<CDaradovadHash>,
                       public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CDaradovadHash> {
  KX_COCLASS(CDaradovadHash, DaradovadHash)

  // A null value gives a null hash and S_FALSE; E_POINTER for a null out-parameter.
  HRESULT GenerateHash(BSTR value, BSTR* hash) override;
};

// The hexadecimal SHA-1 that GenerateHash returns, for callers inside the module.
namespace Global {
std::u16string Sha1HexOfText(const char16_t* text);
}
