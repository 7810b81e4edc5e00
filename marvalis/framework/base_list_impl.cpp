/*
 * Implements the item methods of a COM list once, as a template over the list's main interface.
 * Callers count from 1 while the shared store items_ counts from 0, so the indexed methods check
 * the range and then use index - 1. Incoming values are unwrapped by Unwrapped and tested by
 * IsValidItem before short methods such as AppendItem or SetItemAt change the store. CopyFrom
 * refills the list from an enumerator, and GetIdList derives a second list holding the ids of the
 * items.
 */
#include "framework/base_list_impl.h"

#include <algorithm>

#include "framework/list.h"
#include "framework_factory_lists.h"
#include "framework/list_enumerator.h"
#include "framework/list_method.h"
#include "kx/comerror.h"
#include "kx/variant.h"
#include "runtime/containers/list_items.h"
#include "runtime/values/variant_chain.h"

namespace {

const HRESULT kInvalidIndex = KX_HR(0x80070585u);  // ERROR_INVALID_INDEX
// Size of CopyFrom's buffer: a count of 250 is fetched as 100, 100 and 50.
const ULONG kCopyChunk = 100;

// The value an item argument stands for: references to VARIANTs are followed (repeatedly), and a
// reference to an object is the object itself.
_variant_t Unwrapped(const VARIANT& item) {
  const VARIANT* value = &Global::CopyVariantChain(item);
  if (value->vt == (VT_BYREF | VT_DISPATCH)) {
    // The true adds a reference, so the result owns one of its own and the caller keeps theirs.
    return _variant_t(value->ppdispVal ? *value->ppdispVal : nullptr, true);
  }
  if (value->vt == (VT_BYREF | VT_UNKNOWN)) {
    return _variant_t(value->ppunkVal ? *value->ppunkVal : nullptr, true);
  }
  return _variant_t(*value);
}

// A null object pointer does not count as an object, so StorableIn lets it through. Reading
// punkVal serves both types, as the two pointers share the union and IDispatch derives from
// IUnknown.
bool IsObject(const VARIANT& value) {
  return (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && value.punkVal;
}

// Turns a failed result into a _com_error, for helpers such as CollectIds that return nothing.
void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

// A server-backed store keeps entity ids: an object that is no entity has none.
bool StorableIn(_vector& items, const VARIANT& value) {
  // Plain values, such as numeric ids, pass in either kind of store; only a real object is asked
  // for IBaseField.
  return !items.IsServerBacked() || !IsObject(value) || Global::ListItemAs<IBaseField>(value);
}

// Arrays have no equality here: such an item is never found. (The platform has no record type.)
bool Comparable(const VARIANT& value) { return (value.vt & VT_ARRAY) == 0; }

}  // namespace

template <class IMain>
HRESULT CBaseListOf<IMain>::get_Item(LONG index, VARIANT* item) {
  return ListMethod<IMain>(this, "get_Item", [&]() -> HRESULT {
    if (!item) return E_POINTER;
    // Emptied before the index is checked, so a failed call leaves a valid empty VARIANT. In a
    // list of three, indexes 1 to 3 are good and 3 reads position 2.
    VariantInit(item);
    if (index < 1 || index > items_.size()) return kInvalidIndex;
    _variant_t value;
    try {
      value = items_.at(index - 1);
    } catch (const _com_error& error) {
      // The position went away between the check and the read.
      if (error.Error() == kInvalidIndex) return E_FAIL;
      throw;
    }
    *item = value.Detach();
    return S_OK;
  });
}

template <class IMain>
HRESULT CBaseListOf<IMain>::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = items_.size();
  return S_OK;
}

template <class IMain>
HRESULT CBaseListOf<IMain>::Add(VARIANT item) {
  return ListMethod<IMain>(this, "Add", [&]() -> HRESULT {
    const _variant_t value = Unwrapped(item);
    if (!IsValidItem(value)) return E_INVALIDARG;
    AppendItem(value);
    return S_OK;
  });
}

template <class IMain>
HRESULT CBaseListOf<IMain>::Remove(LONG index) {
  return ListMethod<IMain>(this, "Remove", [&]() -> HRESULT {
    // A bad index is E_INVALIDARG here and in Insert and Swap, but kInvalidIndex in get_Item and
    // put_Item.
    if (index < 1 || index > items_.size()) return E_INVALIDARG;
    RemoveItemAt(index - 1);
    return S_OK;
  });
}

template <class IMain>
HRESULT CBaseListOf<IMain>::get__NewEnum(IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  IEnumVARIANT* made = nullptr;
  // items_ is a member, so its address holds only while the list lives; the list itself is passed
  // along with it.
  HRESULT hr = CListEnumerator::Create(&items_, static_cast<IList*>(this), 0, &made);
  if (FAILED(hr)) return hr;
  *enumerator = made;
  return S_OK;
}

template <class IMain>
HRESULT CBaseListOf<IMain>::Insert(LONG index, VARIANT item) {
  return ListMethod<IMain>(this, "Insert", [&]() -> HRESULT {
    // Only before an existing item: Add appends.
    if (index < 1 || index > items_.size()) return E_INVALIDARG;
    const _variant_t value = Unwrapped(item);
    if (!IsValidItem(value)) return E_INVALIDARG;
    // Inserting at index 2 puts the item at position 1, and the former second item becomes the
    // third.
    InsertItemAt(index - 1, value);
    return S_OK;
  });
}

template <class IMain>
HRESULT CBaseListOf<IMain>::Swap(LONG index1, LONG index2) {
  return ListMethod<IMain>(this, "Swap", [&]() -> HRESULT {
    // Read once, so both indexes are held against the same size.
    const LONG count = items_.size();
    if (index1 < 1 || index1 > count || index2 < 1 || index2 > count) return E_INVALIDARG;
    SwapItems(index1 - 1, index2 - 1);
    return S_OK;
  });
}

template <class IMain>
HRESULT CBaseListOf<IMain>::put_Item(LONG index, VARIANT item) {
  return ListMethod<IMain>(this, "put_Item", [&]() -> HRESULT {
    if (index < 1 || index > items_.size()) return kInvalidIndex;
    const _variant_t value = Unwrapped(item);
    // Checked before the old item goes, so a refused item leaves the list as it was.
    if (!IsValidItem(value) || !StorableIn(items_, value)) return E_INVALIDARG;
    SetItemAt(index - 1, value);
    return S_OK;
  });
}

template <class IMain>
HRESULT CBaseListOf<IMain>::Clear() {
  return ListMethod<IMain>(this, "Clear", [&]() -> HRESULT {
    ClearItems();
    return S_OK;
  });
}

template <class IMain>
HRESULT CBaseListOf<IMain>::IndexOfItem(VARIANT item, LONG* index) {
  return ListMethod<IMain>(this, "IndexOfItem", [&]() -> HRESULT {
    if (!index) return E_POINTER;
    const _variant_t value = Unwrapped(item);
    // An object the store could not hold is an argument error, not a failed search, and *index is
    // then not written.
    if (!StorableIn(items_, value)) return E_INVALIDARG;
    *index = -1;
    if (!Comparable(value)) return S_OK;
    const _vector::position found = items_.find(value);
    // Not found is S_OK with -1; a hit at position 0 is reported as 1.
    if (found != items_.end()) *index = found.index + 1;
    return S_OK;
  });
}

template <class IMain>
HRESULT CBaseListOf<IMain>::CopyFrom(IUnknown* source, LONG count) {
  return ListMethod<IMain>(this, "CopyFrom", [&]() -> HRESULT {
    if (!source) return E_POINTER;
    if (count < 0) return E_INVALIDARG;
    CComPtr<IEnumVARIANT> items;
    HRESULT hr = source->QueryInterface(KxIidOf<IEnumVARIANT>(), reinterpret_cast<void**>(&items));
    if (FAILED(hr) || !items) return FAILED(hr) ? hr : E_NOINTERFACE;
    // The old items go only after the source has proved to be an enumerator. From here on a
    // failure leaves the items copied so far. A count of 0 just empties the list.
    ClearItems();
    ReserveItems(count);
    VARIANT buffer[kCopyChunk];
    // Every slot must be a valid VARIANT, because clearBuffer clears all of them, filled or not.
    for (VARIANT& slot : buffer) VariantInit(&slot);
    // Next hands its values over to the caller, so each way out of a round must release them;
    // clearing also leaves the slots empty for the next round.
    auto clearBuffer = [&buffer]() {
      for (VARIANT& slot : buffer) VariantClear(&slot);
    };
    ULONG missing = static_cast<ULONG>(count);
    while (missing > 0) {
      const ULONG asked = std::min(kCopyChunk, missing);
      ULONG fetched = 0;
      hr = items->Next(asked, buffer, &fetched);
      if (FAILED(hr)) {
        clearBuffer();
        return hr;
      }
      // Caps a source that reports more than was asked for; otherwise the loop could run past the
      // buffer and the unsigned missing could wrap.
      fetched = std::min(fetched, asked);
      try {
        for (ULONG i = 0; i < fetched; ++i) {
          // An own copy or reference, so the buffer can be cleared after the append.
          const _variant_t value = Unwrapped(buffer[i]);
          if (!IsValidItem(value)) {
            clearBuffer();
            return E_INVALIDARG;
          }
          AppendItem(value);
        }
      } catch (...) {
        clearBuffer();
        throw;
      }
      clearBuffer();
      // With count 250 and a source of 130 items, the first round leaves 150 missing; the second
      // asks for 100, gets 30, and the answer is S_FALSE with 130 items in the list.
      missing -= fetched;
      // The source ran out before count items: what came stays.
      if (fetched < asked) return S_FALSE;
    }
    return S_OK;
  });
}

template <class IMain>
HRESULT CBaseListOf<IMain>::IsIdListSupported(VARIANT_BOOL* supported) {
  return ListMethod<IMain>(this, "IsIdListSupported", [&]() -> HRESULT {
    if (!supported) return E_POINTER;
    *supported = SupportsIdList() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

template <class IMain>
HRESULT CBaseListOf<IMain>::GetIdList(IList** ids) {
  return ListMethod<IMain>(this, "GetIdList", [&]() -> HRESULT {
    if (!ids) return E_POINTER;
    *ids = nullptr;
    CComPtr<CList<tagVARIANT>> made;
    Check(KxCreate<CList<tagVARIANT>>(&made));
    // Takes a second reference: Detach passes this one to the caller while made releases its own.
    CComPtr<IList> result(static_cast<IList*>(made.get()));
    CollectIds(result);
    LONG total = 0;
    // The id list takes over this list's total, not its own length: 20 items with a total of 500
    // give an id list that also reports 500.
    Check(get_TotalCount(&total));
    made->SetTotalCount(total);
    *ids = result.Detach();
    return S_OK;
  });
}

template <class IMain>
HRESULT CBaseListOf<IMain>::get_TotalCount(LONG* count) {
  if (!count) return E_POINTER;
  // Copied once so that the test and the answer use the same value. Only -1 means that no total
  // was set; 0 is a real total, even when the list has items.
  const LONG total = totalCount_;
  *count = total == -1 ? items_.size() : total;
  return S_OK;
}

template <class IMain>
HRESULT CBaseListOf<IMain>::CreatePlainList(IList** list) {
  return KxCreate<CList<tagVARIANT>>(list);
}

template <class IMain>
bool CBaseListOf<IMain>::IsValidItem(const VARIANT&) { return true; }
template <class IMain>
void CBaseListOf<IMain>::ClearItems() { items_.clear(); }
template <class IMain>
void CBaseListOf<IMain>::ReserveItems(LONG count) { items_.reserve(count); }
template <class IMain>
void CBaseListOf<IMain>::AppendItem(const VARIANT& item) { items_.push_back(item); }
template <class IMain>
void CBaseListOf<IMain>::InsertItemAt(LONG position, const VARIANT& item) { items_.insert(position, item); }
template <class IMain>
void CBaseListOf<IMain>::RemoveItemAt(LONG position) { items_.erase(position); }

// Works in two steps, so replacing the last of three items erases position 2 and then inserts at
// position 2 of a list of two. The store must therefore accept an insert at its end.
template <class IMain>
void CBaseListOf<IMain>::SetItemAt(LONG position, const VARIANT& item) {
  RemoveItemAt(position);
  InsertItemAt(position, item);
}

template <class IMain>
void CBaseListOf<IMain>::SwapItems(LONG first, LONG second) { items_.swap(first, second); }

template <class IMain>
void CBaseListOf<IMain>::CollectIds(IList* ids) {
  const LONG count = items_.size();
  // Items that are neither entity nor tree node are skipped without an error: entity 7, a text and
  // node 9 give 7 and 9. Positions in the id list therefore need not match this list.
  for (LONG i = 0; i < count; ++i) {
    const _variant_t item = items_.at(i);
    if (CComPtr<IBaseField> entity = Global::ListItemAs<IBaseField>(item)) {
      _variant_t id;
      Check(entity->get_ID(id.GetAddress()));
      Check(ids->Add(id));
    } else if (CComPtr<ISysTreeNode> node = Global::ListItemAs<ISysTreeNode>(item)) {
      LONG nodeId = 0;
      Check(node->get_NodeID(&nodeId));
      Check(ids->Add(_variant_t(nodeId)));
    }
  }
}

template <class IMain>
bool CBaseListOf<IMain>::SupportsIdList() {
  // An empty list answers no, and otherwise the first item alone decides, so a yes does not
  // promise an id for each item.
  if (items_.size() == 0) return false;
  _variant_t first;
  try {
    first = items_.at(0);
  } catch (const _com_error&) {
    return false;  // emptied meanwhile
  }
  return Global::ListItemAs<IBaseField>(first) || Global::ListItemAs<ISysTreeNode>(first);
}

// The member bodies are visible only in this source, so a list over a further main interface needs
// its own line here to link.
template class CBaseListOf<IList>;
template class CBaseListOf<IFactoryList>;
template class CBaseListOf<IHierarchySupportList>;
