// TQuillonComObject: construction, the event point, the internal interface and the setters.
#include "transport/quillon_com_object.h"

#include "http/adv_win_http.h"
#include "http/certificate_callbacks.h"
#include "http/certificate_context.h"
#include "http/cookie_store_impl.h"
#include "kx/bstr.h"
#include "kx/clock.h"
#include "kx/format.h"
#include "kx/hresult.h"
#include "support/logger.h"
#include "transport/http_thr.h"
#include "transport/ping_thr.h"
#include "transport/session_check.h"

namespace {

// Formats the pointer as unpadded upper-case hex, so an object at 0x1f40 is logged as 0x1F40. The
// log lines of one instance can be matched by this value.
std::u16string Address(const void* object) {
  return KxFormat(u"0x%I64X", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)));
}

}  // namespace

// Only what cannot report an HRESULT is done here; the rest waits for FinalConstruct. The critical
// section is a raw system object, so the destructor has to delete it.
TQuillonComObject::TQuillonComObject() : notices_(*this) { InitializeCriticalSection(&callLock_); }

TQuillonComObject::~TQuillonComObject() {
  // Sinks go before the rest of the object; the point releases them.
  eventPoint_.reset();
  DeleteCriticalSection(&callLock_);
}

// Second construction phase. GetCallbackIID is pure virtual and answered by the subclass, so it
// cannot be called from the constructor, where the subclass part does not exist yet. Exceptions
// end here as HRESULTs, because the caller is COM code.
HRESULT TQuillonComObject::FinalConstruct() {
  try {
    LogDebug(u"TQuillonComObject[" + Address(this) + u"].Initialize");
    eventPoint_ = std::make_unique<TEventPoint>(*this, GetCallbackIID());
    pointMap_[0].iid = GetCallbackIID();
    // The map stores a plain function pointer, so the lambda captures nothing and gets the object
    // as void*. The cast back is valid only if that pointer was made from a TQuillonComObject*,
    // not from one of its interface pointers, whose addresses can differ under multiple
    // inheritance.
    pointMap_[0].point = [](void* self) -> IConnectionPoint* {
      return static_cast<TQuillonComObject*>(self)->eventPoint_.get();
    };
    // The entry with the null id closes the map; the array has room for one event point and this
    // terminator.
    pointMap_[1] = {GUID_NULL, nullptr};
    notices_.SetEventConnectionPoint(eventPoint_.get());
    // A new object starts on the process-wide cookie store and certificate callbacks, so it shares
    // both with other instances until InitInstConnSettStorages switches it to its own pair.
    cookieStore_ = &GetProcessCookieStore();
    certCallbacks_ = &GetProcessCertCallbacks();
    LogDebug(u"TQuillonComObject[" + Address(this) + u"].Initialize end");
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// The threads work against this object, so they are ended here, while the members are still whole,
// and not left to the destructor.
void TQuillonComObject::FinalRelease() {
  LogDebug(u"TQuillonComObject[" + Address(this) + u"].Destroy");
  FreePingThread();
  FreeRequestThread();
}

// --- IQuillonAuthorization -------------------------------------------------------------------

HRESULT TQuillonComObject::GetNonce(BSTR* Nonce) {
  // The out value is cleared before the guarded part, so a caller that gets a failure code finds
  // null and has nothing to free.
  if (!Nonce) return E_POINTER;
  *Nonce = nullptr;
  return Boundary([&] {
    *Nonce = SysAllocStringLen(authorization_.Nonce().data(), static_cast<UINT>(authorization_.Nonce().size()));
    return *Nonce ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT TQuillonComObject::Validate(BSTR ValidationCode) {
  return Boundary([&] {
    // A null BSTR counts as an empty string by COM convention. The length comes from the BSTR
    // itself, so embedded null characters are kept.
    authorization_.Validate(ValidationCode ? std::u16string_view(ValidationCode, SysStringLen(ValidationCode))
                                           : std::u16string_view());
    return S_OK;
  });
}

// --- IConnectionPointContainer -----------------------------------------------------------------

HRESULT TQuillonComObject::EnumConnectionPoints(IEnumConnectionPoints** out) {
  return KxEnumConnectionPoints(this, pointMap_, out);
}

HRESULT TQuillonComObject::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  return KxFindConnectionPoint(this, pointMap_, iid, out);
}

// --- IQuillonObject ------------------------------------------------------------------------------

void TQuillonComObject::DoOnProgress(std::u16string_view message, int current, IUnknown* sink, int total) {
  notices_.DoOnProgress(message, current, sink, total);
}

void TQuillonComObject::DoFuncFinished(HRESULT code, IUnknown* sink) { notices_.DoFuncFinished(code, sink); }

void TQuillonComObject::DoFuncSuccess(IUnknown* sink) { notices_.DoFuncSuccess(sink); }

void TQuillonComObject::DoOnServerProgress(int time, std::u16string_view message, IUnknown* sink) {
  notices_.DoOnServerProgress(time, message, sink);
}

void TQuillonComObject::DoOnMessage(std::u16string_view message) { notices_.DoOnMessage(message); }

void TQuillonComObject::DoOnDisconnected() { notices_.DoOnDisconnected(); }

// The caller gets a counted reference and has to release it. The point shares the object's count,
// so holding the point keeps the whole object alive. Null before FinalConstruct has made the
// point.
IConnectionPoint* TQuillonComObject::GetEventConnectionPoint() {
  if (!eventPoint_) return nullptr;
  eventPoint_->AddRef();
  return eventPoint_.get();
}

TCertCallbacks& TQuillonComObject::GetCertCallbacks() { return *certCallbacks_; }

void TQuillonComObject::SetCookieFromHeadersToStore(const std::vector<std::u16string>& headerLines) {
  LogDebug(u"[TQuillonComObject.SetCookieFromHeadersToStore]");
  cookieStore_->SetCookieFromHeadersToStore(headerLines);
}

std::u16string TQuillonComObject::GetCookieFromStore() {
  LogDebug(u"[TQuillonComObject.GetCookieFromStore]");
  return cookieStore_->GetStoredCookie();
}

// --- Session values ------------------------------------------------------------------------------

int32_t TQuillonComObject::LoginSessionId() const {
  std::lock_guard hold(sessionLock_);
  return session_.loginSessionId;
}

std::u16string TQuillonComObject::SessionText() const {
  std::lock_guard hold(sessionLock_);
  return session_.sessionText;
}

int32_t TQuillonComObject::ProjectSessionId() const {
  std::lock_guard hold(sessionLock_);
  return session_.projectSessionId;
}

void TQuillonComObject::SetProjectSessionId(int32_t id) {
  std::lock_guard hold(sessionLock_);
  session_.projectSessionId = id;
}

int32_t TQuillonComObject::RequestCounter() const {
  std::lock_guard hold(sessionLock_);
  return session_.requestCounter;
}

// -1 marks "no session" for both ids. The request counter is left alone, so it runs on across
// sessions.
void TQuillonComObject::ResetSessionIds() {
  std::lock_guard hold(sessionLock_);
  session_.loginSessionId = -1;
  session_.sessionText.clear();
  session_.projectSessionId = -1;
}

void TQuillonComObject::CheckSessionState() const {
  // The values are read one by one into a snapshot, which the free function of the same name then
  // judges. LoginSessionId takes sessionLock_, which is not recursive, so this must not be called
  // with that lock held.
  TSessionActivity activity;
  activity.LastActionTick = lastActionTick_.load();
  activity.PingInterval = pingInterval_.load();
  activity.OnlyPingTimeout = onlyPingTimeout_.load();
  activity.KeepConnection = keepConnection_.load();
  ::CheckSessionState(LoginSessionId(), notices_.Disconnected(), notices_.DisconnectCode(), activity,
                      static_cast<int64_t>(GetTickCount64()));
}

// --- Setters -------------------------------------------------------------------------------------

void TQuillonComObject::InitInstConnSettStorages() {
  LogDebug(u"[TQuillonComObject.InitInstConnSettStorages] was called");
  if (storagesCreated_) return;
  storagesCreated_ = true;
  privateCookieStore_ = CreateCookieStore();
  privateCertCallbacks_ = CreateCertCallbacks();
  // The pointers move only after both objects exist. Nothing is carried over here from the stores
  // used before, so call this ahead of the cookie and certificate setters.
  cookieStore_ = privateCookieStore_.get();
  certCallbacks_ = privateCertCallbacks_.get();
  LogDebug(u"[TQuillonComObject.InitInstConnSettStorages] Storages were created.");
}

void TQuillonComObject::ApplyExecutionMode(int mode) {
  LogDebug(KxFormat(u"[TQuillonComObject.ApplyExecutionMode] execution mode index = %d", mode));
  // Only the three modes exist; another number is refused before anything changes.
  ExecutionModeText(mode);
  executionMode_ = mode;
  // Modes 0 and 1 both count as interactive; only 2 turns the certificate dialog off.
  properties_.Interactive = mode != 2;
  certCallbacks_->SetShowCertDialog(properties_.Interactive);
  executionModeApplied_ = true;
  if (certAppliedExternally_) return;
  // Mode 0 reads the bare web section, mode 1 its "\InteractiveMode" subsection and mode 2
  // "\NonInteractiveMode". If nothing is stored there, the certificate already set stays in place.
  std::u16string section = kWebSection;
  if (mode == 1) section += u"\\InteractiveMode";
  if (mode == 2) section += u"\\NonInteractiveMode";
  PCCERT_CONTEXT stored = nullptr;
  if (TryLoadClientCertFromReg(section, stored)) {
    // Takes over the loaded reference and frees it at the end of the block; the callbacks hold
    // their own.
    TCertContextRef owned(stored);
    certCallbacks_->SetCertContext(owned.Get());
    certCallbacks_->SetIsCertApplied(true);
  }
}

// The last caller wins, except that an internal certificate is ignored once an external one was
// applied. A null external certificate also sets the external mark: nothing counts as applied, yet
// internal ones and the stored one of ApplyExecutionMode stay blocked.
void TQuillonComObject::ApplyClientCertToCertCallbacks(PCCERT_CONTEXT certificate, bool external) {
  if (certAppliedExternally_ && !external) {
    LogDebug(u"Trying to replace the external client certificate via applying internal certificate. Bypassed.");
    return;
  }
  certAppliedExternally_ = external;
  certCallbacks_->SetCertContext(certificate);
  certCallbacks_->SetIsCertApplied(certificate != nullptr);
}

void TQuillonComObject::ApplyClientCertKeysToCertStore(const std::vector<uint8_t>& serialNumber,
                                                       const std::vector<uint8_t>& issuer) {
  certAppliedExternally_ = true;
  certCallbacks_->SetCertKeys(serialNumber, issuer);
  // Keys alone do not count as an applied certificate; the callbacks must also have a context at
  // this point.
  certCallbacks_->SetIsCertApplied(certCallbacks_->GetCertContext() != nullptr);
}

PCCERT_CONTEXT TQuillonComObject::GetClientCertFromStore() { return certCallbacks_->GetCertContext(); }

void TQuillonComObject::GetClientCertKeysFromStore(std::vector<uint8_t>& serialNumber, std::vector<uint8_t>& issuer) {
  certCallbacks_->GetCertKeys(serialNumber, issuer);
}

void TQuillonComObject::SetExternalCookie(std::u16string_view text) {
  LogDebug(u"[TQuillonComObject.SetExternalCookie]");
  cookieStore_->SetExternalCookie(text);
}

void TQuillonComObject::SetExternalBasicAuthHeaderMode(uint8_t mode) {
  LogDebug(KxFormat(u"[TQuillonComObject.SetExternalBasicAuthHeaderMode] -> key = %d", static_cast<int>(mode)));
  basicAuth_.Mode = mode;
  basicAuth_.SetExternally = true;
}

void TQuillonComObject::CopySessionTo(TQuillonComObject& clone) const {
  properties_.CopyTo(clone.properties_);
  clone.recorder_.CopyFrom(recorder_);
  clone.baseUrl_ = baseUrl_;
  {
    // Locks both objects without a fixed order, so two threads copying in opposite directions
    // cannot deadlock. The clone must be a different object, since the same mutex cannot be taken
    // twice. The request counter is not copied.
    std::scoped_lock hold(sessionLock_, clone.sessionLock_);
    clone.session_.loginSessionId = session_.loginSessionId;
    clone.session_.sessionText = session_.sessionText;
    clone.session_.projectSessionId = session_.projectSessionId;
  }
  clone.authorization_.CopyFrom(authorization_);
  clone.keepConnection_ = false;
  clone.http_ = std::make_unique<TAdvWinHttp>();
}
