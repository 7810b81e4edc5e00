// The test server speaking the transport's protocol: signed POSTs of request records to
// ".../KxAPI_GeneralWebTreatment", answered with packets scripted per named server function.
//
//   kxtest::ProtocolServer server;
//   server.Enqueue("Login", {.packets = {kxtest::FinalAnswer({kxtest::TypedItem::Str("ok")})}});
//   ... client posts to server.EntryUrl() ...
//   server.CallsOf("Login")[0].arguments ...
//
// Every final answer is kept under its request id, so a "GetProgressData" poll with that id
// gets it again (an unknown id gets a signed, empty R packet with HasProgress=N). A GET of any
// path is answered with a small page, as the client's server probe needs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/server/test_server.h"
#include "support/server/wire_protocol.h"

namespace kxtest {

inline constexpr const char* kEntryPoint = "/KxAPI_GeneralWebTreatment";

// A server call as the server understood it.
struct ServerCall {
  HttpRequest http{};
  std::string record{};        // the record bytes (the whole body, or its record part on uploads)
  bool upload = false;       // "X-KX-Content-Length" split the body into record and file
  std::string uploadedFile{};  // the bytes after the record part
  bool signatureValid = false;  // "X-KX-ID" matched the record bytes
  bool recordReadable = false;
  std::string recordError{};

  std::vector<TypedItem> items{};  // items "0", "1", ... in order
  std::string function{};          // item "0": the request type
  std::string requestId{};         // item "1"
  long long counter = 0;         // item "2"
  long long sessionId = 0;       // item "3"
  std::string sessionText{};       // item "4"
  long long projectSessionId = 0;  // item "5"
  // Items from "6" on: the arguments followed by the out templates (the record does not mark
  // where one ends and the other begins).
  std::vector<TypedItem> arguments{};

  bool IsProgressPoll() const { return function == "GetProgressData"; }
};

// A file sent after the answer record (a download).
struct Download {
  std::string bytes{};
  bool chunked = false;             // 4-byte big-endian lengths, "X-KX-Transfer-Encoding: chunked"
  std::vector<size_t> chunkSizes{};   // sizes of the chunks; what is left goes in one more chunk
  bool terminated = true;           // end with the zero-length chunk
  std::optional<std::string> recordLengthText{};  // "X-KX-Content-Length" written instead
};

// One scripted answer to a call.
struct WireAnswer {
  std::vector<Packet> packets{};
  std::optional<Download> download{};
  int httpStatus = 200;
  HeaderList headers{};  // extra HTTP headers, e.g. Set-Cookie
  bool gzip = false;

  // Wire behaviour; offsets count body bytes (after compression).
  std::chrono::milliseconds delay{0};
  bool packetPerWrite = false;  // each packet (and the file part) in its own write
  std::vector<size_t> splitAt{};  // further cuts
  std::chrono::milliseconds writeGap{30};
  std::optional<size_t> dropAfterBodyBytes{};
  bool dropInsideFinalPayload = false;  // close after the final packet's header and part of its payload
  bool stall = false;                   // never answer

  // What later "GetProgressData" polls with this call's request id get, one per poll (the last
  // one repeats). Empty: the polls get this answer's packets again, without the faults.
  std::vector<WireAnswer> polls{};

  // The body bytes as they go out (before compression).
  std::string Body() const;
  // The body offset at which the payload of the last packet of kind 'R' begins.
  std::optional<size_t> FinalPayloadOffset() const;
};

using CallHandler = std::function<WireAnswer(const ServerCall&)>;

struct ProtocolOptions {
  ServerOptions http{};
  // Answer a request whose "X-KX-ID" does not match with an error record instead of scripts.
  bool refuseBadSignatures = true;
  // For long-running servers: false keeps Calls() empty; a limit above 0 keeps the answers of
  // at most that many request ids for polls, forgetting the oldest first.
  bool keepCalls = true;
  size_t maxStoredAnswers = 0;
};

class ProtocolServer {
 public:
  explicit ProtocolServer(ProtocolOptions options = {});
  ~ProtocolServer();
  ProtocolServer(const ProtocolServer&) = delete;
  ProtocolServer& operator=(const ProtocolServer&) = delete;

  TestServer& Http() { return http_; }
  std::string BaseUrl() const { return http_.BaseUrl(); }
  // BaseUrl() + servletPath + "/KxAPI_GeneralWebTreatment".
  std::string EntryUrl(const std::string& servletPath = "/znbin/servlet/kxservlet") const;

  // Scripts per server function: a FIFO of answers, then a handler, then the defaults
  // ("PingToServer": an empty message with code 0; anything else: an error record).
  void Enqueue(const std::string& function, WireAnswer answer);
  void SetCallHandler(const std::string& function, CallHandler handler);
  // Ping answers: the message for the client, or an error code with its message.
  void EnqueuePing(const std::string& message, long long code = 0);

  std::vector<ServerCall> Calls() const;
  std::vector<ServerCall> CallsOf(const std::string& function) const;
  size_t CallCount(const std::string& function) const;
  bool WaitForCalls(const std::string& function, size_t n, std::chrono::milliseconds timeout) const;
  void ClearCalls();

  // Drops what is kept for polls.
  void ForgetStoredAnswers();

  struct State;

 private:
  // The HTTP server goes first on destruction: its threads call into the state.
  std::unique_ptr<State> state_;
  TestServer http_;
};

// The HTTP answer that puts a scripted answer on the wire (exposed for tests of the mapping).
HttpResponse ToHttpResponse(const WireAnswer& answer);

// Parses a request body into a call (signature, record, items); used by the server.
ServerCall ReadServerCall(const HttpRequest& request);

}  // namespace kxtest
