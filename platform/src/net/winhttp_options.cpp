// WinHttpSetOption and WinHttpQueryOption.
#include <cstring>
#include <memory>
#include <string>

#include "cert_internal.h"
#include "connection.h"
#include "handles.h"
#include "kx/codepage.h"
#include "kx/lasterror.h"
#include "request.h"
#include "session.h"

using namespace kxnet;

namespace {

// SetOption accepts only these bits for WINHTTP_OPTION_SECURITY_FLAGS and rejects a value that
// carries any other.
constexpr DWORD kSecurityIgnoreFlags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE |
                                       SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
// A new protocol set must hold at least one of these bits. SSL3 alone is refused, while SSL3
// combined with TLS 1.2 passes the check and is stored as given.
constexpr DWORD kTlsProtocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 |
                                WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
constexpr DWORD kAllProtocols =
    kTlsProtocols | WINHTTP_FLAG_SECURE_PROTOCOL_SSL2 | WINHTTP_FLAG_SECURE_PROTOCOL_SSL3;
// QueryOption reports this set until secure_protocols_set becomes true. It is computed at query
// time and not written into the session.
constexpr DWORD kDefaultProtocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;

// Copies the bytes instead of casting the pointer, so the caller's buffer needs no particular
// alignment. The length must be exactly 4; on false, value keeps what it held before.
bool ReadDword(LPVOID buffer, DWORD length, DWORD& value) {
  if (!buffer || length != sizeof(DWORD)) return false;
  std::memcpy(&value, buffer, sizeof value);
  return true;
}

// Gives fixed-size answers with the usual two-call pattern: a null or short buffer is left
// unwritten, but *length receives the size needed. For a DWORD with *length at 2, the caller gets
// ERROR_INSUFFICIENT_BUFFER and *length becomes 4.
DWORD WriteBytes(const void* data, DWORD size, LPVOID buffer, LPDWORD length) {
  if (!length) return ERROR_INVALID_PARAMETER;
  if (!buffer || *length < size) {
    *length = size;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, data, size);
  *length = size;
  return 0;
}

// Lengths here are in bytes and differ by outcome: a failed call reports room for the terminator,
// a successful one leaves it out. For "abc", a short buffer sets *length to 8, and a large enough
// one receives 8 bytes but sets *length to 6.
DWORD WriteText(const std::u16string& text, LPVOID buffer, LPDWORD length) {
  DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  if (!length) return ERROR_INVALID_PARAMETER;
  if (!buffer || *length < needed) {
    *length = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, text.c_str(), needed);
  *length = needed - sizeof(char16_t);
  return 0;
}

// Maps a timeout option to its field so that setting and querying share one table. The result
// points into the caller's Timeouts and is null for any other option.
int* TimeoutSlot(Timeouts& timeouts, DWORD option) {
  switch (option) {
    case WINHTTP_OPTION_RESOLVE_TIMEOUT:
      return &timeouts.resolve;
    case WINHTTP_OPTION_CONNECT_TIMEOUT:
      return &timeouts.connect;
    case WINHTTP_OPTION_SEND_TIMEOUT:
      return &timeouts.send;
    case WINHTTP_OPTION_RECEIVE_TIMEOUT:
      return &timeouts.receive;
    default:
      return nullptr;
  }
}

// Builds the new setting in a local and moves it into place last, so a rejected call leaves the
// old setting whole.
DWORD SetProxyOption(ProxySetting& setting, LPVOID buffer, DWORD length) {
  if (!buffer || length < sizeof(WINHTTP_PROXY_INFO)) return ERROR_INVALID_PARAMETER;
  const auto* info = static_cast<const WINHTTP_PROXY_INFO*>(buffer);
  ProxySetting next;
  next.access_type = info->dwAccessType;
  if (info->dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    // A named proxy needs a non-empty list, while the bypass list may be null and then stays at
    // its default. For the other two access types both strings are ignored.
    if (!info->lpszProxy || !*info->lpszProxy) return ERROR_INVALID_PARAMETER;
    next.list = info->lpszProxy;
    if (info->lpszProxyBypass) next.bypass = info->lpszProxyBypass;
  } else if (info->dwAccessType != WINHTTP_ACCESS_TYPE_NO_PROXY &&
             info->dwAccessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY) {
    return ERROR_INVALID_PARAMETER;
  }
  setting = std::move(next);
  return 0;
}

// Returns 0 or the Windows error and leaves the last error to WinHttpSetOption. Each case
// validates its input before it changes the handle, so a failed call changes nothing.
DWORD SetOption(Handle& handle, DWORD option, LPVOID buffer, DWORD length) {
  // The type test is what makes these downcasts valid. A handle of another type leaves the pointer
  // null, and the cases below use that null as their handle type check.
  auto* session = handle.type == WINHTTP_HANDLE_TYPE_SESSION ? static_cast<Session*>(&handle) : nullptr;
  auto* request = handle.type == WINHTTP_HANDLE_TYPE_REQUEST ? static_cast<Request*>(&handle) : nullptr;
  DWORD value = 0;
  // Held for the whole switch, so threads that take the same mutex see an option either before or
  // after the change. Multi-field updates such as secure_protocols and its set flag depend on
  // this.
  std::lock_guard lock(handle.mutex);
  switch (option) {
    case WINHTTP_OPTION_CONTEXT_VALUE:
      // The size is that of a pointer, so a 4-byte value is refused in a 64-bit build.
      if (!buffer || length != sizeof(DWORD_PTR)) return ERROR_INVALID_PARAMETER;
      std::memcpy(&handle.context, buffer, sizeof(DWORD_PTR));
      return 0;
    case WINHTTP_OPTION_RESOLVE_TIMEOUT:
    case WINHTTP_OPTION_CONNECT_TIMEOUT:
    case WINHTTP_OPTION_SEND_TIMEOUT:
    case WINHTTP_OPTION_RECEIVE_TIMEOUT:
      // The result of TimeoutSlot is dereferenced unchecked below. That holds because these four
      // labels are the ones it knows; a label added only here would dereference null.
      if (!ReadDword(buffer, length, value)) return ERROR_INVALID_PARAMETER;
      *TimeoutSlot(handle.timeouts, option) = static_cast<int>(value);
      // Counts every accepted timeout change, including one that stores the same value again.
      ++handle.timeout_changes;
      return 0;
    case WINHTTP_OPTION_SECURITY_FLAGS:
      if (!request) return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      // Zero passes this test and clears all the ignore flags, because the new value replaces the
      // old one.
      if (!ReadDword(buffer, length, value) || (value & ~kSecurityIgnoreFlags)) return ERROR_INVALID_PARAMETER;
      request->security_flags = value;
      return 0;
    case WINHTTP_OPTION_SECURE_PROTOCOLS:
      if (!session) return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      if (!ReadDword(buffer, length, value) || (value & ~kAllProtocols) || !(value & kTlsProtocols))
        return ERROR_INVALID_PARAMETER;
      session->secure_protocols = value;
      // Marks the value as chosen by the caller; without it QueryOption would go on reporting
      // kDefaultProtocols.
      session->secure_protocols_set = true;
      return 0;
    case WINHTTP_OPTION_CLIENT_CERT_CONTEXT: {
      if (!request) return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      // The buffer is the certificate context itself, not a pointer to one, and the length is not
      // looked at. A null buffer removes the request's current certificate.
      auto certificate = static_cast<PCCERT_CONTEXT>(buffer);
      if (certificate) {
        // Checked first because the pointer comes straight from the caller and the next two calls
        // take it as a real context.
        if (!IsLiveCertificateContext(certificate)) return ERROR_INVALID_PARAMETER;
        if (!KxCertificateContextHasPrivateKey(certificate)) return ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY;
        // The request holds its own reference. It is taken before the old one is released, so
        // setting the same context again cannot drop its count to zero in between: a count of 1
        // goes to 2 and back to 1.
        certificate = CertDuplicateCertificateContext(certificate);
      }
      CertFreeCertificateContext(request->client_certificate);
      request->client_certificate = certificate;
      return 0;
    }
    case WINHTTP_OPTION_PROXY:
      if (session) return SetProxyOption(session->proxy, buffer, length);
      if (request) {
        ProxySetting setting;
        // Parsed into a local first, so a failure returns before request->proxy is touched.
        if (DWORD error = SetProxyOption(setting, buffer, length)) return error;
        request->proxy = std::move(setting);
        return 0;
      }
      return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
    case WINHTTP_OPTION_USER_AGENT:
      if (!session) return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      if (!buffer) return ERROR_INVALID_PARAMETER;
      // The length counts UTF-16 units, not bytes, and no terminator is looked for. The agent is
      // kept as UTF-8, and QueryOption converts it back.
      session->agent = KxToUtf8(std::u16string_view(static_cast<const char16_t*>(buffer), length));
      return 0;
    case WINHTTP_OPTION_AUTOLOGON_POLICY:
      if (!request) return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      // The value is unsigned, so an upper bound is enough.
      if (!ReadDword(buffer, length, value) || value > WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH)
        return ERROR_INVALID_PARAMETER;
      request->autologon_policy = value;
      return 0;
    case WINHTTP_OPTION_REDIRECT_POLICY:
      // The value is checked before the handle type, so a bad value on a connection handle gives
      // ERROR_INVALID_PARAMETER.
      if (!ReadDword(buffer, length, value) || value > WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP)
        return ERROR_INVALID_PARAMETER;
      if (session) session->redirect_policy = value;
      else if (request) request->redirect_policy = value;
      else return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      return 0;
    case WINHTTP_OPTION_DISABLE_FEATURE:
      if (!request) return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      if (!ReadDword(buffer, length, value)) return ERROR_INVALID_PARAMETER;
      // Bits accumulate over calls: setting 1 and then 4 leaves 5, and a later 0 clears nothing.
      request->disabled_features |= value;
      return 0;
    // Known but read-only options get their own error whatever the handle type, which tells them
    // apart from unknown options.
    case WINHTTP_OPTION_HANDLE_TYPE:
    case WINHTTP_OPTION_PARENT_HANDLE:
    case WINHTTP_OPTION_URL:
      return ERROR_WINHTTP_OPTION_NOT_SETTABLE;
    default:
      return ERROR_WINHTTP_INVALID_OPTION;
  }
}

// Mirrors SetOption for reading: it picks the value by option and handle type and leaves the size
// handling to WriteBytes and WriteText.
DWORD QueryOption(Handle& handle, DWORD option, LPVOID buffer, LPDWORD length) {
  auto* session = handle.type == WINHTTP_HANDLE_TYPE_SESSION ? static_cast<Session*>(&handle) : nullptr;
  auto* connection = handle.type == WINHTTP_HANDLE_TYPE_CONNECT ? static_cast<Connection*>(&handle) : nullptr;
  auto* request = handle.type == WINHTTP_HANDLE_TYPE_REQUEST ? static_cast<Request*>(&handle) : nullptr;
  // Answered before handle.mutex is taken below, so this function does not hold the lock while Url
  // runs.
  if (option == WINHTTP_OPTION_URL) {
    if (!request) return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
    return WriteText(request->Url(), buffer, length);
  }
  std::lock_guard lock(handle.mutex);
  DWORD value = 0;
  switch (option) {
    case WINHTTP_OPTION_CONTEXT_VALUE:
      return WriteBytes(&handle.context, sizeof handle.context, buffer, length);
    case WINHTTP_OPTION_HANDLE_TYPE:
      return WriteBytes(&handle.type, sizeof handle.type, buffer, length);
    case WINHTTP_OPTION_RESOLVE_TIMEOUT:
    case WINHTTP_OPTION_CONNECT_TIMEOUT:
    case WINHTTP_OPTION_SEND_TIMEOUT:
    case WINHTTP_OPTION_RECEIVE_TIMEOUT:
      value = static_cast<DWORD>(*TimeoutSlot(handle.timeouts, option));
      return WriteBytes(&value, sizeof value, buffer, length);
    case WINHTTP_OPTION_SECURITY_FLAGS:
      if (!request) return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      return WriteBytes(&request->security_flags, sizeof(DWORD), buffer, length);
    case WINHTTP_OPTION_SECURE_PROTOCOLS:
      if (!session) return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      value = session->secure_protocols_set ? session->secure_protocols : kDefaultProtocols;
      return WriteBytes(&value, sizeof value, buffer, length);
    case WINHTTP_OPTION_REDIRECT_POLICY:
      if (session) value = session->redirect_policy;
      else if (request) value = request->redirect_policy;
      else return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      return WriteBytes(&value, sizeof value, buffer, length);
    case WINHTTP_OPTION_USER_AGENT:
      if (!session) return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      return WriteText(KxFromUtf8(session->agent), buffer, length);
    case WINHTTP_OPTION_PARENT_HANDLE: {
      HINTERNET parent = nullptr;
      // Parents go one level up: a request gives its connection and a connection gives its
      // session. A session has no parent, so the query fails for it.
      if (connection) parent = connection->session->id;
      else if (request) parent = request->connection->id;
      else return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      return WriteBytes(&parent, sizeof parent, buffer, length);
    }
    case WINHTTP_OPTION_AUTOLOGON_POLICY:
      if (!request) return ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
      return WriteBytes(&request->autologon_policy, sizeof(DWORD), buffer, length);
    default:
      return ERROR_WINHTTP_INVALID_OPTION;
  }
}

}  // namespace

BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD buffer_length) {
  // The shared pointer keeps the object alive until the call returns, even if another thread
  // closes the handle meanwhile.
  std::shared_ptr<Handle> object = FindHandle(handle);
  if (!object) return FALSE;
  DWORD error = SetOption(*object, option, buffer, buffer_length);
  // Runs on success too, so a successful call resets the last error to 0.
  SetLastError(error);
  return error ? FALSE : TRUE;
}

BOOL WinHttpQueryOption(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD buffer_length) {
  std::shared_ptr<Handle> object = FindHandle(handle);
  if (!object) return FALSE;
  DWORD error = QueryOption(*object, option, buffer, buffer_length);
  SetLastError(error);
  return error ? FALSE : TRUE;
}
