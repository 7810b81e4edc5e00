/*
 * Takes a download's file bytes, strips the chunk lengths when there are any, and collects the
 * rest in a temporary file until the caller decides its fate. Write keeps its place in the chunk
 * layout in members, so the body may be handed over cut at arbitrary points. Commit and Discard
 * both end the writing; the destructor calls Discard, which leaves a committed file alone.
 * SetChunked has to come before the first Write.
 */
#include "transport/file_transfer_chunked_stream.h"

#include <algorithm>
#include <atomic>

#include "kx/clock.h"
#include "kx/debugout.h"
#include "kx/files.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "kx/thread.h"
#include "support/transport_error.h"

namespace {

// Unique within the process and across processes: the name carries the process id, and within a
// process a counter.
std::u16string TemporaryNameFor(const std::u16string& target) {
  static std::atomic<unsigned> counter{0};
  return KxFormat(u"%s.%u-%u.kxpart", target.c_str(), static_cast<unsigned>(GetCurrentProcessId()), ++counter);
}

}  // namespace

TChunkedFileWriteStream::TChunkedFileWriteStream(std::u16string targetName)
    : targetName_(std::move(targetName)), temporaryName_(TemporaryNameFor(targetName_)) {
  // Share mode 0 keeps others from opening the half-written file, and CREATE_ALWAYS empties a
  // leftover of the same name from an earlier process with the same id.
  file_ = CreateFileW(temporaryName_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE || !file_) {
    file_ = nullptr;
    throw ETransportError(
        KxFormat(u"Cannot create the download file \"%s\" (error %u)", targetName_.c_str(), GetLastError()));
  }
}

TChunkedFileWriteStream::~TChunkedFileWriteStream() { Discard(); }

void TChunkedFileWriteStream::WriteFile(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    // The system call takes a 32-bit count, so a longer buffer goes out in pieces of at most 1
    // GiB. A success that wrote nothing counts as a failure, or the loop would never end.
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file_, bytes, ask, &written, nullptr) || written == 0)
      throw ETransportError(
          KxFormat(u"Cannot write the download file \"%s\" (error %u)", targetName_.c_str(), GetLastError()));
    bytes += written;
    count -= written;
    fileBytes_ += written;
  }
}

size_t TChunkedFileWriteStream::Write(const void* buffer, size_t count) {
  if (!file_) throw ETransportError(u"The download file is closed");
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (!chunked_) {
    WriteFile(bytes, count);
    return count;
  }
  if (finished_) return 0;
  OutputDebugStringW(KxFormat(u"TChunkedFileWriteStream.Write($%p, %u) - start", buffer, static_cast<unsigned>(count)).c_str());
  size_t consumed = 0;
  while (count > 0) {
    if (remaining_ == 0) {
      // A length may be split between calls: after 00 00 at the end of one buffer headerCount_
      // stays 2, and the next call adds 01 00 to get 256.
      while (headerCount_ < 4 && count > 0) {
        header_[headerCount_++] = *bytes++;
        --count;
        ++consumed;
      }
      if (headerCount_ < 4) break;
      headerCount_ = 0;
      remaining_ = (uint32_t{header_[0]} << 24) | (uint32_t{header_[1]} << 16) | (uint32_t{header_[2]} << 8) |
                   uint32_t{header_[3]};
      finished_ = remaining_ == 0;
      OutputDebugStringW(KxFormat(u"TChunkedFileWriteStream.Write: Starting new chunk: chunk size = %u", remaining_).c_str());
      if (finished_) break;
    }
    // With 100 bytes at hand and 40 left in the chunk, 40 are written and the loop takes the next
    // length from the bytes after them.
    const size_t take = std::min<size_t>(count, remaining_);
    WriteFile(bytes, take);
    OutputDebugStringW(KxFormat(count <= remaining_ ? u"TChunkedFileWriteStream.Write: Count(%u) <= RemainingChunkSize(%u), written %u bytes"
                                                     : u"TChunkedFileWriteStream.Write: Count(%u) > RemainingChunkSize(%u), written %u bytes",
                                static_cast<unsigned>(count), remaining_, static_cast<unsigned>(take))
                           .c_str());
    bytes += take;
    count -= take;
    consumed += take;
    remaining_ -= static_cast<uint32_t>(take);
  }
  OutputDebugStringW(KxFormat(u"TChunkedFileWriteStream.Write($%p, %u) = %u - end", buffer,
                              static_cast<unsigned>(consumed + count), static_cast<unsigned>(consumed))
                         .c_str());
  return consumed;
}

void TChunkedFileWriteStream::Commit() {
  if (committed_) return;
  if (!file_) throw ETransportError(u"The download file is closed");
  // The handle shares nothing, so it must be closed before the file can be moved; the null keeps
  // Discard from closing it again.
  CloseHandle(file_);
  file_ = nullptr;
  if (!MoveFileExW(temporaryName_.c_str(), targetName_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // Saved first, since DeleteFileW may change the last error.
    const DWORD error = GetLastError();
    DeleteFileW(temporaryName_.c_str());
    throw ETransportError(KxFormat(u"Cannot write the download file \"%s\" (error %u)", targetName_.c_str(), error));
  }
  committed_ = true;
}

void TChunkedFileWriteStream::Discard() {
  if (committed_) return;
  if (file_) {
    CloseHandle(file_);
    file_ = nullptr;
  }
  if (!temporaryName_.empty()) DeleteFileW(temporaryName_.c_str());
  temporaryName_.clear();
}
