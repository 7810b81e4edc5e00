// CDaradovadHash: the creatable hash object. GenerateHash gives the SHA-1 of a string's UTF-16
// code units (little-endian bytes, up to the first NUL) as 40 lower-case hexadecimal digits.
#pragma once

#include "kx/com/class_factory.h"
#include "kx/com/error_info.h"
#include "kx/com/interface_map.h"
#include "kx/com/object.h"
#include "kx/com/object_root.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime_hash.h"

class CDaradovadHash : public IDispatchImpl<IDaradovadHash>,
                       public ISupportErrorInfoImpl<&IID_IDaradovadHash>,
                       public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CDaradovadHash, &CLSID_DaradovadHash> {
 public:
  DECLARE_KX_REGISTRY(u"DaradovadHash Class", u"Brisquet80.DaradovadHash.1", u"Brisquet80.DaradovadHash", nullptr,
                      false)

  // Until the generated class description (KxClass_DaradovadHash) provides it.
  struct KxDescription {
    static constexpr const char16_t* kName = u"DaradovadHash";
    static const CLSID& Clsid() { return CLSID_DaradovadHash; }
    static const IID& DefaultInterface() { return IID_IDaradovadHash; }
    static constexpr const char16_t* kProgId = u"Brisquet80.DaradovadHash.1";
  };

  BEGIN_COM_MAP(CDaradovadHash)
    COM_INTERFACE_ENTRY(IDaradovadHash)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // A null value gives a null hash and S_FALSE; E_POINTER for a null out-parameter.
  HRESULT GenerateHash(BSTR value, BSTR* hash) override;
};

// The hexadecimal SHA-1 that GenerateHash returns, for callers inside the module.
namespace Global {
std::u16string Sha1HexOfText(const char16_t* text);
}
