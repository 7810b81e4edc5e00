#include "session.h"

namespace kxnet {
namespace {

// Idle multi and easy handles kept per session; more than this many requests at once is rare.
constexpr size_t kIdleMultiLimit = 4;
constexpr size_t kIdleEasyLimit = 4;

}  // namespace

void EnsureCurlStarted() {
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)started;
}

Session::Session() : Handle(WINHTTP_HANDLE_TYPE_SESSION) {
  EnsureCurlStarted();
  share_ = curl_share_init();
  if (!share_) return;
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Session::Lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Session::Unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

Session::~Session() {
  // Every request (and so every easy handle using the share) is gone: children keep their
  // session alive. Cleaning the share closes the kept-alive connections.
  for (CURLM* multi : idle_multis_) curl_multi_cleanup(multi);
  for (CURL* easy : idle_easies_) curl_easy_cleanup(easy);  // they use the share
  if (share_) curl_share_cleanup(share_);
}

CURLM* Session::TakeMulti() {
  {
    std::lock_guard lock(idle_mutex_);
    if (!idle_multis_.empty()) {
      CURLM* multi = idle_multis_.back();
      idle_multis_.pop_back();
      return multi;
    }
  }
  return curl_multi_init();
}

void Session::GiveBackMulti(CURLM* multi) {
  if (!multi) return;
  {
    std::lock_guard lock(idle_mutex_);
    if (idle_multis_.size() < kIdleMultiLimit) {
      idle_multis_.push_back(multi);
      return;
    }
  }
  curl_multi_cleanup(multi);
}

CURL* Session::TakeEasy() {
  {
    std::lock_guard lock(idle_mutex_);
    if (!idle_easies_.empty()) {
      CURL* easy = idle_easies_.back();
      idle_easies_.pop_back();
      return easy;
    }
  }
  return curl_easy_init();
}

void Session::GiveBackEasy(CURL* easy) {
  if (!easy) return;
  // Nothing of the last request stays reachable from it: callbacks, buffers and lists.
  curl_easy_reset(easy);
  {
    std::lock_guard lock(idle_mutex_);
    if (idle_easies_.size() < kIdleEasyLimit) {
      idle_easies_.push_back(easy);
      return;
    }
  }
  curl_easy_cleanup(easy);
}

void Session::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<Session*>(self)->share_locks_[data].lock();
}

void Session::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<Session*>(self)->share_locks_[data].unlock();
}

}  // namespace kxnet
