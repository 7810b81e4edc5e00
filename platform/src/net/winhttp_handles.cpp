// WinHttpOpen, WinHttpConnect, WinHttpOpenRequest, WinHttpCloseHandle, callbacks and time-outs.
#include <memory>

#include "connection.h"
#include "handles.h"
#include "kx/codepage.h"
#include "kx/lasterror.h"
#include "kx/text.h"
#include "request.h"
#include "session.h"

using namespace kxnet;

namespace {

bool IsHostChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
         c == u'.' || c == u'_';
}

// A host name, an IPv4 address or an IPv6 literal (with or without brackets): nothing that could
// change the meaning of the URL it is put into.
bool IsValidServerName(std::u16string_view name) {
  // The length limit is checked with any brackets still on.
  if (name.empty() || name.size() > 255) return false;
  // A lone "[" fails the test for the closing bracket, so the size minus 2 below cannot wrap
  // round. "[]" becomes empty and is refused by the last line.
  if (name.front() == u'[') {
    if (name.back() != u']') return false;
    name = name.substr(1, name.size() - 2);
  }
  // A colon marks an IPv6 literal and narrows the characters to hex digits, ':' and '.'. So
  // "host:80" is refused: a port cannot be passed inside the name.
  bool colon = name.find(u':') != std::u16string_view::npos;
  for (char16_t c : name) {
    if (colon) {
      if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' ||
            c == u'.'))
        return false;
    } else if (!IsHostChar(c)) {
      return false;
    }
  }
  return !name.empty();
}

// Accepts the characters of an HTTP token, so a method holding a space, line break or separator
// cannot alter the request line.
bool IsToken(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text)
    if (c <= 0x20 || c >= 0x7F || std::u16string_view(u"()<>@,;:\\\"/[]?={}").find(c) != std::u16string_view::npos)
      return false;
  return true;
}

// Runs after RegisterHandle and before the handle is returned, so a callback hears of the handle
// before the caller does. It gets a pointer to a local copy, good only during the call.
void NotifyCreated(Handle& handle) {
  HINTERNET value = handle.id;
  handle.Notify(WINHTTP_CALLBACK_STATUS_HANDLE_CREATED, &value, sizeof value);
}

}  // namespace

// Refuses what is not supported before any session is made. Unlike the other two opening functions
// it sends no HANDLE_CREATED, as no callback can have been set on a new session yet.
HINTERNET WinHttpOpen(LPCWSTR agent, DWORD access_type, LPCWSTR proxy, LPCWSTR proxy_bypass, DWORD flags) {
  if (flags & WINHTTP_FLAG_ASYNC) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (access_type == WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (access_type != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY && access_type != WINHTTP_ACCESS_TYPE_NO_PROXY &&
      access_type != WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (access_type == WINHTTP_ACCESS_TYPE_NAMED_PROXY && (!proxy || !*proxy)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto session = std::make_shared<Session>();
  // The constructor has no way to report failure; a null share is how it shows that libcurl could
  // not make one.
  if (!session->share()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A null agent leaves the string empty, and then no User-Agent is sent.
  if (agent) session->agent = KxToUtf8(agent);
  session->proxy.access_type = access_type;
  if (access_type == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    session->proxy.list = proxy;
    if (proxy_bypass) session->proxy.bypass = proxy_bypass;
  }
  HINTERNET handle = RegisterHandle(session);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// Checks the name before building the connection, then registers it and notifies.
HINTERNET WinHttpConnect(HINTERNET session_handle, LPCWSTR server_name, INTERNET_PORT port, DWORD reserved) {
  auto session = FindHandleOf<Session>(session_handle, WINHTTP_HANDLE_TYPE_SESSION);
  if (!session) return nullptr;
  if (!server_name || reserved != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsValidServerName(server_name)) {
    SetLastError(ERROR_WINHTTP_INVALID_URL);
    return nullptr;
  }
  std::u16string server = server_name;
  // The name is stored bare, "[::1]" as "::1". The check above has already ensured that it is not
  // empty and that an opening bracket has its closing one.
  if (server.front() == u'[') server = server.substr(1, server.size() - 2);
  auto connection = std::make_shared<Connection>(session, std::move(server), port);
  // Done before RegisterHandle, so no other thread can reach the connection by its handle before
  // it has its parent's settings.
  connection->InheritFrom(*session);
  HINTERNET handle = RegisterHandle(connection);
  NotifyCreated(*connection);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// Builds the request completely before registering it: any earlier failure returns null, and the
// shared_ptr frees the object without a handle or notification having existed. A null or empty
// verb means GET, and a null or empty object name means "/".
HINTERNET WinHttpOpenRequest(HINTERNET connection_handle, LPCWSTR verb, LPCWSTR object_name, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* accept_types, DWORD flags) {
  auto connection = FindHandleOf<Connection>(connection_handle, WINHTTP_HANDLE_TYPE_CONNECT);
  if (!connection) return nullptr;
  std::u16string method = verb && *verb ? verb : u"GET";
  if (!IsToken(method)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (version && *version && std::u16string_view(version) != u"HTTP/1.1") {
    SetLastError(ERROR_NOT_SUPPORTED);  // HTTP/1.1 only
    return nullptr;
  }
  std::u16string object = object_name && *object_name ? object_name : u"/";
  // With escaping off, a space or control character would go into the request line as it is and
  // break it, so it is refused here.
  if (flags & WINHTTP_FLAG_ESCAPE_DISABLE) {
    for (char16_t c : object)
      if (c <= 0x20 || c == 0x7F) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return nullptr;
      }
  }
  auto request = std::make_shared<Request>(connection, std::move(method), std::move(object), flags);
  request->InheritFrom(*connection);
  {
    // The session's policy is guarded by its mutex. The request takes a copy, so a later change on
    // the session leaves this request alone.
    std::lock_guard lock(connection->session->mutex);
    request->redirect_policy = connection->session->redirect_policy;
  }
  // The array ends with a null pointer, not a count.
  if (accept_types)
    for (LPCWSTR* type = accept_types; *type; ++type) request->accept_types.emplace_back(*type);
  if (referrer && *referrer) {
    std::u16string line = u"Referer: ";
    line += referrer;
    if (DWORD error = request->AddHeaders(line, WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      SetLastError(error);
      return nullptr;
    }
  }
  HINTERNET handle = RegisterHandle(request);
  NotifyCreated(*request);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// Unregisters first, so a second close of the same handle fails, while the local shared_ptr keeps
// the object alive through the notification. A call still holding its own reference can finish
// after this returns.
BOOL WinHttpCloseHandle(HINTERNET handle) {
  std::shared_ptr<Handle> object = UnregisterHandle(handle);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  HINTERNET value = handle;
  object->Notify(WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING, &value, sizeof value);
  // Set before the wake-up, so that a blocked call finds the flag already set when it resumes.
  object->closed = true;
  object->WakeBlockedCall();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Returns the callback it replaces. Null is a valid answer, meaning none was set, so failure has
// its own marker value.
WINHTTP_STATUS_CALLBACK WinHttpSetStatusCallback(HINTERNET handle, WINHTTP_STATUS_CALLBACK callback,
                                                 DWORD notification_flags, DWORD_PTR) {
  std::shared_ptr<Handle> object = FindHandle(handle);
  if (!object) return WINHTTP_INVALID_STATUS_CALLBACK;
  std::lock_guard lock(object->mutex);
  WINHTTP_STATUS_CALLBACK previous = object->callback;
  object->callback = callback;
  // Removing the callback also clears the flags, so no stale notification mask stays behind.
  object->callback_flags = callback ? notification_flags : 0;
  SetLastError(ERROR_SUCCESS);
  return previous;
}

BOOL WinHttpSetTimeouts(HINTERNET handle, int resolve_timeout, int connect_timeout, int send_timeout,
                        int receive_timeout) {
  // All four values are checked before any is stored, so a refused call changes nothing; -1 is the
  // lowest value accepted.
  if (resolve_timeout < -1 || connect_timeout < -1 || send_timeout < -1 || receive_timeout < -1)
    return Fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<Handle> object = FindHandle(handle);
  if (!object) return FALSE;
  std::lock_guard lock(object->mutex);
  object->timeouts = {resolve_timeout, connect_timeout, send_timeout, receive_timeout};
  // Raised under the same lock as the values, so a reader holding the mutex sees both change
  // together.
  ++object->timeout_changes;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
