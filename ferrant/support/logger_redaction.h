// The logger's one redaction step. Every message passes through it before it is written, so no
// secret reaches a log file whichever part of the transport logs it. Written as "***":
//  - values of record items named as secrets, in any record form and at any nesting depth:
//    names holding "PASSW" or "PSWRD" (PASSWORD, US_PASSWORD, PASSW, AdminPassword, OLD_PASSWORD,
//    ProxyAuthPswrd, ...), US_DOM_AUTH, and names holding "SESSION_KEY" or "LS_KEY"
//    (LOGIN_SESSION_KEY, SRC_LS_KEY); the same names followed by "=";
//  - the session text of a request: item "4" when its typed value is of type "conststr"
//    (the type prefix is kept: 0:conststr:***);
//  - Authorization and Proxy-Authorization header values, and every cookie value of Cookie and
//    Set-Cookie headers (cookie names and attributes stay);
//  - every occurrence of a registered secret text (session texts and keys that answers carry).
#pragma once

#include <string>
#include <string_view>

std::u16string RedactSecrets(std::u16string_view text);

// Registers a text that must never appear in the log (e.g. a session text received from the
// server). Texts shorter than 4 characters are ignored; the oldest are dropped beyond 64.
void RegisterLogSecret(std::u16string_view secret);
void ForgetLogSecret(std::u16string_view secret);
