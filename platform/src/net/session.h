// A session: user agent, proxy configuration, enabled TLS versions, the libcurl share that
// keeps its connections alive for reuse by every request made under it, and the multi and easy
// handles its requests have finished with, kept for the next requests (a multi handle costs a
// wake-up socket pair to make).
#pragma once

#include <curl/curl.h>

#include <mutex>
#include <string>
#include <vector>

#include "easy_setup.h"
#include "handles.h"
#include "proxy.h"

namespace kxnet {

class Session : public Handle {
 public:
  Session();
  ~Session() override;

  CURLSH* share() const { return share_; }

  // A multi handle for one request's use (null when libcurl has none); given back when the
  // request ends, with no easy handle left in it.
  CURLM* TakeMulti();
  void GiveBackMulti(CURLM* multi);
  // An easy handle for one request (null when libcurl has none), fresh or with the lasting
  // options its setup records; given back when the request ends, out of any multi handle, with
  // nothing of the request reachable from it. A handle not kept clean is reset.
  KeptEasy TakeEasy();
  void GiveBackEasy(KeptEasy easy);

  // Guarded by `mutex`.
  std::string agent;              // UTF-8; empty sends no User-Agent
  ProxySetting proxy;             // from WinHttpOpen or WINHTTP_OPTION_PROXY
  DWORD secure_protocols = 0;     // 0: TLS 1.2 and later
  bool secure_protocols_set = false;
  DWORD redirect_policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void Unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_ = nullptr;
  std::mutex share_locks_[CURL_LOCK_DATA_LAST];
  std::mutex idle_mutex_;
  std::vector<CURLM*> idle_multis_;
  std::vector<KeptEasy> idle_easies_;
};

// libcurl's process-wide start, done once.
void EnsureCurlStarted();

}  // namespace kxnet
