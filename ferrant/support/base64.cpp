#include "support/base64.h"

#include <cstring>

#include "kx/safearray.h"
#include "kx/variant.h"
#include "support/transport_error.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;

int SextetOf(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

uint32_t GroupBits(std::u16string_view text, size_t at, size_t characters) {
  uint32_t bits = 0;
  for (size_t k = 0; k < 4; ++k) {
    int sextet = 0;
    if (k < characters) {
      sextet = SextetOf(text[at + k]);
      if (sextet < 0) throw ETransportError(u"Error decoding Base64 text: invalid character.");
    }
    bits = (bits << 6) | static_cast<uint32_t>(sextet);
  }
  return bits;
}

}  // namespace

std::vector<uint8_t> Base64DecodeBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  const size_t n = text.size();
  if (n == 0) return bytes;
  // The last group's length is told by its padding.
  size_t partialBytes = 0;
  if (n >= 2 && text[n - 2] == u'=')
    partialBytes = 1;
  else if (text[n - 1] == u'=')
    partialBytes = 2;
  bytes.reserve(n / 4 * 3);
  size_t i = 0;
  while (i < n) {
    if (n - i < 4) throw ETransportError(u"Error decoding Base64 text: invalid length.");
    const bool last = i + 4 == n;
    const size_t produced = last && partialBytes ? partialBytes : 3;
    const uint32_t bits = GroupBits(text, i, produced + 1);
    bytes.push_back(static_cast<uint8_t>(bits >> 16));
    if (produced > 1) bytes.push_back(static_cast<uint8_t>(bits >> 8));
    if (produced > 2) bytes.push_back(static_cast<uint8_t>(bits));
    i += 4;
    // A line feed that ends a line of 76 characters (1-based positions 77, 154, ...) is skipped.
    if (i < n && (i + 1) % (kLineLength + 1) == 0 && text[i] == u'\n') ++i;
  }
  return bytes;
}

std::u16string Base64EncodeBytes(const uint8_t* bytes, size_t count) {
  const size_t characters = (count + 2) / 3 * 4;
  std::u16string text;
  text.reserve(characters + characters / kLineLength);
  size_t lineFill = 0;
  for (size_t i = 0; i < count; i += 3) {
    if (lineFill == kLineLength) {
      text.push_back(u'\n');
      lineFill = 0;
    }
    const size_t take = count - i < 3 ? count - i : 3;
    uint32_t bits = static_cast<uint32_t>(bytes[i]) << 16;
    if (take > 1) bits |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (take > 2) bits |= bytes[i + 2];
    for (size_t k = 0; k < 4; ++k) {
      text.push_back(k <= take ? static_cast<char16_t>(kAlphabet[(bits >> (18 - 6 * k)) & 0x3F]) : u'=');
    }
    lineFill += 4;
  }
  return text;
}

void Base64Decode(std::u16string_view text, VARIANT* out) {
  const std::vector<uint8_t> bytes = Base64DecodeBytes(text);
  VariantClear(out);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) throw ETransportError(u"Error decoding Base64 text: out of memory.");
  if (!bytes.empty()) {
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
      SafeArrayDestroy(array);
      throw ETransportError(u"Error decoding Base64 text: cannot fill the byte array.");
    }
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
  }
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = array;
}

void Base64Encode(const VARIANT& value, std::u16string& out) {
  SAFEARRAY* array = nullptr;
  if (value.vt == (VT_ARRAY | VT_UI1))
    array = value.parray;
  else if (value.vt == (VT_BYREF | VT_ARRAY | VT_UI1) && value.pparray)
    array = *value.pparray;
  else
    throw ETransportError(u"Base64Encode: the value is not a byte array.");
  out.clear();
  if (!array) return;
  LONG lower = 0;
  LONG upper = -1;
  if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper)))
    throw ETransportError(u"Base64Encode: the value is not a byte array.");
  const size_t count = upper >= lower ? static_cast<size_t>(static_cast<int64_t>(upper) - lower + 1) : 0;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data)))
    throw ETransportError(u"Base64Encode: the byte array cannot be read.");
  try {
    out = Base64EncodeBytes(static_cast<const uint8_t*>(data), count);
  } catch (...) {
    SafeArrayUnaccessData(array);
    throw;
  }
  SafeArrayUnaccessData(array);
}
