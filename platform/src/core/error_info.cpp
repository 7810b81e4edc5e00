// The error object of CreateErrorInfo and the per-thread error-information slot.
#include "kx/errorinfo.h"

#include <atomic>
#include <new>

#include "kx/bstr.h"

namespace {

BSTR CopyOrNull(LPCOLESTR text) { return text ? SysAllocString(text) : nullptr; }

// The copy is made before the old value is freed, so a failure keeps the old value and a field can
// be set from its own text. Null clears the field.
HRESULT Replace(BSTR& field, LPOLESTR text) {
  BSTR fresh = CopyOrNull(text);
  if (text && !fresh) return E_OUTOFMEMORY;
  SysFreeString(field);
  field = fresh;
  return S_OK;
}

// The caller gets a copy of its own to free. An unset field is a success with a null BSTR, not an
// error.
HRESULT HandOut(BSTR field, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (field && !(*out = SysAllocStringLen(field, SysStringLen(field)))) return E_OUTOFMEMORY;
  return S_OK;
}

// Both interfaces share one object and one reference count, so a reference taken through either
// keeps the whole object alive.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown is answered through the IErrorInfo base each time, because COM clients compare
    // IUnknown pointers to tell whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == IID_IErrorInfo)
      *out = static_cast<IErrorInfo*>(this);
    else if (iid == IID_ICreateErrorInfo)
      *out = static_cast<ICreateErrorInfo*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    // The count is kept in a local because the member is gone after delete.
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_INVALIDARG;
    *guid = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return HandOut(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return HandOut(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return HandOut(help_file_, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (!out) return E_INVALIDARG;
    *out = help_context_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID guid) override {
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR text) override { return Replace(source_, text); }
  HRESULT SetDescription(LPOLESTR text) override { return Replace(description_, text); }
  HRESULT SetHelpFile(LPOLESTR text) override { return Replace(help_file_, text); }
  HRESULT SetHelpContext(DWORD context) override {
    help_context_ = context;
    return S_OK;
  }

 private:
  // Private, so outside code cannot delete the object and has to go through Release.
  ~ErrorObject() {
    SysFreeString(source_);
    SysFreeString(description_);
    SysFreeString(help_file_);
  }

  // Starts at 1: that reference belongs to whoever called CreateErrorInfo.
  std::atomic<ULONG> references_{1};
  GUID guid_ = GUID_NULL;
  BSTR source_ = nullptr;
  BSTR description_ = nullptr;
  BSTR help_file_ = nullptr;
  DWORD help_context_ = 0;
};

// The slot releases what it still holds when its thread ends.
struct Slot {
  IErrorInfo* info = nullptr;
  ~Slot() {
    if (info) info->Release();
  }
};
// One per thread, so an error set on one thread is not seen by another.
thread_local Slot t_slot;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (!out) return E_INVALIDARG;
  auto* object = new (std::nothrow) ErrorObject();
  *out = object;
  return object ? S_OK : E_OUTOFMEMORY;
}

// The slot takes a reference of its own. AddRef comes before the Release of the old object, which
// may be the same one and would otherwise be destroyed when the slot held its last reference. Null
// empties the slot.
HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  if (info) info->AddRef();
  IErrorInfo* previous = t_slot.info;
  t_slot.info = info;
  if (previous) previous->Release();
  return S_OK;
}

// The slot's reference moves to the caller, who must release it, and the slot is left empty. A
// second call therefore gives S_FALSE, which still passes SUCCEEDED.
HRESULT GetErrorInfo(ULONG, IErrorInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = t_slot.info;
  t_slot.info = nullptr;
  return *info ? S_OK : S_FALSE;
}
