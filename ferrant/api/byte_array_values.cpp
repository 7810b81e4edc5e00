/*
 * Copies certificate keys between byte vectors and variant arrays, so neither side keeps a pointer
 * into the other's memory. Reading only borrows the caller's array; writing makes a new one, which
 * then belongs to whoever holds the variant.
 */
#include "api/byte_array_values.h"

#include <cstring>

#include "kx/safearray.h"
#include "kx/variant.h"
#include "support/ole_error.h"

namespace {

[[noreturn]] void Mismatch() { throw EOleSysError(u"A certificate key is given as a byte array.", DISP_E_TYPEMISMATCH); }

}  // namespace

std::vector<uint8_t> BytesFromVariant(const VARIANT& given) {
  // One level of reference is followed. A reference with a null pointer stays as it is and ends in
  // Mismatch.
  const VARIANT& value = given.vt == (VT_VARIANT | VT_BYREF) && given.pvarVal ? *given.pvarVal : given;
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return {};
  SAFEARRAY* array = nullptr;
  if (value.vt == (VT_ARRAY | VT_UI1))
    array = value.parray;
  else if (value.vt == (VT_ARRAY | VT_UI1 | VT_BYREF) && value.pparray)
    array = *value.pparray;
  else
    Mismatch();
  if (!array) return {};
  if (SafeArrayGetDim(array) != 1) Mismatch();
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  // Both bounds are inclusive: 0 to 3 gives 4 bytes, while 0 to -1 gives none.
  std::vector<uint8_t> bytes(upper >= lower ? static_cast<size_t>(upper - lower + 1) : 0);
  if (bytes.empty()) return bytes;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) Mismatch();
  std::memcpy(bytes.data(), data, bytes.size());
  SafeArrayUnaccessData(array);
  return bytes;
}

void BytesToVariant(const std::vector<uint8_t>& bytes, VARIANT* out) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) throw EOleSysError(u"Out of memory for a byte array.", E_OUTOFMEMORY);
  if (!bytes.empty()) {
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
      SafeArrayDestroy(array);
      throw EOleSysError(u"A byte array cannot be written.", E_UNEXPECTED);
    }
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
  }
  // The variant is written only after the copy succeeded, so a raised error leaves it unchanged.
  VariantInit(out);
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = array;
}
