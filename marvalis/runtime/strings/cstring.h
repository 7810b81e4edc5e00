// The counted wide string under CBstr: a reference-counted, copy-on-write UTF-16 text.
//
// Copies share one buffer and raise its count; a write to a shared buffer first gives the
// writer its own copy. One shared empty text serves every empty string. A buffer whose count
// is negative is locked (its characters are being written through GetBuffer) and is never
// shared: copies from it or into it copy the characters. The text is never null.
#pragma once

#include <cstdarg>

#include "kx/types.h"

class CString {
 public:
  CString();
  CString(const CString& other);
  CString(const WCHAR* text);  // null gives empty; a value below 0x10000 loads that string-table entry
  CString(const WCHAR* text, int length);
  CString(WCHAR ch, int repeat = 1);
  ~CString();

  CString& operator=(const CString& other);
  CString& operator=(const WCHAR* text);
  CString& operator=(WCHAR ch);

  int GetLength() const { return header()->length; }
  bool IsEmpty() const { return GetLength() == 0; }
  void Empty();
  operator const WCHAR*() const { return chars_; }
  const WCHAR* GetString() const { return chars_; }
  WCHAR GetAt(int index) const { return chars_[index]; }
  WCHAR operator[](int index) const { return chars_[index]; }
  void SetAt(int index, WCHAR ch);

  CString& operator+=(const CString& other);
  CString& operator+=(const WCHAR* text);
  CString& operator+=(WCHAR ch);
  void Append(const WCHAR* text, int length);

  int Compare(const WCHAR* text) const;
  int CompareNoCase(const WCHAR* text) const;

  CString Mid(int first, int count) const;
  CString Mid(int first) const;
  CString Left(int count) const;
  CString Right(int count) const;

  int Find(WCHAR ch, int start = 0) const;
  int Find(const WCHAR* sub, int start = 0) const;
  int ReverseFind(WCHAR ch) const;

  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();
  CString& Trim();
  CString& TrimLeft();
  CString& TrimRight();
  CString& Trim(WCHAR ch);
  CString& TrimLeft(WCHAR ch);
  CString& TrimRight(WCHAR ch);
  int Replace(WCHAR oldCh, WCHAR newCh);
  int Replace(const WCHAR* oldText, const WCHAR* newText);
  int Insert(int index, WCHAR ch);
  int Insert(int index, const WCHAR* text);
  int Delete(int index, int count = 1);
  int Remove(WCHAR ch);

  void Format(const WCHAR* format, ...);
  void Format(UINT formatId, ...);
  void FormatV(const WCHAR* format, va_list args);
  void AppendFormat(const WCHAR* format, ...);
  BOOL LoadString(UINT id);

  // Direct writing: GetBuffer locks the buffer (count -1) until ReleaseBuffer.
  WCHAR* GetBuffer(int minLength);
  WCHAR* GetBuffer() { return GetBuffer(GetLength()); }
  void ReleaseBuffer(int newLength = -1);
  WCHAR* GetBufferSetLength(int length);

 protected:
  struct Header {
    LONG refs;  // -1 while locked
    int length;
    int capacity;
    WCHAR* data() { return reinterpret_cast<WCHAR*>(this + 1); }
  };

  Header* header() const { return reinterpret_cast<Header*>(const_cast<WCHAR*>(chars_)) - 1; }
  void assign(const WCHAR* text, int length);
  // Gives this string an unshared buffer holding at least capacity characters, keeping the text.
  void prepareWrite(int capacity);
  void release();
  void attach(const CString& other);

  WCHAR* chars_;
};

bool operator==(const CString& a, const CString& b);
bool operator!=(const CString& a, const CString& b);
