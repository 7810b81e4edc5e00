// The object root every COM class derives from: its reference count (0 after construction), the
// outer unknown of an aggregated instance, and the object's own lock, which the creator
// initialises after construction (_AtlInitialConstruct) so that a constructor never fails.
#pragma once

#include <climits>

#include "kx/com/com_base.h"
#include "kx/com/interface_map.h"
#include "kx/com/threading_model.h"

class CComObjectRootBase {
 public:
  CComObjectRootBase() = default;
  CComObjectRootBase(const CComObjectRootBase&) = delete;
  CComObjectRootBase& operator=(const CComObjectRootBase&) = delete;

  // Overridden by classes that need two-phase construction; a failure deletes the object.
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
  HRESULT _AtlFinalConstruct() { return S_OK; }
  void _AtlFinalRelease() {}
  void SetVoid(void*) {}
  void InternalFinalConstructAddRef() {}
  void InternalFinalConstructRelease() {}

  // Calls to the controlling unknown of an aggregated instance.
  ULONG OuterAddRef() { return pOuterUnknown_->AddRef(); }
  ULONG OuterRelease() { return pOuterUnknown_->Release(); }
  HRESULT OuterQueryInterface(REFIID iid, void** out) { return pOuterUnknown_->QueryInterface(iid, out); }

  // The count a wrapper sets while it destroys the object: references taken and given back
  // during destruction (FinalRelease, members) can never bring it to 0 a second time.
  static constexpr LONG kDestroyingCount = -(INT32_MAX / 2);
  bool IsBeingDestroyed() const { return dwRef_ == kDestroyingCount; }

  LONG dwRef_ = 0;
  IUnknown* pOuterUnknown_ = nullptr;
};

// The object's lock for a scope: `ObjectLock lock(this);` inside a class.
template <class T>
class CComObjectLockT {
 public:
  explicit CComObjectLockT(T* p) : p_(p) {
    if (p_) p_->Lock();
  }
  ~CComObjectLockT() {
    if (p_) p_->Unlock();
  }
  CComObjectLockT(const CComObjectLockT&) = delete;
  CComObjectLockT& operator=(const CComObjectLockT&) = delete;

 private:
  T* p_;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  typedef ThreadModel _ThreadModel;
  typedef typename ThreadModel::AutoCriticalSection _AutoCritSec;
  typedef typename ThreadModel::CriticalSection _CritSec;
  typedef CComObjectRootEx<ThreadModel> _ThisClass;
  typedef CComObjectLockT<CComObjectRootEx<ThreadModel>> ObjectLock;

  ULONG InternalAddRef() { return ThreadModel::Increment(&dwRef_); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&dwRef_); }

  HRESULT _AtlInitialConstruct() { return critsec_.Init(); }
  ~CComObjectRootEx() {
    if (critsec_.IsInitialized()) critsec_.Term();
  }

  void Lock() { critsec_.Lock(); }
  void Unlock() { critsec_.Unlock(); }
  _CritSec& CriticalSection() { return critsec_; }

 private:
  _CritSec critsec_;
};

// Holds a reference during FinalConstruct: for classes whose FinalConstruct hands the object out
// (to an aggregated object such as the free-threaded marshaler) and gets it back.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                        \
  void InternalFinalConstructAddRef() { this->InternalAddRef(); } \
  void InternalFinalConstructRelease() { this->InternalRelease(); }

