#include "framework/com_object_parts.h"

#include <mutex>

#include "kx/com/global_interface_table.h"

HRESULT CFreeThreadedMarshalerPart::CreateMarshaler(IUnknown* controlling) {
  if (!controlling) return E_POINTER;
  marshaler_.Release();
  return CoCreateFreeThreadedMarshaler(controlling, &marshaler_);
}

HRESULT CExtensionsAggregator::AggregateExtension(IUnknown* extension) {
  if (!extension) return E_POINTER;
  std::unique_lock<std::shared_mutex> guard(lock_);
  extensions_.emplace_back(extension);
  return S_OK;
}

size_t CExtensionsAggregator::ExtensionCount() const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return extensions_.size();
}

// Extensions are only appended, and kept as long as the aggregator: the pointer stays valid
// after the lock is left, so an extension is asked without it.
IUnknown* CExtensionsAggregator::ExtensionAt(size_t index) const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return index < extensions_.size() ? extensions_[index].p : nullptr;
}

HRESULT CExtensionsAggregator::KxBlindQuery(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (size_t i = 0;; ++i) {
    IUnknown* extension = ExtensionAt(i);
    if (!extension) return S_FALSE;
    if (SUCCEEDED(extension->QueryInterface(iid, out)) && *out) return S_OK;
    *out = nullptr;
  }
}
