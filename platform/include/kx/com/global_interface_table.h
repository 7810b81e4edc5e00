// The Global Interface Table: a process-wide table that hands out a cookie for an interface
// pointer, so another thread (or module) can get the interface back by the cookie. Without
// apartments nothing is marshaled: the table keeps a reference to the interface and answers
// GetInterfaceFromGlobal with QueryInterface on it, from any thread. Create it with
// CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, ...); every
// creation answers the one table of the process.
#pragma once

#include "kx/com/com_base.h"

inline constexpr IID IID_IGlobalInterfaceTable = {0x00000146, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
struct IGlobalInterfaceTable : public IUnknown {
  // E_INVALIDARG for a null interface or cookie; the failure of QueryInterface(iid) on it when
  // it does not implement iid.
  virtual HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) = 0;
  // E_INVALIDARG for a cookie that is not registered (any more).
  virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
  virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** out) = 0;
};
KX_DECLARE_IID(IGlobalInterfaceTable, IID_IGlobalInterfaceTable);

inline constexpr CLSID CLSID_StdGlobalInterfaceTable = {0x00000323, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The free-threaded marshaler: an object, aggregated under `outer` (its inner unknown is returned
// in *marshaler), that answers IMarshal. Objects are never marshaled here, so its presence only
// says "no marshaling needed"; IMarshal has no members to call.
HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler);
