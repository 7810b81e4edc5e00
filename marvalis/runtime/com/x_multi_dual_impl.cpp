#include "runtime/com/x_multi_dual_impl.h"

namespace {
constexpr DISPID kEntryStride = 0x10000;
}

void XMultiDualImpl::AddInterface(IDispatch* entry) {
  if (entry != nullptr) entries_.push_back(entry);
}

HRESULT XMultiDualImpl::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = entries_.empty() ? 0 : 1;
  return S_OK;
}

HRESULT XMultiDualImpl::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
  if (entries_.empty()) return E_NOTIMPL;
  return entries_.front()->GetTypeInfo(index, lcid, info);
}

HRESULT XMultiDualImpl::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (SUCCEEDED(entries_[i]->GetIDsOfNames(riid, names, count, lcid, dispids))) {
      // Only the member's DISPID carries the index; named-argument DISPIDs stay as given.
      dispids[0] += static_cast<DISPID>(i) * kEntryStride;
      return S_OK;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT XMultiDualImpl::Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepinfo, UINT* argErr) {
  if (dispid < 0) {
    HRESULT remembered = DISP_E_UNKNOWNINTERFACE;
    for (IDispatch* entry : entries_) {
      HRESULT hr = entry->Invoke(dispid, riid, lcid, flags, params, result, excepinfo, argErr);
      if (SUCCEEDED(hr)) return hr;
      if (hr != DISP_E_MEMBERNOTFOUND) remembered = hr;
    }
    return remembered;
  }
  size_t index = static_cast<size_t>(dispid / kEntryStride);
  if (index >= entries_.size()) return DISP_E_UNKNOWNINTERFACE;
  return entries_[index]->Invoke(dispid & 0xFFFF, riid, lcid, flags, params, result, excepinfo, argErr);
}

XMultiDualImpl::~XMultiDualImpl() = default;
