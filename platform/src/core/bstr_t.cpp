// _bstr_t: a shared BSTR with a lazily made UTF-8 copy.
#include <cstdlib>
#include <cstring>

#include "kx/codepage.h"
#include "kx/comerror.h"

namespace {

// Copies by the stored length, not up to a terminator, so NULs inside the text survive. Null stays
// null; a null from the allocator can then only mean lack of memory, and it throws.
BSTR CopyCounted(BSTR text) {
  if (!text) return nullptr;
  BSTR copy = SysAllocStringLen(text, SysStringLen(text));
  if (!copy) _com_issue_error(E_OUTOFMEMORY);
  return copy;
}

BSTR FromUtf8(const char* utf8) {
  if (!utf8) return nullptr;
  std::u16string text = KxFromUtf8(utf8);
  BSTR s = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!s) _com_issue_error(E_OUTOFMEMORY);
  return s;
}

BSTR FromWide(const char16_t* text) {
  if (!text) return nullptr;
  BSTR s = SysAllocString(text);
  if (!s) _com_issue_error(E_OUTOFMEMORY);
  return s;
}

}  // namespace

// Takes ownership of the BSTR without copying it. Null gets no Data at all, so a string made from
// null has a null data_, while an empty BSTR does get a Data.
_bstr_t::Data* _bstr_t::Adopt(BSTR text) {
  if (!text) return nullptr;
  Data* d = new Data();
  d->text = text;
  return d;
}

// Gives up this object's share; the last holder frees the text, the UTF-8 copy and the Data. data_
// is cleared either way, so a second call does nothing.
void _bstr_t::Release() noexcept {
  if (data_ && --data_->references == 0) {
    SysFreeString(data_->text);
    std::free(data_->utf8);
    delete data_;
  }
  data_ = nullptr;
}

// Prepares the text for a change from outside: afterwards no other _bstr_t shares it. A sole owner
// keeps its text but drops the UTF-8 copy, which would no longer match once the text changes.
void _bstr_t::MakeUnique() {
  if (!data_ || data_->references == 1) {
    if (data_) {
      std::free(data_->utf8);
      data_->utf8 = nullptr;
    }
    return;
  }
  // The copy is made before Release, so if the allocation throws, this object still holds its old
  // share.
  Data* fresh = data_->text ? Adopt(CopyCounted(data_->text)) : new Data();
  Release();
  data_ = fresh;
}

_bstr_t::_bstr_t(const _bstr_t& other) noexcept : data_(other.data_) {
  if (data_) ++data_->references;
}

_bstr_t::_bstr_t(const char* utf8) : data_(Adopt(FromUtf8(utf8))) {}
_bstr_t::_bstr_t(const char16_t* text) : data_(Adopt(FromWide(text))) {}
// With copy false the caller's BSTR passes to this object, and the caller must not free it.
_bstr_t::_bstr_t(BSTR text, bool copy) : data_(Adopt(copy ? CopyCounted(text) : text)) {}

_bstr_t::_bstr_t(const _variant_t& value) {
  if (value.vt == VT_BSTR) {
    data_ = Adopt(CopyCounted(value.bstrVal));
    return;
  }
  _variant_t text;
  HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
  if (FAILED(hr)) _com_issue_error(hr);
  // Detach takes the converted BSTR out of the temporary variant, whose destructor would otherwise
  // free it.
  data_ = Adopt(text.Detach().bstrVal);
}

_bstr_t& _bstr_t::operator=(const _bstr_t& other) noexcept {
  // Compares the shared Data, not the object addresses, so assigning to itself or between two
  // sharers leaves the count alone.
  if (data_ != other.data_) {
    Release();
    data_ = other.data_;
    if (data_) ++data_->references;
  }
  return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    other.data_ = nullptr;
  }
  return *this;
}

_bstr_t& _bstr_t::operator=(const char* utf8) { return *this = _bstr_t(utf8); }
_bstr_t& _bstr_t::operator=(const char16_t* text) { return *this = _bstr_t(text); }
_bstr_t& _bstr_t::operator=(const _variant_t& value) { return *this = _bstr_t(value); }

_bstr_t& _bstr_t::operator+=(const _bstr_t& other) { return *this = *this + other; }

_bstr_t _bstr_t::operator+(const _bstr_t& other) const {
  UINT a = length(), b = other.length();
  // These two early returns keep null apart from empty: null plus null stays null, and null plus
  // an empty string gives the empty string.
  if (a == 0 && !other) return *this;
  if (b == 0 && !*this) return other;
  // The sum is taken in 64 bits because two UINT lengths could wrap and pass the limit.
  if (static_cast<uint64_t>(a) + b > 0x3FFFFFF0u) _com_issue_error(E_OUTOFMEMORY);
  BSTR joined = SysAllocStringLen(nullptr, a + b);
  if (!joined) _com_issue_error(E_OUTOFMEMORY);
  if (a) std::memcpy(joined, static_cast<const char16_t*>(*this), a * sizeof(OLECHAR));
  if (b) std::memcpy(joined + a, static_cast<const char16_t*>(other), b * sizeof(OLECHAR));
  return _bstr_t(joined, false);
}

_bstr_t operator+(const char* left, const _bstr_t& right) { return _bstr_t(left) + right; }
_bstr_t operator+(const char16_t* left, const _bstr_t& right) { return _bstr_t(left) + right; }

// Makes the UTF-8 copy on first use and keeps it in the Data, so all sharers use one copy. The
// pointer lasts until the Data is freed or MakeUnique drops the copy.
_bstr_t::operator const char*() const {
  if (!data_ || !data_->text) return nullptr;
  if (!data_->utf8) {
    std::string utf8 = KxToUtf8(std::u16string_view(data_->text, SysStringLen(data_->text)));
    char* copy = static_cast<char*>(std::malloc(utf8.size() + 1));
    if (!copy) _com_issue_error(E_OUTOFMEMORY);
    std::memcpy(copy, utf8.c_str(), utf8.size() + 1);
    data_->utf8 = copy;
  }
  return data_->utf8;
}

_bstr_t::operator char*() const { return const_cast<char*>(static_cast<const char*>(*this)); }

int _bstr_t::Compare(const _bstr_t& other) const noexcept {
  UINT a = length(), b = other.length();
  const char16_t* x = *this;
  const char16_t* y = other;
  for (UINT i = 0; i < a && i < b; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return a == b ? 0 : (a < b ? -1 : 1);
}

// With copy_text false the result is still owned by this object and must not be freed by the
// caller.
BSTR _bstr_t::copy(bool copy_text) const {
  if (!data_) return nullptr;
  return copy_text ? CopyCounted(data_->text) : data_->text;
}

void _bstr_t::Assign(BSTR text) { *this = _bstr_t(text, true); }

void _bstr_t::Attach(BSTR text) {
  Release();
  data_ = Adopt(text);
}

// The caller becomes the owner and must free the result. A shared text is copied first, so the
// other holders keep theirs; clearing text stops Release from freeing what is handed out.
BSTR _bstr_t::Detach() {
  if (!data_) return nullptr;
  MakeUnique();
  BSTR text = data_->text;
  data_->text = nullptr;
  Release();
  return text;
}

BSTR& _bstr_t::GetBSTR() {
  if (!data_) data_ = new Data();
  MakeUnique();
  return data_->text;
}

// Serves as an out parameter: the old share is dropped first, and a BSTR stored through the
// pointer belongs to this object.
BSTR* _bstr_t::GetAddress() {
  Release();
  data_ = new Data();
  return &data_->text;
}
