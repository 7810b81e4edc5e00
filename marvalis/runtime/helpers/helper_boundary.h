// The end of the helper routines that call other subsystems: an exception raised below becomes
// the routine's HRESULT with error information (a _com_error keeps its HRESULT and description;
// anything else is KxOLE_UNEXPECTED).
#pragma once

#include "kx/types.h"

namespace Global {

// Inside a catch block.
HRESULT HelperErrorFromCurrentException() noexcept;

template <class F>
HRESULT HelperBoundary(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return HelperErrorFromCurrentException();
  }
}

}  // namespace Global
