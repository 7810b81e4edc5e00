// CLoginInfo: who logged in, where, with which session credentials, and the site parameters the
// server sent with its login answer. Made by the server link's login step; the connection's shared
// context owns it. A plain data object: its texts are read and written without a lock by the
// connection's own calls, as the connection serialises its login and logout.
#pragma once

#include <map>

#include "KxAPIOLELib_fwd.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CLoginInfo {
 public:
  // loginKind: 0 an ordinary login, 1 a "super@" client type, 2 a user the server marks as system;
  // both privileged flags are set for 1 and 2. parametersText: the site parameters as field
  // records ("PARAM_NAME", "PARAM_VALUE"). lastLoginText: a record with "NUM_OF_FAILED_ATTEMPT" and
  // "LAST_SUCCESSFUL_LOGIN_DATE", kept as parameters only when the site asks to show them
  // ("DISPLAY_LAST_LOGIN_ATTEMPT" = "Y").
  CLoginInfo(const CBstr& serverAddress, const CBstr& userName, const CBstr& credential, LONG loginKind,
             DATE serverTime, const CBstr& parametersText, const CBstr& loginSessionId,
             const CBstr& loginSessionKey, const CBstr& lastLoginText);
  CLoginInfo(const CLoginInfo&) = delete;
  CLoginInfo& operator=(const CLoginInfo&) = delete;

  // The text accessors hand out the member itself.
  virtual CBstr& UserName();
  virtual CBstr Credential();
  virtual CBstr& ServerAddress();
  // The stored privileged flags by address: writing through them changes the stored flag (the
  // project connection's data constants do). A guard's raise is not seen here; the two bypass
  // accessors below answer both.
  virtual BYTE* FieldCheckBypassFlag();
  virtual BYTE* WorkflowBypassFlag();
  virtual BYTE NestingFlag();
  virtual CBstr& LoginSessionId();
  virtual CBstr& LoginSessionKey();
  virtual CBstr& ClientType();
  virtual ~CLoginInfo();
  // Empties everything but the client type.
  virtual void Clear();

  void SetNestingFlag(BYTE value) { nestingFlag_ = value; }
  // The password kept for the session (a committed password change replaces it).
  void SetCredential(const CBstr& credential) { credential_ = credential; }
  LONG LoginKind() const { return loginKind_; }
  DATE ServerTimeAtLogin() const { return serverTime_; }
  // The 64-bit tick count at construction, so that elapsed times never wrap.
  ULONGLONG LoginTick() const { return loginTick_; }

  // The parameter's value (any letter case finds it), or the empty text; returns 0.
  LONG GetParameterValue(const CBstr& name, CBstr& value) const;
  // Whether the parameter exists; value as GetParameterValue gives it.
  bool TryGetParameterValue(const CBstr& name, CBstr& value) const;
  // The site authenticates its users itself: the parameter "AUTHENTICATION" is blank or
  // "Zenthra" (any letter case).
  bool IsInternalAuthentication() const;
  // A new plain list (Global::CreatePlainList) of the parameter names, upper-cased, in name
  // order, as VT_BSTR items; the list's creation failure, E_POINTER for a null out.
  [[nodiscard]] HRESULT GetParameterNames(IList** names) const;
  // The client type, less a leading "super@", is "DZ-AUTOMATED" in any letter case.
  bool IsLegacyTestToolClient() const;

  // The stored flag is set, or a guard raised the state on the calling thread.
  bool FieldCheckBypass() const;
  bool WorkflowBypass() const;

 private:
  void ReadParameters(const CBstr& parametersText);
  void ReadLastLogin(const CBstr& lastLoginText);

  CBstr userName_;
  CBstr serverAddress_;
  BYTE fieldCheckBypassFlag_ = 0;
  BYTE workflowBypassFlag_ = 0;
  CBstr credential_;
  BYTE nestingFlag_ = 0;
  CBstr loginSessionId_;
  CBstr loginSessionKey_;
  CBstr clientType_;
  DATE serverTime_ = 0;
  ULONGLONG loginTick_ = 0;
  LONG loginKind_ = 0;
  std::map<CBstr, CBstr, CBstrLessNoCase> parameters_;  // names upper-cased
};
