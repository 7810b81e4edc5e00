/*
 * Runs one HTTP request on libcurl handles borrowed from the session, behind blocking calls in the
 * manner of WinHTTP. Send sets the transfer up through Configure, and Drive performs it on the
 * calling thread until the caller's condition holds, the transfer ends, or a close or time limit
 * stops it; Write, Receive, Available and Read drive the same transfer further. The libcurl
 * callbacks move bytes through the request's buffers and queue notices, which are delivered after
 * libcurl has returned. The entry points hold `call_mutex_`, while WakeBlockedCall does without it
 * to reach a call that is waiting.
 */
#include "request.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "cert_internal.h"
#include "connection.h"
#include "error_map.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "session.h"

namespace kxnet {
namespace {

// Response bytes buffered ahead of the caller; libcurl is paused beyond this.
constexpr size_t kBodyBufferLimit = 256 * 1024;
// A response the caller did not read is drained up to this much to keep its connection.
constexpr size_t kDrainLimit = 1024 * 1024;
// The longest wait for socket activity before the time limits are looked at again; short, so that
// a test clock moved forward takes effect at once.
constexpr int kPollSliceMs = 10;

// The result includes the percent sign: 0x0A gives "%0A". Configure cuts that sign off where it
// needs the bare digits.
std::string HexByte(unsigned char byte) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {'%', kDigits[byte >> 4], kDigits[byte & 15]};
}

// Asks the library in use at run time, because NTLM and SPNEGO support depend on how libcurl was
// built.
bool CurlHas(int feature) { return (curl_version_info(CURLVERSION_NOW)->features & feature) != 0; }

// Proxy credentials of any scheme pass through here. For the server, Configure asks just for NTLM
// and Negotiate, as it writes the Basic and Digest headers itself.
long CurlAuthOf(DWORD scheme) {
  switch (scheme) {
    case WINHTTP_AUTH_SCHEME_BASIC:
      return CURLAUTH_BASIC;
    case WINHTTP_AUTH_SCHEME_DIGEST:
      return CURLAUTH_DIGEST;
    case WINHTTP_AUTH_SCHEME_NTLM:
      return CURLAUTH_NTLM;
    case WINHTTP_AUTH_SCHEME_NEGOTIATE:
      return CURLAUTH_NEGOTIATE;
    default:
      return CURLAUTH_NONE;
  }
}

// The libcurl TLS range for WINHTTP_FLAG_SECURE_PROTOCOL_* bits; 0 when no usable version is set.
long TlsRangeOf(DWORD protocols) {
  struct Version {
    DWORD flag;
    long minimum;
    long maximum;
  };
  static const Version kVersions[] = {
      {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1, CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0},
      {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1, CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1},
      {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2, CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2},
      {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3, CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3},
  };
  long minimum = 0, maximum = 0;
  // The rows ascend, so the first version that is set gives the minimum and the last one the
  // maximum. libcurl takes one unbroken range: asking for TLS 1.0 and 1.2 without 1.1 allows 1.1
  // as well.
  for (const Version& version : kVersions) {
    if (!(protocols & version.flag)) continue;
    if (!minimum) minimum = version.minimum;
    maximum = version.maximum;
  }
  return minimum ? (minimum | maximum) : 0;
}

// Tells a running exchange from a mere offer. A bare "NTLM" has no blank and is passed over, while
// "Negotiate abc" carries data after the scheme name and counts.
bool HasTokenChallenge(const ResponseHead& head, const char* header) {
  for (const std::string& value : head.Values(header)) {
    size_t space = value.find(' ');
    if (space == std::string::npos) continue;
    std::string_view scheme(value.data(), space);
    if ((EqualsNoCase(scheme, "NTLM") || EqualsNoCase(scheme, "Negotiate")) && value.size() > space + 1) return true;
  }
  return false;
}

}  // namespace

void Credentials::Clear() {
  // The characters are overwritten before clear(), which sets the length to zero but does not wipe
  // the buffer.
  std::fill(password.begin(), password.end(), u'\0');
  scheme = 0;
  user.clear();
  password.clear();
  default_user = false;
}

Request::Request(std::shared_ptr<Connection> owner, std::u16string method, std::u16string object_name,
                 DWORD open_flags)
    : Handle(WINHTTP_HANDLE_TYPE_REQUEST), connection(std::move(owner)), verb(std::move(method)),
      object(std::move(object_name)), secure((open_flags & WINHTTP_FLAG_SECURE) != 0), flags(open_flags) {
  // libcurl has to be started before a handle is taken. The easy handle arrives with a record of
  // the options it still holds, which Configure compares with what this request needs.
  EnsureCurlStarted();
  multi_ = connection->session->TakeMulti();
  KeptEasy easy = connection->session->TakeEasy();
  easy_ = easy.handle;
  easy_setup_ = std::move(easy.setup);
  notices_.reserve(8);  // a round queues a few; the room is kept from round to round
}

Request::~Request() {
  // The order matters: the easy handle leaves the multi handle before either is given back,
  // NoteTransferEnd then decides whether its options can be kept, and a kept handle is cut loose
  // from this object before the session gets it. A handle in another state needs no detaching
  // here, because Configure resets one that is not fresh before using it.
  if (active_) curl_multi_remove_handle(multi_, easy_);
  NoteTransferEnd();
  if (easy_ && easy_setup_.state == EasySetup::State::kKept) DetachEasy();
  connection->session->GiveBackEasy({easy_, std::move(easy_setup_)});
  connection->session->GiveBackMulti(multi_);
  CertFreeCertificateContext(client_certificate);
  server_credentials_.Clear();
  proxy_credentials_.Clear();
}

// Runs without `call_mutex_`, which the blocked call is holding. curl_multi_wakeup may be called
// from another thread and makes the poll in Drive return at once, so the close is noticed before
// the poll slice is over.
void Request::WakeBlockedCall() {
  // `closed` is set before this looks, and Drive marks itself before it looks at `closed`: either
  // the call sees the close or this sees the call.
  if (multi_ && driving_.load()) curl_multi_wakeup(multi_);
}

// --- Notifications -----------------------------------------------------------------------------

void Request::Queue(DWORD status, std::u16string text) { notices_.push_back({status, std::move(text), 0, false}); }

// The flag marks the notice as a number even when the number is 0, which an empty text alone could
// not tell apart from a notice without data.
void Request::QueueNumber(DWORD status, DWORD number) { notices_.push_back({status, {}, number, true}); }

void Request::FlushNotices() {
  if (notices_.empty()) return;
  // Taken out first: a callback may call into this request and queue or flush again.
  std::vector<Notice> pending;
  pending.swap(notices_);
  for (Notice& notice : pending) {
    if (notice.is_number) {
      // The pointer handed out refers to `pending`, so it is valid just for the duration of the
      // callback. For a text, the length passed below counts characters, not bytes.
      Notify(notice.status, &notice.number, sizeof notice.number);
    } else if (notice.text.empty()) {
      Notify(notice.status, nullptr, 0);
    } else {
      Notify(notice.status, notice.text.data(), static_cast<DWORD>(notice.text.size()));
    }
  }
  // The room goes back for the next round's notices, unless a callback queued some meanwhile.
  if (notices_.empty()) {
    pending.clear();
    notices_.swap(pending);
  }
}

// --- URL ---------------------------------------------------------------------------------------

std::string Request::RequestTarget() const {
  std::string target;
  AppendRequestTarget(target);
  return target;
}

// The object name in UTF-8, escaped as the open flags ask, appended to `out`.
void Request::AppendRequestTarget(std::string& out) const {
  // Once a '?' has been seen, the rest counts as query. "/a b?c d" becomes "/a%20b?c%20d", or
  // "/a%20b?c d" with WINHTTP_FLAG_ESCAPE_DISABLE_QUERY. A '%' stays as it is unless
  // WINHTTP_FLAG_ESCAPE_PERCENT is set, when "%41" becomes "%2541", so text that is escaped
  // already would be escaped twice.
  bool in_query = false;
  auto put = [&](char c) {
    if (flags & WINHTTP_FLAG_ESCAPE_DISABLE) {
      out += c;
      return;
    }
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '?') in_query = true;
    bool escape = byte <= 0x20 || byte >= 0x7F || (c == '%' && (flags & WINHTTP_FLAG_ESCAPE_PERCENT));
    if (in_query && (flags & WINHTTP_FLAG_ESCAPE_DISABLE_QUERY)) escape = false;
    if (escape) {
      out += HexByte(byte);
    } else {
      out += c;
    }
  };
  // A request target has to start with a slash: an empty object name gives "/", and "x" gives
  // "/x".
  if (object.empty() || object[0] != u'/') put('/');
  // ASCII characters are their own bytes; a run of others is converted to UTF-8 as a whole.
  std::string run;
  for (size_t i = 0; i < object.size();) {
    if (object[i] < 0x80) {
      put(static_cast<char>(object[i++]));
      continue;
    }
    // The run is taken whole because a character outside the basic plane is a pair of UTF-16
    // units, which cannot be converted one at a time.
    size_t end = i;
    while (end < object.size() && object[end] >= 0x80) ++end;
    run.clear();
    KxAppendUtf8(run, std::u16string_view(object).substr(i, end - i));
    for (char c : run) put(c);
    i = end;
  }
}

bool Request::HostNeedsBrackets() const {
  const std::u16string& host = connection->server;
  // A colon in the server name means an IPv6 literal, which a URL needs in brackets to keep its
  // colons apart from the port's. The first test also ensures that the name is not empty when
  // front() is read.
  return host.find(u':') != std::u16string::npos && host.front() != u'[';
}

// The port written in the URL; 0 for the scheme's default.
INTERNET_PORT Request::UrlPort() const {
  // An explicit port that equals the scheme's default is dropped too: 443 is left out of a secure
  // URL but written in a plain one.
  const INTERNET_PORT standard = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  const INTERNET_PORT port = connection->port == INTERNET_DEFAULT_PORT ? standard : connection->port;
  return port == standard ? 0 : port;
}

std::u16string Request::Url() const {
  std::u16string url = secure ? u"https://" : u"http://";
  const bool brackets = HostNeedsBrackets();
  if (brackets) url += u'[';
  url += connection->server;
  if (brackets) url += u']';
  if (INTERNET_PORT port = UrlPort()) url += u":" + KxFromUtf8(std::to_string(port));
  return url + KxFromUtf8(RequestTarget());
}

// Url() in UTF-8, built without the round trip through UTF-16.
std::string Request::CurlUrl() const {
  std::string url;
  // An escaped ASCII character takes three bytes. The 24 cover the longer scheme prefix (8), the
  // brackets (2), a colon with five digits (6) and an added slash (1), 17 in all.
  url.reserve(24 + 3 * (connection->server.size() + object.size()));  // room for an ASCII URL
  url += secure ? "https://" : "http://";
  const bool brackets = HostNeedsBrackets();
  if (brackets) url += '[';
  KxAppendUtf8(url, connection->server);
  if (brackets) url += ']';
  if (INTERNET_PORT port = UrlPort()) {
    url += ':';
    url += std::to_string(port);
  }
  AppendRequestTarget(url);
  return url;
}

// --- Transfer set-up ---------------------------------------------------------------------------

bool Request::CurlHandlesServerAuth() const {
  // These two schemes take several round trips tied to one connection, so libcurl carries them
  // out. Basic and Digest need a single header, which Configure writes.
  return server_credentials_.scheme == WINHTTP_AUTH_SCHEME_NTLM ||
         server_credentials_.scheme == WINHTTP_AUTH_SCHEME_NEGOTIATE;
}

// Collects the inputs of the lasting options in `wanted` and compares them with those the handle
// was last set up with. When they agree and the handle is clean, just the request's own data, the
// headers and perhaps the URL are set again; otherwise the handle is set up from the start. Every
// early error return leaves the state dirty, so a half-configured handle is reset before its next
// use.
DWORD Request::Configure() {
  using State = EasySetup::State;
  // Until it is set up whole, the handle holds a mix of options: reset before its next use.
  const State held = easy_setup_.state;
  easy_setup_.state = State::kDirty;
  transfer_configured_ = false;
  Session& session = *connection->session;
  std::string method;
  if (verb.empty()) {
    method = "GET";
  } else {
    KxAppendUtf8(method, verb);
  }

  DWORD disabled;
  PCCERT_CONTEXT certificate;
  DWORD ignore;
  ProxySetting proxy_setting;
  {
    // The settings are copied under the lock, so the long set-up below runs without holding it.
    // The session's lock is taken after this one is released; the two are not nested.
    std::lock_guard lock(mutex);
    disabled = disabled_features;
    certificate = client_certificate;
    ignore = security_flags;
    if (proxy) proxy_setting = *proxy;
  }
  bool same_agent;
  std::string agent;
  DWORD protocols;
  bool protocols_set;
  {
    std::lock_guard lock(session.mutex);
    same_agent = held == State::kKept && session.agent == easy_setup_.agent;
    if (!same_agent) agent = session.agent;
    protocols = session.secure_protocols;
    protocols_set = session.secure_protocols_set;
    // A proxy set on the request itself takes the place of the session's as a whole; the two are
    // not merged.
    if (!proxy) proxy_setting = session.proxy;
  }

  // POST and PUT count as having a body even when it is empty, so they are set up as an upload of
  // length 0. With nothing in memory such a body is handled as streamed, and OnRead reports its
  // end at the first call.
  const bool has_body = total_ > 0 || method == "POST" || method == "PUT";
  LastingInputs wanted;
  wanted.method = method;
  wanted.body = has_body ? (memory_body_.empty() ? BodyKind::kStreamed : BodyKind::kInMemory)
                         : (method == "HEAD" ? BodyKind::kHead : BodyKind::kNone);
  wanted.forbid_reuse = (disabled & WINHTTP_DISABLE_KEEP_ALIVE) != 0;
  wanted.proxy = ChooseProxy(proxy_setting, connection->server, secure);
  wanted.secure = secure;
  if (secure) {
    wanted.verify_host = (ignore & SECURITY_FLAG_IGNORE_CERT_CN_INVALID) ? 0L : 2L;
    // Without an explicit choice, TLS 1.2 is the minimum and no maximum is set. An explicit choice
    // without a usable version gives 0, which is turned into an error further down.
    wanted.tls_range = protocols_set ? TlsRangeOf(protocols) : static_cast<long>(CURL_SSLVERSION_TLSv1_2);
    // Versions below 1.2 are refused by the host's default security level; they were asked for.
    wanted.legacy_ciphers =
        protocols_set && (protocols & (WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1));
  }
  // Credentials and certificate keys must not outlive their request in a kept handle.
  const bool secret = server_credentials_.scheme || proxy_credentials_.scheme || certificate;
  const bool keep = held == State::kKept && !secret && same_agent && wanted == easy_setup_.lasting;
  if (keep) {
    // The request's own data, which the handle gave up when it was given back.
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_text_);
  } else {
    // A reset returns the options to their defaults but keeps live connections and caches. A fresh
    // handle has nothing to undo.
    if (held != State::kFresh) curl_easy_reset(easy_);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_text_);
    if (!same_agent) easy_setup_.agent = std::move(agent);
    easy_setup_.lasting = std::move(wanted);
    SetLastingOptions();
  }
  // The URL, unless the handle holds the one this request's would be.
  if (!keep || easy_setup_.server != connection->server || easy_setup_.port != connection->port ||
      easy_setup_.object != object || easy_setup_.flags != flags) {
    // libcurl copies string options, so the temporary URL may go away after the call. The four
    // recorded fields are the inputs of CurlUrl, apart from the scheme, which `wanted` covers; a
    // new input of CurlUrl has to be recorded and compared here too.
    curl_easy_setopt(easy_, CURLOPT_URL, CurlUrl().c_str());
    easy_setup_.server = connection->server;
    easy_setup_.port = connection->port;
    easy_setup_.object = object;
    easy_setup_.flags = flags;
  }
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);  // feeds OnDebug, which sees what goes out and in
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  // Zero turns progress calls on. OnProgress is what notices a close or a passed time limit while
  // control is inside libcurl.
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, this);

  // Headers: the caller's, then what keeps libcurl from adding its own defaults.
  header_list_.Clear();
  {
    size_t bytes = 64;
    for (size_t i = 0; i < headers_.size(); ++i) bytes += headers_.Line(i).name.size() + headers_.Line(i).value.size() + 3;
    for (const std::u16string& type : accept_types) bytes += type.size() + 2;
    header_list_.Reserve(headers_.size() + 4, bytes);
  }
  bool caller_accept = false, caller_type = false, caller_authorization = false;
  for (size_t i = 0; i < headers_.size(); ++i) {
    const HeaderLine line = headers_.Line(i);
    // libcurl writes the length itself from the body size option, and a second one from the caller
    // could contradict it. Send has read the caller's Content-Length by now if it needed it.
    if (EqualsNoCase(line.name, u"Content-Length") || EqualsNoCase(line.name, u"Expect")) continue;
    caller_accept |= EqualsNoCase(line.name, u"Accept");
    caller_type |= EqualsNoCase(line.name, u"Content-Type");
    caller_authorization |= EqualsNoCase(line.name, u"Authorization");
    std::string& text = header_list_.StartLine();
    KxAppendUtf8(text, line.name);
    if (line.value.empty()) {
      // libcurl reads "Name;" as a header with an empty value, whereas "Name:" with nothing after
      // it would remove the header.
      text += ';';
    } else {
      text += ": ";
      KxAppendUtf8(text, line.value);
    }
    header_list_.EndLine();
  }
  if (!caller_accept) {
    std::string& text = header_list_.StartLine();
    text += "Accept:";
    for (size_t i = 0; i < accept_types.size(); ++i) {
      text += i ? ", " : " ";
      KxAppendUtf8(text, accept_types[i]);
    }
    header_list_.EndLine();
  }
  // A bare name switches off a default header: here the "Expect: 100-continue" that libcurl may
  // add to larger uploads, and below the form content type it gives to a POST.
  header_list_.Add("Expect:");
  if (has_body && !caller_type) header_list_.Add("Content-Type:");
  // An Authorization header from the caller takes precedence, and stored Basic or Digest
  // credentials are then not turned into a header.
  if (!caller_authorization) {
    std::string authorization;
    if (server_credentials_.scheme == WINHTTP_AUTH_SCHEME_BASIC) {
      authorization = BasicAuthorization(server_credentials_.user, server_credentials_.password);
    } else if (server_credentials_.scheme == WINHTTP_AUTH_SCHEME_DIGEST && digest_challenge_) {
      unsigned char random[8];
      RAND_bytes(random, sizeof random);
      std::string client_nonce;
      for (unsigned char byte : random) client_nonce += HexByte(byte).substr(1);
      // The digest covers the request target, so it must be the very text that goes out. The same
      // function builds the end of the URL, which keeps the two equal.
      std::string target = RequestTarget();
      // The count goes up with each use of the same challenge, as Digest demands: the first send
      // after SetCredentials uses 1, the next one 2.
      authorization = DigestAuthorization(*digest_challenge_, {method, target, server_credentials_.user,
                                                               server_credentials_.password, ++digest_count_,
                                                               client_nonce});
    }
    if (!authorization.empty()) {
      header_list_.StartLine().append("Authorization: ").append(authorization);
      header_list_.EndLine();
      std::fill(authorization.begin(), authorization.end(), '\0');
    }
  }
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_.Link());

  if (easy_setup_.lasting.body == BodyKind::kInMemory) {
    // Given whole with the send: libcurl sends it with the head in one write, and rewinds it
    // itself for a re-send.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(memory_body_.size()));
    // libcurl does not copy this buffer, so `memory_body_` must stay unchanged while the transfer
    // is active. ResetTransfer takes the handle out of the multi handle before it clears the
    // buffer.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, memory_body_.data());
  } else if (easy_setup_.lasting.body == BodyKind::kStreamed) {
    // The full length is announced now, although Write may still have to supply part of the bytes.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(total_));
    curl_easy_setopt(easy_, CURLOPT_READDATA, this);
    curl_easy_setopt(easy_, CURLOPT_SEEKDATA, this);
  }

  if (CurlHandlesServerAuth()) {
    curl_easy_setopt(easy_, CURLOPT_HTTPAUTH, CurlAuthOf(server_credentials_.scheme));
    if (server_credentials_.default_user) {
      // An empty user name and password tell libcurl to authenticate with the identity of the
      // current user.
      curl_easy_setopt(easy_, CURLOPT_USERPWD, ":");
    } else {
      curl_easy_setopt(easy_, CURLOPT_USERNAME, KxToUtf8(server_credentials_.user).c_str());
      curl_easy_setopt(easy_, CURLOPT_PASSWORD, KxToUtf8(server_credentials_.password).c_str());
    }
  }

  if (!easy_setup_.lasting.proxy.empty() && proxy_credentials_.scheme) {
    curl_easy_setopt(easy_, CURLOPT_PROXYAUTH, CurlAuthOf(proxy_credentials_.scheme));
    if (proxy_credentials_.default_user) {
      curl_easy_setopt(easy_, CURLOPT_PROXYUSERPWD, ":");
    } else {
      curl_easy_setopt(easy_, CURLOPT_PROXYUSERNAME, KxToUtf8(proxy_credentials_.user).c_str());
      curl_easy_setopt(easy_, CURLOPT_PROXYPASSWORD, KxToUtf8(proxy_credentials_.password).c_str());
    }
  }

  if (secure) {
    tls_->ignore_flags = ignore;
    // The address of the shared pointer is passed, not that of the watch, so the TLS callback can
    // take a share of its own.
    curl_easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, &tls_);
    if (!easy_setup_.lasting.tls_range) return ERROR_INVALID_PARAMETER;
    if (certificate) {
      std::string certificate_pem, key_pem;
      if (!ClientCertificatePem(certificate, certificate_pem, key_pem)) return ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY;
      // With CURL_BLOB_COPY libcurl makes its own copies, so the local key text can be wiped and
      // both strings may go out of scope.
      curl_blob certificate_blob{certificate_pem.data(), certificate_pem.size(), CURL_BLOB_COPY};
      curl_blob key_blob{key_pem.data(), key_pem.size(), CURL_BLOB_COPY};
      curl_easy_setopt(easy_, CURLOPT_SSLCERT_BLOB, &certificate_blob);
      curl_easy_setopt(easy_, CURLOPT_SSLCERTTYPE, "PEM");
      curl_easy_setopt(easy_, CURLOPT_SSLKEY_BLOB, &key_blob);
      curl_easy_setopt(easy_, CURLOPT_SSLKEYTYPE, "PEM");
      std::fill(key_pem.begin(), key_pem.end(), '\0');
    }
  }
  // A handle that holds a secret stays dirty, so its next use begins with a reset that drops the
  // secret.
  if (!secret) easy_setup_.state = State::kKept;
  transfer_configured_ = true;
  return 0;
}

// The options that are functions of the inputs `easy_setup_` records, on a fresh handle.
void Request::SetLastingOptions() {
  const LastingInputs& setup = easy_setup_.lasting;
  const std::string& method = setup.method;
  curl_easy_setopt(easy_, CURLOPT_SHARE, connection->session->share());
  // Keeps libcurl from using signals for its timeouts, which would not work in a process with
  // several threads.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed and, by the next option, compressed bodies are not decoded, so the
  // caller gets the response as the server sent it. CURLOPT_PATH_AS_IS likewise leaves "/a/../b"
  // in the path unchanged.
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy_, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Request::OnWrite);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Request::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, &Request::OnDebug);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Request::OnProgress);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &Request::OnOpenSocket);
  if (!easy_setup_.agent.empty()) curl_easy_setopt(easy_, CURLOPT_USERAGENT, easy_setup_.agent.c_str());
  if (setup.forbid_reuse) curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
  switch (setup.body) {
    case BodyKind::kInMemory:
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      // A custom request changes just the method word: a PUT keeps libcurl's handling of a POST
      // and goes out under its own name.
      if (method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
      break;
    case BodyKind::kStreamed:
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &Request::OnRead);
      curl_easy_setopt(easy_, CURLOPT_SEEKFUNCTION, &Request::OnSeek);
      if (method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
      break;
    case BodyKind::kHead:
      // Tells libcurl that no body follows the head. With a mere custom method "HEAD" it would
      // wait for the bytes that Content-Length promises.
      curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
      break;
    case BodyKind::kNone:
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
      if (method != "GET") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
      break;
  }
  curl_easy_setopt(easy_, CURLOPT_PROXY, setup.proxy.c_str());  // "" also keeps libcurl off proxy variables
  if (setup.secure) {
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, setup.verify_host);
    curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &PrepareTlsContext);
    // Zero switches off libcurl's caching of the CA store between connections.
    curl_easy_setopt(easy_, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    if (setup.tls_range) curl_easy_setopt(easy_, CURLOPT_SSLVERSION, setup.tls_range);
    if (setup.legacy_ciphers) curl_easy_setopt(easy_, CURLOPT_SSL_CIPHER_LIST, "DEFAULT:@SECLEVEL=0");
  }
}

// A transfer run on a kept setup leaves nothing in the handle beyond its options only when it
// ended well on a connection it found open and no answer asked for credentials (libcurl keeps
// what a challenge offered, and counts the fresh connections a retry needs, until a reset).
void Request::NoteTransferEnd() {
  // Counts once per configured transfer: the flag is cleared, so the call from the destructor does
  // nothing if no new Configure has succeeded since the last one.
  if (!transfer_configured_) return;
  transfer_configured_ = false;
  if (!done_ || result_ != CURLE_OK || new_connection_ || challenged_) easy_setup_.state = EasySetup::State::kDirty;
}

// What points into this request leaves the kept handle, and it calls back nothing until the
// next request sets it up.
void Request::DetachEasy() {
  // With these two switched off, OnDebug and OnProgress are not called on an idle handle, whose
  // data pointers are cleared below.
  curl_easy_setopt(easy_, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, nullptr);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, nullptr);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, nullptr);
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr);
  if (easy_setup_.lasting.body == BodyKind::kInMemory) curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, nullptr);
  if (easy_setup_.lasting.body == BodyKind::kStreamed) {
    curl_easy_setopt(easy_, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(easy_, CURLOPT_SEEKDATA, nullptr);
  }
  if (easy_setup_.lasting.secure) curl_easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, nullptr);
}

// Brings back to its start what belongs to one transfer. Request headers, credentials and the
// Digest challenge stay, because a send after a 401 needs them.
void Request::ResetTransfer() {
  // Must come first, as it judges the old transfer by `done_`, `result_` and the connection flags,
  // which are cleared below. The handle is then removed before the buffers that libcurl may be
  // reading are emptied.
  NoteTransferEnd();
  if (active_) curl_multi_remove_handle(multi_, easy_);
  active_ = false;
  done_ = false;
  result_ = CURLE_OK;
  cancelled_ = false;
  timed_out_ = false;
  upload_.clear();
  upload_offset_ = 0;
  memory_body_.clear();
  body_in_memory_ = false;
  total_ = supplied_ = body_out_ = head_out_ = 0;
  read_paused_ = write_paused_ = false;
  connected_ = request_head_out_ = request_sent_ = in_connect_exchange_ = false;
  resolve_reported_ = new_connection_ = challenged_ = false;
  server_address_.clear();
  block_.Clear();
  block_is_connect_ = false;
  block_bytes_ = 0;
  connect_block_.Clear();
  head_ = ResponseHead();
  head_complete_ = false;
  body_.clear();
  body_offset_ = 0;
  notices_.clear();
  // Only a secure transfer has a watch: it hands it to TLS contexts, which may outlive the
  // transfer and still write to it, so each send gets a fresh one.
  if (secure) tls_ = std::make_shared<TlsWatch>();
  error_text_[0] = '\0';
}

// The earlier response of this request, when the caller sends again without reading it: read
// to its end when it is short, so that its connection can be kept.
DWORD Request::FinishPrevious() {
  if (!active_ || done_ || !head_complete_) return 0;
  size_t drained = 0;
  // The condition does the work: at every look it counts and discards what has arrived, which also
  // lets a paused transfer go on. Past the limit the transfer is left unfinished, and
  // ResetTransfer then gives up its connection. The outcome of the old response does not affect
  // the new send, so the result is not used.
  Drive([&] {
    drained += body_.size() - body_offset_;
    body_.clear();
    body_offset_ = 0;
    return drained > kDrainLimit;
  });
  return 0;
}

// --- Driving -----------------------------------------------------------------------------------

bool Request::TimeLimitPassed(unsigned long long now) {
  // Copied only when they changed, which is rare, instead of under the lock at every look.
  const unsigned changes = timeout_changes.load(std::memory_order_acquire);
  if (changes != limits_changes_) {
    std::lock_guard lock(mutex);
    limits_ = timeouts;
    limits_changes_ = timeout_changes.load(std::memory_order_relaxed);
  }
  const Timeouts& limits = limits_;
  // A limit of 0 or less means no limit. The comparison of the times comes before the subtraction
  // because the values are unsigned: with `since` at 1000 and `at` at 990 the difference would
  // wrap to a huge number.
  auto over = [](int limit, unsigned long long since, unsigned long long at) {
    return limit > 0 && at >= since && at - since >= static_cast<unsigned long long>(limit);
  };
  // Until the first head goes out, resolving and connecting both count from the start of the send,
  // so the smaller limit decides: with 5000 for resolving and 60000 for connecting, the call ends
  // after 5 seconds. Afterwards the limits count from the last activity, so a slow transfer that
  // keeps moving does not run into them.
  if (!connected_) return over(limits.connect, started_at_, now) || over(limits.resolve, started_at_, now);
  if (!request_sent_) return over(limits.send, activity_at_, now);
  return over(limits.receive, activity_at_, now);
}

// Marks the transfer as done with a failure, so that a later call returns from Drive at once and
// gets its error from ErrorOfResult, which looks at the flag set here.
void Request::Abort(bool timed_out) {
  if (active_) curl_multi_remove_handle(multi_, easy_);  // an unfinished transfer loses its connection
  active_ = false;
  done_ = true;
  result_ = CURLE_ABORTED_BY_CALLBACK;
  (timed_out ? timed_out_ : cancelled_) = true;
}

void Request::CollectDone() {
  // libcurl reports the end of a transfer through this message queue, not through the return value
  // of curl_multi_perform. The queue is read until empty.
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    done_ = true;
    result_ = message->data.result;
  }
}

// Runs the transfer until `ready` holds. A result of 0 does not mean success: it is also returned
// when the transfer ended, so callers look at `done_` and `result_` afterwards. `ready` may be
// asked more than once in a round and must allow for that.
DWORD Request::Drive(const std::function<bool()>& ready) {
  driving_.store(true);
  // Clears the mark on every way out of the loop, so that WakeBlockedCall does not take a finished
  // call for a waiting one.
  struct Unmark {
    std::atomic<bool>& flag;
    ~Unmark() { flag.store(false); }
  } unmark{driving_};
  // The idle limits start anew with each call, so the time a caller spends between two calls is
  // not held against the server.
  activity_at_ = GetTickCount64();
  for (;;) {
    if (closed) {
      Abort(false);
      return ERROR_WINHTTP_OPERATION_CANCELLED;
    }
    // Asked before `active_`, so bytes that are already buffered, or a finished transfer, satisfy
    // the call even when no transfer is running any more.
    if (ready() || done_) return 0;
    if (!active_) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;

    // Sending resumes when there are new bytes, and also when the whole body has been supplied,
    // because OnRead must run once more to report the end.
    bool resume_send = read_paused_ && (upload_offset_ < upload_.size() || supplied_ >= total_);
    bool resume_receive = write_paused_ && body_.size() - body_offset_ < kBodyBufferLimit;
    if (resume_send || resume_receive) {
      // The flags are cleared before curl_easy_pause, since that call may run the read or write
      // callback at once, which can set them again. The call takes the complete pause state, so a
      // direction that stays paused has to be named again.
      if (resume_send) read_paused_ = false;
      if (resume_receive) write_paused_ = false;
      curl_easy_pause(easy_, (read_paused_ ? CURLPAUSE_SEND : 0) | (write_paused_ ? CURLPAUSE_RECV : 0));
      settled_ = false;
    }

    // A transfer left by the last round waits for its socket or libcurl's own timer, both of
    // which the poll below watches: performing again before either fires would find nothing.
    if (!settled_) {
      int running = 0;
      CURLMcode code = curl_multi_perform(multi_, &running);
      settled_ = true;
      CollectDone();
      // The caller's callback runs here, outside libcurl, so it may use this request without
      // entering libcurl from one of libcurl's own callbacks.
      FlushNotices();
      if (code != CURLM_OK) {
        Abort(false);
        // Abort marks the transfer as cancelled, but nobody cancelled it; the mark is taken back
        // so that ErrorOfResult does not report a cancellation later.
        cancelled_ = false;
        return ERROR_WINHTTP_INTERNAL_ERROR;
      }
      // Back to the top, where a close, the condition and the end of the transfer are handled in
      // that order, instead of waiting for a socket that may have nothing more to say.
      if (closed || ready() || done_) continue;
    }
    if (timed_out_ || TimeLimitPassed(GetTickCount64())) {
      Abort(true);
      return ERROR_WINHTTP_TIMEOUT;
    }
    // Counted while parked, so that a test moves the test clock only once this call's limit runs.
    const bool counted = KxBeginTestClockPoll();
    // Returns early on socket activity, on a libcurl timer or on the wakeup from WakeBlockedCall.
    curl_multi_poll(multi_, nullptr, 0, kPollSliceMs, nullptr);
    if (counted) KxEndTestClockPoll();
    settled_ = false;
  }
}

DWORD Request::ErrorOfResult() {
  // The flags come before the result code: when OnProgress stops a transfer, libcurl reports just
  // an abort by callback, and the flags tell a close from a time limit.
  if (cancelled_) return ERROR_WINHTTP_OPERATION_CANCELLED;
  if (timed_out_) return ERROR_WINHTTP_TIMEOUT;
  if (result_ == CURLE_OK) return 0;
  bool has_certificate;
  {
    std::lock_guard lock(mutex);
    has_certificate = client_certificate != nullptr;
  }
  // However the refusal surfaced (handshake alert, reset, empty read), a server that asked for a
  // certificate we could not give is the cause.
  if (tls_ && tls_->client_certificate_requested && !has_certificate) return ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED;
  DWORD error = ErrorOfCurlResult(result_);
  if (error == ERROR_WINHTTP_SECURE_FAILURE || error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR) {
    // The flags noted during the handshake are preferred. Without them the result code decides:
    // CURLE_PEER_FAILED_VERIFICATION is reported as a wrong certificate name, other TLS failures
    // as a channel error. The notice is flushed here because Drive has already returned, and the
    // caller has to hear of it before it gets the error.
    DWORD failure = tls_ ? tls_->failure_flags.load() : 0;
    if (!failure)
      failure = result_ == CURLE_PEER_FAILED_VERIFICATION ? WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID
                                                          : WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR;
    QueueNumber(WINHTTP_CALLBACK_STATUS_SECURE_FAILURE, failure);
    FlushNotices();
  }
  return error;
}

// A proxy that refused the tunnel with 407: its answer is the response the caller sees, so that
// it can give proxy credentials and send again.
static bool AdoptProxyRefusal(bool done, bool head_complete, const HeaderBlock& connect_block,
                              ResponseHead& head) {
  // Applies just when the transfer is over and produced no response head of its own. `head` is
  // changed on success alone, and the caller then sets `head_complete_`.
  if (!done || head_complete || connect_block.empty()) return false;
  ResponseHead refusal;
  if (!refusal.Parse(connect_block) || refusal.status != 407) return false;
  head = std::move(refusal);
  return true;
}

// --- libcurl callbacks ---------------------------------------------------------------------------

size_t Request::OnRead(char* buffer, size_t size, size_t count, void* self) {
  auto* request = static_cast<Request*>(self);
  size_t room = size * count;
  if (request->upload_offset_ < request->upload_.size()) {
    size_t n = std::min(room, request->upload_.size() - request->upload_offset_);
    std::memcpy(buffer, request->upload_.data() + request->upload_offset_, n);
    request->upload_offset_ += n;
    return n;
  }
  // Returning 0 means the end of the body, so it must wait until everything announced was
  // supplied. With 10 bytes announced and 4 supplied and read, the transfer pauses instead; a
  // Write of the other 6 lets Drive resume it.
  if (request->supplied_ >= request->total_) return 0;
  request->read_paused_ = true;
  return CURL_READFUNC_PAUSE;
}

int Request::OnSeek(void* self, curl_off_t offset, int origin) {
  auto* request = static_cast<Request*>(self);
  // libcurl asks for a rewind when it has to send the body again. A body fed in pieces cannot be
  // rewound, because Write drops the bytes already read.
  if (!request->body_in_memory_ || origin != SEEK_SET || offset < 0 ||
      static_cast<size_t>(offset) > request->upload_.size())
    return CURL_SEEKFUNC_CANTSEEK;
  request->upload_offset_ = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

size_t Request::OnWrite(char* data, size_t size, size_t count, void* self) {
  auto* request = static_cast<Request*>(self);
  size_t n = size * count;
  // The limit is checked before the bytes are added, so the buffer may exceed it by one delivery.
  // When paused, libcurl hands over the same bytes again later, so none may be stored here, or
  // they would appear twice.
  if (request->body_.size() - request->body_offset_ >= kBodyBufferLimit) {
    request->write_paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  request->body_.append(data, n);
  return n;
}

size_t Request::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* request = static_cast<Request*>(self);
  size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A status line opens a new block, and one transfer can bring several: a proxy's answer to
  // CONNECT, interim 1xx responses, authentication legs and the final response. What an unfinished
  // earlier block held is dropped.
  if (line.starts_with("HTTP/")) {
    const size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      const std::string_view code = line.substr(space + 1, 3);
      // Remembered for NoteTransferEnd, which does not keep a handle that has seen a challenge.
      if (code == "401" || code == "407") request->challenged_ = true;
    }
    request->block_.Clear();
    request->block_.Add(line);
    request->block_is_connect_ = request->in_connect_exchange_;
    request->block_bytes_ = n;
    return n;
  }
  // Counts the line with its line end, since `n` was taken before the ends were cut off. The sum
  // is the size reported with the response notice.
  request->block_bytes_ += n;
  if (line.empty()) {
    request->HeadBlockDone();
    return n;
  }
  // Without an open block the line belongs to no head. Trailers after a chunked body come through
  // this callback too and are ignored here, as HeadBlockDone has emptied the block.
  if (request->block_.empty()) return n;
  if ((line[0] == ' ' || line[0] == '\t') && request->block_.size() > 1) {
    size_t start = line.find_first_not_of(" \t");
    request->block_.ExtendLast(" ");
    request->block_.ExtendLast(line.substr(start));
  } else {
    request->block_.Add(line);
  }
  return n;
}

void Request::HeadBlockDone() {
  HeaderBlock lines = std::move(block_);
  block_.Clear();
  if (lines.empty()) return;
  if (block_is_connect_) {
    // The answer to CONNECT is kept apart from the real response. It matters just when the tunnel
    // is refused, when AdoptProxyRefusal may make it the visible head.
    connect_block_ = std::move(lines);
    return;
  }
  ResponseHead head;
  if (!head.Parse(std::move(lines))) return;
  // An interim response is reported but not kept; the final head is still to come, so
  // `head_complete_` stays false and Receive goes on waiting.
  if (head.status >= 100 && head.status < 200) {
    QueueNumber(WINHTTP_CALLBACK_STATUS_INTERMEDIATE_RESPONSE, head.status);
    return;
  }
  // A leg of libcurl's own NTLM/Negotiate exchange, which it answers itself.
  if (head.status == 401 && CurlHandlesServerAuth() && HasTokenChallenge(head, "WWW-Authenticate")) return;
  head_ = std::move(head);
  head_complete_ = true;
  QueueNumber(WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED, static_cast<DWORD>(block_bytes_));
}

int Request::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
  auto* request = static_cast<Request*>(self);
  // Takes effect once per transfer, so a repeated leg of an authentication exchange gives no
  // second notice. From here on TimeLimitPassed applies the receive limit instead of the send
  // limit.
  auto mark_sent = [request] {
    if (request->request_sent_) return;
    request->request_sent_ = true;
    request->activity_at_ = GetTickCount64();
    request->QueueNumber(WINHTTP_CALLBACK_STATUS_REQUEST_SENT,
                         static_cast<DWORD>(request->head_out_ + request->body_out_));
    request->Queue(WINHTTP_CALLBACK_STATUS_RECEIVING_RESPONSE);
  };
  switch (type) {
    case CURLINFO_HEADER_OUT: {
      bool tunnel = size >= 8 && std::memcmp(data, "CONNECT ", 8) == 0;
      request->activity_at_ = GetTickCount64();
      // The first outgoing head, be it for a tunnel or the request, shows that a connection
      // stands, and it ends the connect limit. On a reused connection no socket was opened, so no
      // connected notice is queued.
      if (!request->connected_) {
        request->connected_ = true;
        if (request->new_connection_)
          request->Queue(WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER, KxFromUtf8(request->server_address_));
      }
      // Tells OnHeader whom the next status line answers: the proxy after a CONNECT, the server
      // after any other head.
      request->in_connect_exchange_ = tunnel;
      if (tunnel) break;
      if (!request->request_head_out_) {
        request->request_head_out_ = true;
        request->Queue(WINHTTP_CALLBACK_STATUS_SENDING_REQUEST);
      }
      request->head_out_ += size;
      // Without a body the head is the whole request. Otherwise the data branch below marks it as
      // sent once the announced length has gone out.
      if (request->total_ == 0) mark_sent();
      break;
    }
    case CURLINFO_DATA_OUT:
      request->activity_at_ = GetTickCount64();
      request->body_out_ += size;
      if (request->body_out_ >= request->total_) mark_sent();
      break;
    case CURLINFO_DATA_IN:
      request->activity_at_ = GetTickCount64();
      // Body bytes that arrive before the final head belong to an answer the caller does not see,
      // such as an authentication leg, and are not reported.
      if (request->head_complete_)
        request->QueueNumber(WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED, static_cast<DWORD>(size));
      break;
    case CURLINFO_HEADER_IN:
    case CURLINFO_SSL_DATA_IN:
    case CURLINFO_SSL_DATA_OUT:
      request->activity_at_ = GetTickCount64();
      break;
    default:
      break;
  }
  return 0;
}

int Request::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* request = static_cast<Request*>(self);
  // A result other than 0 makes libcurl end the transfer. The flag set first lets ErrorOfResult
  // name the reason.
  if (request->closed) {
    request->cancelled_ = true;
    return 1;
  }
  if (request->TimeLimitPassed(GetTickCount64())) {
    request->timed_out_ = true;
    return 1;
  }
  return 0;
}

curl_socket_t Request::OnOpenSocket(void* self, curlsocktype, struct curl_sockaddr* address) {
  auto* request = static_cast<Request*>(self);
  char text[INET6_ADDRSTRLEN] = {};
  if (address->family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address->addr)->sin_addr, text, sizeof text);
  } else if (address->family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address->addr)->sin6_addr, text, sizeof text);
  }
  request->server_address_ = text;
  // libcurl opens a socket after the name has been resolved, so both resolve notices are queued
  // here, and just once even if several addresses are tried. The connecting notice is queued for
  // each attempt.
  if (!request->resolve_reported_) {
    request->resolve_reported_ = true;
    request->Queue(WINHTTP_CALLBACK_STATUS_RESOLVING_NAME, request->connection->server);
    request->Queue(WINHTTP_CALLBACK_STATUS_NAME_RESOLVED, KxFromUtf8(text));
  }
  request->Queue(WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER, KxFromUtf8(text));
  request->new_connection_ = true;
  // SOCK_CLOEXEC keeps the socket from being inherited by programs that this process starts.
  int socket_handle = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return socket_handle < 0 ? CURL_SOCKET_BAD : socket_handle;
}

// --- Entry points ---------------------------------------------------------------------------------

DWORD Request::AddHeaders(std::u16string_view text, DWORD modifiers) {
  std::lock_guard call(call_mutex_);
  return headers_.Add(text, modifiers);
}

DWORD Request::Send(std::u16string_view extra_headers, const void* optional, DWORD optional_length,
                    DWORD total_length) {
  std::lock_guard call(call_mutex_);
  if (closed) return ERROR_WINHTTP_OPERATION_CANCELLED;
  if (optional_length && !optional) return ERROR_INVALID_PARAMETER;
  if (!extra_headers.empty()) {
    // The extra headers become part of the request's own list and go out again with a later send.
    // If they are refused, the send stops before the earlier response is touched.
    if (DWORD error = headers_.Add(extra_headers, WINHTTP_ADDREQ_FLAG_ADD)) return error;
  }
  // The earlier response has to be drained before ResetTransfer, which removes an unfinished
  // transfer and with it the connection.
  FinishPrevious();
  ResetTransfer();
  // Stays false until the transfer has been added, so after a failed set-up Write and Receive
  // refuse instead of driving nothing.
  sent_ = false;

  // The total is at least what is given now: a total of 0 with 10 optional bytes gives a body of
  // 10.
  unsigned long long total = std::max<unsigned long long>(total_length, optional_length);
  if (total_length == WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH && optional_length == 0) {
    // A body of 4 GiB or more: its length comes in the caller's Content-Length header.
    if (const std::optional<std::u16string_view> length = headers_.Find(u"Content-Length")) {
      std::string digits = KxToUtf8(*length);
      // At most 19 digits are accepted because the largest such number still fits into 64 bits,
      // while one of 20 digits may not and would make std::stoull throw.
      if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos)
        return ERROR_WINHTTP_INVALID_HEADER;
      total = std::stoull(digits);
    }
  }
  const char* bytes = static_cast<const char*>(optional);
  supplied_ = optional_length;
  total_ = total;
  body_in_memory_ = supplied_ == total_;
  // A whole body stays put for libcurl until the next send; a partial one is fed as it comes.
  (body_in_memory_ ? memory_body_ : upload_).assign(bytes, bytes + optional_length);

  if (DWORD error = Configure()) return error;
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return ERROR_WINHTTP_INTERNAL_ERROR;
  active_ = true;
  settled_ = false;
  started_at_ = GetTickCount64();
  sent_ = true;

  // Returns once the head is out and libcurl has read the bytes held in `upload_`. A body in
  // memory is not in `upload_`, so part of it may still be unsent; the next call that drives the
  // transfer carries on with it.
  DWORD error = Drive([this] { return request_head_out_ && upload_offset_ >= upload_.size(); });
  if (error) return error;
  // A fast server may answer and end the transfer within this call; when its response head is
  // in, the send succeeded and a later failure belongs to reading the body.
  if (done_ && result_ != CURLE_OK && !head_complete_) {
    if (AdoptProxyRefusal(done_, head_complete_, connect_block_, head_)) {
      head_complete_ = true;
      return 0;
    }
    return ErrorOfResult();
  }
  return 0;
}

DWORD Request::Write(const void* data, DWORD length, DWORD* written) {
  std::lock_guard call(call_mutex_);
  if (written) *written = 0;
  if (closed) return ERROR_WINHTTP_OPERATION_CANCELLED;
  if (!sent_) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
  if (length && !data) return ERROR_INVALID_PARAMETER;
  // Bytes beyond the announced length are refused, because the length has already gone out in the
  // request head.
  if (supplied_ + length > total_) return ERROR_INVALID_PARAMETER;
  if (done_) {
    if (result_ != CURLE_OK && !head_complete_) return ErrorOfResult();
    if (written) *written = length;  // the server answered already; the rest is not wanted
    return 0;
  }
  // Once everything was read the buffer starts over, so it does not grow with the length of the
  // whole body.
  if (upload_offset_ == upload_.size()) {
    upload_.clear();
    upload_offset_ = 0;
  }
  const char* bytes = static_cast<const char*>(data);
  upload_.insert(upload_.end(), bytes, bytes + length);
  supplied_ += length;
  // Waits until libcurl has taken every byte of this piece, so a slow server holds the caller back
  // instead of filling memory.
  DWORD error = Drive([this] { return upload_offset_ >= upload_.size(); });
  if (error) return error;
  if (done_ && result_ != CURLE_OK && !head_complete_) return ErrorOfResult();
  if (written) *written = length;
  return 0;
}

DWORD Request::Receive() {
  std::lock_guard call(call_mutex_);
  if (closed) return ERROR_WINHTTP_OPERATION_CANCELLED;
  if (!sent_) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
  if (head_complete_) return 0;
  // The server waits for the rest of the announced body, so waiting for its answer now could hang.
  // If the transfer has already ended, the outcome is looked at all the same.
  if (supplied_ < total_ && !done_) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
  DWORD error = Drive([this] { return head_complete_; });
  if (error) return error;
  if (head_complete_) return 0;
  if (AdoptProxyRefusal(done_, head_complete_, connect_block_, head_)) {
    head_complete_ = true;
    return 0;
  }
  if (result_ != CURLE_OK) return ErrorOfResult();
  // The transfer ended without an error, yet no usable head came in, for example because the
  // status line could not be parsed.
  return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
}

DWORD Request::Available(DWORD* bytes) {
  std::lock_guard call(call_mutex_);
  if (bytes) *bytes = 0;
  if (closed) return ERROR_WINHTTP_OPERATION_CANCELLED;
  if (!head_complete_) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
  DWORD error = Drive([this] { return body_.size() > body_offset_; });
  if (error) return error;
  size_t buffered = body_.size() - body_offset_;
  // A failure is reported after the buffered bytes have been read, so what arrived before a broken
  // connection is not lost. Success with 0 bytes means the end of the body.
  if (buffered == 0 && done_ && result_ != CURLE_OK) return ErrorOfResult();
  if (bytes) *bytes = static_cast<DWORD>(std::min<size_t>(buffered, 0xFFFFFFFFu));
  return 0;
}

DWORD Request::Read(void* buffer, DWORD length, DWORD* read) {
  std::lock_guard call(call_mutex_);
  if (read) *read = 0;
  if (closed) return ERROR_WINHTTP_OPERATION_CANCELLED;
  if (!head_complete_) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
  if (length && !buffer) return ERROR_INVALID_PARAMETER;
  if (length == 0) return 0;
  // Waits for at least one byte, not for `length` of them, so a short read is normal, and a
  // successful read of 0 bytes marks the end.
  DWORD error = Drive([this] { return body_.size() > body_offset_; });
  if (error) return error;
  size_t buffered = body_.size() - body_offset_;
  if (buffered == 0 && done_ && result_ != CURLE_OK) return ErrorOfResult();
  size_t n = std::min<size_t>(buffered, length);
  std::memcpy(buffer, body_.data() + body_offset_, n);
  body_offset_ += n;
  if (body_offset_ == body_.size()) {
    body_.clear();
    body_offset_ = 0;
  } else if (body_offset_ > kBodyBufferLimit / 2) {
    // Erasing moves the remaining bytes to the front, so it is done after more than 128 KiB were
    // consumed and not at each small read.
    body_.erase(0, body_offset_);
    body_offset_ = 0;
  }
  if (read) *read = static_cast<DWORD>(n);
  return 0;
}

DWORD Request::SetCredentials(DWORD target, DWORD scheme, const char16_t* user, const char16_t* password) {
  std::lock_guard call(call_mutex_);
  if (target != WINHTTP_AUTH_TARGET_SERVER && target != WINHTTP_AUTH_TARGET_PROXY) return ERROR_INVALID_PARAMETER;
  DWORD policy;
  {
    std::lock_guard lock(mutex);
    policy = autologon_policy;
  }
  Credentials credentials;
  credentials.scheme = scheme;
  switch (scheme) {
    case WINHTTP_AUTH_SCHEME_BASIC:
    case WINHTTP_AUTH_SCHEME_DIGEST:
      if (!user) return ERROR_INVALID_PARAMETER;
      break;
    case WINHTTP_AUTH_SCHEME_NTLM:
      if (!CurlHas(CURL_VERSION_NTLM)) return ERROR_NOT_SUPPORTED;
      if (!user) return ERROR_NOT_SUPPORTED;  // no logged-on identity to offer on this platform
      break;
    case WINHTTP_AUTH_SCHEME_NEGOTIATE:
      if (!CurlHas(CURL_VERSION_SPNEGO)) return ERROR_NOT_SUPPORTED;
      if (!user) {
        if (policy != WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW) return ERROR_INVALID_PARAMETER;
        // No user under the low autologon policy means the current identity, which Configure
        // passes to libcurl as empty credentials.
        credentials.default_user = true;
      }
      break;
    case WINHTTP_AUTH_SCHEME_PASSPORT:
      return ERROR_NOT_SUPPORTED;
    default:
      return ERROR_INVALID_PARAMETER;
  }
  if (user) credentials.user = user;
  if (password) credentials.password = password;

  if (target == WINHTTP_AUTH_TARGET_SERVER && scheme == WINHTTP_AUTH_SCHEME_DIGEST) {
    // Digest answers a challenge: the one of this request's last 401.
    std::optional<Challenge> digest;
    if (head_complete_ && head_.status == 401)
      for (Challenge& challenge : ParseChallenges(head_.Values("WWW-Authenticate")))
        if (challenge.scheme == WINHTTP_AUTH_SCHEME_DIGEST && !digest) digest = std::move(challenge);
    if (!digest) return ERROR_INVALID_PARAMETER;
    // A trial answer with dummy values: an empty result shows that the challenge cannot be
    // answered. Finding this out now fails the call before any stored credentials or challenge are
    // changed.
    if (DigestAuthorization(*digest, {"GET", "/", u"", u"", 1, "0"}).empty()) return ERROR_NOT_SUPPORTED;
    digest_challenge_ = std::move(digest);
    // A new challenge brings a new nonce, and the count of its uses starts over.
    digest_count_ = 0;
  }
  Credentials& slot = target == WINHTTP_AUTH_TARGET_SERVER ? server_credentials_ : proxy_credentials_;
  // Clear overwrites the old password before the assignment lets go of its buffer.
  slot.Clear();
  slot = std::move(credentials);
  return 0;
}

DWORD Request::QueryAuthSchemes(DWORD* supported, DWORD* first, DWORD* target) {
  std::lock_guard call(call_mutex_);
  if (!supported || !first || !target) return ERROR_INVALID_PARAMETER;
  if (!head_complete_ || (head_.status != 401 && head_.status != 407)) return ERROR_INVALID_OPERATION;
  bool proxy_challenge = head_.status == 407;
  DWORD all = 0, earliest = 0;
  for (const Challenge& challenge : ParseChallenges(head_.Values(proxy_challenge ? "Proxy-Authenticate" : "WWW-Authenticate"))) {
    all |= challenge.scheme;
    // The first scheme is the one the server listed first, not the strongest. The three outputs
    // are written only when a scheme was found.
    if (!earliest) earliest = challenge.scheme;
  }
  if (!all) return ERROR_INVALID_OPERATION;
  *supported = all;
  *first = earliest;
  *target = proxy_challenge ? WINHTTP_AUTH_TARGET_PROXY : WINHTTP_AUTH_TARGET_SERVER;
  return 0;
}

DWORD Request::QueryHeader(DWORD level, const char16_t* name, void* buffer, DWORD* length, DWORD* index) {
  std::lock_guard call(call_mutex_);
  if (!length) return ERROR_INVALID_PARAMETER;
  if (level & WINHTTP_QUERY_FLAG_SYSTEMTIME) return ERROR_NOT_SUPPORTED;
  bool as_number = (level & WINHTTP_QUERY_FLAG_NUMBER) != 0;
  // The low 16 bits name the header and the bits above them carry modifiers, which have to be
  // split off before the comparisons below.
  DWORD base = level & 0xFFFFu;
  if (!(level & WINHTTP_QUERY_FLAG_REQUEST_HEADERS) && !as_number && head_complete_ && head_.ascii &&
      (base == WINHTTP_QUERY_RAW_HEADERS_CRLF || base == WINHTTP_QUERY_RAW_HEADERS))
    return WriteRawHead(head_, base, buffer, length);  // asked twice, for the size and the text: no copy kept
  // Works on a copy, which goes back to the caller after the text was written. A first call that
  // fails for lack of buffer space therefore leaves the index alone, and the second call gets the
  // same occurrence.
  DWORD occurrence = index ? *index : 0;
  std::u16string text;
  DWORD error;
  if (level & WINHTTP_QUERY_FLAG_REQUEST_HEADERS) {
    error = QueryRequestHeader(headers_, verb.empty() ? u"GET" : verb, base, name, &occurrence, text);
  } else {
    if (!head_complete_) return ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
    error = QueryResponseHeader(head_, base, name, &occurrence, text);
  }
  if (error) return error;
  if (as_number && (base == WINHTTP_QUERY_RAW_HEADERS || base == WINHTTP_QUERY_RAW_HEADERS_CRLF))
    return ERROR_WINHTTP_INVALID_QUERY_REQUEST;
  error = WriteQueryResult(text, as_number, buffer, length);
  if (!error && index) *index = occurrence;
  return error;
}

}  // namespace kxnet
