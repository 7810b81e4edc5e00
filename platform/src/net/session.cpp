#include "session.h"

namespace kxnet {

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
  if (share_) curl_share_cleanup(share_);
}

void Session::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<Session*>(self)->share_locks_[data].lock();
}

void Session::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<Session*>(self)->share_locks_[data].unlock();
}

}  // namespace kxnet
