// TFileTransferReadStream: the bytes of a local file as a read-only stream, for the file part of
// an upload body. Others may read the file meanwhile but not write it.
#pragma once

#include <string>

#include "http/http_stream.h"
#include "kx/handle.h"

class TFileTransferReadStream final : public THttpStream {
 public:
  // Raises ETransportError naming the file when it cannot be opened.
  explicit TFileTransferReadStream(const std::u16string& fileName);
  ~TFileTransferReadStream() override;
  TFileTransferReadStream(const TFileTransferReadStream&) = delete;
  TFileTransferReadStream& operator=(const TFileTransferReadStream&) = delete;

  uint64_t Size() const override { return size_; }
  uint64_t Position() const override { return position_; }
  void Seek(uint64_t position) override;
  size_t Read(void* buffer, size_t count) override;
  // Raises: the stream is read-only.
  void Write(const void* buffer, size_t count) override;

 private:
  HANDLE file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};
