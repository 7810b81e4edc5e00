// CComBSTR: owns one BSTR (str_, null for an empty value). Copying copies the text; Attach
// takes a BSTR over, Detach hands it out, operator& gives the slot of an out-parameter (the old
// text is freed first). A failed allocation raises std::bad_alloc.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

#include "kx/bstr.h"
#include "kx/hresult.h"
#include "kx/types.h"

// Holds text as a counted BSTR, so embedded null characters survive copying and comparison.
// Constructors, assignment and += raise on a failed allocation, while CopyTo and Append return
// E_OUTOFMEMORY. A null str_ and an allocated empty string differ for operator!, yet both have
// length 0 and compare equal.
class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  CComBSTR(std::nullptr_t) noexcept {}
  // A null pointer stays null, while u"" allocates an empty BSTR; the length stops at the first
  // null character.
  CComBSTR(LPCOLESTR text) : str_(Alloc(text, text ? std::char_traits<char16_t>::length(text) : 0, text != nullptr)) {}
  CComBSTR(std::u16string_view text) : str_(Alloc(text.data(), text.size(), true)) {}
  CComBSTR(const CComBSTR& other) : str_(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : str_(other.str_) { other.str_ = nullptr; }
  ~CComBSTR() { SysFreeString(str_); }

  CComBSTR& operator=(const CComBSTR& other) {
    // The copy is made before Attach frees the old text, so a raised bad_alloc leaves this value
    // unchanged. The self test needs std::addressof because operator& would empty the string.
    if (this != std::addressof(other)) Attach(other.Copy());
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) {
      SysFreeString(str_);
      str_ = other.str_;
      other.str_ = nullptr;
    }
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR text) {
    // The temporary is complete before the old text is freed, so text may point into this string's
    // own buffer.
    Attach(CComBSTR(text).Detach());
    return *this;
  }

  unsigned int Length() const noexcept { return SysStringLen(str_); }
  bool IsEmpty() const noexcept { return Length() == 0; }
  operator BSTR() const noexcept { return str_; }
  std::u16string_view View() const noexcept { return str_ ? std::u16string_view(str_, Length()) : std::u16string_view(); }
  BSTR* operator&() noexcept {
    Empty();
    return &str_;
  }
  bool operator!() const noexcept { return str_ == nullptr; }

  // A new BSTR with the same text (null for null); std::bad_alloc when it cannot be made.
  BSTR Copy() const { return str_ ? Alloc(str_, Length(), true) : nullptr; }
  HRESULT CopyTo(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!str_) return S_OK;
    *out = SysAllocStringLen(str_, Length());
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  void Attach(BSTR text) noexcept {
    // Without this test, attaching the BSTR already held would free it and keep a dangling
    // pointer.
    if (text == str_) return;
    SysFreeString(str_);
    str_ = text;
  }
  BSTR Detach() noexcept {
    BSTR text = str_;
    str_ = nullptr;
    return text;
  }
  void Empty() noexcept {
    SysFreeString(str_);
    str_ = nullptr;
  }

  HRESULT Append(std::u16string_view text) {
    UINT old = Length();
    // A null source gives an unfilled buffer. With "ab" held and "cde" appended it has 5
    // characters, and the second copy starts at offset 2. The old text is freed only after both
    // copies, so text may view this string.
    BSTR joined = SysAllocStringLen(nullptr, static_cast<UINT>(old + text.size()));
    if (!joined) return E_OUTOFMEMORY;
    if (old) std::char_traits<char16_t>::copy(joined, str_, old);
    if (!text.empty()) std::char_traits<char16_t>::copy(joined + old, text.data(), text.size());
    Attach(joined);
    return S_OK;
  }
  CComBSTR& operator+=(std::u16string_view text) {
    if (FAILED(Append(text))) throw std::bad_alloc();
    return *this;
  }
  bool operator==(const CComBSTR& other) const noexcept { return View() == other.View(); }
  bool operator==(LPCOLESTR text) const noexcept { return View() == (text ? std::u16string_view(text) : std::u16string_view()); }

  BSTR str_ = nullptr;

 private:
  static BSTR Alloc(const OLECHAR* text, size_t length, bool present) {
    // Separates a null value from an empty one, which length 0 alone cannot do.
    if (!present) return nullptr;
    BSTR s = SysAllocStringLen(text, static_cast<UINT>(length));
    if (!s) throw std::bad_alloc();
    return s;
  }
};
