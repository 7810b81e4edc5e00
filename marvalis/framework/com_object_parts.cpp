/*
 * Holds an object's free-threaded marshaler and the guarded list of its extensions. Readers hold
 * the lock shared just long enough to copy out a reference or the list; replacing the list takes
 * it exclusively for a swap.
 */
#include "framework/com_object_parts.h"

#include <mutex>

#include "kx/com/global_interface_table.h"

HRESULT CFreeThreadedMarshalerPart::CreateMarshaler(IUnknown* controlling) {
  if (!controlling) return E_POINTER;
  marshaler_.Release();
  return CoCreateFreeThreadedMarshaler(controlling, &marshaler_);
}

size_t CExtensionsAggregator::ExtensionCount() const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return extensions_.size();
}

CExtensionsAggregator::ExtensionList CExtensionsAggregator::Extensions() const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return extensions_;
}

CComPtr<IUnknown> CExtensionsAggregator::ExtensionAt(size_t index) const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return index < extensions_.size() ? extensions_[index] : CComPtr<IUnknown>();
}

HRESULT CExtensionsAggregator::QueryExtensions(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Each step takes its own counted reference, so the extension outlives a list swap during the
  // call. A null marks the end of the list.
  for (size_t i = 0;; ++i) {
    CComPtr<IUnknown> extension = ExtensionAt(i);
    if (!extension) return S_FALSE;
    if (extension->QueryInterface(iid, out) == S_OK) return S_OK;
    *out = nullptr;
  }
}

HRESULT CExtensionsAggregator::RegisterExtensions(const ExtensionList& extensions) {
  ExtensionList copy;
  copy.reserve(extensions.size());
  for (const CComPtr<IUnknown>& extension : extensions) {
    // A null entry kept here would end QueryExtensions early and hide the extensions after it.
    if (extension) copy.push_back(extension);
  }
  {
    std::unique_lock<std::shared_mutex> guard(lock_);
    extensions_.swap(copy);
  }
  // The old references are given back outside the guard: an extension's last release may ask the
  // owning object for something.
  return S_OK;
}
