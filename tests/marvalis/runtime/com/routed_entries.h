// Stand-ins for the parts of an object that XMultiDualImpl routes to: an entry answering names and
// calls from a dispatch table, as IDispatchImpl does, and an object on the stack that is only its
// routing IDispatch (no counting: the tests own both).
#pragma once

#include "idlgen/not_implemented.h"
#include "kx/dispatch/table_dispatch.h"
#include "runtime/com/x_multi_dual_impl.h"

class TableDispatch : public KxNotImplemented<IDispatch> {
 public:
  explicit TableDispatch(const KxDispTable& table) : table_(table) {}
  const KxDispTable& table() const { return table_; }
  HRESULT QueryInterface(REFIID, void** object) override { return *object = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* dispids) override {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return KxGetIDsOfNamesFromTable(table_, names, count, dispids);
  }
  HRESULT Invoke(DISPID dispid, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                 UINT* argErr) override {
    return KxInvokeFromTable(table_, this, dispid, flags, params, result, info, argErr, lcid);
  }

 private:
  const KxDispTable& table_;
};

class RoutingObject : public XMultiDualImpl {
 public:
  HRESULT QueryInterface(REFIID, void** object) override { return *object = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};
