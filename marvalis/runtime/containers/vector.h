// _vector: the item store of every list, a sequence of VARIANTs under its own critical section.
// In plain mode it holds the items themselves. Bound to its factory in server-backed mode it holds
// only the entity ids and makes entities on demand, keeping the ten last fetched alive in a ring.
// Every operation runs under the store's lock, so one list can be used from several threads.
#pragma once

#include <vector>

#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "kx/sync.h"

class _vector {
 public:
  // A position: two positions are equal when both store and index are equal.
  struct position {
    LONG index;
    const _vector* owner;
    bool operator==(const position& other) const { return index == other.index && owner == other.owner; }
    bool operator!=(const position& other) const { return !(*this == other); }
  };

  static const int kRingSize = 10;

  _vector();
  ~_vector();
  _vector(const _vector&) = delete;
  _vector& operator=(const _vector&) = delete;

  // The id count in server-backed mode, else the item count.
  LONG size() const;
  position begin() const { return {0, this}; }
  position end() const { return {size(), this}; }

  // A copy, taken under the lock, of the element at index: the item itself in plain mode; in
  // server-backed mode the entity the factory gives for the id at index (told its place in the
  // list, kept in the ring), an empty VT_DISPATCH when the factory has none. Raises _com_error:
  // 0x80070585 for an index outside 0 to size() - 1, or the factory's failure.
  _variant_t at(LONG index);
  // The first element equal to the key of value (same type and value, texts exactly, objects by
  // identity), or end(). In server-backed mode an object's key is its entity ID; an object that
  // is no entity is never found.
  position find(const VARIANT& value) const;
  // Appends (or inserts before index, 0 to size()) the key of value in server-backed mode, a copy
  // of value otherwise. Raises _com_error: E_INVALIDARG for a bad index or, in server-backed
  // mode, an object that is no entity; the copy's failure.
  void push_back(const VARIANT& value);
  void insert(LONG index, const VARIANT& value);
  // Removes (exchanges) elements; _com_error E_INVALIDARG for an index outside 0 to size() - 1.
  void erase(LONG index);
  void swap(LONG i, LONG j);
  void reserve(LONG n);
  // Empties both sequences.
  void clear();

  // Replaces the ids with the creator's array (count ids copied; none for a null array).
  void SetIds(const VARIANT* ids, LONG count);
  // A copy of the id at index, taken under the lock like every other read, so that a concurrent
  // erase or insert cannot leave it reading a freed element. _com_error 0x80070585 for an index
  // outside 0 to the id count - 1.
  _variant_t IdAt(LONG index) const;
  // Replaces the id at index; _com_error E_INVALIDARG for an index outside the ids.
  void SetIdAt(LONG index, const VARIANT& id);

  // With a factory: binds the store to it and sets the mode; a null factory changes nothing.
  void SetServerList(IBaseFactory* factory, bool serverBacked);
  bool IsServerBacked() const;
  // The factory the creator bound the store to (not counted); null for none.
  IBaseFactory* ServerFactory() const { return factory_; }
  // Reloads the ids from the factory (see vector.cpp); the failure's HRESULT, else S_OK.
  [[nodiscard]] HRESULT Refresh(const WCHAR* text);
  // Drops the factory's cached list "[empty]"; S_FALSE when the store has no factory.
  [[nodiscard]] HRESULT RemoveEmptyCachedList();
  // The factory's field list of a server-backed store; E_POINTER for a null output; error 1021
  // "Project is not connected." otherwise.
  [[nodiscard]] HRESULT GetFields(IList** fields);

 private:
  _variant_t keyOf(const VARIANT& value) const;
  bool entityKey(const VARIANT& value, _variant_t& key) const;
  std::vector<_variant_t>& elements() { return serverBacked_ ? ids_ : items_; }
  const std::vector<_variant_t>& elements() const { return serverBacked_ ? ids_ : items_; }
  HRESULT loadIds(_IBaseFactory* factory, const WCHAR* text);
  void becomeServerBacked();

  std::vector<_variant_t> ids_;
  std::vector<_variant_t> items_;  // the items, or the ring in server-backed mode
  bool serverBacked_ = false;
  CComPtr<IBaseFactory> factory_;
  SHORT ring_ = 0;
  mutable CRITICAL_SECTION lock_;
};
