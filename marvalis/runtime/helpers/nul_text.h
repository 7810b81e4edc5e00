// Texts the server's record format cannot carry: a caller's text that holds a NUL character would
// be cut there on one road and sent whole on another. Members that send such a text refuse it
// before anything is sent, with E_INVALIDARG and a text naming what held it.
#pragma once

#include "kx/types.h"

namespace Global {

// Whether the whole text (its BSTR length, not up to its first NUL) holds a NUL character.
bool HoldsNul(BSTR text) noexcept;

// Publishes E_INVALIDARG ("The <what> holds a NUL character, which the server cannot receive.")
// through the innermost method boundary (KxMethodError) and returns it.
HRESULT RefuseNul(const WCHAR* what) noexcept;

}  // namespace Global
