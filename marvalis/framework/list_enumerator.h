// The enumerator of a plain list: it holds the list and walks its positions, reading each item
// through the store at the moment it is asked, so items added meanwhile are visited (unlike the
// platform's snapshot enumerator). Its position has its own lock, so one enumerator may be
// shared by threads.
#pragma once

#include "kx/com/comptr.h"
#include "kx/com/interface_map.h"
#include "kx/com/object.h"
#include "kx/com/ocidl.h"

class _vector;

class CListEnumerator : public IEnumVARIANT, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CListEnumerator)
    COM_INTERFACE_ENTRY(IEnumVARIANT)
  END_COM_MAP()

  // A new enumerator over a list's store (owner: the list, kept with a reference) starting at
  // position, with one reference for the caller. E_OUTOFMEMORY when it cannot be made.
  [[nodiscard]] static HRESULT Create(_vector* items, IUnknown* owner, ULONG position, IEnumVARIANT** out);

  // E_POINTER for a null array, or for count > 1 with a null fetched; E_FAIL without a list;
  // S_FALSE when fewer than count came back; a failed read clears what was copied and is returned.
  HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override;
  // S_FALSE when the end is reached before count items.
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  // A new enumerator over the same list at the same position.
  HRESULT Clone(IEnumVARIANT** out) override;

 private:
  _vector* items_ = nullptr;  // the list's store
  CComPtr<IUnknown> owner_;  // keeps the list alive
  ULONG position_ = 0;
};
