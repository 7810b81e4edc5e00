// The session check that guards every call made with the session-check flag: the object must be
// logged in, not disconnected, and not idle beyond the limit the login answer gave.
#pragma once

#include <cstdint>

#include "kx/types.h"

inline constexpr char16_t kSessionDisconnectedMessage[] =
    u"Your Zenthra session has been disconnected. Contact your system administrator for more information.";
// The code of the plain "not logged in" failure.
inline constexpr HRESULT kNotLoggedInCode = 1001;

// What the idle check reads. Tick counts are milliseconds of the platform clock.
struct TSessionActivity {
  int64_t LastActionTick = 0;   // when the last request was sent
  int64_t PingInterval = 0;     // from the login answer
  int64_t OnlyPingTimeout = 0;  // inactivity limit from the login answer; 0 or less: none
  bool KeepConnection = false;  // the client asked to keep the session while idle
};

// Raises, in this order:
//   login session id -1                  EOleException with the message above and 1001 (logged
//                                        as an error);
//   disconnected with 0x80040435         EDisconnectedByAdminError;
//   disconnected with 0x80040436         EProxyTimeoutError;
//   disconnected with another non-zero   EOleException with the message and that code;
//   idle: now - last action > ping interval + limit (signed 64-bit), keep-connection off and a
//   positive limit                       EDisconnectedByAdminError.
void CheckSessionState(int32_t loginSessionId, bool disconnected, HRESULT disconnectCode,
                       const TSessionActivity& activity, int64_t now);
