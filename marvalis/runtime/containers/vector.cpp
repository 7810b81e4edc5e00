/*
 * A list of VARIANTs that works in one of two modes. In direct mode items_ holds the values
 * themselves; in server-backed mode ids_ holds the keys, and items_ is only a ring of recently
 * fetched entities. Refresh moves a direct list to server-backed mode by sending its keys to the
 * factory and taking over the ids it answers. Lookups and changes by value turn entities into
 * their IDs first when server-backed. One critical section guards the state, and at leaves it
 * while fetching an entity.
 */
#include "runtime/containers/vector.h"

#include <cstring>

#include "kx/comerror.h"
#include "kx/safearray.h"
#include "kx/sync.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/cbstr.h"

// The ids are lent to entities as a plain VARIANT array.
static_assert(sizeof(_variant_t) == sizeof(VARIANT), "_variant_t adds no data to VARIANT");

namespace {

const HRESULT kInvalidIndex = KX_HR(0x80070585u);  // ERROR_INVALID_INDEX
const LONG kNotConnected = 1021;                    // KxOLE_DBNOTCONNECTED

bool IsObject(const VARIANT& value) { return value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN; }

// Same type and same value; texts over their full length; objects by identity.
bool SameValue(const VARIANT& a, const VARIANT& b) {
  // No conversion between types: a VT_I2 5 and a VT_I4 5 are different values.
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I1:
    case VT_UI1: return a.bVal == b.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return a.iVal == b.iVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: return a.lVal == b.lVal;
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE: return a.dblVal == b.dblVal;
    case VT_I8:
    case VT_UI8:
    case VT_CY: return a.llVal == b.llVal;
    case VT_BSTR: {
      // SysStringLen is 0 for a null BSTR, so null and empty texts are equal, and the la == 0 test
      // keeps null away from memcmp.
      UINT la = SysStringLen(a.bstrVal);
      if (la != SysStringLen(b.bstrVal)) return false;
      return la == 0 || std::memcmp(a.bstrVal, b.bstrVal, la * sizeof(OLECHAR)) == 0;
    }
    default: return a.byref == b.byref;  // objects, arrays and references: the same one
  }
}

}  // namespace

_vector::_vector() { InitializeCriticalSection(&lock_); }

_vector::~_vector() {
  // The held references must go before the section is deleted; left to member destruction, they
  // would go after it.
  ids_.clear();
  items_.clear();
  factory_.Release();
  DeleteCriticalSection(&lock_);
}

LONG _vector::size() const {
  KxSectionLock guard(lock_);
  return static_cast<LONG>(elements().size());
}

bool _vector::IsServerBacked() const {
  KxSectionLock guard(lock_);
  return serverBacked_;
}

bool _vector::entityKey(const VARIANT& value, _variant_t& key) const {
  // False means the value is no entity, being null or without IBaseField. A failing get_ID raises
  // instead, so callers can tell the two apart.
  if (!value.punkVal) return false;
  CComPtr<IBaseField> entity;
  if (FAILED(value.punkVal->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity))) || !entity) {
    return false;
  }
  HRESULT hr = entity->get_ID(key.GetAddress());
  if (FAILED(hr)) _com_issue_error(hr);
  return true;
}

// The key under which server-backed mode stores and seeks a value.
_variant_t _vector::keyOf(const VARIANT& value) const {
  if (!IsObject(value)) return _variant_t(value);
  _variant_t key;
  if (!entityKey(value, key)) _com_issue_error(E_INVALIDARG);  // an object without an ID
  return key;
}

_variant_t _vector::at(LONG index) {
  CComPtr<IBaseFactory> factory;
  _variant_t id;
  {
    KxSectionLock guard(lock_);
    if (index < 0 || index >= static_cast<LONG>(elements().size())) _com_issue_error(kInvalidIndex);
    if (!serverBacked_) return items_[static_cast<size_t>(index)];
    // Copies taken under the lock: the counted pointer keeps the factory alive and the id stays
    // usable even if the list changes during the fetch.
    factory = factory_;
    id = ids_[static_cast<size_t>(index)];
  }
  // The factory is asked outside the list's lock: it fills its lists under its own lock, so
  // taking the two in the other order here could deadlock.
  CComPtr<IDispatch> entity;
  HRESULT hr = factory->get_Item(id, &entity);
  if (FAILED(hr)) _com_issue_error(hr);

  KxSectionLock guard(lock_);
  // The list may have shrunk while the lock was left, so the index is checked again before the ids
  // are lent.
  if (entity && index < static_cast<LONG>(ids_.size())) {
    CComPtr<_IBaseField> field;
    if (SUCCEEDED(entity->QueryInterface(KxIidOf<_IBaseField>(), reinterpret_cast<void**>(&field))) && field) {
      field->_SetNeighborhood_(ids_.data(), static_cast<LONG>(ids_.size()), index);
    }
  }
  // The true asks for an added reference, since the CComPtr releases its own on return.
  _variant_t slot(entity.get(), true);
  if (!entity) slot.vt = VT_DISPATCH;  // an empty object slot, as the factory had none
  size_t written;
  if (items_.size() < static_cast<size_t>(kRingSize)) {
    items_.push_back(slot);
    written = items_.size() - 1;
  } else {
    written = static_cast<size_t>(ring_);
    items_[written] = slot;
  }
  // Moves on during the filling phase too, so it is back at 0 when the ring is full and the oldest
  // entry is replaced first. With a ring of 3, fetches one to three append while ring_ goes 1, 2,
  // 0, and the fourth overwrites slot 0.
  ring_ = static_cast<SHORT>((ring_ + 1) % kRingSize);
  return items_[written];
}

_vector::position _vector::find(const VARIANT& value) const {
  KxSectionLock guard(lock_);
  const std::vector<_variant_t>& all = elements();
  _variant_t key;
  if (serverBacked_ && IsObject(value)) {
    // An object without an ID cannot be in a list of ids, so it counts as not found; push_back and
    // insert raise for it instead.
    if (!entityKey(value, key)) return {static_cast<LONG>(all.size()), this};
  } else {
    key = value;
  }
  for (size_t i = 0; i < all.size(); ++i)
    if (SameValue(all[i], key)) return {static_cast<LONG>(i), this};
  // The size as position means not found.
  return {static_cast<LONG>(all.size()), this};
}

void _vector::push_back(const VARIANT& value) {
  KxSectionLock guard(lock_);
  if (serverBacked_) {
    ids_.push_back(keyOf(value));
  } else {
    items_.emplace_back(value);
  }
}

void _vector::insert(LONG index, const VARIANT& value) {
  KxSectionLock guard(lock_);
  std::vector<_variant_t>& all = elements();
  // An index equal to the size is allowed and appends.
  if (index < 0 || index > static_cast<LONG>(all.size())) _com_issue_error(E_INVALIDARG);
  // The key is made before the list is touched, so an object without an ID raises with the list
  // unchanged.
  _variant_t element = serverBacked_ ? keyOf(value) : _variant_t(value);
  all.insert(all.begin() + index, element);
}

void _vector::erase(LONG index) {
  KxSectionLock guard(lock_);
  std::vector<_variant_t>& all = elements();
  if (index < 0 || index >= static_cast<LONG>(all.size())) _com_issue_error(E_INVALIDARG);
  all.erase(all.begin() + index);
}

void _vector::swap(LONG i, LONG j) {
  KxSectionLock guard(lock_);
  std::vector<_variant_t>& all = elements();
  LONG n = static_cast<LONG>(all.size());
  if (i < 0 || i >= n || j < 0 || j >= n) _com_issue_error(E_INVALIDARG);
  std::swap(all[static_cast<size_t>(i)], all[static_cast<size_t>(j)]);
}

void _vector::reserve(LONG n) {
  KxSectionLock guard(lock_);
  // A negative count would become a huge size_t in the calls below.
  if (n <= 0) return;
  ids_.reserve(static_cast<size_t>(n));
  items_.reserve(static_cast<size_t>(n));
}

void _vector::clear() {
  KxSectionLock guard(lock_);
  ids_.clear();
  items_.clear();
}

void _vector::SetIds(const VARIANT* ids, LONG count) {
  // Declared before the guard and therefore destroyed after it: the replaced ids are released once
  // the lock is left. A null array or a count of 0 empties the ids.
  std::vector<_variant_t> copies;
  if (ids && count > 0) {
    copies.reserve(static_cast<size_t>(count));
    for (LONG i = 0; i < count; ++i) copies.emplace_back(ids[i]);
  }
  KxSectionLock guard(lock_);
  ids_.swap(copies);
}

_variant_t _vector::IdAt(LONG index) const {
  KxSectionLock guard(lock_);
  if (index < 0 || index >= static_cast<LONG>(ids_.size())) _com_issue_error(kInvalidIndex);
  return ids_[static_cast<size_t>(index)];
}

void _vector::SetIdAt(LONG index, const VARIANT& id) {
  KxSectionLock guard(lock_);
  if (index < 0 || index >= static_cast<LONG>(ids_.size())) _com_issue_error(E_INVALIDARG);
  ids_[static_cast<size_t>(index)] = id;
}

void _vector::SetServerList(IBaseFactory* factory, bool serverBacked) {
  KxSectionLock guard(lock_);
  // A null factory changes nothing, not even the mode.
  if (!factory) return;
  if (factory_.get() != factory) factory_ = factory;
  serverBacked_ = serverBacked;
}

void _vector::becomeServerBacked() {
  // Takes no lock itself; Refresh calls it with the lock held.
  serverBacked_ = true;
  // The items give way to the ring of fetched entities.
  items_.clear();
  ring_ = 0;
}

// Calls ListRefresh and, on success, replaces the ids with its answer.
HRESULT _vector::loadIds(_IBaseFactory* factory, const WCHAR* text) {
  _bstr_t request(text ? text : u"");
  _variant_t answer;
  HRESULT hr = factory->ListRefresh(request, answer.GetAddress());
  if (FAILED(hr)) return hr;
  std::vector<_variant_t> ids;
  // An empty answer is a valid one and leaves the list without ids.
  if (answer.vt != VT_EMPTY) {
    SAFEARRAY* array = answer.vt == (VT_ARRAY | VT_VARIANT) ? answer.parray : nullptr;
    if (!array || SafeArrayGetDim(array) != 1) return DISP_E_TYPEMISMATCH;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(hr = SafeArrayGetLBound(array, 1, &lower))) return hr;
    if (FAILED(hr = SafeArrayGetUBound(array, 1, &upper))) return hr;
    void* data = nullptr;
    if (FAILED(hr = SafeArrayAccessData(array, &data))) return hr;
    const VARIANT* elements = static_cast<const VARIANT*>(data);
    try {
      // The data pointer starts at the first element whatever the lower bound is: bounds 1 to 3
      // give i = 0 to 2, and an empty array, whose upper bound is one less than its lower, gives
      // no pass.
      for (LONG i = 0; i <= upper - lower; ++i) ids.emplace_back(elements[i]);
    } catch (...) {
      // An array left locked could not be destroyed by the answer's destructor.
      SafeArrayUnaccessData(array);
      throw;
    }
    if (FAILED(hr = SafeArrayUnaccessData(array))) return hr;
  }
  // Swapped in last, so every failure above leaves the old ids in place.
  ids_.swap(ids);
  return S_OK;
}

HRESULT _vector::Refresh(const WCHAR* text) {
  KxSectionLock guard(lock_);
  try {
    if (!factory_) return S_OK;
    CComPtr<_IBaseFactory> lists;
    HRESULT hr = factory_->QueryInterface(KxIidOf<_IBaseFactory>(), reinterpret_cast<void**>(&lists));
    if (FAILED(hr)) return hr;
    if (serverBacked_) {
      // The old ids and fetched entities go before the request, so a failed load leaves the list
      // empty.
      ids_.clear();
      items_.clear();
      ring_ = 0;
      return loadIds(lists, text);
    }
    CBstr idText;
    for (const _variant_t& item : items_) {
      // Keys are joined with a comma after each: items with IDs 5 and 9 give "5,9,". An object
      // without an ID raises, and the handler below turns that into the returned error.
      idText += CBstr(static_cast<const VARIANT&>(keyOf(item)));
      idText += u',';
    }
    // Each item adds at least its comma, so an empty text means there were no items and nothing
    // needs to be asked.
    if (idText.IsEmpty()) {
      becomeServerBacked();
      return S_OK;
    }
    idText.CutRight(1);
    // The mode changes only after the ids have arrived; on failure the direct items stay as they
    // were.
    hr = loadIds(lists, idText.GetString());
    if (FAILED(hr)) return hr;
    becomeServerBacked();
    return S_OK;
  } catch (const _com_error& error) {
    return Global::MakeKxError(error, GUID_NULL, GUID_NULL);
  }
}

HRESULT _vector::RemoveEmptyCachedList() {
  KxSectionLock guard(lock_);
  // S_FALSE tells the caller that there was no factory to ask, as opposed to a failed removal.
  if (!factory_) return S_FALSE;
  CComPtr<_IBaseFactory> lists;
  HRESULT hr = factory_->QueryInterface(KxIidOf<_IBaseFactory>(), reinterpret_cast<void**>(&lists));
  if (FAILED(hr)) return hr;
  _bstr_t key(u"[empty]");
  return lists->RemoveCachedList(key);
}

HRESULT _vector::GetFields(IList** fields) {
  if (!fields) return E_POINTER;
  KxSectionLock guard(lock_);
  *fields = nullptr;
  // Fields come from the factory, and only in server-backed mode; a direct list answers the
  // not-connected error even when it has a factory.
  if (factory_ && serverBacked_) return factory_->get_Fields(fields);
  return Global::MakeKxError(kNotConnected, GUID_NULL, GUID_NULL);
}
