// CBstr: the object model's string. A counted copy-on-write text (the CString part) plus a
// cached BSTR through which the same string is handed to COM calls or received from them.
// The cached BSTR is an output buffer only: it is never read as the string's value.
#pragma once

#include <list>

#include "kx/windows.h"
#include "runtime/strings/cstring.h"

class CBstr;

// A list of strings, the container Split and the join constructor work with.
class CBstrList : public std::list<CBstr> {
 public:
  using std::list<CBstr>::list;
  // The first element whose text equals text exactly (case-sensitive), or end().
  static const_iterator Find(const CBstrList& list, const WCHAR* text);
};

class CBstr : public CString {
 public:
  CBstr() = default;
  CBstr(const CBstr& other) : CString(other) {}
  CBstr(const CString& other) : CString(other) {}
  // Also a BSTR variable: copied up to its first NUL, never freed. A value below 0x10000 loads
  // that entry of the module's string table.
  CBstr(const WCHAR* text) : CString(text) {}
  CBstr(const WCHAR* text, int length) : CString(text, length) {}
  CBstr(BSTR text, bool borrow);  // false: the BSTR is freed after copying
  explicit CBstr(int number) { SetNumber(number); }
  CBstr(const VARIANT& value);
  CBstr(const _bstr_t& text);
  CBstr(const CBstrList& items, WCHAR separator);
  virtual ~CBstr();

  CBstr& operator=(const CBstr& other);
  CBstr& operator=(const WCHAR* text);
  CBstr& operator=(const char* text);  // ANSI code page (UTF-8 here)
  CBstr& operator=(const _bstr_t& text);
  CBstr& operator=(const VARIANT& value);
  void Assign(BSTR text, bool borrow);
  void AssignVariant(const VARIANT& value);
  void SetNumber(int number);

  CBstr& operator+=(const WCHAR* text);
  CBstr& operator+=(WCHAR ch);
  CBstr& operator+=(const CBstr& other);
  CBstr& operator+=(const VARIANT& value);

  CBstr Mid(int first, int count) const { return CString::Mid(first, count); }
  CBstr Mid(int first) const { return CString::Mid(first); }
  CBstr Left(int count) const { return CString::Left(count); }
  CBstr Right(int count) const { return CString::Right(count); }
  void CutLeft(int count);
  void CutRight(int count);

  int Find(WCHAR ch, int start) const { return CString::Find(ch, start); }
  int Find(WCHAR ch) const { return CString::Find(ch, 0); }
  int Find(const WCHAR* sub, int start) const { return CString::Find(sub, start); }
  int Find(const WCHAR* sub) const;
  bool IsBlank() const;
  int Split(CBstrList* list, WCHAR separator) const;

  // BSTR side.
  operator BSTR();
  BSTR AllocSysString() const;
  void ReleaseBstr();
  void CopyTo(VARIANT* target) const;
  operator _bstr_t() const;
  operator _variant_t() const;
  BSTR* operator&();
  void SyncFromBstr();
  BSTR* SyncToBstr();
  BSTR CachedBstr() const { return bstr_; }

 private:
  BSTR bstr_ = nullptr;
};

CBstr operator+(const CBstr& a, const CBstr& b);
CBstr operator+(const CBstr& a, const WCHAR* b);
CBstr operator+(const WCHAR* a, const CBstr& b);
CBstr operator+(const CBstr& a, WCHAR b);
CBstr operator+(WCHAR a, const CBstr& b);
CBstr operator+(char a, const CBstr& b);

// Case-insensitive ordering of maps keyed by CBstr.
struct CBstrLessNoCase {
  bool operator()(const CBstr& a, const CBstr& b) const { return lstrcmpiW(a, b) < 0; }
};

// Hash and equality of the hashed caches: keys that differ only in case are one entry.
struct cbstr_hash {
  size_t operator()(const CBstr& key) const;
};
struct cbstr_is_equal {
  bool operator()(const CBstr& a, const CBstr& b) const { return lstrcmpiW(a, b) == 0; }
};

namespace Global {
// A getter's BSTR* out-parameter: E_POINTER for null, else a new copy the caller owns.
HRESULT CopyBstrOut(const CBstr& text, BSTR* out);
}  // namespace Global
