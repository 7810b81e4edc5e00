// The compiler-support value types: _bstr_t (a shared, reference-counted BSTR with a cached
// UTF-8 copy for narrow access) and _variant_t (a VARIANT that cleans up after itself).
// Failures raise _com_error (kx/comerror.h) through _com_issue_error.
//
// On this platform LONG is int: an int becomes VT_I4 (not VT_INT), an unsigned int VT_UI4.
#pragma once

#include <atomic>

#include "kx/bstr.h"
#include "kx/oaidl.h"

[[noreturn]] void _com_issue_error(HRESULT hr);
// Raises hr with the thread's error information when `object` says (ISupportErrorInfo) that it
// sets error information for `iid`.
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid);

class _variant_t;

class _bstr_t {
 public:
  _bstr_t() noexcept = default;
  _bstr_t(const _bstr_t& other) noexcept;
  _bstr_t(_bstr_t&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
  _bstr_t(const char* utf8);
  _bstr_t(const char16_t* text);
  _bstr_t(const _variant_t& value);
  _bstr_t(BSTR text, bool copy);  // copy false: takes ownership of text
  ~_bstr_t() { Release(); }

  _bstr_t& operator=(const _bstr_t& other) noexcept;
  _bstr_t& operator=(_bstr_t&& other) noexcept;
  _bstr_t& operator=(const char* utf8);
  _bstr_t& operator=(const char16_t* text);
  _bstr_t& operator=(const _variant_t& value);

  _bstr_t& operator+=(const _bstr_t& other);
  _bstr_t operator+(const _bstr_t& other) const;
  friend _bstr_t operator+(const char* left, const _bstr_t& right);
  friend _bstr_t operator+(const char16_t* left, const _bstr_t& right);

  operator const char16_t*() const noexcept { return data_ ? data_->text : nullptr; }
  operator char16_t*() const noexcept { return data_ ? data_->text : nullptr; }
  operator const char*() const;  // UTF-8, cached until the text changes
  operator char*() const;
  bool operator!() const noexcept { return !data_ || !data_->text; }

  // Ordinal comparison of the counted texts; null equals empty.
  bool operator==(const _bstr_t& other) const noexcept { return Compare(other) == 0; }
  bool operator!=(const _bstr_t& other) const noexcept { return Compare(other) != 0; }
  bool operator<(const _bstr_t& other) const noexcept { return Compare(other) < 0; }
  bool operator>(const _bstr_t& other) const noexcept { return Compare(other) > 0; }
  bool operator<=(const _bstr_t& other) const noexcept { return Compare(other) <= 0; }
  bool operator>=(const _bstr_t& other) const noexcept { return Compare(other) >= 0; }

  unsigned int length() const noexcept { return data_ ? SysStringLen(data_->text) : 0; }
  BSTR copy(bool copy_text = true) const;  // a new BSTR (caller frees), or the shared one
  void Assign(BSTR text);                  // copies text
  void Attach(BSTR text);                  // takes ownership
  BSTR Detach();                           // hands the BSTR over (copied when shared)
  BSTR& GetBSTR();                         // the BSTR itself (this _bstr_t made unshared first)
  BSTR* GetAddress();                      // frees the text, for use as an out parameter

 private:
  struct Data {
    BSTR text = nullptr;
    mutable char* utf8 = nullptr;
    std::atomic<long> references{1};
  };
  int Compare(const _bstr_t& other) const noexcept;
  void Release() noexcept;
  static Data* Adopt(BSTR text);  // raises E_OUTOFMEMORY when text is null
  void MakeUnique();

  Data* data_ = nullptr;
};

class _variant_t : public tagVARIANT {
 public:
  _variant_t() noexcept { VariantInit(this); }
  _variant_t(const VARIANT& other);
  _variant_t(const VARIANT* other);
  _variant_t(const _variant_t& other);
  _variant_t(_variant_t&& other) noexcept;
  _variant_t(VARIANT& other, bool copy);  // copy false: takes the value over, other becomes empty
  _variant_t(short value, VARTYPE vt = VT_I2);  // VT_I2 or VT_BOOL
  _variant_t(int value, VARTYPE vt = VT_I4);    // VT_I4, VT_INT or VT_ERROR
  _variant_t(float value);
  _variant_t(double value, VARTYPE vt = VT_R8);  // VT_R8 or VT_DATE
  _variant_t(const CY& value);
  _variant_t(const _bstr_t& value);
  _variant_t(const char16_t* text);
  _variant_t(const char* utf8);
  _variant_t(IDispatch* object, bool add_ref = true) noexcept;
  _variant_t(IUnknown* object, bool add_ref = true) noexcept;
  _variant_t(bool value) noexcept;
  _variant_t(BYTE value) noexcept;
  _variant_t(char value) noexcept;
  _variant_t(unsigned short value) noexcept;
  _variant_t(unsigned int value, VARTYPE vt = VT_UI4);  // VT_UI4 or VT_UINT
  _variant_t(long value) noexcept;  // LONGLONG: VT_I8
  _variant_t(long long value) noexcept;
  _variant_t(unsigned long value) noexcept;  // ULONGLONG: VT_UI8
  _variant_t(unsigned long long value) noexcept;
  ~_variant_t() { VariantClear(this); }

  _variant_t& operator=(const VARIANT& other);
  _variant_t& operator=(const _variant_t& other);
  _variant_t& operator=(_variant_t&& other) noexcept;
  template <class T>
  _variant_t& operator=(const T& value) {  // every type a constructor takes
    return *this = _variant_t(value);
  }

  // Same type and same value (texts compared by content).
  bool operator==(const VARIANT& other) const noexcept;
  bool operator!=(const VARIANT& other) const noexcept { return !(*this == other); }

  // Conversions: the value changed to the type asked for (VariantChangeType); raise on failure.
  operator short() const;
  operator int() const;  // LONG
  operator float() const;
  operator double() const;
  operator CY() const;
  operator _bstr_t() const;
  operator IDispatch*() const;  // AddRef'ed
  operator bool() const;
  operator IUnknown*() const;  // AddRef'ed
  operator BYTE() const;
  operator char() const;
  operator unsigned short() const;
  operator unsigned int() const;  // ULONG
  operator LONGLONG() const;
  operator ULONGLONG() const;

  void Clear();
  void Attach(VARIANT& other);  // takes the value over; other becomes empty
  VARIANT Detach() noexcept;    // hands the value over; this becomes empty
  VARIANT& GetVARIANT() noexcept { return *this; }
  VARIANT* GetAddress();  // cleared first, for use as an out parameter
  // Converts in place (or from `source` into this); raises on failure.
  void ChangeType(VARTYPE vt, const _variant_t* source = nullptr);
  void SetString(const char* utf8);

 private:
  _variant_t Converted(VARTYPE vt) const;
};
