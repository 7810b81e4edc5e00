// The locks that keep a customization root's loads apart and keep callers from a section that is
// still loading: the load semaphore (count 1; a load in background mode holds it from its start
// until its answer is read), one mutex per background section ("Lists" and "Users"), and the
// groups-read signal (set once the groups were read, set for good). A section without a mutex, and
// the semaphore in synchronous mode, are not waited on: waiting and releasing them do nothing.
//
// Every wait is bounded by the load time-out. Waits and releases may run on any thread while
// another drops the locks (the root's project closes): a waiter keeps the handles it waits on
// alive until it is done, and after the drop nothing is waited on.
//
// Lock order: a section mutex or the load semaphore first, then the root's critical section (the
// commit alone takes section mutexes inside it).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "customization/load_mode.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CCustomizationLoadLocks {
 public:
  CCustomizationLoadLocks() = default;
  ~CCustomizationLoadLocks() = default;
  CCustomizationLoadLocks(const CCustomizationLoadLocks&) = delete;
  CCustomizationLoadLocks& operator=(const CCustomizationLoadLocks&) = delete;

  // Makes the locks of the mode, replacing any made before: the semaphore and the signal, and one
  // mutex (not owned) per named section. 1002 "CreateSemaphore failed." when one cannot be made;
  // no lock is kept then.
  HRESULT Create(CustomizationLoadMode mode, DWORD timeout, const std::vector<CBstr>& mutexSections);
  // Forgets every lock (closed once no waiter holds it any more).
  void Drop();

  CustomizationLoadMode Mode() const;
  // Whether the section has a mutex.
  bool HasSectionMutex(const WCHAR* section) const;

  // S_OK: the section's mutex is the caller's; S_FALSE: the section has none. 1002 "Asynchronous
  // customization loading: customization in use semaphore timeout occurred." when it is not given
  // within the time-out.
  HRESULT WaitSection(const WCHAR* section);
  // S_OK, or S_FALSE for a section without mutex; 1002 "ReleaseSemaphore failed." when the caller
  // does not hold it.
  HRESULT ReleaseSectionMutex(const WCHAR* section);

  // Background mode: S_OK once the semaphore is the caller's, the time-out's 1002 otherwise.
  // Synchronous mode, or no locks: S_FALSE, nothing taken. WaitLoadSemaphoreFor waits the given
  // time instead of the load time-out.
  HRESULT WaitLoadSemaphore();
  HRESULT WaitLoadSemaphoreFor(DWORD milliseconds);
  // Gives the semaphore back (S_OK); S_FALSE when there is none to give; 1002 "ReleaseSemaphore
  // failed." when it was not taken.
  HRESULT ReleaseLoadSemaphore();

  void SetGroupsRead();
  // True once the groups were read, false when the time-out passed first or there is no signal.
  bool WaitGroupsRead();

 private:
  // The handles of one Create, closed when the last holder lets go.
  struct Handles {
    ~Handles();
    CustomizationLoadMode mode = CustomizationLoadMode::kSynchronous;
    DWORD timeout = 0;
    HANDLE loadSemaphore = nullptr;
    HANDLE groupsRead = nullptr;
    std::map<CBstr, HANDLE, CBstrLessNoCase> sectionMutexes;
  };
  std::shared_ptr<Handles> Current() const;
  static HANDLE MutexOf(const Handles& handles, const WCHAR* section);

  mutable std::mutex guard_;  // only around reading and swapping handles_
  std::shared_ptr<Handles> handles_;
};

// Holds a section's mutex for a scope; the destructor gives back what is still held, also when the
// scope is left by an exception.
class CSectionHold {
 public:
  CSectionHold(CCustomizationLoadLocks& locks, const WCHAR* section) : locks_(locks), section_(section) {}
  ~CSectionHold() {
    if (held_) (void)locks_.ReleaseSectionMutex(section_);
  }
  CSectionHold(const CSectionHold&) = delete;
  CSectionHold& operator=(const CSectionHold&) = delete;

  // WaitSection's answer.
  HRESULT Wait() {
    const HRESULT hr = locks_.WaitSection(section_);
    held_ = hr == S_OK;
    return hr;
  }
  // ReleaseSectionMutex's answer; S_FALSE when nothing is held.
  HRESULT Release() {
    if (!held_) return S_FALSE;
    held_ = false;
    return locks_.ReleaseSectionMutex(section_);
  }

 private:
  CCustomizationLoadLocks& locks_;
  CBstr section_;
  bool held_ = false;
};

// Holds the load semaphore for a scope, the same way.
class CLoadSemaphoreHold {
 public:
  explicit CLoadSemaphoreHold(CCustomizationLoadLocks& locks) : locks_(locks) {}
  CLoadSemaphoreHold(CCustomizationLoadLocks& locks, DWORD milliseconds)
      : locks_(locks), milliseconds_(milliseconds), ownTimeout_(true) {}
  ~CLoadSemaphoreHold() {
    if (held_) (void)locks_.ReleaseLoadSemaphore();
  }
  CLoadSemaphoreHold(const CLoadSemaphoreHold&) = delete;
  CLoadSemaphoreHold& operator=(const CLoadSemaphoreHold&) = delete;

  HRESULT Wait() {
    const HRESULT hr = ownTimeout_ ? locks_.WaitLoadSemaphoreFor(milliseconds_) : locks_.WaitLoadSemaphore();
    held_ = hr == S_OK;
    return hr;
  }
  HRESULT Release() {
    if (!held_) return S_FALSE;
    held_ = false;
    return locks_.ReleaseLoadSemaphore();
  }

 private:
  CCustomizationLoadLocks& locks_;
  DWORD milliseconds_ = 0;
  bool ownTimeout_ = false;
  bool held_ = false;
};
