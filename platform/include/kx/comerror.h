// _com_error: the exception of the compiler-support library. It carries an HRESULT and, when
// given, the IErrorInfo describing it (which it owns: one reference is released on destruction).
#pragma once

#include "kx/comutil.h"

class _com_error {
 public:
  // Takes over the reference of `info` unless add_ref is true.
  explicit _com_error(HRESULT hr, IErrorInfo* info = nullptr, bool add_ref = false) noexcept;
  _com_error(const _com_error& other) noexcept;
  _com_error& operator=(const _com_error& other) noexcept;
  virtual ~_com_error();

  HRESULT Error() const noexcept { return hr_; }
  WORD WCode() const noexcept { return HRESULTToWCode(hr_); }
  IErrorInfo* ErrorInfo() const noexcept;  // AddRef'ed, or null
  // From the error information; empty when there is none.
  _bstr_t Description() const;
  _bstr_t Source() const;
  _bstr_t HelpFile() const;
  DWORD HelpContext() const;
  ::GUID GUID() const;
  // The system's text for the HRESULT without its line break; else "IDispatch error #n" for a
  // dispatch exception code, else "Unknown error 0xXXXXXXXX".
  const char16_t* ErrorMessage() const;

  static HRESULT WCodeToHRESULT(WORD code) noexcept {
    return code >= 0xFE00 ? KX_HR(0x8004FFFFu) : KX_HR(0x80040200u + code);
  }
  static WORD HRESULTToWCode(HRESULT hr) noexcept {
    uint32_t v = static_cast<uint32_t>(hr);
    return (v >= 0x80040200u && v <= 0x8004FFFFu) ? static_cast<WORD>(v - 0x80040200u) : 0;
  }

 private:
  HRESULT hr_;
  IErrorInfo* info_;
  mutable char16_t* message_ = nullptr;  // LocalAlloc'ed cache of ErrorMessage
};
