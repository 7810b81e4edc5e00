// Connection settings that both API classes take from their caller: the cookie text and the
// execution mode. Each logs the call under the class's own prefix and hands the value to the
// transport object. Raise on bad input (the member's boundary turns that into its HRESULT).
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "kx/oaidl.h"

class TQuillonComObject;

// The cookie is converted to text and put into the object's cookie store. The log line shows the
// cookie names only: every value is written as "***". S_FALSE when the store dropped a piece of the
// text (a name that is no token, a control character in a value), so that the caller can tell.
HRESULT ApplyCallerCookie(TQuillonComObject& object, const VARIANT& cookie, std::u16string_view logPrefix);
// Modes 0 (not specified), 1 (interactive) and 2 (non-interactive); another is refused with
// E_INVALIDARG before anything changes.
void ApplyCallerExecutionMode(TQuillonComObject& object, int mode, std::u16string_view logPrefix);

// The number a caller passed as an execution mode. Read as its bytes: a caller may pass any
// number, which the enumeration's own type cannot hold.
template <class Mode>
int ModeNumber(const Mode& mode) {
  static_assert(sizeof(Mode) == sizeof(int));
  int number = 0;
  std::memcpy(&number, &mode, sizeof number);
  return number;
}

// "a=1; b=2" as "a=***; b=***".
std::u16string CookieLogText(std::u16string_view cookie);
