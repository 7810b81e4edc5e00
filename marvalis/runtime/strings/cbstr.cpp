/*
 * Adds BSTR, VARIANT and list handling to the copy-on-write text of CString. The text itself lives
 * in the CString part, while bstr_ is a separate cached copy that assignments of text do not
 * refresh. A BSTR received through operator& becomes the text only when SyncFromBstr is called,
 * and SyncToBstr or the BSTR conversion makes a fresh copy in the other direction.
 */
#include "runtime/strings/cbstr.h"

#include "kx/text.h"
#include "kx/windows.h"

// A null text is searched for as an empty one.
CBstrList::const_iterator CBstrList::Find(const CBstrList& list, const WCHAR* text) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (lstrcmpW(*it, text ? text : u"") == 0) return it;
  return list.end();
}

CBstr::CBstr(BSTR text, bool borrow) { Assign(text, borrow); }

CBstr::CBstr(const VARIANT& value) { AssignVariant(value); }

CBstr::CBstr(const _bstr_t& text) : CString(static_cast<const WCHAR*>(text)) {}

CBstr::CBstr(const CBstrList& items, WCHAR separator) {
  for (const CBstr& item : items) {
    // The separator depends on text already collected, not on the item's position: "a", "", "b"
    // joined with a comma give "a,,b", but "", "a" give just "a".
    if (!IsEmpty()) CString::operator+=(separator);
    CString::operator+=(item);
  }
}

CBstr::~CBstr() { ReleaseBstr(); }

CBstr& CBstr::operator=(const CBstr& other) {
  CString::operator=(other);
  return *this;
}

CBstr& CBstr::operator=(const WCHAR* text) {
  CString::operator=(text);
  return *this;
}

CBstr& CBstr::operator=(const char* text) {
  if (!text || !*text) {
    Empty();
    return *this;
  }
  // With a length of -1 the count includes the terminator: "ab" needs 3 units, and the released
  // length is 2.
  int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (needed <= 0) {
    Empty();
    return *this;
  }
  WCHAR* buffer = GetBuffer(needed);
  if (!buffer) return *this;
  MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, needed);
  ReleaseBuffer(needed - 1);
  return *this;
}

CBstr& CBstr::operator=(const _bstr_t& text) {
  CString::operator=(static_cast<const WCHAR*>(text));
  return *this;
}

CBstr& CBstr::operator=(const VARIANT& value) {
  ReleaseBstr();
  AssignVariant(value);
  return *this;
}

// The text is copied up to its first NUL before the BSTR is freed. With borrow false the caller
// must not use the BSTR afterwards.
void CBstr::Assign(BSTR text, bool borrow) {
  CString::assign(text, lstrlenW(text));
  if (!borrow) SysFreeString(text);
}

void CBstr::AssignVariant(const VARIANT& value) {
  // Strings and 32-bit integers are read directly; other types go through a converted copy, which
  // leaves the caller's variant unchanged.
  switch (value.vt) {
    case VT_BSTR:
      CString::assign(value.bstrVal, lstrlenW(value.bstrVal));
      return;
    case VT_I4:
      SetNumber(value.lVal);
      return;
    case VT_BSTR | VT_BYREF: {
      const BSTR* target = value.pbstrVal;
      const WCHAR* text = target ? *target : nullptr;
      CString::assign(text, lstrlenW(text));
      return;
    }
    default:
      break;
  }
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, &value);
  // A failed copy throws, whereas a value that merely has no string form yields an empty text.
  if (FAILED(hr)) AtlThrow(hr);
  if (SUCCEEDED(VariantChangeType(&copy, &copy, 0, VT_BSTR)))
    CString::assign(copy.bstrVal, lstrlenW(copy.bstrVal));
  else
    Empty();
  VariantClear(&copy);
}

void CBstr::SetNumber(int number) {
  // The longest result, "-2147483648", takes 11 units and a terminator.
  WCHAR buffer[16];
  _itow(number, buffer, 10);
  CString::operator=(buffer);
}

CBstr& CBstr::operator+=(const WCHAR* text) {
  CString::operator+=(text);
  return *this;
}
CBstr& CBstr::operator+=(WCHAR ch) {
  CString::operator+=(ch);
  return *this;
}
CBstr& CBstr::operator+=(const CBstr& other) {
  CString::operator+=(other);
  return *this;
}
CBstr& CBstr::operator+=(const VARIANT& value) {
  CBstr text(value);
  if (!text.IsEmpty()) CString::operator+=(text);
  return *this;
}

// Both cuts rely on the clamping in Mid: a count beyond the length leaves an empty text, and a
// negative count changes nothing.
void CBstr::CutLeft(int count) { *this = Mid(count); }
void CBstr::CutRight(int count) { *this = Left(GetLength() - count); }

int CBstr::Find(const WCHAR* sub) const {
  if (IsEmpty()) return -1;
  return CString::Find(sub, 0);
}

// Only spaces count, so a tab makes the text non-blank; an empty text is blank.
bool CBstr::IsBlank() const {
  for (int i = 0; i < GetLength(); ++i)
    if (GetAt(i) != u' ') return false;
  return true;
}

// Empty pieces between separators are kept, but one after the last separator is not: "a,,b," gives
// "a", "", "b". An empty text gives an empty list.
int CBstr::Split(CBstrList* list, WCHAR separator) const {
  if (!list) return 0;
  list->clear();
  int start = 0;
  for (int i = 0; i < GetLength(); ++i) {
    if (GetAt(i) == separator) {
      list->push_back(Mid(start, i - start));
      start = i + 1;
    }
  }
  if (start < GetLength()) list->push_back(Mid(start));
  return static_cast<int>(list->size());
}

// The result belongs to this object and lasts until the next BSTR operation that releases it or
// until destruction, so the caller must not free it. An empty text gives null.
CBstr::operator BSTR() {
  ReleaseBstr();
  if (IsEmpty()) return nullptr;
  bstr_ = SysAllocStringLen(GetString(), static_cast<UINT>(GetLength()));
  return bstr_;
}

BSTR CBstr::AllocSysString() const {
  if (IsEmpty()) return nullptr;
  return SysAllocStringLen(GetString(), static_cast<UINT>(GetLength()));
}

void CBstr::ReleaseBstr() {
  if (bstr_) SysFreeString(bstr_);
  bstr_ = nullptr;
}

void CBstr::CopyTo(VARIANT* target) const {
  if (!target) return;
  // Frees the target's old value, so the target must already be a valid variant.
  VariantClear(target);
  target->vt = VT_BSTR;
  target->bstrVal = AllocSysString();
}

CBstr::operator _bstr_t() const {
  // Unlike AllocSysString, this makes a real BSTR for an empty text too, so null here means out of
  // memory. The copy ends at the first NUL.
  BSTR copy = SysAllocString(GetString());
  if (!copy) _com_issue_error(E_OUTOFMEMORY);
  return _bstr_t(copy, false);
}

CBstr::operator _variant_t() const {
  _bstr_t text = static_cast<_bstr_t>(*this);
  return _variant_t(text);
}

// Gives the address of the cached BSTR, not of the object. The old BSTR is released first because
// the callee overwrites the pointer without freeing it.
BSTR* CBstr::operator&() {
  ReleaseBstr();
  return &bstr_;
}

void CBstr::SyncFromBstr() {
  // A null or empty BSTR leaves the current text as it is.
  if (bstr_ && bstr_[0] != 0) {
    CString::assign(bstr_, lstrlenW(bstr_));
    ReleaseBstr();
  }
}

// For in/out parameters: the callee gets the current text, allocated even when empty.
BSTR* CBstr::SyncToBstr() {
  ReleaseBstr();
  bstr_ = SysAllocStringLen(GetString(), static_cast<UINT>(GetLength()));
  return &bstr_;
}

CBstr operator+(const CBstr& a, const CBstr& b) {
  CBstr result(a);
  result += b;
  return result;
}
CBstr operator+(const CBstr& a, const WCHAR* b) {
  CBstr result(a);
  result += b;
  return result;
}
CBstr operator+(const WCHAR* a, const CBstr& b) {
  CBstr result(a);
  result += b;
  return result;
}
CBstr operator+(const CBstr& a, WCHAR b) {
  CBstr result(a);
  result += b;
  return result;
}
CBstr operator+(WCHAR a, const CBstr& b) {
  // The unit goes through CString with a repeat count because CBstr(a) would pick the int
  // constructor and turn u'A' into "65".
  CBstr result(CString(a, 1));
  result += b;
  return result;
}
// Widening through unsigned char prevents sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
CBstr operator+(char a, const CBstr& b) { return static_cast<WCHAR>(static_cast<unsigned char>(a)) + b; }

size_t cbstr_hash::operator()(const CBstr& key) const {
  // Each unit upper-cased as MakeUpper would, without making the upper-cased copy.
  const WCHAR* text = key.GetString();
  // Keys that cbstr_is_equal treats as equal must hash alike, hence the upper-casing. For "ab" the
  // steps are 65, then 66 + 5 * 65 = 391; larger values wrap at 32 bits.
  uint32_t h = 0;
  for (int i = 0; i < key.GetLength(); ++i) h = static_cast<uint32_t>(KxCharUpper(text[i])) + 5u * h;
  return h;
}

namespace Global {
// An empty text succeeds with a null BSTR.
HRESULT CopyBstrOut(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return S_OK;
}
}  // namespace Global
