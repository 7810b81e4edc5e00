/*
 * Owns a project context's login info, user session, extensions and factory cache through raw
 * pointers, and deletes them when the last reference goes. The setters take over the object they
 * are given and dispose of the one it replaces. Factories go through a lookup, a making step
 * outside the lock, and an offer back to the cache. The offer carries the generation read
 * beforehand, so a factory whose making overlapped a release of the cache is not kept.
 */
#include "connection/remapi_context.h"

#include <atomic>
#include <new>

#include "connection/login_info.h"
#include "connection/project_extensions.h"
#include "connection/user_session.h"
#include "kx/com/module_lock.h"
#include "kx/sync.h"
#include "runtime/containers/factory_cache.h"

namespace {

// Incremented before use, so the first context gets 1 and contexts created at once on several
// threads get different numbers.
std::atomic<ULONGLONG> lastSerial{0};

// Forgets the owned object first, so nothing reached through the member meanwhile sees it
// half-emptied, then empties and deletes it. Nothing when there is none.
template <class T>
void EmptyAndDelete(T*& member, void (T::*empty)()) {
  T* object = member;
  if (!object) return;
  member = nullptr;
  (object->*empty)();
  delete object;
}

}  // namespace

// Answers null instead of throwing when there is no memory for the context.
CRemApiContext* CRemApiContext::Create() { return new (std::nothrow) CRemApiContext(); }

CRemApiContext::CRemApiContext() : serial_(++lastSerial) { KxModuleLock(); }

// The registry is emptied and the session and login info cleared before anything is deleted, so
// that no object still reachable refers to a deleted one; then the pieces go in a fixed order.
CRemApiContext::~CRemApiContext() {
  if (extensions_) extensions_->Clear();
  if (userSession_) userSession_->Clear();
  if (loginInfo_) loginInfo_->Clear();
  if (factoryCache_) factoryCache_->ReleaseAll();
  delete factoryCache_;
  factoryCache_ = nullptr;
  delete loginInfo_;
  loginInfo_ = nullptr;
  delete userSession_;
  userSession_ = nullptr;
  delete extensions_;
  extensions_ = nullptr;
  // Balances the constructor's lock, and comes last so that the module stays locked while the
  // pieces are deleted.
  KxModuleUnlock();
}

ULONG CRemApiContext::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG CRemApiContext::Release() {
  // The count is kept in a local because the member is gone after the delete.
  const LONG remaining = InterlockedDecrement(&references_);
  if (remaining == 0) delete this;
  return static_cast<ULONG>(remaining);
}

void CRemApiContext::SetUserSession(CKxUserSession* session) {
  // Without this check, setting the current session again would delete it and then store the
  // dangling pointer.
  if (session == userSession_) return;
  ReleaseUserSession();
  userSession_ = session;
}

void CRemApiContext::SetLoginInfo(CLoginInfo* loginInfo) {
  if (loginInfo == loginInfo_) return;
  CLoginInfo* old = loginInfo_;
  // The session follows before the old login info goes, so it never reads a deleted one.
  if (userSession_ && old && userSession_->LoginInfo() == old) userSession_->SetLoginInfo(loginInfo);
  loginInfo_ = loginInfo;
  if (old) {
    old->Clear();
    delete old;
  }
}

void CRemApiContext::ReleaseUserSession() { EmptyAndDelete(userSession_, &CKxUserSession::Clear); }

void CRemApiContext::ReleaseLoginInfo() {
  // A session that refers to a different login info keeps it.
  if (userSession_ && loginInfo_ && userSession_->LoginInfo() == loginInfo_) userSession_->SetLoginInfo(nullptr);
  EmptyAndDelete(loginInfo_, &CLoginInfo::Clear);
}

// The lock covers only the creation; the returned reference is good until the cache is released.
CFactoryInterfaceCache& CRemApiContext::FactoryCache() {
  std::lock_guard<std::mutex> guard(factoryCacheLock_);
  if (!factoryCache_) factoryCache_ = new CFactoryInterfaceCache();
  return *factoryCache_;
}

void CRemApiContext::ReleaseFactoryCache() {
  CFactoryInterfaceCache* cache = nullptr;
  {
    std::lock_guard<std::mutex> guard(factoryCacheLock_);
    // Raised even when there is no cache: a maker that read 4 then finds 5, and its factory is not
    // stored.
    ++factoryCacheGeneration_;
    std::swap(cache, factoryCache_);
  }
  // Runs outside the lock, which is not recursive, since releasing a factory may lead back into
  // this context.
  EmptyAndDelete(cache, &CFactoryInterfaceCache::ReleaseAll);
}

ULONGLONG CRemApiContext::FactoryCacheGeneration() {
  std::lock_guard<std::mutex> guard(factoryCacheLock_);
  return factoryCacheGeneration_;
}

CComPtr<IDispatch> CRemApiContext::CachedFactory(int slot) {
  std::lock_guard<std::mutex> guard(factoryCacheLock_);
  if (!factoryCache_) return nullptr;
  CComPtr<IDispatch>* held = factoryCache_->Slot(slot);
  // The copy takes its own reference under the lock, so a release of the cache cannot destroy the
  // caller's factory.
  return held ? *held : nullptr;
}

CComPtr<IDispatch> CRemApiContext::KeepFactory(int slot, IDispatch* made, ULONGLONG generation) {
  std::lock_guard<std::mutex> guard(factoryCacheLock_);
  if (generation != factoryCacheGeneration_) return CComPtr<IDispatch>(made);
  if (!factoryCache_) factoryCache_ = new CFactoryInterfaceCache();
  CComPtr<IDispatch>* held = factoryCache_->Slot(slot);
  if (!held) return CComPtr<IDispatch>(made);
  // When two threads made the same factory, the first one stored wins and both callers get it.
  if (!*held) *held = made;
  return *held;
}

CComPtr<IDispatch> CRemApiContext::CachedGenericFactory(REFCLSID clsid) {
  std::lock_guard<std::mutex> guard(factoryCacheLock_);
  if (!factoryCache_) return nullptr;
  // Uses find because indexing would add an empty entry for an unknown class.
  const auto found = factoryCache_->Further().find(clsid);
  if (found == factoryCache_->Further().end()) return nullptr;
  return found->second.try_as<IDispatch>();
}

CComPtr<IDispatch> CRemApiContext::KeepGenericFactory(REFCLSID clsid, IDispatch* made, ULONGLONG generation) {
  std::lock_guard<std::mutex> guard(factoryCacheLock_);
  if (generation != factoryCacheGeneration_) return CComPtr<IDispatch>(made);
  if (!factoryCache_) factoryCache_ = new CFactoryInterfaceCache();
  CComPtr<IUnknown>& held = factoryCache_->Further()[clsid];
  if (!held) held = static_cast<IUnknown*>(made);
  return held.try_as<IDispatch>();
}

CProjectExtensions& CRemApiContext::EnsureExtensions() {
  // If the allocation throws, the member stays null and the next call tries again.
  if (!extensions_) extensions_ = new CProjectExtensions();
  return *extensions_;
}
