// TCompoundStream: a read-only stream made of other streams one after another (the upload body:
// the request record, then the file). It owns the streams it is given.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "http/http_stream.h"

enum class TSeekOrigin { Beginning, Current, End };

class TCompoundStream final : public THttpStream {
 public:
  // Seeks the stream to 0 and appends it; an empty pointer is ignored.
  void Add(std::unique_ptr<THttpStream> stream);
  size_t StreamCount() const { return streams_.size(); }

  // The sum of the parts' sizes.
  uint64_t Size() const override;
  // The sizes of the parts before the current one plus the current part's position.
  uint64_t Position() const override;
  void Seek(uint64_t position) override { SeekFrom(static_cast<int64_t>(position), TSeekOrigin::Beginning); }
  // A negative target counts as 0, a target past the end as the end; returns the position
  // reached. From the end, the target is size - offset.
  uint64_t SeekFrom(int64_t offset, TSeekOrigin origin);
  // Reads from the current part; when it runs out and another part follows, goes on in the next
  // parts until count bytes were read or all parts are at their end.
  size_t Read(void* buffer, size_t count) override;
  // Raises ETransportError "Can't write to a read-only stream.".
  void Write(const void* buffer, size_t count) override;

 private:
  std::vector<std::unique_ptr<THttpStream>> streams_;
  size_t current_ = 0;
};
