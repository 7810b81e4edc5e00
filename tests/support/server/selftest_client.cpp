/*
 * Reads HTTP responses from a blocking socket through one buffer, pending_, which Fill extends by
 * one read at a time. ReadResponse removes just the response it parsed, so bytes of a following
 * one wait there for the next call. Each reading method turns its timeout into one deadline shared
 * by all its reads. Once closed_ is set, Fill reads no more, but what is already buffered can
 * still be parsed.
 */
#include "selftest_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/server/http_head.h"

namespace kxtest {

std::optional<std::string> RawResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsNoCase(key, name)) return value;
  }
  return std::nullopt;
}

RawClient::RawClient(uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // A failed connect leaves fd_ at -1, which Connected() reports; the constructor does not throw.
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawClient::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a SIGPIPE that would end the test process.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

bool RawClient::Fill(std::chrono::steady_clock::time_point deadline) {
  if (closed_ || fd_ < 0) return false;
  // Rounds down to whole milliseconds, so less than 1 ms left counts as expired.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char block[65536];
  const ssize_t got = ::recv(fd_, block, sizeof block, 0);
  // A receive error sets closed_ just as an orderly close does, while a poll timeout above leaves
  // it unset. The callers rely on that to tell a close from a lack of time.
  if (got <= 0) {
    closed_ = true;
    return false;
  }
  reads_.push_back(static_cast<size_t>(got));
  pending_.append(block, static_cast<size_t>(got));
  return true;
}

std::optional<RawResponse> RawClient::ReadResponse(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  size_t headEnd;
  while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill(deadline)) return std::nullopt;
  }
  RawResponse response;
  std::string_view head(pending_.data(), headEnd);
  const size_t lineEnd = head.find("\r\n");
  const std::string_view statusLine = head.substr(0, lineEnd);
  // "HTTP/1.1 200" has 12 characters, with the status at positions 9 to 11. Three characters that
  // do not start with a number make stoi throw.
  if (statusLine.size() < 12) return std::nullopt;
  response.status = std::stoi(std::string(statusLine.substr(9, 3)));
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
  while (!rest.empty()) {
    const size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos)
      response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1))));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  // The head views point into pending_, so it may be erased only after the headers have been
  // copied out.
  pending_.erase(0, headEnd + 4);

  if (response.status / 100 == 1 || response.status == 204 || response.status == 304) return response;
  const auto te = response.Header("Transfer-Encoding");
  const auto cl = response.Header("Content-Length");
  // Chunked framing is tested first and wins if a Content-Length is present too.
  if (te && ContainsTokenNoCase(*te, "chunked")) {
    response.chunked = true;
    for (;;) {
      size_t end;
      while ((end = pending_.find("\r\n")) == std::string::npos) {
        if (!Fill(deadline)) return std::nullopt;
      }
      // Parsed as hexadecimal up to the first other character: "1a" gives 26, and an extension
      // after ";" is ignored.
      const size_t size = std::stoul(pending_.substr(0, end), nullptr, 16);
      pending_.erase(0, end + 2);
      if (size == 0) {
        while (pending_.size() < 2) {
          if (!Fill(deadline)) return std::nullopt;
        }
        pending_.erase(0, 2);
        return response;
      }
      // Waits for the data and the two bytes of its line end, which are erased but not added to
      // the body.
      while (pending_.size() < size + 2) {
        if (!Fill(deadline)) return std::nullopt;
      }
      response.body.append(pending_, 0, size);
      pending_.erase(0, size + 2);
    }
  }
  if (cl) {
    const size_t length = std::stoul(*cl);
    while (pending_.size() < length) {
      if (!Fill(deadline)) return std::nullopt;
    }
    response.body = pending_.substr(0, length);
    pending_.erase(0, length);
    return response;
  }
  // Neither: the body runs to the close.
  while (Fill(deadline)) {
  }
  // Fill also stops at the deadline, and a body without framing is whole only if the connection
  // closed.
  if (!closed_) return std::nullopt;
  response.body = std::move(pending_);
  pending_.clear();
  return response;
}

std::optional<std::string> RawClient::ReadUntilClose(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Fill(deadline)) {
  }
  if (!closed_) return std::nullopt;
  std::string all = std::move(pending_);
  pending_.clear();
  return all;
}

bool RawClient::ClosedByServer(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Bytes that arrive while waiting stay in pending_ and can still be read afterwards.
  while (Fill(deadline)) {
  }
  return closed_;
}

}  // namespace kxtest
