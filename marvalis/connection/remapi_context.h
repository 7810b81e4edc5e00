// The context shared by every copy of one connection's server link: what the login and the
// project connection produced (the login info, the user session), the factory cache, the
// project's extension registry, the connection that fires the item events, and a flag that helper
// routines raise around calls the server must see as made on the library's own behalf.
//
// Counted with an interlocked count: link copies sharing one context live on several threads. A
// context holds one lock on the module while it lives. Each context gets a serial number unique
// in the process at creation, the connection's identity for caches keyed by connection.
// Its members are not locked (the object embedding a link serialises its use), except the factory
// cache: factories and entities reach it from their own threads, so it has a lock of its own
// (below), held only for a look-up or an insertion, never while a factory is made or bound.
#pragma once

#include <mutex>

#include "kx/com/comptr.h"
#include "kx/guid.h"
#include "kx/windows.h"

class CProjectExtensions;
class CFactoryInterfaceCache;
class CLoginInfo;
class CKxUserSession;
class ILinkConnection;

class CRemApiContext {
 public:
  // A new empty context with a count of 1 for the caller; null when it cannot be made.
  static CRemApiContext* Create();
  CRemApiContext(const CRemApiContext&) = delete;
  CRemApiContext& operator=(const CRemApiContext&) = delete;

  ULONG AddRef();
  // Deletes the context with the last reference; returns the remaining count.
  ULONG Release();

  ULONGLONG Serial() const { return serial_; }

  CKxUserSession* UserSession() const { return userSession_; }
  CLoginInfo* LoginInfo() const { return loginInfo_; }
  // Take ownership; a session or login info held before is cleared and deleted first. A user
  // session that read the login info being replaced reads the new one (null when it is released),
  // so a session never points at a deleted login info.
  void SetUserSession(CKxUserSession* session);
  void SetLoginInfo(CLoginInfo* loginInfo);
  // Clear and delete the held object and forget it; nothing when there is none.
  void ReleaseUserSession();
  void ReleaseLoginInfo();

  // The factory cache, made on first use. The reference is for callers that serialise every use
  // of the context themselves; the getters use the locked operations below.
  CFactoryInterfaceCache& FactoryCache();
  CFactoryInterfaceCache* FactoryCacheIfAny() const { return factoryCache_; }
  // Releases every cached interface, deletes the cache and forgets it; nothing when there is none.
  // The cache is taken out under its lock and released outside it (a released factory may reach
  // the cache again). A factory made before and stored after this call is not kept.
  void ReleaseFactoryCache();

  // ---- the factory cache under its lock ----
  // The number of ReleaseFactoryCache calls so far: a getter reads it before making a factory and
  // hands it to the Keep operation, which keeps nothing made for an emptied cache.
  ULONGLONG FactoryCacheGeneration();
  // The factory of a slot (null when the slot is empty or out of range).
  CComPtr<IDispatch> CachedFactory(int slot);
  // Keeps `made` in the slot when the slot is still empty and the cache was not emptied since
  // `generation`; answers the factory the slot holds then (the first one stored wins), or `made`
  // itself when it was not kept.
  CComPtr<IDispatch> KeepFactory(int slot, IDispatch* made, ULONGLONG generation);
  // The same for the generic factories by class id.
  CComPtr<IDispatch> CachedGenericFactory(REFCLSID clsid);
  CComPtr<IDispatch> KeepGenericFactory(REFCLSID clsid, IDispatch* made, ULONGLONG generation);

  // The extension registry, or null before the first load.
  CProjectExtensions* Extensions() const { return extensions_; }
  // The registry, made empty on first use.
  CProjectExtensions& EnsureExtensions();

  ILinkConnection* Connection() const { return connection_; }
  void SetConnection(ILinkConnection* connection) { connection_ = connection; }

  LONG Flag() const { return flag_; }
  void SetFlag(LONG value) { flag_ = value; }

 private:
  CRemApiContext();
  ~CRemApiContext();

  volatile LONG references_ = 1;
  CProjectExtensions* extensions_ = nullptr;
  CKxUserSession* userSession_ = nullptr;
  CLoginInfo* loginInfo_ = nullptr;
  CFactoryInterfaceCache* factoryCache_ = nullptr;
  std::mutex factoryCacheLock_;
  ULONGLONG factoryCacheGeneration_ = 0;
  ILinkConnection* connection_ = nullptr;
  LONG flag_ = 0;
  ULONGLONG serial_;
};
