// TPacketParser: cuts the bytes of an answer into packets. A packet is "<", a kind letter, ",",
// the payload size in decimal, optional ",key=value" pairs, ">", then exactly that many payload
// bytes. Only the first letter between "<" and the first "," counts; P progress, R final, S
// switch, T retry. A header is read once its ">" has arrived; its payload once all of it has.
//
// Anything else (another letter, a size that is not a number, a header without ">" in sight
// after the maximum) makes the answer unreadable: the parser stops there and takes no payload.
// The buffer has a hard maximum; an answer that would pass it is unreadable as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TPacketKind : int { None = 0, Progress = 1, Final = 2, Switch = 3, Retry = 4 };

struct TPacket {
  TPacketKind kind = TPacketKind::None;
  std::string payload;                // the payload bytes (UTF-8 text for records)
  std::vector<std::u16string> pairs;  // "key=value" of the header, in order
};

// The value of a header pair ("key=value", key compared exactly), a view into `pairs`; nullopt
// when absent.
std::optional<std::u16string_view> PacketPair(const std::vector<std::u16string>& pairs, std::u16string_view key);

class TPacketParser {
 public:
  static constexpr size_t kDefaultMaximum = size_t{256} << 20;  // 256 MiB
  static constexpr size_t kMaxHeaderBytes = 4096;

  explicit TPacketParser(size_t maximum = kDefaultMaximum) : maximum_(maximum) {}

  enum class Step {
    NeedMore,    // no complete packet in the buffer (yet)
    Completed,   // Packet() holds the packet just completed; its bytes left the buffer
    Unreadable,  // the answer is no packet stream; nothing more is parsed
  };

  // Adds received bytes. Past the maximum the answer becomes unreadable and the bytes are dropped.
  void Append(std::string_view bytes);
  // Reads the next packet from the buffer.
  Step Next();

  const TPacket& Packet() const { return packet_; }
  // Moves the last packet's payload out; Packet().payload is empty afterwards.
  std::string TakePayload();
  // The header of the packet being received (after Next read it): kind, size, pairs.
  TPacketKind PendingKind() const { return pendingKind_; }
  int64_t PendingSize() const { return pendingSize_; }
  const std::vector<std::u16string>& PendingPairs() const { return pendingPairs_; }
  bool HeaderRead() const { return pendingSize_ >= 0; }
  bool Unreadable() const { return unreadable_; }
  // Why the answer is unreadable, for the log.
  const std::string& Failure() const { return failure_; }
  const std::string& Buffer() const { return buffer_; }
  bool Empty() const { return buffer_.empty(); }
  // Forgets the buffer, the pending header, the last packet and the unreadable mark.
  void Reset();

 private:
  Step Fail(std::string reason);
  bool ReadHeader(size_t open, size_t close);

  size_t maximum_;
  std::string buffer_;
  TPacket packet_;
  TPacketKind pendingKind_ = TPacketKind::None;
  int64_t pendingSize_ = -1;
  std::vector<std::u16string> pendingPairs_;
  size_t payloadStart_ = 0;
  bool unreadable_ = false;
  std::string failure_;
};
