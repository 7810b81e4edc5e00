// The settings of section "WEB" that the request engine reads when it opens a session, with
// their defaults. The secure choices are the defaults: the weaker ones apply only when a value
// is stored explicitly (and are then logged as warnings).
//
//   UseIntegratedAuth       text   "N"   "Y": NTLM and Negotiate may be chosen, and the user's own
//                                          logon may be sent automatically
//   AllowBasicOverHttp      text   "N"   "Y": Basic credentials may go to a server over plain HTTP
//   EnabledSecureProtocols  DWORD  absent: TLS 1.2 and 1.3; a stored DWORD names the protocols
//                                  (WINHTTP_FLAG_SECURE_PROTOCOL_*); a text value counts as absent
//   IgnoreSecurityFlags     DWORD  absent: every server-certificate check; a stored DWORD lists
//                                  the checks to skip (bit 1 host name, 2 unknown authority,
//                                  4 date, 8 usage); a text value counts as absent
#pragma once

#include "kx/types.h"

inline constexpr char16_t kWebSettingsSection[] = u"WEB";
inline constexpr char16_t kUseIntegratedAuthName[] = u"UseIntegratedAuth";
inline constexpr char16_t kUseIntegratedAuthDefault[] = u"N";
inline constexpr char16_t kAllowBasicOverHttpName[] = u"AllowBasicOverHttp";
inline constexpr char16_t kAllowBasicOverHttpDefault[] = u"N";
inline constexpr char16_t kEnabledSecureProtocolsName[] = u"EnabledSecureProtocols";
inline constexpr DWORD kDefaultSecureProtocols = 0x00000800u | 0x00002000u;  // TLS 1.2 | TLS 1.3
inline constexpr char16_t kIgnoreSecurityFlagsName[] = u"IgnoreSecurityFlags";
inline constexpr DWORD kDefaultSecurityFlags = 0;  // verify everything

struct THttpWebSettings {
  bool useIntegratedAuth = false;
  bool allowBasicOverHttp = false;
};

// Reads the two text switches ("Y" in any case turns one on).
THttpWebSettings ReadHttpWebSettings();
