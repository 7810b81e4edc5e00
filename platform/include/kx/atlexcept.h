// The template library's exception: an HRESULT in a throwable object.
#pragma once

#include "kx/hresult.h"

class CAtlException {
 public:
  CAtlException(HRESULT hr = E_FAIL) : hr_(hr) {}
  operator HRESULT() const { return hr_; }

  HRESULT hr_;
};

[[noreturn]] inline void AtlThrow(HRESULT hr) { throw CAtlException(hr); }
