// TRequestMetadata: what the transport object knows about one call, built for every call and
// copied into the worker thread that runs it, so the worker never reads the object's session
// fields while the object goes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char16_t kDefaultTimeoutName[] = u"CONNECTION_TIMEOUT";
// The request counter given to the server stops here instead of wrapping.
inline constexpr int32_t kMaxRequestCounter = 1000000000;

struct TRequestMetadata {
  std::u16string RequestId;    // a fresh GUID in registry form without the braces (36 characters)
  std::u16string RequestType;  // the server function name
  int32_t LoginSessionId = -1;  // -1 when not logged in
  std::u16string SessionText;
  int32_t ProjectSessionId = -1;  // -1 when no project is connected
  int32_t RequestCounter = 0;
  uint8_t AcceptCompressed = 0;
  uint8_t UseSecurePort = 0;  // set for the login request only
  int32_t SecurePort = 443;
  std::u16string TimeoutName = kDefaultTimeoutName;  // a name of the object's time-out list
  // One of the constant texts of ExecutionModeText, so copies of the metadata copy no text.
  std::u16string_view ExecutionMode = u"NOT_SPECIFIED";
};

// A fresh request id: "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX". Raises ETransportError when no GUID
// can be made.
std::u16string NewRequestId();
// The text of an execution mode: 0 "NOT_SPECIFIED", 1 "INTERACTIVE", 2 "NON_INTERACTIVE";
// another number raises ETransportError (the object only ever holds these three). The texts are
// constants that live as long as the program.
std::u16string_view ExecutionModeText(int mode);
// The counter of the next request: one more, stopping at kMaxRequestCounter.
int32_t NextRequestCounter(int32_t current);
