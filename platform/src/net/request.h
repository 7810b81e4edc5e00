// A request handle and the transfer that carries it. libcurl runs the transfer through a multi
// handle the request holds for its lifetime (taken from its session's idle ones), driven only
// from inside the caller's WinHttp* call: SendRequest runs it until the request head (and the
// data given with it) is out, WriteData until the new bytes are out, ReceiveResponse until the
// response head is in, QueryDataAvailable/ReadData until body bytes are buffered. Between calls
// the transfer is paused where it waits for the caller. Closing the handle from another thread
// wakes the running call, which ends with ERROR_WINHTTP_OPERATION_CANCELLED.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth.h"
#include "easy_setup.h"
#include "header_list.h"
#include "handles.h"
#include "headers.h"
#include "kx/net/cert_context.h"
#include "proxy.h"
#include "tls.h"

namespace kxnet {

class Connection;
class Session;

struct Credentials {
  DWORD scheme = 0;  // 0: none set
  std::u16string user;
  std::u16string password;
  bool default_user = false;  // integrated logon with the process's own identity
  void Clear();
};

class Request : public Handle {
 public:
  Request(std::shared_ptr<Connection> owner, std::u16string method, std::u16string object_name, DWORD open_flags);
  ~Request() override;

  void WakeBlockedCall() override;

  // The WinHttp* entry points; each returns 0 or the error code to report.
  DWORD Send(std::u16string_view extra_headers, const void* optional, DWORD optional_length, DWORD total_length);
  DWORD Write(const void* data, DWORD length, DWORD* written);
  DWORD Receive();
  DWORD Available(DWORD* bytes);
  DWORD Read(void* buffer, DWORD length, DWORD* read);
  DWORD SetCredentials(DWORD target, DWORD scheme, const char16_t* user, const char16_t* password);
  DWORD QueryAuthSchemes(DWORD* supported, DWORD* first, DWORD* target);
  DWORD QueryHeader(DWORD level, const char16_t* name, void* buffer, DWORD* length, DWORD* index);
  DWORD AddHeaders(std::u16string_view text, DWORD modifiers);

  std::u16string Url() const;

  const std::shared_ptr<Connection> connection;
  const std::u16string verb;
  const std::u16string object;
  const bool secure;
  const DWORD flags;
  std::vector<std::u16string> accept_types;

  // Options, guarded by `mutex`.
  DWORD security_flags = 0;
  PCCERT_CONTEXT client_certificate = nullptr;  // a reference of the request's own
  std::optional<ProxySetting> proxy;
  DWORD autologon_policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_MEDIUM;
  DWORD redirect_policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  DWORD disabled_features = 0;

 private:
  struct Notice {
    DWORD status;
    std::u16string text;
    DWORD number = 0;
    bool is_number = false;
  };

  // libcurl callbacks (data = this).
  static size_t OnRead(char* buffer, size_t size, size_t count, void* self);
  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static curl_socket_t OnOpenSocket(void* self, curlsocktype, struct curl_sockaddr* address);
  static int OnSeek(void* self, curl_off_t offset, int origin);

  DWORD Configure();
  void SetLastingOptions();
  void NoteTransferEnd();
  void DetachEasy();
  void ResetTransfer();
  DWORD FinishPrevious();
  // Runs the transfer until `ready` holds or it ends; 0, or the error (time-out, cancel, libcurl).
  DWORD Drive(const std::function<bool()>& ready);
  bool TimeLimitPassed(unsigned long long now);
  void Abort(bool timed_out);
  void CollectDone();
  void FlushNotices();
  void Queue(DWORD status, std::u16string text = {});
  void QueueNumber(DWORD status, DWORD number);
  DWORD ErrorOfResult();
  void HeadBlockDone();
  std::string RequestTarget() const;
  void AppendRequestTarget(std::string& out) const;
  std::string CurlUrl() const;
  bool HostNeedsBrackets() const;
  INTERNET_PORT UrlPort() const;
  bool CurlHandlesServerAuth() const;

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  EasySetup easy_setup_;  // what `easy_` holds
  // Configure set `easy_` up for the transfer now under way or last run (its end not yet noted).
  bool transfer_configured_ = false;
  // Set while a call runs the transfer: only such a call is woken by a close. A wake-up nobody
  // waits for would stay pending in the multi handle and cost its next user a needless round.
  std::atomic<bool> driving_{false};
  std::recursive_mutex call_mutex_;  // one WinHttp* call at a time on this request

  // Transfer state, reset by each send.
  bool sent_ = false;          // WinHttpSendRequest succeeded
  bool active_ = false;        // the easy handle is in the multi handle
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  bool cancelled_ = false;
  bool timed_out_ = false;
  std::vector<char> upload_;   // bytes given and not yet taken by libcurl
  size_t upload_offset_ = 0;
  std::vector<char> memory_body_;  // the whole body when it came with the send; libcurl reads it in place
  bool body_in_memory_ = false;
  unsigned long long total_ = 0;     // body bytes announced
  unsigned long long supplied_ = 0;  // body bytes given by the caller
  unsigned long long body_out_ = 0;  // body bytes on the wire
  unsigned long long head_out_ = 0;
  bool read_paused_ = false;
  bool write_paused_ = false;
  // The last thing done to the transfer was a perform round: the next one waits for activity.
  bool settled_ = false;
  bool connected_ = false;
  bool request_head_out_ = false;
  bool request_sent_ = false;
  bool in_connect_exchange_ = false;
  bool resolve_reported_ = false;
  bool new_connection_ = false;
  bool challenged_ = false;  // an answer of this transfer asked for credentials (401 or 407)
  std::string server_address_;
  Timeouts limits_;  // the time-outs in force, copied from `timeouts` when they change
  unsigned limits_changes_ = ~0u;  // the `timeout_changes` count limits_ was copied at
  unsigned long long started_at_ = 0;
  unsigned long long activity_at_ = 0;
  HeaderBlock block_;   // the header block being received
  bool block_is_connect_ = false;
  unsigned long long block_bytes_ = 0;
  HeaderBlock connect_block_;
  ResponseHead head_;
  bool head_complete_ = false;
  std::string body_;
  size_t body_offset_ = 0;
  std::vector<Notice> notices_;
  std::shared_ptr<TlsWatch> tls_;  // secure requests only, made by each send
  HeaderList header_list_;  // in use by easy_ until it is reset
  char error_text_[CURL_ERROR_SIZE] = {};

  RequestHeaders headers_;

  // Authentication, kept across sends of this request.
  Credentials server_credentials_;
  Credentials proxy_credentials_;
  std::optional<Challenge> digest_challenge_;
  uint32_t digest_count_ = 0;
};

}  // namespace kxnet
