// CComBSTR: owns one BSTR (m_str, null for an empty value). Copying copies the text; Attach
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

class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  CComBSTR(std::nullptr_t) noexcept {}
  CComBSTR(LPCOLESTR text) : m_str(Alloc(text, text ? std::char_traits<char16_t>::length(text) : 0, text != nullptr)) {}
  CComBSTR(std::u16string_view text) : m_str(Alloc(text.data(), text.size(), true)) {}
  CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) Attach(other.Copy());
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) {
      SysFreeString(m_str);
      m_str = other.m_str;
      other.m_str = nullptr;
    }
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR text) {
    Attach(CComBSTR(text).Detach());
    return *this;
  }

  unsigned int Length() const noexcept { return SysStringLen(m_str); }
  bool IsEmpty() const noexcept { return Length() == 0; }
  operator BSTR() const noexcept { return m_str; }
  std::u16string_view View() const noexcept { return m_str ? std::u16string_view(m_str, Length()) : std::u16string_view(); }
  BSTR* operator&() noexcept {
    Empty();
    return &m_str;
  }
  bool operator!() const noexcept { return m_str == nullptr; }

  // A new BSTR with the same text (null for null); std::bad_alloc when it cannot be made.
  BSTR Copy() const { return m_str ? Alloc(m_str, Length(), true) : nullptr; }
  HRESULT CopyTo(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_str) return S_OK;
    *out = SysAllocStringLen(m_str, Length());
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  void Attach(BSTR text) noexcept {
    if (text == m_str) return;
    SysFreeString(m_str);
    m_str = text;
  }
  BSTR Detach() noexcept {
    BSTR text = m_str;
    m_str = nullptr;
    return text;
  }
  void Empty() noexcept {
    SysFreeString(m_str);
    m_str = nullptr;
  }

  HRESULT Append(std::u16string_view text) {
    UINT old = Length();
    BSTR joined = SysAllocStringLen(nullptr, static_cast<UINT>(old + text.size()));
    if (!joined) return E_OUTOFMEMORY;
    if (old) std::char_traits<char16_t>::copy(joined, m_str, old);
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

  BSTR m_str = nullptr;

 private:
  static BSTR Alloc(const OLECHAR* text, size_t length, bool present) {
    if (!present) return nullptr;
    BSTR s = SysAllocStringLen(text, static_cast<UINT>(length));
    if (!s) throw std::bad_alloc();
    return s;
  }
};
