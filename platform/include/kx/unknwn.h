// IUnknown and the way code names an interface's IID.
//
// KxIidOf<I>() is this platform's __uuidof(I): every interface declares its IID once, right after
// its declaration, with
//     KX_DECLARE_IID(IThing, "12345678-9ABC-DEF0-1234-56789ABCDEF0");   // text, braces optional
//     KX_DECLARE_IID(IThing, IID_IThing);                                 // or an IID constant
// Write the declaration at global scope. The text form is checked at compile time. Using KxIidOf on an interface without a declaration
// is a compile-time error.
#pragma once

#include "kx/hresult.h"
#include "kx/types.h"

namespace kx_iid_detail {

constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw "an IID text has a character that is not a hexadecimal digit";
}

constexpr uint32_t HexField(const char* s, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) v = v * 16 + HexValue(s[i]);
  return v;
}

constexpr IID ToIid(const IID& iid) { return iid; }

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", optionally in braces.
template <size_t N>
constexpr IID ToIid(const char (&text)[N]) {
  static_assert(N == 37 || N == 39, "an IID text has 36 characters, or 38 with braces");
  const char* s = text + (N == 39 ? 1 : 0);
  if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') throw "an IID text needs its dashes";
  IID iid{HexField(s, 8), static_cast<uint16_t>(HexField(s + 9, 4)), static_cast<uint16_t>(HexField(s + 14, 4)), {}};
  iid.Data4[0] = static_cast<uint8_t>(HexField(s + 19, 2));
  iid.Data4[1] = static_cast<uint8_t>(HexField(s + 21, 2));
  for (int i = 0; i < 6; ++i) iid.Data4[2 + i] = static_cast<uint8_t>(HexField(s + 24 + 2 * i, 2));
  return iid;
}

}  // namespace kx_iid_detail

template <class I>
const IID& KxIidOf() {
  static_assert(sizeof(I*) == 0, "no KX_DECLARE_IID for this interface");
  static IID none{};
  return none;
}

#define KX_DECLARE_IID(Interface, value)                                        \
  template <>                                                                   \
  inline const IID& KxIidOf<Interface>() {                                      \
    static constexpr IID kIid = kx_iid_detail::ToIid(value);                    \
    return kIid;                                                                \
  }

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

  // The typed form: p->QueryInterface(&other) asks for the IID of the pointer's interface.
  template <class Q>
  HRESULT QueryInterface(Q** object) {
    return QueryInterface(KxIidOf<Q>(), reinterpret_cast<void**>(object));
  }
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
KX_DECLARE_IID(IUnknown, IID_IUnknown);

typedef IUnknown* LPUNKNOWN;
