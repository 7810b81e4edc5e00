/*
 * Records which proxy a transport object uses and with which credentials. Values from a caller
 * take precedence over values from the settings through two separate locks, one for the proxy and
 * one for its credentials. The setters honour their own lock, while switching to the browser's
 * proxy or to none is refused when either is set.
 */
#include "http/proxy_properties.h"

#include "kx/format.h"
#include "support/logger.h"
#include "support/string_methods.h"
#include "http/web_serv_properties.h"

void TProxyProperties::SetProxyInfo(std::u16string_view host, std::u16string_view port, bool external) {
  if (external || !Locked) {
    Host.assign(host);
    Port.assign(port);
    // Only an external call with a host locks. An external call with an empty host releases the
    // lock and returns the kind to IE, so later values from the settings apply again.
    Locked = external && !host.empty();
    Kind = host.empty() ? TKeyGetProxy::IE : TKeyGetProxy::FN;
    LogNotice(KxFormat(u"[TProxyProperties.SetProxyInfo] proxy = %s, port = %s", Host.c_str(), Port.c_str()));
  } else {
    LogNotice(KxFormat(u"[TProxyProperties.SetProxyInfo] Ignored. ProxyType = %d, locked = %s, external = %s",
                       static_cast<int>(Kind), BoolToYN(Locked), BoolToYN(external)));
  }
}

void TProxyProperties::SetProxyLoginInfo(std::u16string_view user, std::u16string_view password, bool external) {
  if (external || !CredentialsLocked) {
    UserName.assign(user);
    Password.assign(password);
    // As with the host, an external call with an empty user clears the credentials and releases
    // their lock.
    CredentialsLocked = external && !user.empty();
    LogNotice(KxFormat(u"[TProxyProperties.SetProxyLoginInfo] UserName = %s, Passord = %s", UserName.c_str(),
                       u"******"));
  } else {
    LogNotice(KxFormat(u"[TProxyProperties.SetProxyLoginInfo] Ignored. locked = %s, external = %s",
                       BoolToYN(CredentialsLocked), BoolToYN(external)));
  }
}

// Here the password comes last, after the flag. The three-argument overload takes user and
// password first, so leaving out the final argument would pass the domain as the user and the user
// as the password.
void TProxyProperties::SetProxyLoginInfo(std::u16string_view domain, std::u16string_view user, bool external,
                                         std::u16string_view password) {
  SetProxyLoginInfo(QualifiedUserName(domain, user), password, external);
}

void TProxyProperties::UseIEProxy() {
  if (Locked || CredentialsLocked) {
    LogNotice(KxFormat(u"[TProxyProperties.UseIEProxy] Ignored. ProxyType = %d", static_cast<int>(Kind)));
    return;
  }
  LogNotice(u"[TProxyProperties.UseIEProxy]");
  Kind = TKeyGetProxy::IE;
}

void TProxyProperties::BypassProxy() {
  if (Locked || CredentialsLocked) {
    LogNotice(KxFormat(u"[TProxyProperties.BypassProxy] Ignored. ProxyType = %d", static_cast<int>(Kind)));
    return;
  }
  LogNotice(u"[TProxyProperties.BypassProxy]");
  Kind = TKeyGetProxy::ByPass;
}

std::u16string TProxyProperties::ProxyText() const {
  if (Kind != TKeyGetProxy::FN) return {};
  // "-1" is the initial value of Port and counts as no port: host "proxy" gives "proxy" with "-1"
  // and "proxy:8080" with "8080".
  if (Port.empty() || Port == u"-1") return Host;
  return Host + u":" + Port;
}
