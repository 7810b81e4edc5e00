/*
 * Builds the head and body of an HttpResponse and sends them through a Channel in one or more
 * timed writes. WriteResponse first serves the delay or the stall, then settles the framing, then
 * walks the parts that SplitWrites cuts, keeping each one back until it knows whether another
 * follows. A byte budget ends the body early when a drop is scripted. A false result means the
 * connection must not carry another request, whether by plan or because a wait or write failed.
 */
#include "response_writer.h"

#include <algorithm>
#include <thread>

#include "gzip.h"
#include "http_head.h"

namespace kxtest {
namespace {

// Sleeps in short steps; false when the wait was cut short by a stop or a drop.
bool Pause(const Channel& channel, std::chrono::milliseconds length) {
  // Steps of at most 10 ms let a stop or drop end a long wait soon. A zero length skips the loop
  // and only reports whether the channel is cancelled.
  const auto deadline = std::chrono::steady_clock::now() + length;
  while (std::chrono::steady_clock::now() < deadline) {
    if (channel.Cancelled()) return false;
    const auto left = deadline - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
  }
  return !channel.Cancelled();
}

// Cuts may come unsorted, repeated or out of range: {5, 3, 3, 20} over 8 bytes gives parts of 3, 2
// and 3. Empty input still yields one empty part.
std::vector<std::string_view> SplitWrites(std::string_view bytes, std::vector<size_t> cuts) {
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (const size_t cut : cuts) {
    if (cut <= from || cut >= bytes.size()) continue;
    parts.push_back(bytes.substr(from, cut - from));
    from = cut;
  }
  parts.push_back(bytes.substr(from));
  return parts;
}

bool HasHeader(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return EqualsNoCase(h.first, name); });
}

bool ClientWantsClose(const HttpRequest& request) {
  const auto connection = request.Header("Connection");
  if (connection && ContainsTokenNoCase(*connection, "close")) return true;
  // HTTP/1.0 closes unless the client asks for keep-alive; later versions stay open unless it asks
  // for close.
  if (request.version == "HTTP/1.0")
    return !(connection && ContainsTokenNoCase(*connection, "keep-alive"));
  return false;
}

char HexDigit(size_t value) { return "0123456789abcdef"[value & 15]; }

// Digits are put in front, lowest first: 26 gives "a", then "1a". The do-while makes 0 come out as
// "0" rather than as nothing.
std::string ChunkHead(size_t size) {
  std::string digits;
  do {
    digits.insert(digits.begin(), HexDigit(size));
    size >>= 4;
  } while (size > 0);
  return digits + "\r\n";
}

// Reads and discards whatever the client sends until it closes, the server stops or the
// connection is dropped.
void Stall(Channel& channel) {
  char sink[4096];
  while (channel.Read(sink, sizeof sink) > 0) {
  }
}

}  // namespace

bool WriteResponse(Channel& channel, const HttpRequest& request, const HttpResponse& response,
                   bool keepAliveAllowed) {
  if (response.delay.count() > 0 && !Pause(channel, response.delay)) return false;
  if (response.stall) {
    Stall(channel);
    return false;
  }

  std::string body;
  std::string head;
  bool close = response.close || !keepAliveAllowed || ClientWantsClose(request);
  const bool chunked = response.chunked && !response.raw;
  if (response.raw) {
    body = *response.raw;
    close = true;  // the framing of raw bytes is unknown, so they end the connection
  } else {
    body = response.gzip ? GzipCompress(response.body) : response.body;
    head = "HTTP/1.1 " + std::to_string(response.status) + " " +
           std::string(response.reason.empty() ? StatusPhrase(response.status) : response.reason) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (response.gzip && !HasHeader(response.headers, "Content-Encoding"))
      head += "Content-Encoding: gzip\r\n";
    // A scripted framing header goes out as written, and no second one is added that could
    // contradict it.
    const bool framed = HasHeader(response.headers, "Content-Length") ||
                        HasHeader(response.headers, "Transfer-Encoding");
    const bool bodiless = response.status / 100 == 1 || response.status == 204 || response.status == 304;
    if (!framed && !bodiless) {
      head += chunked ? std::string("Transfer-Encoding: chunked\r\n")
                      : "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    if (close) head += "Connection: close\r\n";
    head += "\r\n";
    // Cleared only after Content-Length was computed, so a HEAD answer still announces the size
    // the body would have.
    if (request.method == "HEAD" || bodiless) body.clear();
  }

  // The head goes out with the first part; each later part after a pause.
  const bool drops = response.dropAfterBodyBytes.has_value();
  // Counts body bytes only, not the head or the chunk framing. With a drop after 5 and parts of 4
  // and 4, the first part goes out whole and then 1 byte of the second.
  size_t budget = response.dropAfterBodyBytes.value_or(body.size());
  std::string out = head;
  bool first = true;
  const bool sendsBody = !body.empty() || chunked;
  if (sendsBody) {
    for (const std::string_view part : SplitWrites(body, response.splitAt)) {
      // Sends what the previous round gathered. The last part is left for the write after the
      // loop, so the closing chunk shares that write.
      if (!first) {
        if (!channel.WriteAll(out.data(), out.size())) return false;
        out.clear();
        if (!Pause(channel, response.writeGap)) return false;
      }
      first = false;
      const size_t taken = std::min(budget, part.size());
      // Announces the full part even when the budget cuts it, so the client sees a chunk that
      // breaks off.
      if (chunked && !part.empty()) out += ChunkHead(part.size());
      out.append(part.substr(0, taken));
      budget -= taken;
      if (drops && budget == 0) break;
      if (chunked && !part.empty()) out += "\r\n";
    }
    if (chunked && !drops) out += "0\r\n\r\n";
  }
  if (!out.empty() && !channel.WriteAll(out.data(), out.size())) return false;
  return !close && !drops;
}

}  // namespace kxtest
