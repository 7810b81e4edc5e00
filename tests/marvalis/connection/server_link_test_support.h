// Links of the server-link tests beside the fixture's: a link over the fixture's transport with a
// context of its own (as a second connection has), and a login info and a user session put into
// a link's context as the login and the project connection put them.
#pragma once

#include <string>

#include "connection/login_info.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "support/logged_in_server_link.h"

namespace servertest {

// A link bound to the transport and given a new context by KxapiInitEx.
inline CRemApiLinkXPtr NewContextLink(kxtest::LoggedInLink& transport, ILinkConnection* connection = nullptr) {
  CRemApiLinkXPtr link;
  link.BindTransport(transport.Api());
  transport.Server().Enqueue("GetServerSettings", kxtest::TextAnswer(kxtest::kSettingsAnswer));
  BSTR reply = nullptr;
  link.KxapiInitEx(kxtest::Bstr(transport.InitRecord()), &reply, connection);
  SysFreeString(reply);
  return link;
}

inline CLoginInfo* AddLoginInfo(CRemApiLinkXPtr& link, const CBstr& userName, DATE serverTime = 45000.25) {
  auto* loginInfo = new CLoginInfo(u"http://localhost/znbin", userName, u"", 0, serverTime, u"", u"31", u"s31", u"");
  link.Context()->SetLoginInfo(loginInfo);
  return loginInfo;
}

// A user session of the fixture's default project (same host, domain and project).
inline CKxUserSession* AddSession(CRemApiLinkXPtr& link, const CBstr& group = u"1",
                                  const kxtest::ServerLinkOptions& options = {}) {
  auto* session = new CKxUserSession(link.LoginInfo(), u"8", options.serverHost.c_str(), options.domain.c_str(),
                                     options.project.c_str(), u"demo_db", group, u"", false, u"");
  link.Context()->SetUserSession(session);
  return session;
}

// The HRESULT a call raises as _com_error, S_OK when it raises nothing.
template <class F>
HRESULT Raised(F&& call) {
  try {
    call();
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

}  // namespace servertest
