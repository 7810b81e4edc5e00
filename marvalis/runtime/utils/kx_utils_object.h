// CKxUtils: the creatable utilities object (ProgID "Brisquet.KxUtils") that gives scripts a
// scrambled form of a text and the current time as text. The scrambled text is obfuscation, not
// protection (see runtime/protect/byte_scrambler.h).
#pragma once

#include <memory>

#include "kx/com/class_factory.h"
#include "kx/com/error_info.h"
#include "kx/com/interface_map.h"
#include "kx/com/object.h"
#include "kx/com/object_root.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime_utils.h"

class CKxUtils : public IDispatchImpl<IKxUtils>,
                 public ISupportErrorInfoImpl<&IID_IKxUtils>,
                 public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CKxUtils, &CLSID_KxUtils> {
 public:
  DECLARE_KX_REGISTRY(u"KxUtils Class", u"Brisquet.KxUtils.1", u"Brisquet.KxUtils", u"Apartment", true)

  // Until the generated class description (KxClass_KxUtils) provides it.
  struct KxDescription {
    static constexpr const char16_t* kName = u"KxUtils";
    static const CLSID& Clsid() { return CLSID_KxUtils; }
    static const IID& DefaultInterface() { return IID_IKxUtils; }
    static constexpr const char16_t* kProgId = u"Brisquet.KxUtils.1";
  };

  BEGIN_COM_MAP(CKxUtils)
    COM_INTERFACE_ENTRY(IKxUtils)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // The byte scrambler's text of the text's ANSI form (up to its first NUL; a null text scrambles
  // as no input at all). E_FAIL with error information when the scrambler gives no text;
  // E_POINTER for a null out-parameter.
  HRESULT Encrypt(BSTR text, BSTR* scrambled) override;
  // The current local time in the run time's ctime form without its line break, 24 characters
  // ("Wed Jan 02 02:03:55 1980"). E_POINTER for a null out-parameter; E_FAIL with error
  // information when the clock's time has no such text (a year beyond 9999).
  HRESULT get_CurrentTimeStamp(BSTR* timeStamp) override;
};

namespace Global {

// A byte scrambler as Global::ScrambleBytes is one: null when it gives no text.
using ByteScramblerFunction = std::unique_ptr<char[]> (*)(const char* input, int length);

// Encrypt's work with the scrambler given: S_OK and a new BSTR, or E_FAIL (no error information)
// and null when the scrambler gives a null or empty text.
HRESULT ScrambleTextToBstr(BSTR text, BSTR* scrambled, ByteScramblerFunction scramble);

}  // namespace Global
