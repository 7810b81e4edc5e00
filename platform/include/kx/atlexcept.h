// The template library's exception: an HRESULT in a throwable object.
#pragma once

#include "kx/hresult.h"

class CAtlException {
 public:
  CAtlException(HRESULT hr = E_FAIL) : m_hr(hr) {}
  operator HRESULT() const { return m_hr; }

  HRESULT m_hr;
};

[[noreturn]] inline void AtlThrow(HRESULT hr) { throw CAtlException(hr); }
