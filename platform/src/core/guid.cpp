// CoCreateGuid and the braced GUID text.
#include "kx/guid.h"

#include <sys/random.h>

#include <cerrno>

#include "kx/taskmem.h"
#include "kx/text.h"

namespace {

// 32 hex digits, 4 hyphens and 2 braces, without the terminating null.
constexpr int kTextLength = 38;  // {8-4-4-4-12}

// Writes exactly the given number of digits, highest first and zero-padded, and advances the
// caller's pointer past them. With 4 digits, 0x4BCD is shifted by 12, 8, 4 and 0.
void WriteHex(char16_t*& out, uint32_t value, int digits) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) *out++ = kDigits[(value >> (4 * i)) & 0xF];
}

// Advances the caller's pointer over the digits read; on failure it stays at the offending
// character. At most 8 digits fit in value.
bool ReadHex(const char16_t*& in, int digits, uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i, ++in) {
    const int d = KxHexDigitValue(*in);
    if (d < 0) return false;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

// Strict parser: braces and hyphens must stand exactly where expected, and guid is left untouched
// unless the whole text matches.
HRESULT ParseGuid(LPCOLESTR text, GUID* guid) {
  if (!guid) return E_INVALIDARG;
  if (!text) return CO_E_CLASSSTRING;
  const char16_t* p = text;
  uint32_t v[11];
  static const int kDigits[11] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
  // The character required after each group; 0 means the next group follows directly. The last two
  // fields of the text are read as single bytes, with a hyphen after the second.
  static const char16_t kAfter[11] = {u'-', u'-', u'-', 0, u'-', 0, 0, 0, 0, 0, u'}'};
  if (*p++ != u'{') return CO_E_CLASSSTRING;
  for (int i = 0; i < 11; ++i) {
    if (!ReadHex(p, kDigits[i], v[i])) return CO_E_CLASSSTRING;
    if (kAfter[i] && *p++ != kAfter[i]) return CO_E_CLASSSTRING;
  }
  if (*p) return CO_E_CLASSSTRING;
  guid->Data1 = v[0];
  guid->Data2 = static_cast<uint16_t>(v[1]);
  guid->Data3 = static_cast<uint16_t>(v[2]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = static_cast<uint8_t>(v[3 + i]);
  return S_OK;
}

// The caller frees the returned text with CoTaskMemFree.
HRESULT AllocatedText(REFGUID guid, LPOLESTR* text) {
  if (!text) return E_INVALIDARG;
  *text = static_cast<LPOLESTR>(CoTaskMemAlloc((kTextLength + 1) * sizeof(OLECHAR)));
  if (!*text) return E_OUTOFMEMORY;
  StringFromGUID2(guid, *text, kTextLength + 1);
  return S_OK;
}

}  // namespace

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  uint8_t bytes[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what it already has.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    got += static_cast<size_t>(n);
  }
  guid->Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  guid->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  // The top digit is replaced by the version: 0xABCD becomes 0x4BCD.
  guid->Data3 = static_cast<uint16_t>((((bytes[6] << 8) | bytes[7]) & 0x0FFF) | 0x4000);  // version 4
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  // The two top bits become 10, so 0xFF turns into 0xBF.
  guid->Data4[0] = static_cast<uint8_t>((guid->Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int max) {
  // Too small a buffer gives 0 and is not written to; on success the count returned includes the
  // null, 39.
  if (!text || max < kTextLength + 1) return 0;
  char16_t* out = text;
  *out++ = u'{';
  WriteHex(out, guid.Data1, 8);
  *out++ = u'-';
  WriteHex(out, guid.Data2, 4);
  *out++ = u'-';
  WriteHex(out, guid.Data3, 4);
  *out++ = u'-';
  WriteHex(out, guid.Data4[0], 2);
  WriteHex(out, guid.Data4[1], 2);
  *out++ = u'-';
  for (int i = 2; i < 8; ++i) WriteHex(out, guid.Data4[i], 2);
  *out++ = u'}';
  *out = 0;
  return kTextLength + 1;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) { return AllocatedText(clsid, text); }
HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return AllocatedText(iid, text); }
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) { return ParseGuid(text, clsid); }
HRESULT IIDFromString(LPCOLESTR text, IID* iid) { return ParseGuid(text, iid); }
