// XMultiDualImpl: the single IDispatch of an object with several dual interfaces. Names are
// resolved by asking the registered interfaces in registration order; the DISPID handed out
// carries the index of the interface that knew the name in its high 16 bits and that
// interface's own DISPID in its low 16 bits, so Invoke goes straight to the right interface.
// Negative (standard) DISPIDs are offered to every interface in turn. An interface routed this
// way therefore needs member DISPIDs below 0x10000: a larger one resolves to a DISPID whose high
// word names another entry.
//
// The entries are parts of the object itself and hold no references. They are registered
// during construction only; afterwards the list is only read, so no lock is needed.
#pragma once

#include <vector>

#include "kx/oaidl.h"

class XMultiDualImpl : public IDispatch {
 public:
  // A described class's primary dispatch part (kx/com/coclass.h): it answers IDispatch and
  // receives the late-bound registrations of every level.
  typedef XMultiDualImpl KxPrimaryDispatchPart;

  XMultiDualImpl() = default;
  XMultiDualImpl(const XMultiDualImpl&) = delete;
  XMultiDualImpl& operator=(const XMultiDualImpl&) = delete;

  // Appends one of the object's dual interfaces; null is ignored. The order of the calls fixes
  // the entry indexes.
  void AddInterface(IDispatch* entry);

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) override;
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepinfo, UINT* argErr) override;
  virtual ~XMultiDualImpl();

 private:
  std::vector<IDispatch*> entries_;
};
