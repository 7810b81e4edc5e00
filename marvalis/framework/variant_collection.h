// The 1-based collection members of an interface over a vector of VARIANTs (Count, Item,
// _NewEnum), as the execution status of a test-set scheduler serves them:
//
//   class CExecutionStatus
//       : public KxVariantCollection<CExecutionStatus, IDispatchImpl<IExecutionStatus>>,
//         public CComObjectRootEx<CComMultiThreadModel> { ... };
//
// Derived is the object (its Lock/Unlock guard the items); Base derives from the interface. The
// object fills the items through ReplaceItems. An enumerator walks a snapshot of the items taken
// when _NewEnum made it, so a later refill neither reaches nor invalidates it.
#pragma once

#include <utility>
#include <vector>

#include "kx/com/comvariant.h"
#include "kx/com/enumerator.h"
#include "kx/com/object_root.h"

template <class Derived, class Base>
class KxVariantCollection : public Base {
 public:
  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    CComObjectLockT<Derived> lock(Self());
    *count = static_cast<LONG>(items_.size());
    return S_OK;
  }
  // 1-based; E_POINTER first, then 0x80070585 outside 1..Count with `item`
  // untouched.
  HRESULT get_Item(LONG index, VARIANT* item) override {
    if (!item) return E_POINTER;
    CComObjectLockT<Derived> lock(Self());
    if (index < 1 || static_cast<size_t>(index) > items_.size()) return KX_HR(0x80070585u);
    VariantInit(item);
    return VariantCopy(item, &items_[static_cast<size_t>(index) - 1]);
  }
  // An IEnumVARIANT over copies of the items as they are now.
  HRESULT get__NewEnum(IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::vector<VARIANT> copies;
    {
      CComObjectLockT<Derived> lock(Self());
      try {
        copies.reserve(items_.size());
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      for (const CComVariant& item : items_) {
        VARIANT copy;
        const HRESULT hr = KxCopyVariant::copy(&copy, &item);
        if (FAILED(hr)) {
          for (VARIANT& made : copies) KxCopyVariant::destroy(&made);
          return hr;
        }
        copies.push_back(copy);  // cannot throw: reserved
      }
    }
    CComPtr<IEnumVARIANT> enumerator;
    const HRESULT hr = CComEnumVariant::Adopt(std::move(copies), &enumerator);
    if (FAILED(hr)) return hr;
    return enumerator->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(out));
  }

 protected:
  // Puts `items` in place of the collection's items, under the object's lock.
  void ReplaceItems(std::vector<CComVariant>&& items) {
    std::vector<CComVariant> old;
    {
      CComObjectLockT<Derived> lock(Self());
      old.swap(items_);
      items_ = std::move(items);
    }
  }

 private:
  Derived* Self() { return static_cast<Derived*>(this); }

  std::vector<CComVariant> items_;
};
