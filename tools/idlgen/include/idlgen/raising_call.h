// The raising call convention: calls made through KxRaising<I> (the wrappers that
// kx_add_idl(... RAISING_WRAPPERS) generates) never hand a failing HRESULT back. A negative
// HRESULT is raised as KxInterfaceError, a _com_error that also names the interface that failed
// (its IID and the object). Its error information is the object's own: the thread's error object,
// taken only when the object says through ISupportErrorInfo that it sets one for that interface.
// Any other HRESULT (S_OK, S_FALSE, ...) is returned.
//
//   try {
//     KxRaising<IKxServerApi>(api).GenericFRecCall(name, request, &reply);
//   } catch (const _com_error& error) {
//     return Global::MakeKxError(error, GUID_NULL, GUID_NULL);
//   }
#pragma once

#include "kx/comerror.h"
#include "kx/errorinfo.h"
#include "kx/oaidl.h"

template <class I>
class KxRaising;
template <class I>
KxRaising(I*) -> KxRaising<I>;

class KxInterfaceError : public _com_error {
 public:
  // Takes over the reference of `info`; holds one reference on `object` while it lives.
  KxInterfaceError(HRESULT hr, IErrorInfo* info, IUnknown* object, REFIID iid) noexcept
      : _com_error(hr, info), object_(object), iid_(iid) {
    if (object_) object_->AddRef();
  }
  KxInterfaceError(const KxInterfaceError& other) noexcept
      : _com_error(other), object_(other.object_), iid_(other.iid_) {
    if (object_) object_->AddRef();
  }
  KxInterfaceError& operator=(const KxInterfaceError& other) noexcept {
    if (this == &other) return *this;
    _com_error::operator=(other);
    if (other.object_) other.object_->AddRef();
    if (object_) object_->Release();
    object_ = other.object_;
    iid_ = other.iid_;
    return *this;
  }
  ~KxInterfaceError() override {
    if (object_) object_->Release();
  }

  // The interface whose member failed.
  const IID& InterfaceId() const noexcept { return iid_; }
  // The object called, valid while this exception lives (no reference added).
  IUnknown* Object() const noexcept { return object_; }

 private:
  IUnknown* object_;
  IID iid_;
};

// The error object `object` keeps for `iid`, or null. Always empties the thread's slot when the
// object supports error information for iid, as taking it does.
inline IErrorInfo* KxTakeInterfaceErrorInfo(IUnknown* object, REFIID iid) noexcept {
  if (!object) return nullptr;
  ISupportErrorInfo* support = nullptr;
  if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))) || !support) {
    return nullptr;
  }
  HRESULT supported = support->InterfaceSupportsErrorInfo(iid);
  support->Release();
  IErrorInfo* info = nullptr;
  if (supported != S_OK || GetErrorInfo(0, &info) != S_OK) return nullptr;
  return info;
}

[[noreturn]] inline void KxRaiseInterfaceError(HRESULT hr, IUnknown* object, REFIID iid) {
  throw KxInterfaceError(hr, KxTakeInterfaceErrorInfo(object, iid), object, iid);
}

inline HRESULT KxRaiseOnFailure(HRESULT hr, IUnknown* object, REFIID iid) {
  if (hr < 0) KxRaiseInterfaceError(hr, object, iid);
  return hr;
}

template <class I>
I* KxRaisingTarget(I* target) {
  if (!target) _com_issue_error(E_POINTER);
  return target;
}
