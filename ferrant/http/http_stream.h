// The byte streams of the HTTP component: the request body (the component's own memory stream or
// a caller's stream) and the response body. Positions and sizes are 64-bit, as a streamed request
// body may exceed 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class THttpStream {
 public:
  virtual ~THttpStream() = default;
  virtual uint64_t Size() const = 0;
  virtual uint64_t Position() const = 0;
  // A position past the end is clamped to the end.
  virtual void Seek(uint64_t position) = 0;
  // Up to `count` bytes from the position; fewer only at the end.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes at the position, growing the stream; raises ETransportError when it cannot.
  virtual void Write(const void* buffer, size_t count) = 0;
};

// A stream in memory with a hard maximum size: a write that would pass it raises and leaves the
// stream as it was.
class THttpMemoryStream final : public THttpStream {
 public:
  static constexpr uint64_t kDefaultMaximum = uint64_t{1} << 30;  // 1 GiB

  explicit THttpMemoryStream(uint64_t maximum = kDefaultMaximum) : maximum_(maximum) {}

  uint64_t Size() const override { return bytes_.size(); }
  uint64_t Position() const override { return position_; }
  void Seek(uint64_t position) override;
  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;

  // Empties the stream (size and position 0); its storage is kept only up to kKeptCapacity.
  void Clear();
  static constexpr size_t kKeptCapacity = 64 * 1024;
  size_t Capacity() const { return bytes_.capacity(); }
  // Appends at the end, whatever the position; the position is left where it was.
  void Append(const void* buffer, size_t count);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  uint64_t Maximum() const { return maximum_; }

 private:
  void CheckRoom(uint64_t newSize) const;

  uint64_t maximum_;
  std::vector<uint8_t> bytes_;
  uint64_t position_ = 0;
};
