// A deliberately small HTTP client over a plain socket for the test server's self-tests: it
// shows exactly what arrived, in which reads, and whether the server closed the connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/server/test_server.h"

namespace kxtest {

struct RawResponse {
  int status = 0;
  HeaderList headers;
  std::string body;  // de-chunked
  bool chunked = false;
  std::optional<std::string> Header(std::string_view name) const;
};

class RawClient {
 public:
  explicit RawClient(uint16_t port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  bool Send(std::string_view bytes);
  // One response, framed by Content-Length or chunks (or the close); nullopt when the
  // connection ended or the time ran out before the response was whole.
  std::optional<RawResponse> ReadResponse(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Everything until the server closes; nullopt when it did not close in time.
  std::optional<std::string> ReadUntilClose(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // True when the server closed the connection within the time.
  bool ClosedByServer(std::chrono::milliseconds timeout);
  // The sizes of the reads that brought the bytes so far.
  const std::vector<size_t>& ReadSizes() const { return reads_; }

 private:
  // Reads once more into pending_; false at a close, an error or the deadline.
  bool Fill(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  bool closed_ = false;
  std::string pending_;
  std::vector<size_t> reads_;
};

}  // namespace kxtest
