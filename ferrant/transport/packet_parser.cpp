/*
 * Buffers the bytes of an answer and cuts them into packets, one per call of Next. Append only
 * collects bytes; Next reads a header into the pending fields, waits until its payload is
 * complete, then moves both into packet_ and drops them from the buffer. Every error goes through
 * Fail, whose mark blocks Append and Next until Reset. A caller repeats Next after Completed,
 * since one Append may bring several packets.
 */
#include "transport/packet_parser.h"

#include <charconv>

#include "kx/codepage.h"
#include "kx/format.h"
#include "support/logger.h"

namespace {

// Case matters: 'p' gives None, which ReadHeader turns into an unreadable answer.
TPacketKind KindOfLetter(char letter) {
  switch (letter) {
    case 'P': return TPacketKind::Progress;
    case 'R': return TPacketKind::Final;
    case 'S': return TPacketKind::Switch;
    case 'T': return TPacketKind::Retry;
    default: return TPacketKind::None;
  }
}

const char16_t* KindLogLine(TPacketKind kind) {
  switch (kind) {
    case TPacketKind::Progress: return u"DataAvailable: ResponseType=Progress";
    case TPacketKind::Final: return u"DataAvailable: ResponseType=FinalResponse";
    case TPacketKind::Switch: return u"DataAvailable: ResponseType=Switch";
    default: return u"DataAvailable: ResponseType=Retry";
  }
}

}  // namespace

// The first matching pair wins, and only the first "=" splits it, so "a=b=c" gives "b=c" for the
// key "a".
std::optional<std::u16string_view> PacketPair(const std::vector<std::u16string>& pairs, std::u16string_view key) {
  for (const std::u16string& pair : pairs) {
    const std::u16string_view text(pair);
    const size_t eq = text.find(u'=');
    if (eq != std::u16string_view::npos && text.substr(0, eq) == key) return text.substr(eq + 1);
  }
  return std::nullopt;
}

std::string TPacketParser::TakePayload() {
  std::string payload;
  // A swap with an empty string guarantees that the packet's payload ends up empty; a moved-from
  // string has no specified content.
  payload.swap(packet_.payload);
  return payload;
}

void TPacketParser::Append(std::string_view bytes) {
  if (unreadable_) return;
  // The buffer never grows past maximum_, so the subtraction cannot wrap around. Header bytes
  // count towards the limit too.
  if (bytes.size() > maximum_ - buffer_.size()) {
    Fail("the answer passes the maximum of " + std::to_string(maximum_) + " bytes");
    return;
  }
  buffer_.append(bytes);
}

TPacketParser::Step TPacketParser::Fail(std::string reason) {
  unreadable_ = true;
  failure_ = std::move(reason);
  return Step::Unreadable;
}

void TPacketParser::Reset() {
  buffer_.clear();
  packet_ = TPacket{};
  pendingKind_ = TPacketKind::None;
  pendingSize_ = -1;
  pendingPairs_.clear();
  payloadStart_ = 0;
  unreadable_ = false;
  failure_.clear();
}

bool TPacketParser::ReadHeader(size_t open, size_t close) {
  const std::string_view header = std::string_view(buffer_).substr(open + 1, close - open - 1);
  const size_t comma = header.find(',');
  if (header.empty() || comma == std::string_view::npos) {
    Fail("packet header without kind and size: <" + std::string(header) + ">");
    return false;
  }
  const TPacketKind kind = KindOfLetter(header[0]);
  if (kind == TPacketKind::None) {
    // Only the header: what follows may be an answer whose secrets the caller has yet to hide.
    LogDebug(u"DataAvailable: ResponseType is Unrecognized (Error):<" + KxFromUtf8(header) + u">");
    Fail("unrecognised packet kind '" + std::string(1, header[0]) + "'");
    return false;
  }
  LogDebug(KindLogLine(kind));
  std::string_view rest = header.substr(comma + 1);
  const size_t sizeEnd = rest.find(',');
  const std::string_view sizeText = rest.substr(0, sizeEnd);
  uint64_t size = 0;
  // from_chars takes no sign or leading space for an unsigned number, and the check of end refuses
  // trailing characters such as "12x". A number too large for 64 bits fails through error.
  const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
  if (sizeText.empty() || error != std::errc() || end != sizeText.data() + sizeText.size()) {
    Fail("packet size is not a number: " + std::string(sizeText));
    return false;
  }
  if (size > maximum_) {
    Fail("packet size " + std::string(sizeText) + " passes the maximum");
    return false;
  }
  std::vector<std::u16string> pairs;
  // Each round drops the text up to the next comma, beginning with the size. From "12,a=b,zz,c=d"
  // it keeps "a=b" and "c=d"; a part without "=" is skipped.
  while (sizeEnd != std::string_view::npos && !rest.empty()) {
    const size_t next = rest.find(',');
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
    const std::string_view pair = rest.substr(0, rest.find(','));
    if (pair.find('=') != std::string_view::npos) pairs.push_back(KxFromUtf8(pair));
  }
  // The pending fields are set only after every check has passed, because a size of 0 or more is
  // what HeaderRead reports as a header.
  pendingKind_ = kind;
  pendingSize_ = static_cast<int64_t>(size);
  pendingPairs_ = std::move(pairs);
  payloadStart_ = close + 1;
  if (LogWanted()) LogDebug(KxFormat(u"DataAvailable: ResponseSize=%lld", static_cast<long long>(size)));
  return true;
}

TPacketParser::Step TPacketParser::Next() {
  if (unreadable_) return Step::Unreadable;
  if (!HeaderRead()) {
    if (buffer_.empty()) return Step::NeedMore;
    // Packets follow each other without a gap: anything else in front of a header is not ours.
    if (buffer_[0] != '<') return Fail("the answer does not start with a packet header");
    const size_t close = buffer_.find('>');
    if (close == std::string::npos) {
      if (buffer_.size() > kMaxHeaderBytes) return Fail("packet header without end");
      return Step::NeedMore;
    }
    if (!ReadHeader(0, close)) return Step::Unreadable;
  }
  // The header stays in the buffer until the packet completes, so it is left out of the count. A
  // payload size of 0 completes at once.
  const uint64_t available = buffer_.size() - payloadStart_;
  if (available < static_cast<uint64_t>(pendingSize_)) {
    if (LogWanted())
      LogDebug(KxFormat(u" Logical packet still not completed. Data length = %llu",
                        static_cast<unsigned long long>(available)));
    return Step::NeedMore;
  }
  if (LogWanted())
    LogDebug(KxFormat(u" Logical packet completed. Data length = %llu", static_cast<unsigned long long>(available)));
  packet_.kind = pendingKind_;
  // For "<R,5,k=v>hello" the header closes at 8, the payload starts at 9 and end is 14, the whole
  // buffer.
  const size_t end = payloadStart_ + static_cast<size_t>(pendingSize_);
  if (end == buffer_.size()) {
    // The packet is all the buffer holds (the usual answer): its payload takes the buffer's
    // storage rather than a copy.
    packet_.payload.swap(buffer_);
    packet_.payload.erase(0, payloadStart_);
    buffer_.clear();
  } else {
    packet_.payload.assign(buffer_, payloadStart_, static_cast<size_t>(pendingSize_));
    buffer_.erase(0, end);
  }
  packet_.pairs = std::move(pendingPairs_);
  pendingKind_ = TPacketKind::None;
  pendingSize_ = -1;
  pendingPairs_.clear();
  payloadStart_ = 0;
  return Step::Completed;
}
