/*
 * Gives the network tests a short way to open a request, run an exchange and look at its result. A
 * Client opens the three handles, Exchange sends on a request and collects status and body through
 * StatusOf and ReadAll, and a Recorder gathers the notifications. Failures come back as values,
 * not test assertions, so callers must check them.
 */
#include "net_test_support.h"

namespace nettest {

Client::Client(const kxtest::TestServer& server, const char16_t* verb, const char16_t* path, DWORD flags) {
  session = WinHttpOpen(u"kx net test", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  connection = WinHttpConnect(session.get(), u"127.0.0.1", server.Port(), 0);
  // The server decides on TLS, so a test need not pass the secure flag itself.
  if (server.Options().tls) flags |= WINHTTP_FLAG_SECURE;
  request = WinHttpOpenRequest(connection.get(), verb, path, nullptr, nullptr, nullptr, flags);
}

DWORD StatusOf(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status, &size,
                           nullptr))
    return 0;
  return status;
}

// Asks for the size first, then for the text. Sizes are in bytes and the first includes the
// terminator: "close" needs 12 bytes, 6 units, and the second call reports 10, leaving 5.
std::u16string QueryText(HINTERNET request, DWORD level, const char16_t* name) {
  DWORD size = 0;
  if (WinHttpQueryHeaders(request, level, name, nullptr, &size, nullptr) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return u"<missing>";
  std::u16string text(size / 2, u'\0');
  if (!WinHttpQueryHeaders(request, level, name, text.data(), &size, nullptr)) return u"<failed>";
  text.resize(size / 2);
  return text;
}

// Appends to `body` until no data is left. On failure the bytes already read stay in it; on
// success `error` is left untouched.
bool ReadAll(HINTERNET request, std::string& body, DWORD& error) {
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      error = GetLastError();
      return false;
    }
    if (available == 0) return true;
    std::string chunk(available, '\0');
    DWORD read = 0;
    if (!WinHttpReadData(request, chunk.data(), available, &read)) {
      error = GetLastError();
      return false;
    }
    if (read == 0) return true;
    body.append(chunk.data(), read);
  }
}

Answer Exchange(HINTERNET request, const std::string& body) {
  Answer answer;
  void* data = body.empty() ? nullptr : const_cast<char*>(body.data());
  if (!WinHttpSendRequest(request, nullptr, 0, data, static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()),
                          0) ||
      !WinHttpReceiveResponse(request, nullptr)) {
    answer.error = GetLastError();
    return answer;
  }
  answer.status = StatusOf(request);
  ReadAll(request, answer.body, answer.error);
  return answer;
}

// The context must point to a live Recorder. Text and numbers are copied here, as `information`
// need not outlast the call.
void Recorder::Callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD length) {
  auto* recorder = reinterpret_cast<Recorder*>(context);
  Notification notification{status, {}, 0};
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_RESOLVING_NAME:
    case WINHTTP_CALLBACK_STATUS_NAME_RESOLVED:
    case WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER:
    case WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER:
      // For these notices the length counts characters, not bytes.
      if (information) notification.text.assign(static_cast<const char16_t*>(information), length);
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_SENT:
    case WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED:
    case WINHTTP_CALLBACK_STATUS_INTERMEDIATE_RESPONSE:
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
      if (information && length == sizeof(DWORD)) notification.number = *static_cast<DWORD*>(information);
      break;
    default:
      break;
  }
  std::lock_guard lock(recorder->mutex_);
  recorder->seen_.push_back(notification);
}

// Empties the list, so a second call returns only what came since.
std::vector<Notification> Recorder::Take() {
  std::lock_guard lock(mutex_);
  std::vector<Notification> seen;
  seen.swap(seen_);
  return seen;
}

// Goes through Take, so it uses up the notifications as well.
std::vector<DWORD> Recorder::Statuses() {
  std::vector<DWORD> statuses;
  for (const Notification& notification : Take()) statuses.push_back(notification.status);
  return statuses;
}

}  // namespace nettest
