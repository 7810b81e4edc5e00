/*
 * Opens the file and reads its size once, then serves Seek and Read from the one handle. position_
 * mirrors the system's file pointer, so both methods update it after their system calls succeed.
 * Writers are shut out while the handle is open, which keeps size_ valid.
 */
#include "transport/file_transfer_read_stream.h"

#include <algorithm>

#include "kx/files.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "support/transport_error.h"

TFileTransferReadStream::TFileTransferReadStream(const std::u16string& fileName) {
  file_ = CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
  if (file_ == INVALID_HANDLE_VALUE || !file_) {
    file_ = nullptr;
    throw ETransportError(KxFormat(u"Cannot open the file to upload \"%s\" (error %u)", fileName.c_str(), GetLastError()));
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_, &size) || size.QuadPart < 0) {
    // A destructor does not run for an object whose constructor throws, so the handle is closed
    // here.
    CloseHandle(file_);
    file_ = nullptr;
    throw ETransportError(KxFormat(u"Cannot read the size of the file to upload \"%s\"", fileName.c_str()));
  }
  size_ = static_cast<uint64_t>(size.QuadPart);
}

TFileTransferReadStream::~TFileTransferReadStream() {
  if (file_) CloseHandle(file_);
}

void TFileTransferReadStream::Seek(uint64_t position) {
  // A position past the end becomes the end: 120 in a 100-byte file gives 100.
  position = std::min(position, size_);
  LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(file_, distance, nullptr, FILE_BEGIN))
    throw ETransportError(u"Cannot seek in the file to upload");
  position_ = position;
}

size_t TFileTransferReadStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t total = 0;
  while (total < count) {
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(count - total, 1u << 30));
    DWORD read = 0;
    if (!ReadFile(file_, out + total, ask, &read, nullptr))
      throw ETransportError(KxFormat(u"Cannot read the file to upload (error %u)", GetLastError()));
    // A successful read of 0 bytes is the end of the file; the caller gets the shorter total.
    if (read == 0) break;
    total += read;
  }
  position_ += total;
  return total;
}

void TFileTransferReadStream::Write(const void*, size_t) {
  throw ETransportError(u"Can't write to a read-only stream.");
}
