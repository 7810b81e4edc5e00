// The answers of the transport's handshake as the tests script them: a call answered with one
// text, and Login's answer with its session.
#pragma once

#include <string>

#include "support/server/protocol_server.h"

namespace kxtest {

// What GetServerSettings and Login answer in the helpers that script them.
inline constexpr char kSettingsAnswer[] = "settings-record";
inline constexpr char kLoginResponse[] = "login-response";

// A call with one text answer value.
inline WireAnswer TextAnswer(const std::string& text) { return {.packets = {FinalAnswer({TypedItem::Str(text)})}}; }

// Login's answer: the response record, the session id and text, the ping interval and the
// inactivity limit.
inline WireAnswer LoginAnswer(long long sessionId, const std::string& sessionText, long long pingInterval = 0,
                              long long onlyPingTimeout = 0) {
  return {.packets = {FinalAnswer({TypedItem::Str(kLoginResponse), TypedItem::Pint(sessionId),
                                   TypedItem::Str(sessionText), TypedItem::Pint(pingInterval),
                                   TypedItem::Pint(onlyPingTimeout)})}};
}

// A call that succeeds with no answer values (Logout).
inline WireAnswer EmptyAnswer() { return {.packets = {FinalAnswer({})}}; }

}  // namespace kxtest
