// The loopback test server: a real HTTP/1.1 server on 127.0.0.1 (plain or TLS) whose answers each
// test scripts, and which keeps every request it received for the test to inspect.
//
//   kxtest::TestServer server;                       // or TestServer({.tls = true})
//   server.Enqueue("/x", kxtest::HttpResponse::Text(200, "hello"));
//   ... client sends to server.BaseUrl() + "/x" ...
//   auto requests = server.Requests();               // method, path, headers, body
//
// Answers come, per request, from the queue of the request's path, else from the queue for any
// path (""), else from the handler, else a 404. Wire faults (split writes, delays, early close,
// stall) are part of the scripted answer. The destructor stops every thread promptly.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kxtest {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct HttpRequest {
  std::string method{};
  std::string target{};  // as sent: origin form "/a?b" or absolute form "http://h:1/a?b" (via proxy)
  std::string path{};    // the path of the target, without query
  std::string query{};   // the text after "?", without it
  std::string version{}; // "HTTP/1.1"
  HeaderList headers{};  // in order received, names as sent
  std::string body{};    // the body bytes, de-chunked
  bool chunked = false;          // the body came with Transfer-Encoding: chunked
  int connection = 0;            // 1-based number of the connection it came on
  int indexOnConnection = 0;     // 1-based position of the request on that connection
  bool tls = false;
  std::string clientCertificateSubject{};  // one-line subject of a verified client certificate
  std::string tlsVersion{};  // "TLSv1.2", "TLSv1.3"; empty on plain connections

  // The first header of that name (compared without regard to case).
  std::optional<std::string> Header(std::string_view name) const;
  // Every header of that name, in order.
  std::vector<std::string> HeaderValues(std::string_view name) const;
};

// One scripted answer with its wire behaviour.
struct HttpResponse {
  int status = 200;
  std::string reason{};   // empty: the usual phrase of the status
  HeaderList headers{};   // extra headers; Content-Length / Transfer-Encoding / Connection are added
  std::string body{};
  bool gzip = false;     // send the body gzip-compressed with "Content-Encoding: gzip"
  bool chunked = false;  // "Transfer-Encoding: chunked"; each write of the body is one chunk
  bool close = false;    // "Connection: close", then close the connection

  // Wire behaviour. Offsets count bytes of the body as sent (after compression; of raw when set).
  std::chrono::milliseconds delay{0};        // before the first byte of the answer
  std::vector<size_t> splitAt{};               // write the body in parts cut at these offsets
  std::chrono::milliseconds writeGap{30};    // pause between those writes, so they arrive apart
  std::optional<size_t> dropAfterBodyBytes{};  // write the head and at most this many body bytes
                                             // (no zero chunk), then close
  bool stall = false;                        // never answer; hold the connection open
  std::optional<std::string> raw{};            // write exactly these bytes instead (then close)

  static HttpResponse Text(int status, std::string body, std::string contentType = "text/plain");
  // 401 with `WWW-Authenticate: Basic realm="kxtest"`, or 407 with Proxy-Authenticate.
  static HttpResponse BasicChallenge(bool proxy = false);
  HttpResponse& With(std::string name, std::string value);
};

enum class ClientCertificateDemand { None, Optional, Required };
enum class ServerCertificate { IssuedByTestCa, SelfSigned, WrongHost, Expired };

struct ServerOptions {
  bool tls = false;
  ServerCertificate certificate = ServerCertificate::IssuedByTestCa;
  ClientCertificateDemand clientCertificate = ClientCertificateDemand::None;
  bool keepAlive = true;                  // false: every answer closes its connection
  size_t maxHeaderBytes = 64 * 1024;      // bigger request heads are answered 431 and closed
  size_t maxBodyBytes = 64 * 1024 * 1024; // bigger bodies are answered 413 and closed
  int maxConnections = 64;                // further connections are closed at once
  bool tls12Only = false;                 // offer TLS 1.2 and no later version
  uint16_t port = 0;                      // 0: the system chooses a free port
  bool keepRequests = true;               // false: Requests() stays empty (long-running servers)
};

using Handler = std::function<HttpResponse(const HttpRequest&)>;

class TestServer {
 public:
  explicit TestServer(ServerOptions options = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  uint16_t Port() const;
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>"; the test certificate names both
  // 127.0.0.1 and localhost.
  std::string BaseUrl() const;
  const ServerOptions& Options() const;

  // Scripts: a FIFO of answers for one path ("" matches every path), and a fallback handler.
  void Enqueue(std::string path, HttpResponse response);
  void SetHandler(Handler handler);
  // Answers 401 with `WWW-Authenticate: Basic realm="kxtest"` to requests without these
  // credentials; with proxy set, 407 with Proxy-Authenticate checked against Proxy-Authorization.
  void RequireBasicAuth(std::string user, std::string password, bool proxy = false);
  // The same with the Digest scheme (MD5, qop "auth"); realm "kxtest".
  void RequireDigestAuth(std::string user, std::string password, bool proxy = false);

  // Captured requests, in the order their heads and bodies were complete.
  std::vector<HttpRequest> Requests() const;
  size_t RequestCount() const;
  // True once at least n requests were captured; false when the time ran out first.
  bool WaitForRequests(size_t n, std::chrono::milliseconds timeout) const;
  void ClearRequests();
  // Connections accepted so far, and those still open.
  int ConnectionCount() const;
  int OpenConnectionCount() const;
  // Closes every open connection (stalled ones too); the server keeps listening.
  void DropConnections();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace kxtest
