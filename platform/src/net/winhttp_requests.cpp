// The request calls: headers, send, write, receive, query, read and authentication.
#include <memory>
#include <string_view>

#include "handles.h"
#include "kx/lasterror.h"
#include "request.h"

using namespace kxnet;

namespace {

// Gives a shared pointer so the request outlives the call even if its handle is closed on another
// thread. On null the callers return FALSE without setting an error themselves.
std::shared_ptr<Request> FindRequest(HINTERNET handle) {
  return FindHandleOf<Request>(handle, WINHTTP_HANDLE_TYPE_REQUEST);
}

// A length of -1 means the text ends at its terminator; any other length is taken as a count of
// UTF-16 units. Null text gives an empty view whatever the length. The view does not own the text.
std::u16string_view TextOf(LPCWSTR text, DWORD length) {
  if (!text) return {};
  if (length == static_cast<DWORD>(-1)) return std::u16string_view(text);
  return std::u16string_view(text, length);
}

// Turns a Request method's error code into the Windows convention. Success stores 0, replacing any
// earlier last error.
BOOL Result(DWORD error) {
  SetLastError(error);
  return error ? FALSE : TRUE;
}

}  // namespace

BOOL WinHttpAddRequestHeaders(HINTERNET handle, LPCWSTR headers, DWORD length, DWORD modifiers) {
  auto request = FindRequest(handle);
  if (!request) return FALSE;
  // Needed here because TextOf would turn null into an empty view and hide the missing argument.
  if (!headers) return Fail(ERROR_INVALID_PARAMETER);
  return Result(request->AddHeaders(TextOf(headers, length), modifiers));
}

BOOL WinHttpSendRequest(HINTERNET handle, LPCWSTR headers, DWORD headers_length, LPVOID optional,
                        DWORD optional_length, DWORD total_length, DWORD_PTR context) {
  auto request = FindRequest(handle);
  if (!request) return FALSE;
  {
    // The inner block ends the lock before Send starts, so this function does not hold the mutex
    // during the send. The context is replaced on each call, even by 0, which overwrites a value
    // set through WINHTTP_OPTION_CONTEXT_VALUE.
    std::lock_guard lock(request->mutex);
    request->context = context;
  }
  // Null headers are allowed here, unlike in WinHttpAddRequestHeaders, and mean no extra headers.
  return Result(request->Send(TextOf(headers, headers_length), optional, optional_length, total_length));
}

BOOL WinHttpWriteData(HINTERNET handle, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written) {
  auto request = FindRequest(handle);
  if (!request) return FALSE;
  // No argument is checked at this level; buffer, count and result pointer go to the request as
  // they came. The query and read calls below do the same.
  return Result(request->Write(buffer, bytes_to_write, bytes_written));
}

BOOL WinHttpReceiveResponse(HINTERNET handle, LPVOID reserved) {
  auto request = FindRequest(handle);
  if (!request) return FALSE;
  if (reserved) return Fail(ERROR_INVALID_PARAMETER);
  return Result(request->Receive());
}

BOOL WinHttpQueryHeaders(HINTERNET handle, DWORD info_level, LPCWSTR name, LPVOID buffer, LPDWORD buffer_length,
                         LPDWORD index) {
  auto request = FindRequest(handle);
  if (!request) return FALSE;
  return Result(request->QueryHeader(info_level, name, buffer, buffer_length, index));
}

BOOL WinHttpQueryDataAvailable(HINTERNET handle, LPDWORD bytes_available) {
  auto request = FindRequest(handle);
  if (!request) return FALSE;
  return Result(request->Available(bytes_available));
}

BOOL WinHttpReadData(HINTERNET handle, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read) {
  auto request = FindRequest(handle);
  if (!request) return FALSE;
  return Result(request->Read(buffer, bytes_to_read, bytes_read));
}

BOOL WinHttpSetCredentials(HINTERNET handle, DWORD auth_targets, DWORD auth_scheme, LPCWSTR user_name,
                           LPCWSTR password, LPVOID auth_params) {
  auto request = FindRequest(handle);
  if (!request) return FALSE;
  // Rejected before SetCredentials runs, so the request's credentials are not touched.
  if (auth_params) return Fail(ERROR_INVALID_PARAMETER);
  return Result(request->SetCredentials(auth_targets, auth_scheme, user_name, password));
}

BOOL WinHttpQueryAuthSchemes(HINTERNET handle, LPDWORD supported_schemes, LPDWORD first_scheme,
                             LPDWORD auth_target) {
  auto request = FindRequest(handle);
  if (!request) return FALSE;
  return Result(request->QueryAuthSchemes(supported_schemes, first_scheme, auth_target));
}
