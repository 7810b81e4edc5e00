// The locks that keep a customization root's loads apart and keep callers from a section that is
// still loading: the load semaphore (count 1; the first load in background mode takes it and the
// loader thread gives it back once its answer is read), one gate per background section ("Lists"
// and "Users"), and the groups-read signal (set once the groups were read, set for good). A
// section without a gate, and the semaphore in synchronous mode, are not waited on: waiting and
// releasing them do nothing.
//
// A gate is a manual-reset event, not a mutex: the caller's thread closes the gates before the
// loader exists and the loader opens each as its section is read, and a mutex could only be given
// back by the thread that took it. A caller waits for a section's gate; an open gate stays open,
// so "releasing" a section does nothing.
//
// Every wait is bounded by the load time-out. Waits and releases may run on any thread while
// another drops the locks (the root's project closes): a waiter keeps the handles it waits on
// alive until it is done, and after the drop nothing is waited on. The loader keeps the state it
// was started under (Hold) and opens those gates whatever a drop did meanwhile, so no waiter is
// left parked until the time-out.
//
// Lock order: a section gate or the load semaphore first, then the root's critical section (the
// commit alone waits for section gates inside it).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "customization/load_mode.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

// The handles of one Create, closed when the last holder lets go.
struct CCustomizationLoadLocksHandles {
  CCustomizationLoadLocksHandles() = default;
  ~CCustomizationLoadLocksHandles();
  CCustomizationLoadLocksHandles(const CCustomizationLoadLocksHandles&) = delete;
  CCustomizationLoadLocksHandles& operator=(const CCustomizationLoadLocksHandles&) = delete;
  HANDLE GateOf(const WCHAR* section) const;

  CustomizationLoadMode mode = CustomizationLoadMode::kSynchronous;
  DWORD timeout = 0;
  HANDLE loadSemaphore = nullptr;
  HANDLE groupsRead = nullptr;
  std::map<CBstr, HANDLE, CBstrLessNoCase> sectionGates;  // manual-reset events, set when open
};

class CCustomizationLoadLocks {
 public:
  CCustomizationLoadLocks() = default;
  ~CCustomizationLoadLocks() = default;
  CCustomizationLoadLocks(const CCustomizationLoadLocks&) = delete;
  CCustomizationLoadLocks& operator=(const CCustomizationLoadLocks&) = delete;

  // Makes the locks of the mode, replacing any made before: the semaphore and the signal, and one
  // open gate per named section. 1002 "CreateSemaphore failed." when one cannot be made; no lock
  // is kept then.
  HRESULT Create(CustomizationLoadMode mode, DWORD timeout, const std::vector<CBstr>& mutexSections);
  // Forgets every lock (closed once no waiter holds it any more).
  void Drop();

  CustomizationLoadMode Mode() const;
  // Whether the section has a gate.
  bool HasSectionMutex(const WCHAR* section) const;

  // S_OK: the section's gate is open; S_FALSE: the section has none. 1002 "Asynchronous
  // customization loading: customization in use semaphore timeout occurred." when it does not
  // open within the time-out.
  HRESULT WaitSection(const WCHAR* section);
  // Nothing to give back: S_OK for a section with a gate, S_FALSE for one without.
  HRESULT ReleaseSectionMutex(const WCHAR* section);
  // Closes (take) or opens every gate.
  void LockBackgroundSections(bool take);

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

  // The locks of one Create, kept by the loader thread for its whole run.
  class Hold {
   public:
    Hold() = default;
    void OpenGate(const WCHAR* section) const;
    void OpenGates() const;
    // Gives the semaphore back; S_FALSE without one.
    HRESULT ReleaseLoadSemaphore() const;
    bool WaitGroupsRead() const;

   private:
    friend class CCustomizationLoadLocks;
    std::shared_ptr<struct CCustomizationLoadLocksHandles> handles_;
  };
  // The current locks' Hold (an empty one after a drop).
  Hold CurrentHold() const;

 private:
  typedef CCustomizationLoadLocksHandles Handles;
  std::shared_ptr<Handles> Current() const;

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
  // Leaves what was taken to someone else to give back.
  void Keep() { held_ = false; }

 private:
  CCustomizationLoadLocks& locks_;
  DWORD milliseconds_ = 0;
  bool ownTimeout_ = false;
  bool held_ = false;
};
