#include "http/http_gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

constexpr size_t kInitialOutput = 65536;
constexpr int kGzipOnly = 16 + MAX_WBITS;  // zlib: gzip wrapper, largest window

// Inflates the members of one stream; false on any damage or when the output grows too large.
bool InflateMembers(const uint8_t* input, size_t size, std::vector<uint8_t>& output, size_t maximumOutput) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipOnly) != Z_OK) return false;
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};

  // One byte beyond the maximum tells "exactly the maximum" from "more than the maximum".
  const size_t limit = maximumOutput + 1;
  output.resize(std::min(kInitialOutput, limit));
  size_t produced = 0;
  size_t consumed = 0;
  while (consumed < size) {
    // zlib counts in 32 bits: feed and fill in pieces below that.
    const size_t feed = std::min<size_t>(size - consumed, UINT_MAX);
    stream.next_in = const_cast<Bytef*>(input + consumed);
    stream.avail_in = static_cast<uInt>(feed);
    int result = Z_OK;
    for (;;) {
      if (produced == output.size()) {
        if (output.size() >= limit) return false;
        output.resize(std::min(limit, std::max(output.size() * 2, kInitialOutput)));
      }
      const size_t room = std::min<size_t>(output.size() - produced, UINT_MAX);
      stream.next_out = output.data() + produced;
      stream.avail_out = static_cast<uInt>(room);
      result = inflate(&stream, Z_NO_FLUSH);
      produced += room - stream.avail_out;
      if (produced > maximumOutput) return false;
      if (result == Z_STREAM_END) break;
      if (result == Z_BUF_ERROR) {
        if (stream.avail_out == 0) continue;  // needs room
        if (stream.avail_in == 0) break;      // needs input
        return false;
      }
      if (result != Z_OK) return false;
      if (stream.avail_in == 0 && stream.avail_out > 0) break;  // took all input
    }
    consumed += feed - stream.avail_in;
    if (result == Z_STREAM_END) {
      if (consumed == size) {
        output.resize(produced);
        return true;
      }
      // Another member follows.
      if (inflateReset(&stream) != Z_OK) return false;
    }
  }
  return false;  // the data ended before the member did
}

}  // namespace

bool GzipInflate(const uint8_t* input, size_t size, std::vector<uint8_t>& output, size_t maximumOutput) {
  output.clear();
  if (input == nullptr || size == 0 || maximumOutput == 0) return false;
  if (!InflateMembers(input, size, output, maximumOutput)) {
    output.clear();
    output.shrink_to_fit();
    return false;
  }
  return true;
}
