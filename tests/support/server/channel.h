// One accepted connection of the test server, plain or TLS. Reads and writes wait in short
// steps and give up as soon as the server stops or the connection is dropped, so no server thread
// blocks for long on a silent or slow client.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace kxtest {

class Channel {
 public:
  virtual ~Channel() = default;
  // Completes the TLS handshake (plain channels have none). False when it failed.
  virtual bool Handshake() { return true; }
  // Up to n bytes; 0 on an orderly close by the peer, -1 on an error, a stop or a drop.
  virtual long Read(char* buffer, size_t n) = 0;
  virtual bool WriteAll(const char* data, size_t n) = 0;
  virtual bool HasBufferedInput() const { return false; }
  // The one-line subject of a client certificate that verified; empty when there is none.
  virtual std::string PeerSubject() const { return {}; }
  virtual bool IsTls() const { return false; }
  // The negotiated protocol, e.g. "TLSv1.3"; empty on a plain channel.
  virtual std::string ProtocolVersion() const { return {}; }
  int Fd() const { return fd_; }
  // The server is stopping or the connection was dropped: every wait ends.
  bool Cancelled() const { return stop_.load() || dropped_.load(); }

 protected:
  Channel(int fd, const std::atomic<bool>& stop, const std::atomic<bool>& dropped)
      : fd_(fd), stop_(stop), dropped_(dropped) {}

  int fd_;
  const std::atomic<bool>& stop_;
  const std::atomic<bool>& dropped_;
};

// The descriptor stays owned by the caller; the channel never closes it.
std::unique_ptr<Channel> MakePlainChannel(int fd, const std::atomic<bool>& stop,
                                          const std::atomic<bool>& dropped);
std::unique_ptr<Channel> MakeTlsChannel(SSL_CTX* context, int fd, const std::atomic<bool>& stop,
                                        const std::atomic<bool>& dropped);

// Sets the receive and send time-outs that pace the channel's waiting steps.
void SetSocketStepTimeouts(int fd);

}  // namespace kxtest
