/*
 * Converts a requirement type's icon between the Base64 text it is stored as and the forms callers
 * use: a memory stream, or an array holding the encoded text. put_Icon encodes a stream's raw
 * bytes, SetIcon takes over text that is already encoded, and both end in StoreIconText. get_Icon
 * goes the other way and decodes a copy of the text into a new stream. Conversions run outside the
 * type's lock, which guards just the reading and storing of icon_.
 */
#include "customization/requirement_type_icon.h"

#include <cstring>
#include <string>
#include <vector>

#include "customization/default_type_icon.h"
#include "customization/requirement_type.h"
#include "customization/section_operation.h"
#include "kx/base64.h"
#include "kx/safearray.h"
#include "kx/stream.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"

namespace {

constexpr std::u16string_view kLineSeparator = u"\r\n";
const LONG kNotSupported = 87;
const LONG kDataCorruption = 16387;

HRESULT DataCorruption() {
  return Global::MakeKxError(kDataCorruption, u"Unexpected data corruption", GUID_NULL, GUID_NULL);
}

CBstr EncodedText(const BYTE* bytes, size_t count) {
  const std::u16string text = KxBase64Encode(bytes, count, kLineSeparator);
  return CBstr(text.c_str(), static_cast<int>(text.size()));
}

// One element of the array as a byte: VT_UI1 and VT_I1 arrays directly, VARIANT arrays through
// a conversion.
bool ByteAt(SAFEARRAY* array, VARTYPE type, LONG index, BYTE& byte) {
  // Both types are one byte wide, so the element fits the BYTE directly.
  if (type == VT_UI1 || type == VT_I1) return SUCCEEDED(SafeArrayGetElement(array, &index, &byte));
  if (type != VT_VARIANT) return false;
  _variant_t element;
  if (FAILED(SafeArrayGetElement(array, &index, &element))) return false;
  _variant_t converted;
  // The conversion also checks the range: 65 becomes a byte, while 300 does not fit VT_UI1 and
  // makes the element unreadable.
  if (FAILED(VariantChangeType(&converted, &element, 0, VT_UI1))) return false;
  byte = converted.bVal;
  return true;
}

}  // namespace

namespace Global {

HRESULT DefaultRequirementTypeIcon(CBstr& text) {
  return SectionOperation([&]() -> HRESULT {
    const std::vector<BYTE> bytes = LoadDefaultTypeIcon();
    text = EncodedText(bytes.data(), bytes.size());
    return S_OK;
  });
}

HRESULT IconStreamOfText(const CBstr& text, IStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  std::vector<BYTE> bytes;
  const std::u16string_view encoded(text.GetString() ? text.GetString() : u"",
                                    static_cast<size_t>(text.GetLength()));
  if (KxBase64Decode(encoded, kLineSeparator, bytes) != KxBase64Status::Ok) return DataCorruption();
  // CreateStreamOnHGlobal needs a movable block.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!memory) return E_OUTOFMEMORY;
  // A movable block of size zero cannot be locked, so an empty icon skips the copy and does not
  // end as out of memory.
  if (!bytes.empty()) {
    void* target = GlobalLock(memory);
    if (!target) {
      GlobalFree(memory);
      return E_OUTOFMEMORY;
    }
    std::memcpy(target, bytes.data(), bytes.size());
    GlobalUnlock(memory);
  }
  // TRUE makes the stream free the block on its last release. If no stream is made, the block
  // still belongs to this function and is freed below.
  const HRESULT hr = CreateStreamOnHGlobal(memory, TRUE, stream);
  if (FAILED(hr)) GlobalFree(memory);
  return hr;
}

HRESULT IconTextOfStream(IStream* stream, CBstr& text) {
  if (!stream) return E_POINTER;
  LARGE_INTEGER start{};
  // The caller may already have read from or written to the stream, so its position cannot be
  // relied on.
  HRESULT hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> bytes;
  BYTE buffer[4096];
  for (;;) {
    ULONG read = 0;
    hr = stream->Read(buffer, sizeof(buffer), &read);
    if (FAILED(hr)) return hr;
    // Only a read of zero bytes ends the loop; a short read does not. With full reads, 10000 bytes
    // arrive as 4096, 4096 and 1808, followed by 0.
    if (read == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + read);
  }
  text = EncodedText(bytes.data(), bytes.size());
  return S_OK;
}

HRESULT IconTextOfArray(const VARIANT& value, CBstr& text) {
  const VARIANT* held = &value;
  // Unwraps one level, for callers that pass the variant itself by reference.
  if (held->vt == (VT_BYREF | VT_VARIANT) && held->pvarVal) held = held->pvarVal;
  if (!(held->vt & VT_ARRAY)) {
    return MakeKxError(kNotSupported, u"This object is unknown or not supported by the function", GUID_NULL,
                       GUID_NULL);
  }
  // A by-reference array holds a pointer to the array pointer, and either may be null.
  SAFEARRAY* array = (held->vt & VT_BYREF) ? (held->pparray ? *held->pparray : nullptr) : held->parray;
  // Elements are read with one index each: an array of more dimensions is not an icon's bytes.
  if (!array || SafeArrayGetDim(array) != 1) return DataCorruption();
  const VARTYPE type = static_cast<VARTYPE>(held->vt & VT_TYPEMASK);
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) {
    return DataCorruption();
  }
  std::u16string encoded;
  // Bounds are inclusive and need not start at 0. An empty array has upper = lower - 1, so the
  // loop is skipped and the text is empty.
  for (LONG index = lower; index <= upper; ++index) {
    BYTE byte = 0;
    if (!ByteAt(array, type, index, byte)) return DataCorruption();
    encoded.push_back(static_cast<char16_t>(byte));  // the encoded text is ASCII
  }
  text = CBstr(encoded.c_str(), static_cast<int>(encoded.size()));
  return S_OK;
}

}  // namespace Global

// Marks the type as updated even when the text is the same or the type is new.
HRESULT CCustomizationReqType::StoreIconText(const CBstr& text) {
  std::lock_guard<std::mutex> guard(lock_);
  icon_ = text;
  updated_ = true;
  return S_OK;
}

HRESULT CCustomizationReqType::get_Icon(IUnknown** icon) {
  return KxMethod(this, "get_Icon", [&]() -> HRESULT {
    if (!icon) return E_POINTER;
    *icon = nullptr;
    CBstr text;
    {
      std::lock_guard<std::mutex> guard(lock_);
      text = icon_;
    }
    IStream* stream = nullptr;
    const HRESULT hr = Global::IconStreamOfText(text, &stream);
    if (FAILED(hr)) return hr;
    *icon = stream;
    return S_OK;
  });
}

HRESULT CCustomizationReqType::put_Icon(IUnknown* icon) {
  return KxMethod(this, "put_Icon", [&]() -> HRESULT {
    if (!icon) return E_POINTER;
    CComPtr<IStream> stream;
    HRESULT hr = icon->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
    // An object that is no stream is reported as a bad argument, not with the interface error.
    if (FAILED(hr)) return E_INVALIDARG;
    CBstr text;
    hr = Global::IconTextOfStream(stream, text);
    if (FAILED(hr)) return hr;
    return StoreIconText(text);
  });
}

HRESULT CCustomizationReqType::SetIcon(VARIANT icon) {
  return KxMethod(this, "SetIcon", [&]() -> HRESULT {
    CBstr text;
    const HRESULT hr = Global::IconTextOfArray(icon, text);
    if (FAILED(hr)) return hr;
    return StoreIconText(text);
  });
}
