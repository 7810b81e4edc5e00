// TProxyProperties: the proxy of one transport object and its credentials. A proxy or
// credentials a caller set ("external") lock them against the values read from the settings.
#pragma once

#include <string>
#include <string_view>

enum class TKeyGetProxy : int {
  FN = 0,      // an explicit proxy
  IE = 1,      // the browser's (the platform's) proxy settings
  ByPass = 2,  // no proxy
};

class TProxyProperties {
 public:
  TKeyGetProxy Kind = TKeyGetProxy::IE;
  std::u16string Host;
  std::u16string Port = u"-1";
  std::u16string UserName;
  std::u16string Password;
  bool Locked = false;             // proxy set from outside
  bool CredentialsLocked = false;  // proxy credentials set from outside
  bool OpenProxyDialog = false;

  void SetProxyInfo(std::u16string_view host, std::u16string_view port, bool external);
  void SetProxyLoginInfo(std::u16string_view user, std::u16string_view password, bool external);
  void SetProxyLoginInfo(std::u16string_view domain, std::u16string_view user, bool external,
                         std::u16string_view password);
  // Both are ignored while a caller's proxy or proxy credentials are in force, so that the
  // settings never override what a caller configured.
  void UseIEProxy();
  void BypassProxy();
  // host, or host:port when a port is set; empty unless the kind is FN.
  std::u16string ProxyText() const;
  void AssignTo(TProxyProperties& target) const { target = *this; }
};
