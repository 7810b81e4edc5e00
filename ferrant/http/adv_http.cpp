/*
 * Holds the part of the HTTP client that does not depend on the engine: property changes, event
 * dispatch, error recording and the handling of gzip bodies. Setters of URL parts store the new
 * value and let the engine's CrackURL or BuildURL bring the other side into line, while a changed
 * agent or proxy reopens an open session. During an exchange the engine reports errors and body
 * data back through these methods, which update the shared state before they fire an event, so
 * handlers see current values.
 */
#include "http/adv_http.h"

#include <cstring>
#include <utility>

#include "http/http_gzip.h"
#include "kx/debugout.h"
#include "kx/format.h"
#include "kx/text.h"
#include "support/logger.h"
#include "http/header_list.h"

namespace {

// Restores a field when the operation that follows its change raises.
template <class T, class Operation>
void SetAndApply(T& field, T value, Operation&& operation) {
  // The field is changed before the operation runs, because CrackURL and BuildURL read it from the
  // object. Only this field is put back on an exception; anything else the operation changed is
  // its own to restore.
  T previous = std::move(field);
  field = std::move(value);
  try {
    operation();
  } catch (...) {
    field = std::move(previous);
    throw;
  }
}

// Compares unit by unit after upper-casing, so texts of different length can be rejected at once.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (KxCharUpper(a[i]) != KxCharUpper(b[i])) return false;
  }
  return true;
}

// Tries each start position at which the part still fits; an empty part is found in any text.
bool ContainsNoCase(std::u16string_view text, std::u16string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t start = 0; start + part.size() <= text.size(); ++start) {
    if (EqualNoCase(text.substr(start, part.size()), part)) return true;
  }
  return false;
}

}  // namespace

TAdvHttp::TAdvHttp(std::u16string className) : className_(std::move(className)) {}

TAdvHttp::~TAdvHttp() {
  // Set before the logging below, so that no event can reach a handler with a half-destroyed
  // sender.
  BeginDestroy();
  const bool toLog = LogWanted();
  if (!toLog && !KxDebugOutputWanted()) return;
  const std::u16string line = KxFormat(u"%s(%p) Destroyed", className_.c_str(), static_cast<void*>(this));
  if (toLog) LogDebug(line);
  OutputDebugStringW(line.c_str());
}

void TAdvHttp::DoEvent(const TNotifyEvent& event) {
  if (destroying_ || !event) return;
  event(*this);
}

void TAdvHttp::SetUserAgent(std::u16string_view value) {
  if (LogWanted()) {
    LogDebug(KxFormat(u"[%s.SetUserAgent] useragent = %s", className_.c_str(), std::u16string(value).c_str()));
  }
  // An unchanged value must not cost the open session, since reopening also closes the current
  // request and connection.
  if (value == userAgent_) return;
  userAgent_ = value;
  // The agent text is handed over when the session is opened, so an open session has to be
  // replaced to pick it up. Without a session, the next Start does so.
  if (SessionOpen()) {
    UnInitialize();
    Initialize();
  }
}

void TAdvHttp::SetProxy(std::u16string_view value) {
  if (LogWanted()) {
    LogDebug(KxFormat(u"[%s.SetProxy] proxy = %s", className_.c_str(), std::u16string(value).c_str()));
  }
  if (value == proxy_) return;
  proxy_ = value;
  // Like the agent, a named proxy is fixed when the session is opened.
  if (SessionOpen()) {
    UnInitialize();
    Initialize();
  }
}

void TAdvHttp::SetURL(std::u16string_view value) {
  if (value == url_) {
    CrackURL();  // the parts may have been changed since; the URL itself stays as it is
    return;
  }
  // The text is copied before the old URL is moved away, so the argument may be a view into the
  // current URL.
  SetAndApply(url_, std::u16string(value), [this] { CrackURL(); });
}

void TAdvHttp::SetHostName(std::u16string_view value) {
  SetAndApply(hostName_, std::u16string(value), [this] { BuildURL(); });
}

void TAdvHttp::SetURLPath(std::u16string_view value) {
  SetAndApply(urlPath_, std::u16string(value), [this] { BuildURL(); });
}

void TAdvHttp::SetExtraInfo(std::u16string_view value) {
  std::u16string stored(value);
  // "a=1" becomes "?a=1", while "#top" and "?a=1" stay as they are. Empty text gets no mark, so it
  // removes the extra information entirely.
  if (!stored.empty() && stored.front() != u'#' && stored.front() != u'?') stored.insert(stored.begin(), u'?');
  SetAndApply(extraInfo_, std::move(stored), [this] { BuildURL(); });
}

void TAdvHttp::SetPort(int value) { SetAndApply(port_, value, [this] { BuildURL(); }); }

void TAdvHttp::SetSSL(bool value) { SetAndApply(ssl_, value, [this] { BuildURL(); }); }

void TAdvHttp::SetUserName(std::u16string_view value) { userName_ = value; }
void TAdvHttp::SetPassword(std::u16string_view value) { password_ = value; }
void TAdvHttp::SetProxyUserName(std::u16string_view value) { proxyUserName_ = value; }
void TAdvHttp::SetProxyPassword(std::u16string_view value) { proxyPassword_ = value; }

void TAdvHttp::SetInternetFlags(TInternetFlags flags) {
  internetFlags_ = flags;
  // The flag takes effect as a request header line. Setting it twice adds the line once; clearing
  // it removes every line that mentions the header, in any letter case and with any value. The
  // default flags do not contain this bit.
  if (flags & InternetFlagBit(ifAcceptCompressedResponse)) {
    for (const std::u16string& line : requestHeaders_) {
      if (line == kAcceptGzipHeader) return;
    }
    requestHeaders_.emplace_back(kAcceptGzipHeader);
    return;
  }
  std::erase_if(requestHeaders_, [](const std::u16string& line) { return ContainsNoCase(line, u"ACCEPT-ENCODING"); });
}

void TAdvHttp::SetRequestHeader(std::u16string_view name, std::u16string_view value) {
  SetHeader(requestHeaders_, name, value);
}

std::string TAdvHttp::Text() const {
  const std::vector<uint8_t>& bytes = responseStream_.Bytes();
  // The search is skipped for an empty body, whose data pointer may be null. The bytes "OK", 0,
  // "x" give the text "OK".
  const void* zero = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0, bytes.size());
  const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes.data()) : bytes.size();
  return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

void TAdvHttp::SetText(std::string_view body) {
  // An external stream takes precedence in GetRequestStream, so it must be dropped for the new
  // text to be sent.
  externalBody_ = nullptr;
  ownedBody_.Clear();
  ownedBody_.Write(body.data(), body.size());
}

THttpStream& TAdvHttp::GetRequestStream() {
  if (externalBody_ != nullptr) return *externalBody_;
  return ownedBody_;
}

bool TAdvHttp::StartAndCheck(int timeoutMs) {
  lastError_ = 0;
  const bool started = Start(true, timeoutMs);
  // Both tests are needed: INetCheck records some errors, such as a secure failure, without
  // raising.
  return started && lastError_ == 0;
}

void TAdvHttp::Abort() {
  // The flag first: the request's thread must see it once its blocked call returns.
  cancelled_ = true;
  CloseHandles();
}

void TAdvHttp::SetErrorCode(DWORD code) {
  lastError_ = code;
  // 997 only says that an operation is still pending, so it is recorded but not reported as an
  // error.
  if (code != 0 && code != kErrorIoPending) DoEvent(OnError);
}

// The whole header line must match, apart from letter case; a response with another coding is read
// as a plain body.
bool TAdvHttp::ResponseIsGzip() const {
  for (const std::u16string& line : responseHeaders_) {
    if (EqualNoCase(line, u"Content-Encoding: gzip")) return true;
  }
  return false;
}

void TAdvHttp::ReceiveBody() {
  if (ResponseIsGzip()) {
    LogDebug(u"Receiving compressed body...");
    GetCompressedBody();
  } else {
    LogDebug(u"Receiving non compressed body...");
    GetBody();
  }
}

bool TAdvHttp::DecompressResponse(std::vector<uint8_t>& buffer) {
  if (!ResponseIsGzip()) return true;
  try {
    // Inflates into a separate buffer, so the caller's data stays untouched when this fails. The
    // output is bounded by the response stream's maximum, and an exception, such as one for lack
    // of memory, counts as damaged data.
    std::vector<uint8_t> output;
    if (!GzipInflate(buffer.data(), buffer.size(), output, responseStream_.Maximum())) return false;
    buffer = std::move(output);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TAdvHttp::CompressedDataAvailableToResponseStream(const uint8_t* buffer, size_t size) {
  // The data is appended before the event, so the handler finds it in ResponseStream and may
  // consume and clear it there.
  responseStream_.Append(buffer, size);
  lastChunkSize_ = size;
  bytesReceived_ = size;
  DoEvent(OnDataAvailable);
}
