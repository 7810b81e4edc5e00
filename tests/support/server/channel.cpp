/*
 * Gives the test server one byte-stream interface over a connected socket, either plain or through
 * TLS. Blocking calls rely on the short timeouts set by SetSocketStepTimeouts: each loop wakes at
 * least once per step, looks at Cancelled, and tries again. Without those timeouts a silent peer
 * could hold a thread past a stop or drop request. A TLS channel must complete Handshake before
 * data is exchanged.
 */
#include "channel.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace kxtest {
namespace {

constexpr int kStepMilliseconds = 50;
// Bounds the handshake of a client that connects and then says nothing.
constexpr int kMaxHandshakeSteps = 200;

// An interrupted call counts as a timeout too, since repeating it is equally harmless.
bool IsStepTimeout(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

class PlainChannel : public Channel {
 public:
  PlainChannel(int fd, const std::atomic<bool>& stop, const std::atomic<bool>& dropped)
      : Channel(fd, stop, dropped) {}

  // Returns the bytes received, 0 when the peer has closed, and -1 on an error or cancellation.
  long Read(char* buffer, size_t n) override {
    while (!Cancelled()) {
      const ssize_t got = ::recv(fd_, buffer, n, 0);
      if (got >= 0) return static_cast<long>(got);
      if (!IsStepTimeout(errno)) return -1;
    }
    return -1;
  }

  bool WriteAll(const char* data, size_t n) override {
    while (n > 0) {
      if (Cancelled()) return false;
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
      // could end the whole program.
      const ssize_t sent = ::send(fd_, data, n, MSG_NOSIGNAL);
      if (sent < 0) {
        if (IsStepTimeout(errno)) continue;
        return false;
      }
      // A send may take only part of the data: if 4 of 10 bytes go out, the loop continues with
      // the remaining 6.
      data += sent;
      n -= static_cast<size_t>(sent);
    }
    return true;
  }
};

class TlsChannel : public Channel {
 public:
  TlsChannel(SSL_CTX* context, int fd, const std::atomic<bool>& stop,
             const std::atomic<bool>& dropped)
      : Channel(fd, stop, dropped), ssl_(SSL_new(context)) {
    SSL_set_fd(ssl_, fd);
    // Partial writes let WriteAll advance and check for cancellation between pieces; the moving
    // buffer mode lets a retry pass a different address.
    SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  }
  ~TlsChannel() override {
    // Close_notify is sent only on an established session, and is skipped when the channel was
    // cancelled.
    if (handshaken_ && !Cancelled()) SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }

  bool IsTls() const override { return true; }
  std::string ProtocolVersion() const override { return SSL_get_version(ssl_); }

  bool Handshake() override {
    // With a silent client each step lasts about 50 ms, so 200 steps give up after roughly 10
    // seconds.
    for (int step = 0; step < kMaxHandshakeSteps && !Cancelled(); ++step) {
      ERR_clear_error();
      const int rc = SSL_accept(ssl_);
      if (rc == 1) {
        handshaken_ = true;
        return true;
      }
      if (!Retryable(rc)) return false;
    }
    return false;
  }

  long Read(char* buffer, size_t n) override {
    while (!Cancelled()) {
      // SSL_get_error also looks at the thread's error queue, so an entry left by an earlier call
      // would distort the verdict on this one.
      ERR_clear_error();
      const int got = SSL_read(ssl_, buffer, static_cast<int>(n));
      if (got > 0) return got;
      const int error = SSL_get_error(ssl_, got);
      if (error == SSL_ERROR_ZERO_RETURN) return 0;
      if (!Retryable(got)) {
        // A peer that closes the socket without close_notify ends the connection like a close.
        return (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) ? 0 : -1;
      }
    }
    return -1;
  }

  bool WriteAll(const char* data, size_t n) override {
    while (n > 0) {
      if (Cancelled()) return false;
      ERR_clear_error();
      const int sent = SSL_write(ssl_, data, static_cast<int>(n));
      if (sent > 0) {
        data += sent;
        n -= static_cast<size_t>(sent);
        continue;
      }
      if (!Retryable(sent)) return false;
    }
    return true;
  }

  // Bytes already decrypted no longer make the socket readable, so waiting on the descriptor alone
  // would miss them.
  bool HasBufferedInput() const override { return SSL_pending(ssl_) > 0; }

  std::string PeerSubject() const override {
    X509* peer = SSL_get1_peer_certificate(ssl_);
    if (!peer) return {};
    std::string subject;
    // The verify result is also X509_V_OK when the peer sent no certificate, so the null check
    // above has to come first.
    if (SSL_get_verify_result(ssl_) == X509_V_OK) {
      BIO* bio = BIO_new(BIO_s_mem());
      X509_NAME_print_ex(bio, X509_get_subject_name(peer), 0, XN_FLAG_RFC2253);
      char* text = nullptr;
      const long size = BIO_get_mem_data(bio, &text);
      // The memory BIO's text is not null-terminated and dies with the BIO, so it is copied by
      // size before BIO_free.
      subject.assign(text, static_cast<size_t>(size));
      BIO_free(bio);
    }
    X509_free(peer);
    return subject;
  }

 private:
  // True when the failed call only timed out a waiting step and may be repeated.
  bool Retryable(int rc) const {
    const int error = SSL_get_error(ssl_, rc);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
    return error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && rc < 0 && IsStepTimeout(errno);
  }

  SSL* ssl_;
  bool handshaken_ = false;
};

}  // namespace

void SetSocketStepTimeouts(int fd) {
  timeval step{};
  // 50 ms becomes 50000 microseconds; tv_usec must stay below one million, so a step of a second
  // or more would need tv_sec.
  step.tv_usec = kStepMilliseconds * 1000;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &step, sizeof step);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &step, sizeof step);
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::unique_ptr<Channel> MakePlainChannel(int fd, const std::atomic<bool>& stop,
                                          const std::atomic<bool>& dropped) {
  return std::make_unique<PlainChannel>(fd, stop, dropped);
}

std::unique_ptr<Channel> MakeTlsChannel(SSL_CTX* context, int fd, const std::atomic<bool>& stop,
                                        const std::atomic<bool>& dropped) {
  return std::make_unique<TlsChannel>(context, fd, stop, dropped);
}

}  // namespace kxtest
