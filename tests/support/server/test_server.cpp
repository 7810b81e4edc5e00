/*
 * Runs a loopback HTTP server on one acceptor thread plus one thread per accepted connection,
 * around a shared State. Accept polls the listening socket, reaps ended connections and starts
 * Serve, which repeats ReadRequest, capture, Choose and WriteResponse until the peer, a failed
 * exchange or a stop flag ends the loop. One mutex guards scripts, auth requirements and captured
 * requests; connectionMutex guards the connection list, its descriptors and the accept count. A
 * served connection's descriptor is closed by its own Serve thread, while other threads merely
 * shut it down to wake that thread. Teardown joins the acceptor before the connection threads, so
 * the list can no longer grow.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "channel.h"
#include "gzip.h"
#include "http_auth.h"
#include "http_head.h"
#include "response_writer.h"
#include "test_pki.h"

namespace kxtest {

namespace {

// Held by unique_ptr in State's list, so the reference given to the Serve thread stays valid while
// other entries come and go. The entry is erased only after its thread was joined.
struct Connection {
  // Set back to -1 under connectionMutex once closed, which tells DropConnections and the
  // destructor to leave it alone.
  int fd = -1;
  int number = 0;
  std::atomic<bool> dropped{false};
  // Serve's last write. From then on the thread needs no lock, so it can be joined by a caller
  // that holds connectionMutex.
  std::atomic<bool> finished{false};
  std::thread thread;
};

// Closed ends the connection without an answer, since nobody is left to read one. The last three
// become 400, 431 and 413 in Serve.
enum class ReadOutcome { Ok, Closed, Malformed, HeadTooLarge, BodyTooLarge };

// Server threads never die of SIGPIPE when a client goes away mid-write (TLS writes go through
// write(2), which has no MSG_NOSIGNAL). The signal is thread-directed, so blocking it here
// leaves the rest of the test process alone.
void BlockSigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Accepts bare digits of the given base, without sign or prefix: "1a" in base 16 gives 1 * 16 + 10
// = 26. On failure out is left untouched.
bool ParseSize(std::string_view text, int base, size_t& out) {
  text = Trim(text);
  // Fifteen hexadecimal digits stay below 2^60, so neither the loop nor the later additions to a
  // body size can overflow a 64-bit size_t.
  if (text.empty() || text.size() > 15) return false;
  size_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * static_cast<size_t>(base) + static_cast<size_t>(digit);
  }
  out = value;
  return true;
}

SSL_CTX* MakeTlsContext(const ServerOptions& options) {
  const TestPki& pki = TestPki::Get();
  const CertificateAndKey* identity = &pki.Server();
  switch (options.certificate) {
    case ServerCertificate::IssuedByTestCa: break;
    case ServerCertificate::SelfSigned: identity = &pki.SelfSignedServer(); break;
    case ServerCertificate::WrongHost: identity = &pki.WrongHostServer(); break;
    case ServerCertificate::Expired: identity = &pki.ExpiredServer(); break;
  }
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // With the minimum already at TLS 1.2, this maximum leaves exactly one version to negotiate.
  if (options.tls12Only) SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
  BIO* certBio = BIO_new_mem_buf(identity->certificatePem.data(), static_cast<int>(identity->certificatePem.size()));
  X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
  BIO_free(certBio);
  BIO* keyBio = BIO_new_mem_buf(identity->privateKeyPem.data(), static_cast<int>(identity->privateKeyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  BIO_free(keyBio);
  const bool ok = cert && key && SSL_CTX_use_certificate(context, cert) == 1 &&
                  SSL_CTX_use_PrivateKey(context, key) == 1;
  // The context holds its own references to certificate and key, so the local ones are released on
  // success and failure alike. Both free functions accept null.
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) {
    SSL_CTX_free(context);
    throw std::runtime_error("test server: cannot load the server certificate");
  }
  // OpenSSL refuses to resume sessions on a server that verifies client certificates unless a
  // session id context is set. The length leaves out the terminating zero.
  static const unsigned char sessionContext[] = "kxtest";
  SSL_CTX_set_session_id_context(context, sessionContext, sizeof sessionContext - 1);
  if (options.clientCertificate != ClientCertificateDemand::None) {
    BIO* caBio = BIO_new_mem_buf(pki.ClientCaPem().data(), static_cast<int>(pki.ClientCaPem().size()));
    X509* clientCa = PEM_read_bio_X509(caBio, nullptr, nullptr, nullptr);
    BIO_free(caBio);
    // The store entry makes client certificates from this CA verify; the next call puts the CA's
    // name in the list sent to clients, from which they may pick a certificate. Each does half the
    // job.
    X509_STORE_add_cert(SSL_CTX_get_cert_store(context), clientCa);
    SSL_CTX_add_client_CA(context, clientCa);
    X509_free(clientCa);
    // Under Optional a client may send no certificate, but one that it does send must still
    // verify. Required also fails the handshake when none is sent.
    int mode = SSL_VERIFY_PEER;
    if (options.clientCertificate == ClientCertificateDemand::Required)
      mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    SSL_CTX_set_verify(context, mode, nullptr);
  }
  return context;
}

}  // namespace

struct TestServer::State {
  ServerOptions options;
  int listenFd = -1;
  uint16_t port = 0;
  SSL_CTX* tls = nullptr;
  std::atomic<bool> stop{false};
  std::thread acceptor;

  // Never held while an auth check or the handler runs. It is mutable, as are the condition
  // variable and connectionMutex, because const getters lock or wait on them.
  mutable std::mutex mutex;
  mutable std::condition_variable requestArrived;
  std::map<std::string, std::deque<HttpResponse>> queues;
  Handler handler;
  std::vector<std::shared_ptr<AuthRequirement>> auth;
  std::vector<HttpRequest> requests;

  mutable std::mutex connectionMutex;
  std::list<std::unique_ptr<Connection>> connections;
  int accepted = 0;

  void Accept();
  void Serve(Connection& connection);
  ReadOutcome ReadRequest(Channel& channel, std::string& pending, HttpRequest& out);
  HttpResponse Choose(const HttpRequest& request);
  void ReapFinished();
};

// The caller must hold connectionMutex. The join is short, because finished is set as the very
// last step of Serve.
void TestServer::State::ReapFinished() {
  for (auto it = connections.begin(); it != connections.end();) {
    if ((*it)->finished.load()) {
      (*it)->thread.join();
      it = connections.erase(it);
    } else {
      ++it;
    }
  }
}

void TestServer::State::Accept() {
  BlockSigpipe();
  while (!stop.load()) {
    pollfd p{listenFd, POLLIN, 0};
    // The 50 ms limit bounds how long a stop request can go unnoticed. Timeouts and errors alike
    // lead back to the test of the flag.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(connectionMutex);
    // Reaping comes before the limit test, so ended connections do not use up places. With
    // maxConnections at 64, a 65th is closed at once if 64 are still being served, and it does not
    // count as accepted.
    ReapFinished();
    if (static_cast<int>(connections.size()) >= options.maxConnections) {
      ::close(fd);
      continue;
    }
    SetSocketStepTimeouts(fd);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->number = ++accepted;
    Connection& ref = *connection;
    connections.push_back(std::move(connection));
    // The thread member is assigned while connectionMutex is held and joined only by this
    // acceptor, or by the destructor after the acceptor has ended. Even a Serve that returns
    // immediately therefore cannot be joined before the assignment.
    ref.thread = std::thread([this, &ref] { Serve(ref); });
  }
}

// Reads one request from pending and the channel. Bytes beyond its end stay in pending, which
// Serve keeps for the whole connection, so pipelined requests are not lost.
ReadOutcome TestServer::State::ReadRequest(Channel& channel, std::string& pending, HttpRequest& out) {
  char block[16384];
  auto fill = [&]() {
    const long got = channel.Read(block, sizeof block);
    if (got <= 0) return false;
    pending.append(block, static_cast<size_t>(got));
    return true;
  };

  // Empty lines before a request line are allowed.
  size_t headEnd;
  for (;;) {
    while (pending.rfind("\r\n", 0) == 0) pending.erase(0, 2);
    headEnd = pending.find("\r\n\r\n");
    if (headEnd != std::string::npos) break;
    // Stops a head that never ends from growing without bound. The test after the loop is needed
    // as well, because a single read can bring both the excess bytes and the terminating empty
    // line.
    if (pending.size() > options.maxHeaderBytes) return ReadOutcome::HeadTooLarge;
    if (!fill()) return ReadOutcome::Closed;
  }
  if (headEnd > options.maxHeaderBytes) return ReadOutcome::HeadTooLarge;
  std::string error;
  if (!ParseRequestHead(std::string_view(pending).substr(0, headEnd), out, error))
    return ReadOutcome::Malformed;
  pending.erase(0, headEnd + 4);

  const auto transferEncoding = out.Header("Transfer-Encoding");
  const auto contentLength = out.Header("Content-Length");
  // Decides whether an interim 100 is due. A client that sent Expect may hold its body back until
  // it sees that answer, so it must go out before any body byte is awaited.
  const bool hasBody = (transferEncoding && ContainsTokenNoCase(*transferEncoding, "chunked")) ||
                       (contentLength && *contentLength != "0");
  if (hasBody) {
    const auto expect = out.Header("Expect");
    if (expect && EqualsNoCase(*expect, "100-continue")) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      if (!channel.WriteAll(kContinue, sizeof kContinue - 1)) return ReadOutcome::Closed;
    }
  }

  // Every path through this branch returns, so a Content-Length sent along with chunked coding is
  // ignored.
  if (transferEncoding && ContainsTokenNoCase(*transferEncoding, "chunked")) {
    out.chunked = true;
    for (;;) {
      size_t lineEnd;
      while ((lineEnd = pending.find("\r\n")) == std::string::npos) {
        if (pending.size() > 1024) return ReadOutcome::Malformed;
        if (!fill()) return ReadOutcome::Closed;
      }
      std::string_view sizeLine(pending.data(), lineEnd);
      // Drops chunk extensions. For "4;x=1" the size text is "4"; without a semicolon find gives
      // npos and the whole line remains.
      sizeLine = sizeLine.substr(0, sizeLine.find(';'));
      size_t size;
      if (!ParseSize(sizeLine, 16, size)) return ReadOutcome::Malformed;
      // Checked before the chunk is read, so an announced size over the limit is refused without
      // buffering its data.
      if (out.body.size() + size > options.maxBodyBytes) return ReadOutcome::BodyTooLarge;
      pending.erase(0, lineEnd + 2);
      if (size == 0) {
        // Trailer lines, up to the empty line that ends the body.
        for (;;) {
          while ((lineEnd = pending.find("\r\n")) == std::string::npos) {
            if (pending.size() > options.maxHeaderBytes) return ReadOutcome::HeadTooLarge;
            if (!fill()) return ReadOutcome::Closed;
          }
          pending.erase(0, lineEnd + 2);
          if (lineEnd == 0) return ReadOutcome::Ok;
        }
      }
      // The data and its closing CRLF are awaited together: a chunk of size 4 needs 6 bytes in
      // pending, of which 4 go to the body and 6 are removed.
      while (pending.size() < size + 2) {
        if (!fill()) return ReadOutcome::Closed;
      }
      if (pending.compare(size, 2, "\r\n") != 0) return ReadOutcome::Malformed;
      out.body.append(pending, 0, size);
      pending.erase(0, size + 2);
    }
  }

  if (contentLength) {
    size_t length;
    if (!ParseSize(*contentLength, 10, length)) return ReadOutcome::Malformed;
    if (length > options.maxBodyBytes) return ReadOutcome::BodyTooLarge;
    while (pending.size() < length) {
      if (!fill()) return ReadOutcome::Closed;
    }
    out.body.assign(pending, 0, length);
    pending.erase(0, length);
  }
  return ReadOutcome::Ok;
}

HttpResponse TestServer::State::Choose(const HttpRequest& request) {
  std::vector<std::shared_ptr<AuthRequirement>> requirements;
  Handler fallback;
  {
    // Copying the pointers keeps the requirements alive while Check runs without the lock. They
    // are tested in the order added, and the first challenge wins before a queue is touched, so an
    // unauthorized request uses up no scripted answer.
    std::lock_guard lock(mutex);
    requirements = auth;
  }
  for (const auto& requirement : requirements) {
    if (auto challenge = requirement->Check(request)) return *challenge;
  }
  {
    std::lock_guard lock(mutex);
    // The queue of the exact path goes first, then the "" queue. An emptied queue stays in the map
    // and counts as no match.
    for (const std::string& key : {request.path, std::string()}) {
      auto it = queues.find(key);
      if (it != queues.end() && !it->second.empty()) {
        HttpResponse response = std::move(it->second.front());
        it->second.pop_front();
        return response;
      }
    }
    // The handler is copied and called after the lock is released, so it may itself call Enqueue
    // or Requests without deadlock. Its exceptions become a 500, because one leaving a thread
    // function would terminate the process.
    fallback = handler;
  }
  if (!fallback) return HttpResponse::Text(404, "no answer scripted for " + request.path);
  try {
    return fallback(request);
  } catch (const std::exception& e) {
    return HttpResponse::Text(500, std::string("handler failed: ") + e.what());
  } catch (...) {
    return HttpResponse::Text(500, "handler failed");
  }
}

void TestServer::State::Serve(Connection& connection) {
  BlockSigpipe();
  std::unique_ptr<Channel> channel =
      tls ? MakeTlsChannel(tls, connection.fd, stop, connection.dropped)
          : MakePlainChannel(connection.fd, stop, connection.dropped);
  if (channel->Handshake()) {
    std::string pending;
    int index = 0;
    while (!stop.load() && !connection.dropped.load()) {
      HttpRequest request;
      const ReadOutcome outcome = ReadRequest(*channel, pending, request);
      if (outcome == ReadOutcome::Closed) break;
      if (outcome != ReadOutcome::Ok) {
        const int status = outcome == ReadOutcome::HeadTooLarge ? 431
                           : outcome == ReadOutcome::BodyTooLarge ? 413 : 400;
        HttpResponse refusal = HttpResponse::Text(status, std::string(StatusPhrase(status)));
        // After a refusal the end of the request is unknown, so the bytes that follow cannot be
        // read as a new one. The refused request is not captured either.
        refusal.close = true;
        WriteResponse(*channel, request, refusal, options.keepAlive);
        break;
      }
      request.connection = connection.number;
      request.indexOnConnection = ++index;
      request.tls = channel->IsTls();
      request.clientCertificateSubject = channel->PeerSubject();
      request.tlsVersion = channel->ProtocolVersion();
      // Captured before an answer is chosen, so challenged requests are recorded too, and a test
      // that has received its answer finds the request already in the list.
      if (options.keepRequests) {
        std::lock_guard lock(mutex);
        requests.push_back(request);
      }
      requestArrived.notify_all();
      const HttpResponse response = Choose(request);
      if (!WriteResponse(*channel, request, response, options.keepAlive)) break;
    }
  }
  // The channel goes while its descriptor is still open, so its teardown cannot touch a number the
  // system has since given to another socket.
  channel.reset();
  {
    // Close and reset happen under one lock, so no other thread can shut down a reused descriptor
    // number.
    std::lock_guard lock(connectionMutex);
    ::close(connection.fd);
    connection.fd = -1;
  }
  // Must stay outside the lock and last: ReapFinished joins while holding connectionMutex, and
  // would deadlock with a thread still waiting for it.
  connection.finished.store(true);
}

TestServer::TestServer(ServerOptions options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = options;
  // This may throw, so it runs before the socket is opened and there is nothing to release by
  // hand.
  if (options.tls) s.tls = MakeTlsContext(options);
  s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(options.port);  // 0: the system chooses a free port
  socklen_t length = sizeof address;
  if (s.listenFd >= 0 && options.port != 0) {
    // A named port can be taken again at once after an earlier run's connections linger.
    const int on = 1;
    ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  if (s.listenFd < 0 || ::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listenFd, 64) != 0 ||
      ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The destructor does not run when a constructor throws, so the socket and TLS context are
    // released here.
    if (s.listenFd >= 0) ::close(s.listenFd);
    if (s.tls) SSL_CTX_free(s.tls);
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  }
  // getsockname has overwritten address with the bound one, which yields the real port even when 0
  // was asked for.
  s.port = ntohs(address.sin_port);
  s.acceptor = std::thread([&s] { s.Accept(); });
}

TestServer::~TestServer() {
  State& s = *state_;
  s.stop.store(true);
  ::shutdown(s.listenFd, SHUT_RDWR);  // wakes the acceptor's poll at once
  // The listening descriptor is closed only after this join, so the acceptor cannot poll a reused
  // number.
  s.acceptor.join();
  ::close(s.listenFd);
  {
    // The lock is dropped before the joins below, since each Serve thread needs it to close its
    // descriptor.
    std::lock_guard lock(s.connectionMutex);
    for (auto& connection : s.connections) {
      if (connection->fd >= 0) ::shutdown(connection->fd, SHUT_RDWR);
    }
  }
  // The threads see the stop flag within one waiting step and end; nothing else adds threads now.
  for (auto& connection : s.connections) connection->thread.join();
  if (s.tls) SSL_CTX_free(s.tls);
}

uint16_t TestServer::Port() const { return state_->port; }

std::string TestServer::BaseUrl() const {
  return std::string(state_->options.tls ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(state_->port);
}

const ServerOptions& TestServer::Options() const { return state_->options; }

void TestServer::Enqueue(std::string path, HttpResponse response) {
  std::lock_guard lock(state_->mutex);
  state_->queues[std::move(path)].push_back(std::move(response));
}

void TestServer::SetHandler(Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

void TestServer::RequireBasicAuth(std::string user, std::string password, bool proxy) {
  std::lock_guard lock(state_->mutex);
  // Requirements add up: a request must pass each one, so a proxy and a server requirement can be
  // in force together.
  state_->auth.push_back(std::make_shared<AuthRequirement>(AuthRequirement::Scheme::Basic,
                                                           std::move(user), std::move(password), proxy));
}

void TestServer::RequireDigestAuth(std::string user, std::string password, bool proxy) {
  std::lock_guard lock(state_->mutex);
  state_->auth.push_back(std::make_shared<AuthRequirement>(AuthRequirement::Scheme::Digest,
                                                           std::move(user), std::move(password), proxy));
}

std::vector<HttpRequest> TestServer::Requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

size_t TestServer::RequestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.size();
}

bool TestServer::WaitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // The predicate is tested before waiting, so requests that came earlier count. It looks at the
  // current list, so ClearRequests restarts the count, and with keepRequests off a wait for one or
  // more runs into the timeout.
  return state_->requestArrived.wait_for(lock, timeout, [&] { return state_->requests.size() >= n; });
}

void TestServer::ClearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

int TestServer::ConnectionCount() const {
  std::lock_guard lock(state_->connectionMutex);
  return state_->accepted;
}

int TestServer::OpenConnectionCount() const {
  std::lock_guard lock(state_->connectionMutex);
  int open = 0;
  // Ended entries stay in the list until the next accept reaps them, so the flag is counted rather
  // than the list size.
  for (const auto& connection : state_->connections) open += connection->finished.load() ? 0 : 1;
  return open;
}

void TestServer::DropConnections() {
  std::lock_guard lock(state_->connectionMutex);
  for (auto& connection : state_->connections) {
    if (connection->fd < 0) continue;
    // Set before the shutdown, so a thread woken by it already finds the flag and leaves its loop.
    connection->dropped.store(true);
    ::shutdown(connection->fd, SHUT_RDWR);
  }
}

}  // namespace kxtest
