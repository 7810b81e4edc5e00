/*
 * Carries a failure from the place where it is found to a COM caller. The base exception manages
 * the message text; the derived one adds the source, the ids, a result code and the Windows error
 * pending at construction. Publishing settles the code first, since both the return value and the
 * system's text depend on it, then builds the description and hands it to COM as the thread's
 * error information. Assigning another kind of exception replaces message and code but keeps
 * source and ids, so a prepared holder can take over what was caught.
 */
#include "runtime/auxiliary/server_exception.h"

#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

#include "KxAPIOLELib_fwd.h"
#include "kx/codepage.h"
#include "kx/com/activation.h"
#include "kx/comerror.h"
#include "kx/errorinfo.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "kx/taskmem.h"

namespace NAuxiliary {

namespace {

constexpr WCHAR kUnknownException[] = u"Unknown exception";

// The copy comes from new[] and belongs to the caller; exception_t::Free releases it with
// delete[].
WCHAR* CopyText(const WCHAR* text) {
  if (!text) return nullptr;
  size_t length = 0;
  while (text[length]) ++length;
  WCHAR* copy = new WCHAR[length + 1];
  std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
  return copy;
}

// Copies at most max - 1 bytes, never splitting a UTF-8 sequence, and terminates.
void CopySource(char* target, int max, const char* source) {
  size_t length = source ? std::strlen(source) : 0;
  if (length > static_cast<size_t>(max - 1)) {
    // With a 64-byte target the cut starts at byte 63. If a two-byte character occupies bytes 62
    // and 63, byte 63 is a continuation byte, so the cut moves back to 62 and drops the whole
    // character.
    length = static_cast<size_t>(max - 1);
    // Back off over continuation bytes so that the cut falls before a character's lead byte.
    while (length > 0 && (static_cast<unsigned char>(source[length]) & 0xC0u) == 0x80u) --length;
  }
  if (length) std::memcpy(target, source, length);
  target[length] = 0;
}

}  // namespace

const CLSID CLSID_ProjectRepositorySource = {0x49444E30, 0x82A0, 0x4786, {0x95, 0x66, 0xE7, 0xDA, 0x73, 0x04, 0x46, 0x31}};
// The type library's IExtendedStorage, taken from its description so that the two cannot part.
const IID IID_ExtendedStorageDefault = IID_IExtendedStorage;

thread_local IID g_currentInterfaceId = IID_ExtendedStorageDefault;

// ---- exception_t ----

exception_t::exception_t(const WCHAR* text) : message_(CopyText(text)), owns_(text ? 1 : 0) {}

exception_t::exception_t(const exception_t& other)
    : message_(other.owns_ ? CopyText(other.message_) : other.message_), owns_(other.owns_) {}

exception_t& exception_t::operator=(const exception_t& other) {
  if (this == &other) return *this;
  // Copied before the old message is freed: if the allocation throws, this object keeps its
  // message.
  WCHAR* message = other.owns_ ? CopyText(other.message_) : other.message_;
  Free();
  message_ = message;
  owns_ = other.owns_;
  return *this;
}

exception_t::~exception_t() { Free(); }

const WCHAR* exception_t::GetText() const { return message_ ? message_ : kUnknownException; }

void exception_t::SetMessage(const WCHAR* text) {
  // Copying first also allows text to point into the message that is about to be freed.
  WCHAR* message = CopyText(text);
  Free();
  message_ = message;
  owns_ = message ? 1 : 0;
}

void exception_t::Free() noexcept {
  if (owns_) delete[] message_;
  message_ = nullptr;
  owns_ = 0;
}

// ---- CServerException ----

CServerException::CServerException(const char* source, REFCLSID error_source, REFIID iid, HRESULT code,
                                   const WCHAR* format, ...)
    : error_source_(error_source), iid_(iid), last_error_(GetLastError()), code_(code) {
  // The pending Windows error was already read in the initialiser list, so nothing done from here
  // on can alter the captured value.
  CopySource(source_, kSourceSize, source);
  WCHAR buffer[kMessageSize];
  buffer[0] = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    // Longer output is cut (and still terminated) at kMessageSize - 1 characters.
    _vsnwprintf(buffer, kMessageSize, format, args);
    va_end(args);
  }
  // A null format stores an empty text, not a null one. GetText then returns "" and
  // FormatDescription can turn to the system's text.
  SetMessage(buffer);
}

CServerException& CServerException::operator=(const exception_t& other) {
  // A null message arrives through GetText as "Unknown exception" and is stored as ordinary text.
  if (static_cast<const exception_t*>(this) != &other) SetMessage(other.GetText());
  last_error_ = 0;
  code_ = E_FAIL;
  return *this;
}

CServerException& CServerException::operator=(const _com_error& other) {
  std::u16string description;
  try {
    _bstr_t text = other.Description();
    if (static_cast<const WCHAR*>(text)) description = static_cast<const WCHAR*>(text);
  } catch (...) {
    description.clear();  // an unreadable description counts as none
  }
  SetMessage(description.c_str());
  last_error_ = 0;
  code_ = other.Error();
  return *this;
}

HRESULT CServerException::Normalise(HRESULT code, DWORD* last_error) {
  // Zero and specific failure codes pass through unchanged; E_FAIL and positive Windows errors go
  // on to be refined.
  if (code != E_FAIL && code <= 0) return code;
  // The Windows error captured when the failure was found takes precedence over the code; the
  // code counts only when no Windows error is pending at all.
  if (*last_error == 0) *last_error = GetLastError();
  // With no Windows error pending, E_FAIL itself lands here and comes back unchanged below, as it
  // is already negative.
  if (*last_error == 0) *last_error = static_cast<DWORD>(code);
  if (*last_error == 0) return E_FAIL;
  HRESULT error = static_cast<HRESULT>(*last_error);
  // A plain Windows error is wrapped as an HRESULT: E_FAIL with error 5 pending becomes
  // 0x80070005.
  return error < 0 ? error : KX_HR(*last_error | 0x80070000u);
}

bool CServerException::GetSystemMessage(WCHAR* buffer) const {
  // Works on local copies, so asking for the text leaves the exception's code and captured error
  // as they were.
  DWORD last_error = last_error_;
  HRESULT code = Normalise(code_, &last_error);
  buffer[0] = 0;
  // Inserts such as %1 are left in the text, because no arguments are passed to fill them.
  DWORD written = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(code), 0, buffer, kSystemMessageSize - 1, nullptr);
  if (written == 0) {
    buffer[0] = 0;
    return false;
  }
  // "Access is denied." followed by a line break becomes "Access is denied".
  while (written > 0) {
    WCHAR last = buffer[written - 1];
    if (last != u'.' && last != u' ' && last != u'\t' && last != u'\r' && last != u'\n') break;
    buffer[--written] = 0;
  }
  return true;
}

void CServerException::FormatDescription(WCHAR* buffer, int size) const {
  const WCHAR* text = GetText();
  WCHAR system[kSystemMessageSize];
  if (!text[0]) text = GetSystemMessage(system) ? system : kUnknownException;
  std::u16string source = KxFromUtf8(source_);
  _snwprintf(buffer, static_cast<size_t>(size), u"%s:%s", source.c_str(), text);
}

HRESULT CServerException::SettleCode() {
  // Normalise also writes back the Windows error it settled on, so last_error_ may change together
  // with the code.
  code_ = Normalise(code_, &last_error_);
  return code_;
}

HRESULT CServerException::SetErrorInfo() {
  SettleCode();
  if (code_ >= 0) return code_;

  std::u16string description;
  try {
    // The longest description fits: 63 source units, a colon, 511 message characters and the
    // terminator make 576 of the 578.
    WCHAR buffer[kSourceSize + kMessageSize + 2];
    FormatDescription(buffer, static_cast<int>(sizeof(buffer) / sizeof(buffer[0])));
    description = buffer;
  } catch (...) {
    code_ = E_UNEXPECTED;
    return E_OUTOFMEMORY;
  }

  ICreateErrorInfo* create = nullptr;
  // Without an error object the caller still gets the code, just no description.
  if (FAILED(CreateErrorInfo(&create)) || !create) return code_;
  create->SetGUID(iid_);
  LPOLESTR progid = nullptr;
  // A class without a registered ProgID leaves the source unset. The returned string is ours to
  // free.
  if (SUCCEEDED(ProgIDFromCLSID(error_source_, &progid)) && progid) {
    create->SetSource(progid);
    CoTaskMemFree(progid);
  }
  create->SetDescription(description.data());
  IErrorInfo* info = nullptr;
  // The thread takes its own reference in ::SetErrorInfo, so both interface pointers are released
  // here.
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
    ::SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
  return code_;
}

}  // namespace NAuxiliary
