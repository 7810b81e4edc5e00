// _com_error and the raise helpers of the compiler-support library.
#include "kx/comerror.h"

#include "kx/errorinfo.h"
#include "kx/format.h"
#include "kx/lasterror.h"

// With add_ref false the object takes over the caller's reference. Either way it holds one
// reference, which the destructor releases.
_com_error::_com_error(HRESULT hr, IErrorInfo* info, bool add_ref) noexcept : hr_(hr), info_(info) {
  if (info_ && add_ref) info_->AddRef();
}

// The cached message is not taken over: both destructors would free the same block.
_com_error::_com_error(const _com_error& other) noexcept : hr_(other.hr_), info_(other.info_) {
  if (info_) info_->AddRef();
}

_com_error& _com_error::operator=(const _com_error& other) noexcept {
  if (this != &other) {
    if (other.info_) other.info_->AddRef();
    if (info_) info_->Release();
    hr_ = other.hr_;
    info_ = other.info_;
    // The cached text belongs to the old hr_, so it is dropped and ErrorMessage builds a new one
    // on demand.
    LocalFree(message_);
    message_ = nullptr;
  }
  return *this;
}

_com_error::~_com_error() {
  if (info_) info_->Release();
  LocalFree(message_);
}

// The caller gets a reference of its own and must release it.
IErrorInfo* _com_error::ErrorInfo() const noexcept {
  if (info_) info_->AddRef();
  return info_;
}

namespace {

template <class Getter>
_bstr_t Text(IErrorInfo* info, Getter getter) {
  if (!info) return _bstr_t();
  BSTR text = nullptr;
  if (FAILED((info->*getter)(&text))) return _bstr_t();
  // The getter hands over a BSTR that the caller must free, so it is adopted rather than copied. A
  // missing info object or a failed getter gives an empty _bstr_t.
  return _bstr_t(text, false);
}

}  // namespace

_bstr_t _com_error::Description() const { return Text(info_, &IErrorInfo::GetDescription); }
_bstr_t _com_error::Source() const { return Text(info_, &IErrorInfo::GetSource); }
_bstr_t _com_error::HelpFile() const { return Text(info_, &IErrorInfo::GetHelpFile); }

DWORD _com_error::HelpContext() const {
  DWORD context = 0;
  if (info_) info_->GetHelpContext(&context);
  return context;
}

::GUID _com_error::GUID() const {
  ::GUID guid{};
  if (info_) info_->GetGUID(&guid);
  return guid;
}

// The text is built on the first call and kept; the pointer stays valid until this object is
// assigned to or destroyed.
const char16_t* _com_error::ErrorMessage() const {
  if (message_) return message_;
  LPWSTR text = nullptr;
  // No arguments are passed for inserts such as %1, so they must be left unexpanded. The buffer
  // comes from the local heap, as does the fallback below, so LocalFree fits both.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, static_cast<DWORD>(hr_), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (length) {
    while (length && (text[length - 1] == u'\r' || text[length - 1] == u'\n')) text[--length] = 0;
    message_ = text;
    return message_;
  }
  // Without a system text, a nonzero WCode is shown in decimal and any other code in hex, as in
  // "Unknown error 0x80004005".
  std::u16string fallback = WCode() ? KxFormat(u"IDispatch error #%d", WCode())
                                    : KxFormat(u"Unknown error 0x%0lX", static_cast<ULONG>(hr_));
  message_ = static_cast<char16_t*>(LocalAlloc(LMEM_FIXED, (fallback.size() + 1) * sizeof(char16_t)));
  // This literal is not stored in message_, which would later be passed to LocalFree; the next
  // call tries again.
  if (!message_) return u"";
  std::char_traits<char16_t>::copy(message_, fallback.c_str(), fallback.size() + 1);
  return message_;
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid) {
  IErrorInfo* info = nullptr;
  if (object) {
    ISupportErrorInfo* support = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))) && support) {
      HRESULT supported = support->InterfaceSupportsErrorInfo(iid);
      support->Release();
      // Both tests need S_OK itself: S_FALSE also counts as success but means "not supported" or
      // "no error object". Asking first keeps an unrelated error left on the thread from being
      // attached.
      if (supported == S_OK && GetErrorInfo(0, &info) != S_OK) info = nullptr;
    }
  }
  throw _com_error(hr, info);  // takes over the reference GetErrorInfo handed out
}
