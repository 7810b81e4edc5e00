// Connection-point interfaces (outgoing interfaces of an object), IEnumVARIANT and IMarshal.
#pragma once

#include "kx/com/com_base.h"
#include "kx/oaidl.h"

// Declares the contracts through which a client finds an object's outgoing interfaces and hooks a
// sink to one. The client queries the object for its container, gets a connection point by IID or
// by enumeration, passes its sink to Advise and keeps the cookie for Unadvise. The point and its
// container name each other in their signatures, hence the forward declarations.
struct IConnectionPoint;
struct IConnectionPointContainer;

struct CONNECTDATA {
  // In an entry filled by IEnumConnections::Next this pointer carries a reference, which the
  // caller must release.
  IUnknown* pUnk;
  DWORD dwCookie;
};
typedef CONNECTDATA* LPCONNECTDATA;

inline constexpr IID IID_IEnumConnections = {0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
struct IEnumConnections : public IUnknown {
  // Fewer items than asked for is not a failure: with 3 left and count 10, fetched is 3 and the
  // result S_FALSE, which SUCCEEDED accepts.
  virtual HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** out) = 0;
};
KX_DECLARE_IID(IEnumConnections, IID_IEnumConnections);

inline constexpr IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
struct IConnectionPoint : public IUnknown {
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
  // The connection holds a reference on the sink until Unadvise gets this cookie, so a sink that
  // also owns the source forms a cycle that only Unadvise breaks.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** out) = 0;
};
KX_DECLARE_IID(IConnectionPoint, IID_IConnectionPoint);

inline constexpr IID IID_IEnumConnectionPoints = {0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
struct IEnumConnectionPoints : public IUnknown {
  virtual HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** out) = 0;
};
KX_DECLARE_IID(IEnumConnectionPoints, IID_IEnumConnectionPoints);

inline constexpr IID IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
struct IConnectionPointContainer : public IUnknown {
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;
};
KX_DECLARE_IID(IConnectionPointContainer, IID_IConnectionPointContainer);

inline constexpr IID IID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
struct IEnumVARIANT : public IUnknown {
  // The caller owns the fetched values and must VariantClear each one.
  virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumVARIANT** out) = 0;
};
KX_DECLARE_IID(IEnumVARIANT, IID_IEnumVARIANT);

// There is no marshaling here (every object is called directly from any thread), so IMarshal
// carries no members: an object that answers it (the free-threaded marshaler) only says "no
// marshaling needed".
inline constexpr IID IID_IMarshal = {0x00000003, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Adds no virtual slots to IUnknown's, so only reference counting and queries work through it.
struct IMarshal : public IUnknown {};
KX_DECLARE_IID(IMarshal, IID_IMarshal);
