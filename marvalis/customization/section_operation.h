// The operations the customization root and the object model call on a section never throw: a COM
// error keeps its code and text, any other exception is KxOLE_UNEXPECTED (5000).
#pragma once

#include "kx/comutil.h"
#include "kx/windows.h"
#include "runtime/errors/make_error.h"

template <class Body>
HRESULT SectionOperation(Body&& body) noexcept {
  try {
    return body();
  } catch (const _com_error& error) {
    return Global::MakeKxError(error, GUID_NULL, GUID_NULL);
  } catch (...) {
    return Global::MakeKxError(5000, GUID_NULL, GUID_NULL);
  }
}
