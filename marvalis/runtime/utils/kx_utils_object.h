// CKxUtils: the creatable utilities object (ProgID "Brisquet.KxUtils") that gives scripts a
// scrambled form of a text and the current time as text. The scrambled text is obfuscation, not
// protection (see runtime/protect/byte_scrambler.h).
#pragma once

#include <memory>

#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime_utils.h"

class CKxUtils : public KxSupportErrorInfoOf<CKxUtils>,
                 public IDispatchImpl<IKxUtils>,
                 public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CKxUtils> {
  KX_COCLASS(CKxUtils, KxUtils)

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
