// Thread models of COM objects: how a reference count changes and which lock an object carries.
// CComMultiThreadModel: interlocked count and a real critical section, initialised by the creator
// after construction (Init), so a constructor never fails on it. CComSingleThreadModel: plain count,
// a lock that does nothing.
#pragma once

#include <mutex>

#include "kx/hresult.h"
#include "kx/types.h"

// A re-entrant lock that the object's creator initialises after construction. Lock/Unlock work
// before Init as well (the storage is always there); Init only marks the section usable, so the
// life cycle "constructed, initialised, deleted only if initialised" stays observable.
class CComCriticalSection {
 public:
  CComCriticalSection() = default;
  CComCriticalSection(const CComCriticalSection&) = delete;
  CComCriticalSection& operator=(const CComCriticalSection&) = delete;

  HRESULT Init() {
    initialized_ = true;
    return S_OK;
  }
  HRESULT Term() {
    initialized_ = false;
    return S_OK;
  }
  HRESULT Lock() {
    mutex_.lock();
    return S_OK;
  }
  HRESULT Unlock() {
    mutex_.unlock();
    return S_OK;
  }
  bool IsInitialized() const { return initialized_; }

 private:
  std::recursive_mutex mutex_;
  bool initialized_ = false;
};

// Initialised on construction: for locks that live in module or class state.
class CComAutoCriticalSection : public CComCriticalSection {
 public:
  CComAutoCriticalSection() { Init(); }
};

class CComFakeCriticalSection {
 public:
  HRESULT Init() { return S_OK; }
  HRESULT Term() { return S_OK; }
  HRESULT Lock() { return S_OK; }
  HRESULT Unlock() { return S_OK; }
  bool IsInitialized() const { return true; }
};

struct CComSingleThreadModel {
  static ULONG Increment(LONG* p) { return (ULONG)++(*p); }
  static ULONG Decrement(LONG* p) { return (ULONG)--(*p); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComSingleThreadModel ThreadModelNoCS;
};

struct CComMultiThreadModelNoCS {
  static ULONG Increment(LONG* p) { return (ULONG)__atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
  static ULONG Decrement(LONG* p) { return (ULONG)__atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

struct CComMultiThreadModel {
  static ULONG Increment(LONG* p) { return CComMultiThreadModelNoCS::Increment(p); }
  static ULONG Decrement(LONG* p) { return CComMultiThreadModelNoCS::Decrement(p); }
  typedef CComAutoCriticalSection AutoCriticalSection;
  typedef CComCriticalSection CriticalSection;
  typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

// Objects are called from any thread (there are no apartments), so the default is free-threaded.
typedef CComMultiThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;

// Holds a lock for a scope; T is anything with Lock()/Unlock().
template <class T>
class CComCritSecLock {
 public:
  explicit CComCritSecLock(T& cs) : cs_(cs) { cs_.Lock(); }
  ~CComCritSecLock() { cs_.Unlock(); }
  CComCritSecLock(const CComCritSecLock&) = delete;
  CComCritSecLock& operator=(const CComCritSecLock&) = delete;

 private:
  T& cs_;
};
