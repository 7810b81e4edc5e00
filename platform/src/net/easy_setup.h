// What an easy handle kept by a session still holds, so that the next request whose lasting
// options are the same sets only its own per-request ones instead of resetting the handle and
// setting every option again.
#pragma once

#include <curl/curl.h>

#include <string>

#include "kx/winhttp.h"

namespace kxnet {

// How the body goes out; each kind sets its own lasting options.
enum class BodyKind { kNone, kHead, kInMemory, kStreamed };

// The inputs the lasting options are functions of, beside the user agent. The TLS ones are 0 for
// a plain transfer, which sets no TLS option.
struct LastingInputs {
  std::string method;  // UTF-8
  BodyKind body = BodyKind::kNone;
  bool forbid_reuse = false;
  std::string proxy;  // "" for none
  bool secure = false;
  long verify_host = 0;
  long tls_range = 0;
  bool legacy_ciphers = false;

  bool operator==(const LastingInputs&) const = default;
};

struct EasySetup {
  enum class State {
    kFresh,  // as curl_easy_init or curl_easy_reset left it
    kKept,   // the lasting options below and nothing else a transfer of it could have left
    kDirty,  // anything else (credentials, a certificate, a failed or unusual transfer): reset it
  };
  State state = State::kFresh;

  // Lasting options (kKept): functions of these inputs only.
  LastingInputs lasting;
  std::string agent;  // apart: compared under the session's lock, copied only when it changed

  // The URL set on it (kKept), and what it was made from.
  std::u16string server;
  INTERNET_PORT port = 0;
  std::u16string object;
  DWORD flags = 0;
};

struct KeptEasy {
  CURL* handle = nullptr;
  EasySetup setup;
};

}  // namespace kxnet
