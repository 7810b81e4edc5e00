/*
 * Caches the text of a customization section in a compressed file with a built-in check. A file is
 * a marker and a length in plain characters, followed by a zlib stream holding the check and the
 * UTF-8 text. Writing encodes the text into a temporary file and renames it over the target;
 * reading tests ownership and size before it loads and decodes. A cache that cannot be used shows
 * up as an empty text, and file errors go to the COM error info, so callers must be able to do
 * without the cache. Both directions do nothing when the module's fileCache value is 0.
 */
#include "customization/section_cache_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "kx/owner_only.h"
#include "kx/shared_keys.h"
#include "kx/thread.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/constants/module_values.h"
#include "runtime/digest/keyed_digest.h"
#include "runtime/errors/module_strings.h"
#include "runtime/errors/set_error_info.h"

namespace {

constexpr char kMarker[] = "[Zn90]";
constexpr size_t kMarkerSize = 6;
// The marker's 6 bytes plus 8 hexadecimal digits for the payload length before compression.
constexpr size_t kHeaderSize = 14;
// The check opens the payload, so the length in the header includes these 8 bytes.
constexpr size_t kCheckSize = 8;
constexpr UINT kCreateFailedText = 264;  // "Can't create customization file. Reason : "
constexpr UINT kReadFailedText = 267;    // "Can't read customization file. Reason : "
constexpr UINT kWriteFailedText = 268;   // "Can't write customization file. Reason : "
// A file larger than the largest payload compressed cannot be one of ours.
const size_t kMaxFileSize = kHeaderSize + compressBound(Global::kMaxSectionCachePayload);

std::string Hex8(unsigned long value) {
  char text[9];
  // Padded to a fixed width, as the readers depend on it: 255 gives "000000ff". The buffer has
  // room for the terminator.
  std::snprintf(text, sizeof text, "%08lx", value & 0xFFFFFFFFul);
  return text;
}

// Eight hexadecimal digits, nothing else.
bool ReadHex8(const char* text, unsigned long& value) {
  // Reads eight characters without looking for an end, so the caller must have them available.
  // "000001F4" gives 1 * 256 + 15 * 16 + 4 = 500.
  value = 0;
  for (size_t i = 0; i < 8; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * 16 + static_cast<unsigned long>(digit);
  }
  return true;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Inflates exactly `expected` bytes out of one zlib stream that ends where the input ends. The
// buffer grows with the output, so a length field sizes nothing by itself.
bool InflateExactly(const unsigned char* input, size_t size, size_t expected, std::string& out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  out.clear();
  // zlib's input pointer is not const by default, but inflate does not write through it.
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = static_cast<uInt>(size);
  constexpr size_t kStep = 64 * 1024;
  int status = Z_OK;
  // Truncated input ends the loop too: inflate can make no progress and returns Z_BUF_ERROR.
  while (status == Z_OK) {
    // One byte beyond the expected length shows an overlong stream.
    const size_t room = std::min(kStep, expected + 1 - out.size());
    // For an expected length of 100 the first pass offers 101 bytes. A stream that fills them all
    // leaves no room, and the result then fails both tests below.
    if (room == 0) break;
    const size_t before = out.size();
    out.resize(before + room);
    stream.next_out = reinterpret_cast<Bytef*>(&out[before]);
    stream.avail_out = static_cast<uInt>(room);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(before + (room - stream.avail_out));
  }
  // Input left over after the stream's end is refused as well.
  const bool ended = status == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return ended && out.size() == expected;
}

// The module's text with the system's reason for the error appended.
CBstr FileErrorText(UINT textId, DWORD error) {
  CBstr text = CBstrFromResourceId(textId);
  WCHAR reason[256] = {};
  if (error && FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                              256, nullptr)) {
    text += reason;
    // System messages end in a line break, which is cut off here.
    text.TrimRight();
  }
  return text;
}

void ReportFileError(UINT textId, DWORD error, const WCHAR* method) {
  SetErrorInfoFromMethod(FileErrorText(textId, error), u"CCustomization", method, E_FAIL);
}

bool CacheSwitchedOff() { return Global::GetModuleValues().fileCache == 0; }

}  // namespace

namespace Global {

// Takes the CRC-32 of a keyed digest of the text. Writing and reading share this function, so
// changing it makes existing cache files fail the comparison and read as empty.
std::string SectionCacheCheck(const std::string& utf8) {
  std::string digest;
  MakeKeyedDigest(utf8.c_str(), digest);
  return Hex8(crc32(0, reinterpret_cast<const Bytef*>(digest.data()), static_cast<uInt>(digest.size())));
}

std::string EncodeSectionCache(const std::string& utf8) {
  const std::string payload = SectionCacheCheck(utf8) + utf8;
  // The limit covers check and text together and matches the one in DecodeSectionCache, so nothing
  // is written that would be refused for its length.
  if (payload.size() > kMaxSectionCachePayload) throw std::length_error("customization section too large");
  // The worst-case size to begin with; compress2 replaces it with the real one, and the buffer is
  // cut to that at the end.
  uLongf packed = compressBound(static_cast<uLong>(payload.size()));
  std::string bytes(kHeaderSize + packed, '\0');
  // A text of 500 bytes makes a payload of 508, written as "000001fc".
  const std::string header = std::string(kMarker) + Hex8(payload.size());
  bytes.replace(0, kHeaderSize, header);
  if (compress2(reinterpret_cast<Bytef*>(&bytes[kHeaderSize]), &packed,
                reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::bad_alloc();
  }
  bytes.resize(kHeaderSize + packed);
  return bytes;
}

// Runs the cheap header tests before inflating and fills utf8 only when the check matches, so a
// false result leaves it empty.
bool DecodeSectionCache(const std::string& bytes, std::string& utf8) {
  utf8.clear();
  if (bytes.size() < kHeaderSize || bytes.compare(0, kMarkerSize, kMarker) != 0) return false;
  unsigned long length = 0;
  if (!ReadHex8(bytes.data() + kMarkerSize, length)) return false;
  // The lower bound makes sure that the payload can be split after its check.
  if (length < kCheckSize || length > kMaxSectionCachePayload) return false;
  std::string payload;
  if (!InflateExactly(reinterpret_cast<const unsigned char*>(bytes.data()) + kHeaderSize, bytes.size() - kHeaderSize,
                      length, payload)) {
    return false;
  }
  std::string text = payload.substr(kCheckSize);
  // The hexadecimal digits may be in either case.
  if (!SameIgnoringCase(payload.substr(0, kCheckSize), SectionCacheCheck(text))) return false;
  utf8.swap(text);
  return true;
}

void WriteSectionCacheFile(const CBstr& path, const CBstr& text) {
  if (CacheSwitchedOff() || path.IsEmpty()) return;
  try {
    const std::string bytes =
        EncodeSectionCache(KxToUtf8(std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength()))));
    // A reader in another process sees the old file or the new one, never half of one.
    const CBstr temporary(KxFormat(u"%s.%lx-%lx.tmp", path.GetString(), static_cast<unsigned long>(GetCurrentProcessId()),
                                   static_cast<unsigned long>(GetCurrentThreadId()))
                              .c_str());
    // The process and thread ids in the name keep simultaneous writers from sharing one temporary
    // file.
    HANDLE file = KxCreateOwnerOnlyFile(temporary, GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE) {
      ReportFileError(kCreateFailedText, GetLastError(), u"WriteSectionCacheFile");
      return;
    }
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Fetched before CloseHandle, which may change the last error; DeleteFileW is handled the same
    // way further down.
    const DWORD writeError = wrote ? 0 : GetLastError();
    CloseHandle(file);
    // A short write counts as a failure too. It has no system error of its own, so
    // ERROR_WRITE_FAULT is reported.
    if (!wrote || written != bytes.size()) {
      DeleteFileW(temporary);
      ReportFileError(kWriteFailedText, writeError ? writeError : static_cast<DWORD>(ERROR_WRITE_FAULT),
                      u"WriteSectionCacheFile");
      return;
    }
    if (!MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING)) {
      const DWORD error = GetLastError();
      DeleteFileW(temporary);
      ReportFileError(kCreateFailedText, error, u"WriteSectionCacheFile");
    }
  } catch (...) {
    // A section too large for a file, or no memory: the section is not cached.
  }
}

CBstr ReadSectionCacheFile(const CBstr& path) {
  if (CacheSwitchedOff() || path.IsEmpty()) return CBstr();
  try {
    const CBstr folder = GetFolderFromPath(path);
    // Folder and file must both pass before the file is opened; otherwise the result is an empty
    // text without an error report.
    if (folder.IsEmpty() || !KxIsOwnPrivatePath(folder, KxOwnKind::kFolder) ||
        !KxIsOwnPrivatePath(path, KxOwnKind::kFile)) {
      return CBstr();
    }
    // Nothing is shared, so while this handle is open the file can be neither opened elsewhere nor
    // replaced by the writer's rename.
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return CBstr();
    LARGE_INTEGER size{};
    // Bounds the size before memory is reserved for it, and keeps it within the DWORD that
    // ReadFile takes.
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || static_cast<ULONGLONG>(size.QuadPart) > kMaxFileSize) {
      CloseHandle(file);
      return CBstr();
    }
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file skips the read and is then refused by the decoder as shorter than a header.
    const BOOL ok = bytes.empty() || ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
    const DWORD error = ok ? 0 : GetLastError();
    CloseHandle(file);
    if (!ok) {
      ReportFileError(kReadFailedText, error, u"ReadSectionCacheFile");
      return CBstr();
    }
    // Drops the zero bytes at the end if less was read than the size promised.
    bytes.resize(read);
    std::string utf8;
    // Unusable content is treated like a missing file, without an error report; a failed read is
    // reported.
    if (!DecodeSectionCache(bytes, utf8)) return CBstr();
    const std::u16string text = KxFromUtf8(utf8);
    return CBstr(text.c_str(), static_cast<int>(text.size()));
  } catch (...) {
    return CBstr();
  }
}

}  // namespace Global
