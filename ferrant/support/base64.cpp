/*
 * Converts between Base64 text and bytes, held either in plain buffers or in a VARIANT with a byte
 * SAFEARRAY. The VARIANT functions check and unpack the array and leave the conversion to the byte
 * functions. Failures detected here are raised as ETransportError.
 */
#include "support/base64.h"

#include <cstring>

#include "kx/base64.h"
#include "kx/safearray.h"
#include "kx/variant.h"
#include "support/transport_error.h"

std::vector<uint8_t> Base64DecodeBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  switch (KxBase64Decode(text, u"\n", bytes)) {
    case KxBase64Status::Ok:
      return bytes;
    case KxBase64Status::InvalidLength:
      throw ETransportError(u"Error decoding Base64 text: invalid length.");
    case KxBase64Status::InvalidCharacter:
      break;
  }
  throw ETransportError(u"Error decoding Base64 text: invalid character.");
}

std::u16string Base64EncodeBytes(const uint8_t* bytes, size_t count) { return KxBase64Encode(bytes, count, u"\n"); }

void Base64Decode(std::u16string_view text, VARIANT* out) {
  const std::vector<uint8_t> bytes = Base64DecodeBytes(text);
  // Decoding comes first, so invalid text raises with the caller's value untouched. A failure
  // after this line leaves it empty.
  VariantClear(out);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) throw ETransportError(u"Error decoding Base64 text: out of memory.");
  // Empty text still yields an array, one with zero elements, and there is nothing to copy into
  // it.
  if (!bytes.empty()) {
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
      SafeArrayDestroy(array);
      throw ETransportError(u"Error decoding Base64 text: cannot fill the byte array.");
    }
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
  }
  // From here the VARIANT owns the array, and clearing it frees the array. Until this point a
  // failure has to destroy the array itself.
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
  // Cleared only after the type check, so a value of the wrong type leaves the output as it was. A
  // null array then gives empty text.
  out.clear();
  if (!array) return;
  LONG lower = 0;
  LONG upper = -1;
  if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper)))
    throw ETransportError(u"Base64Encode: the value is not a byte array.");
  // Both bounds are inclusive: 0 to 4 gives 5 bytes, and an empty array has bounds 0 and -1. The
  // 64-bit subtraction keeps a negative lower bound from overflowing LONG.
  const size_t count = upper >= lower ? static_cast<size_t>(static_cast<int64_t>(upper) - lower + 1) : 0;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data)))
    throw ETransportError(u"Base64Encode: the byte array cannot be read.");
  // Encoding allocates and may throw, and the array must not stay locked, so the access is
  // released before the exception goes on.
  try {
    out = Base64EncodeBytes(static_cast<const uint8_t*>(data), count);
  } catch (...) {
    SafeArrayUnaccessData(array);
    throw;
  }
  SafeArrayUnaccessData(array);
}
