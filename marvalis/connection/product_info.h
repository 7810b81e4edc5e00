// CProductInfo (coclass ProductInfo): the version of the object model's library as its file's
// version information states it. The connection makes one on first use of its ProductInfo
// property and keeps it; never created by a client.
#pragma once

#include <string>

#include "connection_seams.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"

// The numbers of a file version text "RR.Mm.bbbb.0".
struct KxProductVersion {
  LONG major = 0;
  LONG minor = 0;
  LONG minorMinor = 0;  // the second minor digit
  LONG build = 0;
};

// Parses a file version text. Its parts are separated by any of '.', ',', '-' and ';': the text
// before the first separator is the major part, the next two parts the minor and build parts
// (fewer than three separators: E_FAIL). A minor part of one character gives minor 0 and that
// character as the second minor digit, of two characters the two digits; any other length gives
// 0x80044005 with *errorText (when given) set to the parse error text ending in the whole
// version text. Parts convert as decimal numbers, a non-numeric part as 0.
[[nodiscard]] HRESULT KxParseFileVersion(const std::u16string& text, KxProductVersion& version,
                                         std::u16string* errorText);

// The FileVersion text of the version information of `file` (E_FAIL when it has none).
[[nodiscard]] HRESULT KxReadFileVersionText(const std::u16string& file, std::u16string& text);

class CProductInfo : public KxSupportErrorInfoOf<CProductInfo>,
                     public IDispatchImpl<IProductInfo2>,
                     public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CProductInfo> {
  KX_COCLASS(CProductInfo, ProductInfo)

  // A new product-information object, one reference for the caller.
  static HRESULT Create(IProductInfo2** out);

  // major, minor and build of get_ZnVersionEx.
  HRESULT get_ZnVersion(LONG* major, LONG* minor, LONG* build) override;
  // 4, the version of the business-process-test model served. E_POINTER for null.
  HRESULT get_MoskerVersion(LONG* version) override;
  // Each out pointer in turn is set to 0 (the first null one gives E_POINTER); then the version
  // is read, once per object: from this library's file on the first success, kept afterwards.
  // A failed read (E_FAIL, or 0x80044005 with the parse error text) is read again next time.
  HRESULT get_ZnVersionEx(LONG* major, LONG* minor, LONG* minorMinor, LONG* build) override;

 private:
  // The version under the object's lock; the first successful read is kept.
  HRESULT ReadVersion(KxProductVersion& version);

  bool read_ = false;
  KxProductVersion version_;
};
