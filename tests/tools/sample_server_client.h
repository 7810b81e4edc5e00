// A small client of the sample server for its tests: request records built and signed with the
// test server's wire helpers, posted with libcurl, and answers read packet by packet.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/server/field_record.h"
#include "support/server/wire_protocol.h"

namespace kxsampletest {

struct HttpResult {
  long status = 0;
  std::string body{};
  std::string error{};  // libcurl's text when the exchange failed
};

// Requests over plain HTTP or HTTPS; HTTPS trusts the given CA certificate (PEM), by default
// the test CA of this process.
HttpResult HttpGet(const std::string& url, const std::string& caPem = {});
HttpResult HttpPost(const std::string& url, const std::string& body, const std::vector<std::string>& headers);

// The answer as a client reads it: the final packet of the body and its answer record.
struct Answer {
  bool readable = false;
  std::string problem{};                                       // why it is not readable
  std::vector<std::pair<std::string, std::string>> pairs{};  // of the final packet's header
  bool signatureValid = false;
  std::string payload{};
  long long code = 0;
  std::string message{};
  std::vector<kxtest::TypedItem> outs{};  // the items before the four of the error part
};
Answer ReadAnswer(const std::string& body);

struct Call {
  std::string function{};
  std::string requestId = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
  long long sessionId = -1;
  std::string sessionText{};
  long long projectSessionId = -1;
  std::vector<kxtest::TypedItem> arguments{};  // arguments, then out templates
};

// The request record of a call, as the transport writes one.
std::string RequestRecord(const Call& call);
// Posts the call to the entry point, signed; the answer read (problem set when HTTP failed).
Answer Post(const std::string& entryUrl, const Call& call);

// An argument item as the transport writes a text argument: "0:conststr:<text>".
kxtest::TypedItem Text(std::string text);
// The value of a named item of the first record of the text; empty when missing.
std::string RecordValue(const std::string& recordText, const std::string& name);

}  // namespace kxsampletest
