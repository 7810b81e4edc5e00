// The login requests of a server link and the reading of their answers: the password login, the
// token login, the server's version verdict, the login answer that becomes the context's login
// info, and the project's data constants that the project connection applies to it.
//
// The connection calls these under its own lock (a link is not locked). A client type that
// begins with "super@" marks a privileged client: the prefix is never sent, the login kind
// records it. Passwords and session keys are never written to a log here.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CFRec;
class CRemApiLinkXPtr;

namespace Global {

// The password login. A blank user name (empty or only blanks) gives E_INVALIDARG "Empty <User
// Name> is not allowed" and nothing is sent; a blank password is sent as the scrambled empty
// text. Sends USER_NAME (as given), PASSWORD (scrambled), CLIENTTYPE (without "super@") and, when
// asked, RETRIEVE_ADDITIONAL_INFO (empty), then the version items (CRemApiLinkXPtr::Login). A
// refused login is returned and leaves the earlier login info in place; a transport failure
// raises. On success the login info is replaced and `reply` receives the answer record.
[[nodiscard]] HRESULT LoginWithPassword(CBstr& reply, BSTR password, const CRemApiLinkXPtr& link,
                                        const CBstr& serverAddress, BSTR userName, BSTR clientType,
                                        bool retrieveAdditionalInfo);

// The single-sign-on login: AUTHENTICATION_TOKEN and CLIENTTYPE (without "super@"). A blank token
// gives E_INVALIDARG "Empty <Authentication Token> is not allowed" and nothing is sent. The login
// info then has an empty credential. The answer is not handed out.
[[nodiscard]] HRESULT LoginWithToken(const CRemApiLinkXPtr& link, const CBstr& serverAddress, BSTR token,
                                     const CBstr& clientType);

// A login answer holding "ZEL_VERSION_ERROR" (whatever its value) gives 0x80047535 with message
// 676 formatted with the server address, the client's version and the answer's SITE_VERSION and
// SITE_BUILD_NUMBER (empty when absent), published as error information; otherwise S_OK.
[[nodiscard]] HRESULT CheckServerVersion(const CBstr& reply, const CBstr& serverAddress, LONG major, LONG minor,
                                         LONG minorMinor, LONG build);

// Replaces the context's login info by one made from the answer: login kind 1 for a privileged
// client, 2 when the answer's IS_SYSTEM is "Y" in any letter case, else 0; `password` becomes its
// credential; the user name is the server's form of it. A user session held by the context
// follows the new login info. Nothing without a context.
void ReadLoginReply(const CRemApiLinkXPtr& link, const CBstr& reply, const CBstr& serverAddress,
                    const CBstr& password, bool privileged);

// The client type without a leading "super@" (only at the very start, letter case as written).
CBstr StripSuperPrefix(const CBstr& clientType);
// Whether the client type begins with "super@".
bool IsPrivilegedClientType(const CBstr& clientType);

// The host of a server address: the whole address when it holds no "/"; else what follows
// "scheme://" up to the next "/" and then up to the first ":".
CBstr HostOfServerAddress(const CBstr& serverAddress);

// The project's data constants (the "DATACONST" record of the connect answer's session):
// ALLOW_LEGACY_INTEGRATION_MODE "N" (any letter case) clears the login info's first privileged
// flag; otherwise the flag is set for a privileged client (login kind 1) and left as it is for
// the others. The second privileged flag is never touched. Nothing without login info.
void ApplyDataConstants(const CFRec& dataConstants, const CRemApiLinkXPtr& link);

}  // namespace Global
