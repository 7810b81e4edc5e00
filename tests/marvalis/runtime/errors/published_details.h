// The details text of a published error object, read through the object model's own error
// interface; a marker text when the object has none or refuses it.
#pragma once

#include <string>

#include "marvalis/runtime/errors/published_error.h"
#include "runtime_errors.h"

namespace kx_test {

inline std::u16string DetailsOf(const PublishedError& published) {
  CComPtr<IKxErrorInfo> kx;
  if (!published.object ||
      published.object->QueryInterface(IID_IKxErrorInfo, reinterpret_cast<void**>(&kx)) != S_OK)
    return u"<no IKxErrorInfo>";
  BSTR details = nullptr;
  if (kx->get_Details(&details) != S_OK) return u"<failed>";
  return TakeBstr(details);
}

}  // namespace kx_test
