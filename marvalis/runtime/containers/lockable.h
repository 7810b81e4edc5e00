// The lock-related parts of the entity data base: CLockable's own members (filled by the entity
// framework's lock operations from the server's "LOCKED", "LK_USER", "LK_CLIENT_MACHINE_NAME" and
// "LK_LOCK_TIME_OUT" items), and the critical section every entity data object enters and leaves
// around its own data.
#pragma once

#include "kx/sync.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;
class _com_error;

// What a notification hands to OnNotify: the event number and its text.
struct CNotifyPayload {
  LONG event = 0;
  CBstr text;
};

// The root of every object-model class that talks to the server. It carries a delayed error (an
// operation that fails after its caller was answered records it; the next Post reports it) and
// the error builders every derived class shares. Each builder publishes the error as the calling
// thread's COM error information and returns the HRESULT; none throws. Derived classes override
// the builders to name their own coclass as the error's source.
class CBase {
 public:
  CBase();
  virtual ~CBase();

  // The base class ignores notifications.
  virtual LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link);
  // The HRESULT as it is (Global::MakeError).
  virtual HRESULT MakeError(LONG code, const CBstr& text, REFGUID source, REFIID iid);
  // The own-code HRESULT of code, described by the code's text.
  virtual HRESULT MakeKxErrorCode(LONG code);
  // The exception's HRESULT and description.
  virtual HRESULT MakeKxErrorFromComError(const _com_error& error);
  // The own-code HRESULT of code, described by the module's string stringId.
  virtual HRESULT MakeKxErrorId(LONG code, UINT stringId);
  // The own-code HRESULT of code, described by text.
  virtual HRESULT MakeKxErrorText(LONG code, const CBstr& text);
  // The own-code HRESULT of code, described by the module's string stringId filled with the inserts.
  virtual HRESULT MakeFormatKxErrorId(LONG code, UINT stringId, const CBstr& insert1, const CBstr& insert2);
  // The own-code HRESULT of code, described by format filled with the inserts.
  virtual HRESULT MakeFormatKxErrorText(LONG code, const CBstr& format, const CBstr& insert1, const CBstr& insert2);
  // Writes "<CBase><![CDATA[class]]></CBase>\r\n" with the object's run-time class name to the
  // debugger output.
  virtual void DebugDump();

  // The delayed error.
  bool HasDelayedError() const { return delayedError_; }
  LONG DelayedErrorCode() const { return delayedErrorCode_; }
  const CBstr& DelayedErrorText() const { return delayedErrorText_; }
  void SetDelayedError(LONG code, const CBstr& text);
  void ClearDelayedError();

 protected:
  BYTE delayedError_ = 0;
  LONG delayedErrorCode_ = 0;
  CBstr delayedErrorText_;
};

class CLockable : public CBase {
 public:
  CLockable() = default;
  ~CLockable() override;

  bool IsLocked() const { return locked_; }
  const CBstr& LockUser() const { return lockUser_; }
  const CBstr& LockMachine() const { return clientMachineName_; }

 protected:
  bool locked_ = false;
  CBstr lockUser_;
  CBstr clientMachineName_;
};

// The entity's own critical section. The entity framework takes it and leaves it on every exit
// path with a scope guard.
class CEntityDataLock {
 public:
  CEntityDataLock() { InitializeCriticalSection(&section_); }
  ~CEntityDataLock() { DeleteCriticalSection(&section_); }
  CEntityDataLock(const CEntityDataLock&) = delete;
  CEntityDataLock& operator=(const CEntityDataLock&) = delete;

  void LockData() { EnterCriticalSection(&section_); }
  void UnlockData() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};
