// Texts of automation values for checks and failure messages, and holders of the BSTRs a test
// passes to a call or gets back from one.
//
//   EXPECT_EQ(kxtest::Text(name), u"Paris");                  // a null BSTR reads as ""
//   EXPECT_EQ(kxtest::Text(name, kxtest::kNull), u"<null>");  // ... or as a mark of your choice
//   kxtest::OutBstr answer;
//   ASSERT_EQ(api->GetServerTime(&answer), S_OK);
//   EXPECT_FALSE(answer.Text().empty());
#pragma once

#include <string>
#include <string_view>

#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/variant.h"

namespace kxtest {

// The text many tests give a null BSTR, so that a null and an empty answer differ in a check.
inline constexpr std::u16string_view kNull = u"<null>";

// The characters of a BSTR (embedded zeros included); `null` for a null BSTR.
inline std::u16string Text(BSTR text, std::u16string_view null = {}) {
  return text ? std::u16string(text, SysStringLen(text)) : std::u16string(null);
}
// The same with a null BSTR read as "<null>", so that a null and an empty answer differ.
inline std::u16string MarkedText(BSTR text) { return Text(text, kNull); }
// The characters of a BSTR, then frees the BSTR (for [out] values the test owns).
inline std::u16string TakeText(BSTR text, std::u16string_view null = {}) {
  std::u16string result = Text(text, null);
  SysFreeString(text);
  return result;
}
// The BSTR's text in UTF-8, for failure messages and 8-bit comparisons.
inline std::string Utf8(BSTR text, std::u16string_view null = {}) { return KxToUtf8(Text(text, null)); }

// A VARIANT of the common types as a text that tells them apart:
//   VT_EMPTY "<empty>", VT_NULL "<null>", VT_BSTR its text (a null BSTR as ""), VT_BOOL "true"
//   or "false", integers and VT_ERROR in decimal, VT_R4/VT_R8/VT_DATE in the shortest decimal
//   that reads back, VT_DISPATCH/VT_UNKNOWN "<object>" (or "<nothing>" when null), a VT_BYREF
//   value as the value it refers to, and anything else "<vt N>".
std::u16string VariantText(const VARIANT& value);
// The text of a VT_BSTR value; "" for any other type.
inline std::u16string BstrText(const VARIANT& value) {
  return value.vt == VT_BSTR ? Text(value.bstrVal) : std::u16string();
}

// A new BSTR of the text (embedded zeros included): what a double hands out as an [out] value.
inline BSTR AllocText(std::u16string_view text) {
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
// The text handed out through an [out] BSTR: E_POINTER without one, E_OUTOFMEMORY when the BSTR
// cannot be made.
inline HRESULT HandText(std::u16string_view text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = AllocText(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// A BSTR made from a text for the duration of a call (an [in] argument).
class Bstr {
 public:
  explicit Bstr(std::u16string_view text = {})
      : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(text_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return text_; }

 private:
  BSTR text_;
};

// Receives an [out] BSTR (`call(&out)`) and frees it. Taking the address again frees the
// previous value first, so one holder serves several calls.
class OutBstr {
 public:
  OutBstr() = default;
  ~OutBstr() { SysFreeString(text_); }
  OutBstr(const OutBstr&) = delete;
  OutBstr& operator=(const OutBstr&) = delete;
  BSTR* operator&() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }
  BSTR Get() const { return text_; }
  std::u16string Text(std::u16string_view null = {}) const { return kxtest::Text(text_, null); }
  std::string Utf8(std::u16string_view null = {}) const { return kxtest::Utf8(text_, null); }
  bool IsNull() const { return text_ == nullptr; }

 private:
  BSTR text_ = nullptr;
};

}  // namespace kxtest
