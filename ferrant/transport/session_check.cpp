/*
 * Turns the session state handed in by the caller into exceptions, testing the login first, then a
 * reported disconnect, then the idle time; a normal return means that none of the tests matched.
 */
#include "transport/session_check.h"

#include "support/logger.h"
#include "support/ole_error.h"
#include "support/transport_errors.h"

void CheckSessionState(int32_t loginSessionId, bool disconnected, HRESULT disconnectCode,
                       const TSessionActivity& activity, int64_t now) {
  if (loginSessionId == -1) {
    LogError(kSessionDisconnectedMessage);
    throw EOleException(kSessionDisconnectedMessage, kNotLoggedInCode);
  }
  if (disconnected) {
    if (disconnectCode == kDisconnectedByAdminCode) throw EDisconnectedByAdminError();
    if (disconnectCode == kProxyTimeoutCode) throw EProxyTimeoutError();
    if (disconnectCode != 0) throw EOleException(kSessionDisconnectedMessage, disconnectCode);
  }
  // With an interval of 60000, a limit of 600000 and keep-connection off, an idle time of 660000
  // passes and 660001 raises.
  const int64_t idle = now - activity.LastActionTick;
  if (idle > activity.PingInterval + activity.OnlyPingTimeout && !activity.KeepConnection &&
      activity.OnlyPingTimeout > 0)
    throw EDisconnectedByAdminError();
}
