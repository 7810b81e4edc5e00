/*
 * Fills a transport object's properties from one settings section and stores the effective values
 * again. LoadClientSettings drives the work: helpers load the proxy, the basic-authorisation
 * switches and the time-outs, and the write-back follows once loading is done, except that
 * LoadTimeouts stores its own values at once. Switch texts are kept from loading to write-back so
 * that they are stored as they were read.
 */
#include "transport/session_settings.h"

#include <climits>

#include "http/adv_http.h"
#include "kx/format.h"
#include "kx/registry.h"
#include "support/case_folding.h"
#include "support/logger.h"
#include "support/registry_settings.h"
#include "support/settings_browser_proxy.h"
#include "support/settings_password.h"
#include "support/string_methods.h"

namespace {

std::u16string Web(std::u16string_view name, std::u16string_view defaultValue) {
  return ReadKxRegistryString(kWebSection, name, defaultValue);
}

void WriteWeb(std::u16string_view name, std::u16string_view value) {
  // A failed write only means the next initialisation starts from the defaults again.
  try {
    WriteKxRegistryString(kWebSection, name, value);
  } catch (...) {
  }
}

std::u16string BrowserUserAgent() {
  std::u16string agent;
  // An empty stored agent counts as none and gives the default.
  if (RegReadString(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                    u"User Agent", agent) &&
      !agent.empty())
    return agent;
  return kDefaultUserAgent;
}

// The proxy switches as read, for the write-back. They stay empty when the proxy is locked, and
// the write-back then skips them.
struct ProxyTexts {
  std::u16string useIE, useFN, byPath;
};

// The first switch that is on wins, in the order UseFNProxy, UseIEProxy, ByPathProxy; with all
// three off, the browser's proxy for baseUrl is looked up. As UseIEProxy defaults to Y, an object
// without stored settings takes that branch.
ProxyTexts LoadProxy(TProxyProperties& proxy, std::u16string_view baseUrl) {
  ProxyTexts read;
  if (proxy.Locked) {
    LogNotice(u"Use proxy configuration set by external call (e.g. from script).");
    return read;
  }
  LogNotice(u"Read proxy configuration.");
  read.useIE = Web(u"UseIEProxy", u"Y");
  read.useFN = Web(u"UseFNProxy", u"N");
  read.byPath = Web(u"ByPathProxy", u"N");
  if (SettingIsYes(read.useFN)) {
    proxy.SetProxyInfo(Web(u"Proxy", u"localhost"), Web(u"ProxyPort", u"7777"), false);
  } else if (SettingIsYes(read.useIE)) {
    proxy.UseIEProxy();
  } else if (SettingIsYes(read.byPath)) {
    proxy.BypassProxy();
  } else {
    bool enabled = false;
    std::u16string host, sslPort, sslHost, port;
    GetBrowserProxy(baseUrl, enabled, host, sslPort, sslHost, port);
    if (enabled) proxy.SetProxyInfo(host, port, false);
  }
  return read;
}

// A mode set by a caller wins over the setting and, unless it is "do not add", turns on both
// header switches. A mode from the settings forces the header only together with
// ForceAddBasicAuthHeader: "always" alone gives add true and force false.
void LoadBasicAuth(QuillonObjectProperties& properties, TBasicAuthSetting& basicAuth) {
  std::u16string mode = Web(u"AddBasicAuthHeader", u"donotadd");
  LowerCaseInPlace(mode);
  if (!basicAuth.SetExternally) {
    if (mode == u"once")
      basicAuth.Mode = kBasicAuthOnce;
    else if (mode == u"always")
      basicAuth.Mode = kBasicAuthAlways;
    else
      basicAuth.Mode = kBasicAuthDoNotAdd;
  }
  // "once" and "always" look the same in this switch; the difference stays in basicAuth.Mode.
  properties.AddBasicAuthHeader = basicAuth.Mode != kBasicAuthDoNotAdd;
  if (basicAuth.SetExternally)
    properties.ForceBasicAuthHeader = basicAuth.Mode != kBasicAuthDoNotAdd;
  else
    properties.ForceBasicAuthHeader =
        SettingIsYes(Web(u"ForceAddBasicAuthHeader", u"N")) && basicAuth.Mode != kBasicAuthDoNotAdd;
}

}  // namespace

// Narrows the text from both ends, takes one sign and then accepts digits alone: " -15 " gives
// -15, while "12s", "-" and an empty text give the default.
int SettingNumber(std::u16string_view text, int defaultValue) {
  size_t i = 0;
  while (i < text.size() && IsBlankChar(text[i])) ++i;
  size_t end = text.size();
  while (end > i && IsBlankChar(text[end - 1])) --end;
  bool negative = false;
  if (i < end && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i == end) return defaultValue;
  int64_t value = 0;
  for (; i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return defaultValue;
    value = value * 10 + (text[i] - u'0');
    // The sign is not applied yet, so one more than INT_MAX must pass for "-2147483648"; without a
    // minus the range test below rejects it. Leaving here also keeps a long row of digits from
    // overflowing the 64-bit value.
    if (value > static_cast<int64_t>(INT_MAX) + 1) return defaultValue;
  }
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return defaultValue;
  return static_cast<int>(value);
}

// The whole text must match, so "Yes" and " Y" count as no.
bool SettingIsYes(std::u16string_view text) { return text == u"Y" || text == u"y"; }

// A stored "10" is raised to 40 and written back, so the next load reads 40; a stored "abc" for
// CONNECTION_TIMEOUT gives 120.
std::vector<std::u16string> LoadTimeouts() {
  std::vector<std::u16string> lines;
  for (const TTimeoutDefault& entry : kTimeoutDefaults) {
    const std::u16string defaultText = KxFormat(u"%d", entry.Seconds);
    int seconds = SettingNumber(Web(entry.Name, defaultText), entry.Seconds);
    if (seconds < kMinimumTimeoutSeconds) seconds = kMinimumTimeoutSeconds;
    const std::u16string value = KxFormat(u"%d", seconds);
    lines.push_back(std::u16string(entry.Name) + u"=" + value);
    WriteWeb(entry.Name, value);
  }
  return lines;
}

void LoadClientSettings(QuillonObjectProperties& properties, TBasicAuthSetting& basicAuth, std::u16string_view baseUrl) {
  LogDebug(u"[TQuillonComObject.Init_Client]");
  // The setting is a switch: "0" selects the built-in agent and any other text the browser's, but
  // the text itself is not used as the agent.
  const std::u16string agent = Web(u"USER_AGENT", u"0");
  properties.UserAgent = agent == u"0" ? std::u16string(kDefaultUserAgent) : BrowserUserAgent();

  const ProxyTexts proxyRead = LoadProxy(properties.Proxy, baseUrl);

  properties.AcceptCompressedResponse = SettingIsYes(Web(u"AcceptCompressedResponse", u"Y"));
  // Login copies this switch into its metadata, so a login mode that wants the secure port has to
  // set it after the initialisation.
  properties.UseSecurePort = false;
  properties.SecurePort = 443;
  // Both dialog settings are kept as text, so the write-back stores what was read and not a
  // normalised Y or N.
  const std::u16string openIIS = Web(u"OpenIISDialog", u"Y");
  const std::u16string openProxy = Web(u"OpenProxyDialog", u"Y");
  properties.WebServ.OpenIISDialog = SettingIsYes(openIIS);
  properties.Proxy.OpenProxyDialog = SettingIsYes(openProxy);

  if (properties.Proxy.CredentialsLocked) {
    LogNotice(u"Use proxy credentials configuration set by external call (e.g. from script).");
  } else {
    LogNotice(u"Read proxy credentials configuration.");
    properties.Proxy.SetProxyLoginInfo(Web(u"ProxyDomain", u""), Web(u"ProxyAuthUser", u""), false,
                                       UnscrambleStoredPassword(Web(u"ProxyAuthPswrd", u"")));
    // The log gets a fixed mask, which does not reveal the password's length either.
    LogNotice(KxFormat(u"Proxy credentials are : UserName=%s, Password=%s", properties.Proxy.UserName.c_str(),
                       u"******"));
  }

  if (properties.WebServ.Locked) {
    LogNotice(u"Use server credentials configuration set by external call (e.g. from script).");
  } else {
    properties.WebServ.SetLoginInfo(Web(u"IISDomain", u""), Web(u"IISAuthUser", u""), false,
                                    UnscrambleStoredPassword(Web(u"IISAuthPswrd", u"")));
    LogNotice(KxFormat(u"Server credentials loaded from registry:UserName=%s,Password=%s",
                       properties.WebServ.UserName.c_str(), u"*******"));
  }

  LoadBasicAuth(properties, basicAuth);
  properties.TimeOuts = LoadTimeouts();

  // The lock tests are repeated for the write-back: without them, values a caller configured for
  // this object would become the stored settings of later ones.
  if (!properties.Proxy.CredentialsLocked) {
    WriteWeb(u"ProxyAuthUser", properties.Proxy.UserName);
    WriteWeb(u"ProxyAuthPswrd", ScrambleStoredPassword(properties.Proxy.Password));
  }
  if (!properties.Proxy.Locked) {
    WriteWeb(u"ProxyPort", properties.Proxy.Port);
    WriteWeb(u"Proxy", properties.Proxy.Host);
    WriteWeb(u"UseIEProxy", proxyRead.useIE);
    WriteWeb(u"UseFNProxy", proxyRead.useFN);
    WriteWeb(u"ByPathProxy", proxyRead.byPath);
  }
  if (!properties.WebServ.Locked) {
    WriteWeb(u"IISAuthUser", properties.WebServ.UserName);
    WriteWeb(u"IISAuthPswrd", ScrambleStoredPassword(properties.WebServ.Password));
  }
  // These last three values are stored whatever a caller has locked.
  WriteWeb(u"OpenIISDialog", openIIS);
  WriteWeb(u"OpenProxyDialog", openProxy);
  WriteWeb(u"LastConnection", baseUrl);
}
