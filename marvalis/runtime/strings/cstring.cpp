/*
 * Implements a counted text whose buffer is shared between copies until one of them changes. A
 * header in front of the characters holds the reference count, length and capacity, and chars_
 * points just behind it. Code that edits in place first calls prepareWrite, which provides a
 * private buffer. GetBuffer marks the buffer as locked with a count of -1, and ReleaseBuffer makes
 * it shareable again. When memory runs out the text falls back to the static empty one, so callers
 * check for that before writing.
 */
#include "runtime/strings/cstring.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kx/windows.h"
#include "runtime/strings/text_scan.h"

namespace {

// Stands in for a heap buffer whenever a text is empty, so its fields must match the layout of
// Header followed by the characters. It is never counted, written or freed.
struct EmptyText {
  LONG refs = 1;
  int length = 0;
  int capacity = 0;
  WCHAR terminator = 0;
};
EmptyText g_empty;

WCHAR* emptyChars() { return &g_empty.terminator; }

// The count is a plain LONG inside malloc memory; this gives atomic access to it, since copies on
// different threads may share a buffer.
std::atomic_ref<LONG> refsOf(LONG& refs) { return std::atomic_ref<LONG>(refs); }

}  // namespace

CString::CString() : chars_(emptyChars()) {}

CString::CString(const CString& other) : chars_(emptyChars()) { attach(other); }

CString::CString(const WCHAR* text) : chars_(emptyChars()) {
  // A non-null pointer value below 0x10000 is a string-table id, not an address, and must not be
  // read as text.
  if (text && IS_INTRESOURCE(text)) {
    LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)));
    return;
  }
  assign(text, lstrlenW(text));
}

// The length is taken as given, so embedded NULs are kept. A null text or a length of zero or less
// gives an empty text.
CString::CString(const WCHAR* text, int length) : chars_(emptyChars()) {
  assign(text, text && length > 0 ? length : 0);
}

CString::CString(WCHAR ch, int repeat) : chars_(emptyChars()) {
  if (repeat <= 0) return;
  prepareWrite(repeat);
  // The allocation failed, and the static empty text must not be written to.
  if (header() == reinterpret_cast<Header*>(&g_empty)) return;
  for (int i = 0; i < repeat; ++i) chars_[i] = ch;
  chars_[repeat] = 0;
  header()->length = repeat;
}

CString::~CString() { release(); }

void CString::release() {
  Header* h = header();
  if (reinterpret_cast<void*>(h) != &g_empty) {
    // A locked buffer has exactly one owner and is freed directly. Otherwise fetch_sub returns the
    // count before the decrement, so 1 means this was the last owner.
    if (refsOf(h->refs).load() < 0 || refsOf(h->refs).fetch_sub(1) == 1) std::free(h);
  }
  chars_ = emptyChars();
}

void CString::attach(const CString& other) {
  if (this == &other) return;
  Header* src = other.header();
  if (reinterpret_cast<void*>(src) == &g_empty) {
    release();
    return;
  }
  // The count of a shared buffer changes on other threads: it is read atomically too.
  if (refsOf(src->refs).load() < 0 || refsOf(header()->refs).load() < 0) {  // locked buffers are never shared
    // The holder of a locked buffer may still write through its raw pointer, so the units are
    // copied instead of shared.
    assign(other.chars_, src->length);
    return;
  }
  // The new reference is counted before the old one is dropped. If both texts already share the
  // buffer, a count of 2 goes to 3 and back to 2.
  refsOf(src->refs).fetch_add(1);
  release();
  chars_ = src->data();
}

// Ensures a private buffer with room for at least the given number of units, keeping the text.
// Callers must read chars_ and the length again afterwards, because the buffer may have moved or,
// on failed allocation, become the empty one.
void CString::prepareWrite(int capacity) {
  Header* h = header();
  // The static empty text has a count of 1, so it needs its own test to be treated as not
  // writable.
  bool shared = reinterpret_cast<void*>(h) == &g_empty || refsOf(h->refs).load() > 1;
  if (!shared && h->capacity >= capacity) return;
  int keep = h->length;
  int newCapacity = capacity;
  // A private buffer at least doubles when it grows, which keeps repeated appends cheap: from
  // capacity 10, a request for 11 gives 20 and a request for 30 gives 30. A shared buffer is
  // copied at exactly the requested capacity.
  if (!shared && capacity > h->capacity) newCapacity = capacity < h->capacity * 2 ? h->capacity * 2 : capacity;
  void* memory = std::malloc(sizeof(Header) + (static_cast<size_t>(newCapacity) + 1) * sizeof(WCHAR));
  if (!memory) {  // out of memory: the text becomes empty, nothing is reported
    release();
    return;
  }
  Header* fresh = static_cast<Header*>(memory);
  fresh->refs = 1;
  fresh->capacity = newCapacity;
  // When a shared buffer is copied into a smaller capacity, the text is cut to fit.
  fresh->length = keep < newCapacity ? keep : newCapacity;
  std::memcpy(fresh->data(), chars_, static_cast<size_t>(fresh->length) * sizeof(WCHAR));
  fresh->data()[fresh->length] = 0;
  // The old buffer may go only now, as it was the source of the copy.
  release();
  chars_ = fresh->data();
}

void CString::assign(const WCHAR* text, int length) {
  if (length <= 0 || !text) {
    if (header()->refs < 0) {  // keep a locked buffer, just empty it
      chars_[0] = 0;
      header()->length = 0;
    } else {
      release();
    }
    return;
  }
  // The source may live inside our own buffer: copy it aside before reallocating.
  Header* h = header();
  // The extra unit covers the terminator.
  bool aliases = text >= chars_ && text < chars_ + h->capacity + 1 && reinterpret_cast<void*>(h) != &g_empty;
  if (aliases) {
    CString copy(text, length);
    // The length is positive here, so an empty copy means that the allocation failed.
    if (copy.IsEmpty()) {
      release();
      return;
    }
    *this = copy;
    return;
  }
  bool shared = reinterpret_cast<void*>(h) == &g_empty || refsOf(h->refs).load() > 1;
  if (shared || h->capacity < length) {
    // The old text is not needed, so it is dropped first; prepareWrite then has nothing to carry
    // over and allocates exactly the length.
    release();
    prepareWrite(length);
    if (reinterpret_cast<void*>(header()) == &g_empty) return;
  }
  std::memcpy(chars_, text, static_cast<size_t>(length) * sizeof(WCHAR));
  chars_[length] = 0;
  header()->length = length;
}

CString& CString::operator=(const CString& other) {
  attach(other);
  return *this;
}

CString& CString::operator=(const WCHAR* text) {
  if (text && IS_INTRESOURCE(text)) {
    LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)));
    return *this;
  }
  assign(text, lstrlenW(text));
  return *this;
}

CString& CString::operator=(WCHAR ch) {
  assign(&ch, 1);
  return *this;
}

void CString::Empty() {
  // A locked buffer stays in place for whoever holds its pointer; assign only sets its length to
  // zero.
  if (header()->refs < 0) {
    assign(nullptr, 0);
    return;
  }
  release();
}

void CString::SetAt(int index, WCHAR ch) {
  if (index < 0 || index >= GetLength()) return;
  prepareWrite(GetLength());
  // The index is checked again because a failed allocation in prepareWrite leaves an empty text.
  if (index < GetLength()) chars_[index] = ch;
}

void CString::Append(const WCHAR* text, int length) {
  if (!text || length <= 0) return;
  int old = GetLength();
  // Growing the buffer could free the source, so the piece is copied first. The nested call sees a
  // foreign buffer and does not recurse further.
  if (text >= chars_ && text <= chars_ + old) {  // appending a piece of ourselves
    CString copy(text, length);
    Append(copy.chars_, copy.GetLength());
    return;
  }
  prepareWrite(old + length);
  // After a failed allocation the capacity is that of the empty text, and there is no room to
  // write.
  if (header()->capacity < old + length) return;
  std::memcpy(chars_ + old, text, static_cast<size_t>(length) * sizeof(WCHAR));
  header()->length = old + length;
  chars_[old + length] = 0;
}

CString& CString::operator+=(const CString& other) {
  Append(other.chars_, other.GetLength());
  return *this;
}
CString& CString::operator+=(const WCHAR* text) {
  Append(text, lstrlenW(text));
  return *this;
}
CString& CString::operator+=(WCHAR ch) {
  Append(&ch, 1);
  return *this;
}

// A null argument compares as an empty text here and in CompareNoCase.
int CString::Compare(const WCHAR* text) const { return lstrcmpW(chars_, text ? text : u""); }
int CString::CompareNoCase(const WCHAR* text) const { return lstrcmpiW(chars_, text ? text : u""); }

// Out-of-range arguments are clamped: on "hello", Mid(3, 10) gives "lo" and Mid(9, 1) gives an
// empty text.
CString CString::Mid(int first, int count) const {
  int length = GetLength();
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first >= length) return CString();
  // Comparing with the remainder avoids first + count, which could overflow for a large count.
  if (count > length - first) count = length - first;
  // The whole text is returned as a shared copy, without duplicating the units.
  if (first == 0 && count == length) return *this;
  return CString(chars_ + first, count);
}
CString CString::Mid(int first) const { return Mid(first, GetLength() - (first < 0 ? 0 : first)); }
CString CString::Left(int count) const { return Mid(0, count); }
CString CString::Right(int count) const {
  int length = GetLength();
  if (count < 0) count = 0;
  if (count > length) count = length;
  return Mid(length - count, count);
}

int CString::Find(WCHAR ch, int start) const {
  int length = GetLength();
  if (start < 0) start = 0;
  for (int i = start; i < length; ++i)
    if (chars_[i] == ch) return i;
  return -1;
}

// Compares exact units, so case matters. A start at or past the end finds nothing; an empty sub
// matches at any valid start.
int CString::Find(const WCHAR* sub, int start) const {
  int length = GetLength();
  if (!sub || start < 0 || start >= length) return -1;
  int n = lstrlenW(sub);
  for (int i = start; i + n <= length; ++i)
    if (std::memcmp(chars_ + i, sub, static_cast<size_t>(n) * sizeof(WCHAR)) == 0) return i;
  return -1;
}

int CString::ReverseFind(WCHAR ch) const {
  for (int i = GetLength() - 1; i >= 0; --i)
    if (chars_[i] == ch) return i;
  return -1;
}

CString& CString::MakeUpper() {
  if (IsEmpty()) return *this;
  // Makes the buffer private first, since other texts sharing it must keep their case.
  prepareWrite(GetLength());
  CharUpperBuffW(chars_, static_cast<DWORD>(GetLength()));
  return *this;
}

CString& CString::MakeLower() {
  if (IsEmpty()) return *this;
  prepareWrite(GetLength());
  CharLowerBuffW(chars_, static_cast<DWORD>(GetLength()));
  return *this;
}

CString& CString::MakeReverse() {
  prepareWrite(GetLength());
  for (int i = 0, j = GetLength() - 1; i < j; ++i, --j) {
    WCHAR t = chars_[i];
    chars_[i] = chars_[j];
    chars_[j] = t;
  }
  return *this;
}

CString& CString::TrimLeft() {
  int i = 0;
  while (i < GetLength() && text_scan::IsBlank(chars_[i])) ++i;
  // Nothing is assigned when there is nothing to trim, so the buffer stays shared.
  if (i) *this = Mid(i);
  return *this;
}
CString& CString::TrimRight() {
  int n = GetLength();
  while (n > 0 && text_scan::IsBlank(chars_[n - 1])) --n;
  if (n != GetLength()) *this = Left(n);
  return *this;
}
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::TrimLeft(WCHAR ch) {
  int i = 0;
  while (i < GetLength() && chars_[i] == ch) ++i;
  if (i) *this = Mid(i);
  return *this;
}
CString& CString::TrimRight(WCHAR ch) {
  int n = GetLength();
  while (n > 0 && chars_[n - 1] == ch) --n;
  if (n != GetLength()) *this = Left(n);
  return *this;
}
CString& CString::Trim(WCHAR ch) { return TrimRight(ch).TrimLeft(ch); }

int CString::Replace(WCHAR oldCh, WCHAR newCh) {
  // Searching first spares a shared text the private copy when no unit matches.
  if (Find(oldCh) < 0) return 0;
  prepareWrite(GetLength());
  int count = 0;
  for (int i = 0; i < GetLength(); ++i)
    if (chars_[i] == oldCh) {
      chars_[i] = newCh;
      ++count;
    }
  return count;
}

int CString::Replace(const WCHAR* oldText, const WCHAR* newText) {
  int oldLength = lstrlenW(oldText);
  // An empty search text would match at the same place forever without moving on.
  if (oldLength == 0) return 0;
  int newLength = lstrlenW(newText);
  CString result;
  int count = 0, from = 0;
  // The search runs on the unchanged original and resumes behind each match, so inserted text is
  // not searched again: replacing "X" with "--" in "aXbX" gives "a--b--" and returns 2.
  for (int at = Find(oldText, 0); at >= 0; at = Find(oldText, from)) {
    result.Append(chars_ + from, at - from);
    result.Append(newText, newLength);
    from = at + oldLength;
    ++count;
  }
  if (count == 0) return 0;
  result.Append(chars_ + from, GetLength() - from);
  *this = result;
  return count;
}

// The temporary CString lives until the inner call returns, so its characters stay valid.
int CString::Insert(int index, WCHAR ch) { return Insert(index, CString(ch).chars_); }

int CString::Insert(int index, const WCHAR* text) {
  if (index < 0) index = 0;
  if (index > GetLength()) index = GetLength();
  // Building the result separately keeps this text intact meanwhile, so the inserted text may be
  // part of it.
  CString result(chars_, index);
  result += text;
  result.Append(chars_ + index, GetLength() - index);
  *this = result;
  return GetLength();
}

// Returns the resulting length. The count is cut to what follows the index: Delete(4, 10) on
// "abcdef" removes 2 units, leaves "abcd" and returns 4.
int CString::Delete(int index, int count) {
  int length = GetLength();
  if (index < 0) index = 0;
  if (count <= 0 || index >= length) return length;
  if (count > length - index) count = length - index;
  CString result(chars_, index);
  result.Append(chars_ + index + count, length - index - count);
  *this = result;
  return GetLength();
}

int CString::Remove(WCHAR ch) {
  CString result;
  int removed = 0;
  for (int i = 0; i < GetLength(); ++i) {
    if (chars_[i] == ch)
      ++removed;
    else
      result += chars_[i];
  }
  // Without a match the original buffer is kept.
  if (removed) *this = result;
  return removed;
}

void CString::FormatV(const WCHAR* format, va_list args) {
  if (!format) {
    Empty();
    return;
  }
  va_list measure;
  // Measuring consumes an argument list, so it works on a copy and leaves args for the real
  // formatting.
  va_copy(measure, args);
  int needed = _vscwprintf(format, measure);
  va_end(measure);
  if (needed <= 0) {
    Empty();
    return;
  }
  // Formatting goes into a separate text because the arguments may point into this one.
  CString result;
  WCHAR* buffer = result.GetBuffer(needed);
  if (!buffer) return;
  // The size passed includes the terminator, for which buffers reserve a unit beyond their
  // capacity.
  vswprintf(buffer, static_cast<size_t>(needed) + 1, format, args);
  result.ReleaseBuffer(needed);
  *this = result;
}

void CString::Format(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::Format(UINT formatId, ...) {
  CString format;
  if (!format.LoadString(formatId)) {
    Empty();
    return;
  }
  va_list args;
  va_start(args, formatId);
  FormatV(format, args);
  va_end(args);
}

void CString::AppendFormat(const WCHAR* format, ...) {
  // The piece is formatted on its own, so a failed format appends nothing and leaves the existing
  // text alone.
  CString piece;
  va_list args;
  va_start(args, format);
  piece.FormatV(format, args);
  va_end(args);
  *this += piece;
}

BOOL CString::LoadString(UINT id) {
  const WCHAR* text = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource itself. That text need
  // not be zero-terminated, so the returned length is what bounds the copy.
  int length = LoadStringW(KxThisModule(), id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) {
    Empty();
    return FALSE;
  }
  assign(text, length);
  return TRUE;
}

WCHAR* CString::GetBuffer(int minLength) {
  // Raised to the current length so that prepareWrite does not cut the text.
  if (minLength < GetLength()) minLength = GetLength();
  prepareWrite(minLength);
  Header* h = header();
  if (reinterpret_cast<void*>(h) == &g_empty) return nullptr;
  // From here until ReleaseBuffer, copying this object duplicates the text instead of sharing the
  // buffer being written.
  h->refs = -1;
  return chars_;
}

// The buffer stays locked with its length already set; the caller fills it and then calls
// ReleaseBuffer.
WCHAR* CString::GetBufferSetLength(int length) {
  WCHAR* buffer = GetBuffer(length);
  if (!buffer) return nullptr;
  buffer[length] = 0;
  header()->length = length;
  return buffer;
}

void CString::ReleaseBuffer(int newLength) {
  Header* h = header();
  if (reinterpret_cast<void*>(h) == &g_empty) return;
  // A negative length means the text is measured up to its terminator, which the writer must then
  // have stored.
  if (newLength < 0) newLength = lstrlenW(chars_);
  if (newLength > h->capacity) newLength = h->capacity;
  h->length = newLength;
  chars_[newLength] = 0;
  // Ends the lock: the buffer has one owner and may be shared again.
  h->refs = 1;
}

bool operator==(const CString& a, const CString& b) {
  // Texts of different lengths are settled without comparing characters.
  return a.GetLength() == b.GetLength() && lstrcmpW(a, b) == 0;
}
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
