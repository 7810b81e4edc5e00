/*
 * Carries calls from a connection's objects to the server transport, checking first that a user
 * session with a named user exists. Each copy owns counted references, but session, login info,
 * event connection and extension registry sit in the shared context, so a change made through one
 * copy shows in the others. BindTransport must come before KxapiInitEx, which supplies the context
 * the rest depends on. Without a context, events are not fired and the release calls do nothing.
 */
#include "connection/server_link.h"

#include "KxAPIOLELib_fwd.h"
#include "connection/extension_provider_maker.h"
#include "connection/extensions_loader.h"
#include "connection/link_connection.h"
#include "connection/login_info.h"
#include "connection/project_extensions.h"
#include "connection/remapi_context.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "kx/clock.h"
#include "kx/errorinfo.h"
#include "kx/oledate.h"
#include "runtime/errors/make_error.h"

namespace {

// The new reference is taken before the old one is dropped, so passing the pointer already held
// cannot destroy the object. The member is switched before Release, so code run by that release
// already sees the new value.
template <class I>
void Replace(I*& member, I* value) {
  if (value) value->AddRef();
  I* old = member;
  member = value;
  if (old) old->Release();
}

}  // namespace

CRemApiLinkXPtr::CRemApiLinkXPtr() = default;

// A provider the source has already made is shared with the copy; if there is none yet, each of
// the two later makes its own.
CRemApiLinkXPtr::CRemApiLinkXPtr(const CRemApiLinkXPtr& other)
    : transport_(other.transport_),
      skipSessionCheck_(other.skipSessionCheck_),
      context_(other.context_),
      extensionServiceProvider_(other.extensionServiceProvider_) {
  if (transport_) transport_->AddRef();
  if (context_) context_->AddRef();
  if (extensionServiceProvider_) extensionServiceProvider_->AddRef();
}

// While the transport is replaced this link skips the session check: releasing the old transport
// may run code that reaches the transport through it. The source is only read: several threads
// may assign from one link at once.
CRemApiLinkXPtr& CRemApiLinkXPtr::operator=(const CRemApiLinkXPtr& other) {
  if (this == &other) return *this;
  // The context is replaced before the transport, so code that runs while the old transport is
  // released already finds the new context.
  Replace(context_, other.context_);
  Replace(extensionServiceProvider_, other.extensionServiceProvider_);
  const bool theirs = other.skipSessionCheck_;
  skipSessionCheck_ = true;
  Replace(transport_, other.transport_);
  skipSessionCheck_ = theirs;
  return *this;
}

// The transport goes last, so code run by releasing the provider or the context still finds it
// bound.
CRemApiLinkXPtr::~CRemApiLinkXPtr() {
  if (extensionServiceProvider_) extensionServiceProvider_->Release();
  extensionServiceProvider_ = nullptr;
  if (context_) context_->Release();
  context_ = nullptr;
  if (transport_) transport_->Release();
  transport_ = nullptr;
}

// The check asks the session for its login info rather than the context, so a context with login
// info but no session still raises. The returned pointer carries no extra reference and is good
// only while a link or another owner holds the transport.
IKxServerApi4* CRemApiLinkXPtr::operator->() const {
  if (!skipSessionCheck_) {
    CKxUserSession* session = UserSession();
    CLoginInfo* loginInfo = session ? session->LoginInfo() : nullptr;
    if (!loginInfo || loginInfo->UserName().IsEmpty()) RaiseNotConnected();
  }
  return RequireTransport();
}

// GetErrorInfo removes the error object from the thread and hands over its reference, which passes
// on to the exception. When there is none, the exception carries the code alone.
void CRemApiLinkXPtr::RaiseNotConnected() {
  const HRESULT hr = Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
  throw _com_error(hr, info);
}

IKxServerApi4* CRemApiLinkXPtr::RequireTransport() const {
  if (!transport_) _com_issue_error(E_POINTER);
  return transport_;
}

// Null unbinds the transport, after which operator-> raises E_POINTER once its session check
// passes. The context is left alone.
void CRemApiLinkXPtr::BindTransport(IKxServerApi4* transport) { Replace(transport_, transport); }

CKxUserSession* CRemApiLinkXPtr::UserSession() const { return context_ ? context_->UserSession() : nullptr; }

CLoginInfo* CRemApiLinkXPtr::LoginInfo() const { return context_ ? context_->LoginInfo() : nullptr; }

void CRemApiLinkXPtr::KxapiInitEx(BSTR serverAddress, BSTR* reply, ILinkConnection* connection) {
  CRemApiContext* old = context_;
  // Cleared before the release, so the link never points at a context it has given up, even if
  // Create then fails.
  context_ = nullptr;
  if (old) old->Release();
  context_ = CRemApiContext::Create();
  if (!context_) _com_issue_error(E_OUTOFMEMORY);
  // Set before the transport call, so the connection can already be reached through the context
  // while the server is being initialised. The pointer is stored without taking a reference.
  context_->SetConnection(connection);
  Global::DirectServerCalls(*this).KxapiInitEx(serverAddress, reply);
}

// This and the next two calls act on the shared context, so the object is gone for every copy that
// shares it, not just for this link.
void CRemApiLinkXPtr::ReleaseUserSession() {
  if (context_) context_->ReleaseUserSession();
}

void CRemApiLinkXPtr::ReleaseLoginInfo() {
  if (context_) context_->ReleaseLoginInfo();
}

void CRemApiLinkXPtr::ReleaseFactoryCache() {
  if (context_) context_->ReleaseFactoryCache();
}

// The elapsed time is a 64-bit tick difference, so it stays right however long the login lasts.
HRESULT CRemApiLinkXPtr::GetServerTime(DATE* date) const {
  if (!date) return E_POINTER;
  CLoginInfo* loginInfo = LoginInfo();
  if (!loginInfo) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
  // A DATE counts days and the ticks are milliseconds, hence the division by 86400000: six hours
  // are 21600000 ms and add 0.25.
  const ULONGLONG elapsed = GetTickCount64() - loginInfo->LoginTick();
  *date = loginInfo->ServerTimeAtLogin() + static_cast<double>(elapsed) / 86400000.0;
  return S_OK;
}

// With the server at 45000.50 and the local clock at 45000.75, a date of 44990.25 becomes
// 44990.50. The date is written only after both clocks were read, so a failure leaves it
// unchanged.
HRESULT CRemApiLinkXPtr::ServerTimeToLocal(DATE* date) const {
  if (!date) return E_POINTER;
  DATE serverNow = 0;
  HRESULT hr = GetServerTime(&serverNow);
  if (FAILED(hr)) return hr;
  SYSTEMTIME local{};
  GetLocalTime(&local);
  DATE localNow = 0;
  if (!SystemTimeToVariantTime(&local, &localNow)) {
    return Global::MakeError(E_FAIL, u"The local time cannot be read.", GUID_NULL, GUID_NULL);
  }
  *date = localNow - serverNow + *date;
  return S_OK;
}

HRESULT CRemApiLinkXPtr::GenericStreamDownloadCall(BSTR functionName, BSTR request, BSTR localFile,
                                                   BSTR* reply) const {
  ILinkConnection* connection = context_ ? context_->Connection() : nullptr;
  // The destructor does the second clearing, so it also happens when the call raises. The
  // connection is captured once, so both clearings reach the same object.
  struct TransferWordReset {
    ILinkConnection* connection;
    explicit TransferWordReset(ILinkConnection* c) : connection(c) {
      if (connection) connection->SetTransferWord(0);
    }
    ~TransferWordReset() {
      if (connection) connection->SetTransferWord(0);
    }
  } reset(connection);
  return Global::DirectServerCalls(*this).GenericStreamDownloadCall(functionName, request, localFile, reply);
}

// The events asked before an action return a verdict and default to consent; those sent afterwards
// return nothing. Each looks the connection up anew in the context, so a changed connection takes
// effect at the next event.
VARIANT_BOOL CRemApiLinkXPtr::Fire_OnAddingItem(BSTR objectType, VARIANT object) const {
  ILinkConnection* connection = context_ ? context_->Connection() : nullptr;
  return connection ? connection->Fire_OnAddingItem(objectType, object) : VARIANT_TRUE;
}

void CRemApiLinkXPtr::Fire_OnAddItem(BSTR objectType, VARIANT object) const {
  ILinkConnection* connection = context_ ? context_->Connection() : nullptr;
  if (connection) connection->Fire_OnAddItem(objectType, object);
}

void CRemApiLinkXPtr::Fire_OnUpdateItem(BSTR objectType, VARIANT object) const {
  ILinkConnection* connection = context_ ? context_->Connection() : nullptr;
  if (connection) connection->Fire_OnUpdateItem(objectType, object);
}

// The value goes by pointer, which lets the connection alter it before it is stored;
// Fire_OnSetItemValue passes it by value.
VARIANT_BOOL CRemApiLinkXPtr::Fire_OnSettingItemValue(BSTR objectType, VARIANT object, BSTR fieldName,
                                                      VARIANT* fieldValue) const {
  ILinkConnection* connection = context_ ? context_->Connection() : nullptr;
  return connection ? connection->Fire_OnSettingItemValue(objectType, object, fieldName, fieldValue) : VARIANT_TRUE;
}

void CRemApiLinkXPtr::Fire_OnSetItemValue(BSTR objectType, VARIANT object, BSTR fieldName, VARIANT fieldValue) const {
  ILinkConnection* connection = context_ ? context_->Connection() : nullptr;
  if (connection) connection->Fire_OnSetItemValue(objectType, object, fieldName, fieldValue);
}

bool CRemApiLinkXPtr::FiresItemEvents() const { return context_ && context_->Connection(); }

VARIANT_BOOL CRemApiLinkXPtr::Fire_OnGettingItemValue(BSTR objectType, VARIANT object, BSTR fieldName) const {
  ILinkConnection* connection = context_ ? context_->Connection() : nullptr;
  return connection ? connection->Fire_OnGettingItemValue(objectType, object, fieldName) : VARIANT_TRUE;
}

void CRemApiLinkXPtr::Fire_OnGetItemValue(BSTR objectType, VARIANT object, BSTR fieldName, VARIANT* fieldValue) const {
  ILinkConnection* connection = context_ ? context_->Connection() : nullptr;
  if (connection) connection->Fire_OnGetItemValue(objectType, object, fieldName, fieldValue);
}

VARIANT_BOOL CRemApiLinkXPtr::Fire_OnUpdatingItem(BSTR objectType, VARIANT object) const {
  ILinkConnection* connection = context_ ? context_->Connection() : nullptr;
  return connection ? connection->Fire_OnUpdatingItem(objectType, object) : VARIANT_TRUE;
}

VARIANT_BOOL CRemApiLinkXPtr::Fire_OnDeletingItem(BSTR objectType, VARIANT object) const {
  ILinkConnection* connection = context_ ? context_->Connection() : nullptr;
  return connection ? connection->Fire_OnDeletingItem(objectType, object) : VARIANT_TRUE;
}

// Passes only the object type; unlike the other events sent after an action, it hands over no
// object.
void CRemApiLinkXPtr::Fire_OnDeleteItem(BSTR objectType) const {
  ILinkConnection* connection = context_ ? context_->Connection() : nullptr;
  if (connection) connection->Fire_OnDeleteItem(objectType);
}

HRESULT CRemApiLinkXPtr::LoadExtensions() const {
  if (!context_) return S_FALSE;
  CProjectExtensions& registry = context_->EnsureExtensions();
  // Emptied before the loader is looked up, so extensions from an earlier load are gone even when
  // no loader is installed.
  registry.Clear();
  const Global::ExtensionsLoader loader = Global::GetExtensionsLoader();
  return loader ? loader(*this, registry) : S_FALSE;
}

// A registry that exists but is not loaded is hidden, so callers see null both before the first
// load and after one that left it unloaded.
CProjectExtensions* CRemApiLinkXPtr::GetExtensions() const {
  CProjectExtensions* extensions = context_ ? context_->Extensions() : nullptr;
  return extensions && extensions->IsLoaded() ? extensions : nullptr;
}

// Only a success is remembered; after a failure the next request tries to make the provider again.
HRESULT CRemApiLinkXPtr::GetExtensionServiceProvider(IUnknown** provider) {
  if (!extensionServiceProvider_) {
    IUnknown* made = nullptr;
    HRESULT hr = Global::MakeExtensionServiceProvider(*this, &made);
    if (FAILED(hr)) return hr;
    if (!made) return Global::MakeError(E_FAIL, u"No extension service provider was made.", GUID_NULL, GUID_NULL);
    // The member takes over the reference returned by the maker; the caller's own is added below.
    extensionServiceProvider_ = made;
  }
  if (!provider) return E_POINTER;
  extensionServiceProvider_->AddRef();
  *provider = extensionServiceProvider_;
  return S_OK;
}

IUnknown* CRemApiLinkXPtr::ExtensionServiceProvider() {
  IUnknown* provider = nullptr;
  return SUCCEEDED(GetExtensionServiceProvider(&provider)) ? provider : nullptr;
}
