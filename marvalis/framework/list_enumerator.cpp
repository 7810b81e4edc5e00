/*
 * Hands out the items of a list's store one position after another. Create gives a new enumerator
 * its store, owner and start, and the other methods then share the zero-based position under the
 * enumerator's own lock. The store is a bare pointer, usable only because the owner reference
 * keeps the list alive. Clone goes back through Create.
 */
#include "framework/list_enumerator.h"

#include <new>

#include "runtime/containers/vector.h"
#include "kx/comerror.h"
#include "kx/variant.h"

HRESULT CListEnumerator::Create(_vector* items, IUnknown* owner, ULONG position, IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComObject<CListEnumerator>* made = nullptr;
  HRESULT hr = KxCreate<CListEnumerator>(&made);
  if (FAILED(hr)) return hr;
  made->items_ = items;
  made->owner_ = owner;
  made->position_ = position;
  *out = made;
  return S_OK;
}

HRESULT CListEnumerator::Next(ULONG count, VARIANT* items, ULONG* fetched) {
  if (!items || (count > 1 && !fetched)) return E_POINTER;
  if (fetched) *fetched = 0;
  if (!items_) return E_FAIL;
  ObjectLock lock(this);
  ULONG done = 0;
  // Takes a failed call back completely: starting at position 4 with two items read, it clears
  // both and returns the position from 6 to 4, so the same call can be repeated.
  auto undo = [&]() {
    for (ULONG i = 0; i < done; ++i) VariantClear(&items[i]);
    position_ -= done;
  };
  try {
    for (; done < count; ++done) {
      // The end is read again at every step: an item appended meanwhile is visited.
      if (static_cast<LONG>(position_) >= items_->size()) break;
      _variant_t item;
      try {
        item = items_->at(static_cast<LONG>(position_));
      } catch (const _com_error& error) {
        // Another thread removed items since the end was read: the end came sooner.
        if (error.Error() == KX_HR(0x80070585u)) break;
        throw;
      }
      // Ownership moves to the caller's array, and the old content of the slot is overwritten
      // without being cleared.
      items[done] = item.Detach();
      ++position_;
    }
  } catch (const _com_error& error) {
    undo();
    return error.Error();
  } catch (const std::bad_alloc&) {
    undo();
    return E_OUTOFMEMORY;
  }
  if (fetched) *fetched = done;
  return done == count ? S_OK : S_FALSE;
}

HRESULT CListEnumerator::Skip(ULONG count) {
  if (!items_) return E_FAIL;
  ObjectLock lock(this);
  const ULONG size = static_cast<ULONG>(items_->size());
  // Items may have been removed since the last step: with position 5 and size 3 this gives 0,
  // where the unsigned subtraction would wrap to a huge number.
  const ULONG left = position_ < size ? size - position_ : 0;
  if (count > left) {
    position_ = size;
    return S_FALSE;
  }
  position_ += count;
  return S_OK;
}

HRESULT CListEnumerator::Reset() {
  ObjectLock lock(this);
  position_ = 0;
  return S_OK;
}

HRESULT CListEnumerator::Clone(IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  ObjectLock lock(this);
  return Create(items_, owner_, position_, out);
}
