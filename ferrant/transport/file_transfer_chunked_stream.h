// TChunkedFileWriteStream: where a download's file part goes. Plain, the bytes are written as
// they come; chunked, each chunk is a 4-byte big-endian length followed by that many bytes, and a
// chunk of length 0 ends the file (bytes after it are not consumed).
//
// The bytes go to a temporary file beside the target. Only Commit puts it in the target's place,
// so an interrupted download never leaves a partial file and keeps the old one; a stream freed
// without Commit deletes its temporary file.
#pragma once

#include <cstdint>
#include <string>

#include "kx/handle.h"

class TChunkedFileWriteStream {
 public:
  // Creates the temporary file; raises ETransportError naming the target when it cannot.
  explicit TChunkedFileWriteStream(std::u16string targetName);
  ~TChunkedFileWriteStream();
  TChunkedFileWriteStream(const TChunkedFileWriteStream&) = delete;
  TChunkedFileWriteStream& operator=(const TChunkedFileWriteStream&) = delete;

  // Set before the first write.
  void SetChunked(bool chunked) { chunked_ = chunked; }
  bool Chunked() const { return chunked_; }
  // The zero-length chunk was read.
  bool Finished() const { return finished_; }

  // Writes the file's share of the bytes; returns how many bytes were consumed (fewer than
  // count only after the zero chunk). Raises ETransportError when the file cannot be written.
  size_t Write(const void* buffer, size_t count);

  // File bytes written so far.
  uint64_t FileBytes() const { return fileBytes_; }
  const std::u16string& TemporaryName() const { return temporaryName_; }
  const std::u16string& TargetName() const { return targetName_; }

  // Closes the temporary file and moves it over the target. Raises ETransportError when it cannot.
  void Commit();
  // Closes and deletes the temporary file (nothing when committed).
  void Discard();

 private:
  void WriteFile(const uint8_t* bytes, size_t count);

  std::u16string targetName_;
  std::u16string temporaryName_;
  HANDLE file_ = nullptr;
  bool chunked_ = false;
  bool finished_ = false;
  bool committed_ = false;
  uint32_t remaining_ = 0;  // bytes left in the current chunk
  int headerCount_ = 0;     // 0 to 4
  uint8_t header_[4] = {};
  uint64_t fileBytes_ = 0;
};
