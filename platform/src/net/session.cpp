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
  for (KeptEasy& easy : idle_easies_) curl_easy_cleanup(easy.handle);  // they use the share
  if (share_) curl_share_cleanup(share_);
}

namespace {

// Takes a kept handle, or null when none is kept (the caller then makes one).
template <class Handle>
Handle TakeKept(std::mutex& mutex, std::vector<Handle>& kept) {
  std::lock_guard lock(mutex);
  if (kept.empty()) return Handle{};
  Handle handle = std::move(kept.back());
  kept.pop_back();
  return handle;
}

// Keeps a handle for later; false when enough are kept (the caller then frees it).
template <class Handle>
bool Keep(std::mutex& mutex, std::vector<Handle>& kept, Handle& handle, size_t limit) {
  std::lock_guard lock(mutex);
  if (kept.size() >= limit) return false;
  kept.push_back(std::move(handle));
  return true;
}

}  // namespace

CURLM* Session::TakeMulti() {
  CURLM* multi = TakeKept<CURLM*>(idle_mutex_, idle_multis_);
  return multi ? multi : curl_multi_init();
}

void Session::GiveBackMulti(CURLM* multi) {
  if (multi && !Keep(idle_mutex_, idle_multis_, multi, kIdleMultiLimit)) curl_multi_cleanup(multi);
}

KeptEasy Session::TakeEasy() {
  KeptEasy easy = TakeKept(idle_mutex_, idle_easies_);
  if (!easy.handle) easy.handle = curl_easy_init();  // with a fresh setup
  return easy;
}

void Session::GiveBackEasy(KeptEasy easy) {
  if (!easy.handle) return;
  // A handle kept with its options was detached from its request by it; any other is reset, so
  // that nothing of the last request (callbacks, buffers, lists, credentials) stays in it.
  if (easy.setup.state != EasySetup::State::kKept) {
    if (easy.setup.state != EasySetup::State::kFresh) curl_easy_reset(easy.handle);
    easy.setup = EasySetup();
  }
  CURL* handle = easy.handle;
  if (!Keep(idle_mutex_, idle_easies_, easy, kIdleEasyLimit)) curl_easy_cleanup(handle);
}

void Session::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<Session*>(self)->share_locks_[data].lock();
}

void Session::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<Session*>(self)->share_locks_[data].unlock();
}

}  // namespace kxnet
