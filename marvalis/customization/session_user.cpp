/*
 * Reads the user's identity and yes/no login parameters from the session behind a link; a missing
 * session raises an exception for the identity but merely answers false for a parameter.
 */
#include "customization/session_user.h"

#include "KxAPIOLELib_fwd.h"
#include "connection/user_session.h"
#include "runtime/errors/gen_exception.h"

namespace Global {

CSessionUser SessionUserOf(const CRemApiLinkXPtr& link) {
  CKxUserSession* session = link.UserSession();
  if (!session) throw CGenException(KxOLE_DBNOTCONNECTED, u"Project is not connected.");
  CSessionUser user;
  user.name = session->UserName();  // raises 1021 without login info
  user.groupMask = session->Group();
  return user;
}

bool IsLoginParameterYes(const CRemApiLinkXPtr& link, const WCHAR* name) {
  CKxUserSession* session = link.UserSession();
  if (!session) return false;
  CBstr value;
  // A parameter that cannot be found also counts as not set.
  return session->TryGetParameterValue(CBstr(name), value) && value.CompareNoCase(u"Y") == 0;
}

}  // namespace Global
