// The lock-related parts of the entity data base: CLockable, the client's view of the server-side
// edit lock of one entity with the operations that lock, unlock and read it, and the critical
// section every entity data object enters and leaves around its own data.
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
  // The answer of a failed operation, called from a catch block: a _com_error through
  // MakeKxErrorFromComError, a CGenException's code and message through MakeKxErrorText, anything
  // else the code of an unexpected error.
  HRESULT ErrorFromCurrentException();

  BYTE delayedError_ = 0;
  LONG delayedErrorCode_ = 0;
  CBstr delayedErrorText_;
};

// The client's view of the server-side edit lock of one entity, filled from the server's "LOCKED",
// "LK_USER", "LK_CLIENT_MACHINE_NAME" and "LK_LOCK_TIME_OUT" items. Every operation is given the
// server link, the entity's table name and its id; the server is reached through the link's
// ObjectLock, ObjectUnlock and IsObjectLocked. The operations live with the connection layer
// (connection/lockable_operations.cpp) because they speak through the server link.
//
// The lock is "mine and fresh" when it is locked, not held by another, its lock user equals the
// session's user name (without regard to case) and fewer than time-out x 3600 seconds have passed
// since the answer was read (platform clock). Entities of the table "CONDITION" are never locked;
// for "CUSTOMIZATION" a lock answer carries no data. Tables are compared without regard to case.
//
// Failures are answered as HRESULTs with error information made by the CBase builders (so an
// entity's error names its own source); a _com_error of the transport or of the session check is
// caught in every operation. No lock of its own: the caller holds the entity's lock.
class CLockable : public CBase {
 public:
  CLockable() = default;
  ~CLockable() override;

  bool IsLocked() const { return locked_; }
  const CBstr& LockUser() const { return lockUser_; }
  const CBstr& LockMachine() const { return clientMachineName_; }
  bool IsHeldByAnother() const { return heldByAnother_; }
  LONG LockTimeOutHours() const { return lockTimeOut_; }
  LONGLONG LockReadTime() const { return readTime_; }  // seconds since 1970-01-01 UTC

  // Locks on the server unless the lock is already mine and fresh (then S_OK, nothing sent):
  // sends lockRequest with ObjectLock and reads the answer (ParseLockState). outData gets the
  // entity's current data record of a granted lock.
  virtual HRESULT LockObject(const CRemApiLinkXPtr& link, const CBstr& table, const VARIANT& id, CBstr& outData,
                             const CBstr& lockRequest);
  // Releases the lock: S_OK, 1 when nothing was locked. A lock held by another is forgotten
  // without a request unless it is the session user's and still within its time-out.
  virtual HRESULT UnLockObject(const CRemApiLinkXPtr& link, const CBstr& table, const VARIANT& id);
  // Refreshes (RefreshLockState), then answers locked; E_POINTER for a null out.
  virtual HRESULT get_IsLocked(VARIANT_BOOL* locked, const CRemApiLinkXPtr& link, const CBstr& table,
                               const VARIANT& id);
  // Copies the lock user and machine, refreshes, copies them again: a failed refresh still leaves
  // the last known texts in the outputs.
  virtual HRESULT GetLockUserAndMachine(CBstr& user, CBstr& machine, const CRemApiLinkXPtr& link,
                                        const CBstr& table, const VARIANT& id);
  // GetLockUserAndMachine as new BSTRs the caller owns; both null on failure, E_POINTER for a
  // null out.
  virtual HRESULT GetLockParams(BSTR* user, BSTR* machine, const CRemApiLinkXPtr& link, const CBstr& table,
                                const VARIANT& id);
  // 1 when the lock is mine and fresh, else 0. Anything raised on the way answers 1 (and is
  // logged), so that a post that unlocks afterwards still releases the server's lock.
  virtual LONG IsLockedByMe(const CRemApiLinkXPtr& link);
  // Unless the lock is mine and fresh, replaces the state with the server's (IsObjectLocked);
  // the time-out becomes 0, so a later LockObject asks the server again.
  virtual HRESULT RefreshLockState(const CRemApiLinkXPtr& link, const CBstr& table, const VARIANT& id);

  // Clears held by another, lock user, client machine and time-out (locked is the caller's).
  void ResetLockState();
  // False for "CONDITION" and while the lock is mine and fresh; true otherwise (also when the
  // session's user cannot be read).
  bool IsLockStale(const CBstr& table, const CRemApiLinkXPtr& link);
  // Sends request with ObjectLock; answer gets the reply. Server error 10750 becomes 10750 "The
  // object does not exists."; any other failure the entity's error with the server's text.
  HRESULT SendObjectLock(const CRemApiLinkXPtr& link, const CBstr& request, CBstr& answer);
  // Reads a lock answer's item table + "_" + key (the number when the id's text is an extensible
  // id, else that text) into the state and the read time. Granted: S_OK and, but for
  // "CUSTOMIZATION", outData := the item table + "_" + key + "_DATA". Refused: locked and held by
  // another, error 10720 "The Object is locked by : <user>". An answer without that item leaves
  // the state as it was and fails with E_UNEXPECTED.
  HRESULT ParseLockState(const CBstr& answer, const CBstr& table, const VARIANT& id, CBstr& outData);

 protected:
  bool locked_ = false;
  CBstr lockUser_;
  CBstr clientMachineName_;
  bool heldByAnother_ = false;
  LONG lockTimeOut_ = 0;  // hours
  LONGLONG readTime_ = 0;

 private:
  // The "mine and fresh" rule; raises what reading the session's user name raises.
  bool IsMineAndFresh(const CRemApiLinkXPtr& link) const;
  // E_INVALIDARG "The object's id is empty." for an id without text.
  HRESULT IdWithoutText();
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
