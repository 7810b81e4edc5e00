// The connection's construction and destruction, its state getters and small properties, and
// what other objects reach through it (product information, string maps, item events).
#include "connection/kx_connection.h"

#include "connection/connection_notice_forwarder.h"
#include "connection/connection_settings.h"
#include "connection/login_info.h"
#include "connection/product_info.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "kx/environment.h"
#include "runtime/com/method_boundary.h"
#include "runtime/constants/module_values.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"
#include "runtime/errors/string_ids.h"
#include "runtime/helpers/process_helper.h"
#include "runtime/system/temp_files.h"
#include "runtime/values/bstr_map.h"

namespace {

// A new BSTR, the empty text included.
HRESULT CopyOut(BSTR* out, const CBstr& text) {
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  // Even an empty text yields a non-null BSTR, so null here means that the allocation failed.
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

CKxConnection::CKxConnection() : clientType_(kDefaultClientType) {
  Global::DebugTrace(u"[Zel] create Kxconnection. KxConnection CPP compiled on %S %S", __DATE__, __TIME__);
}

// FinalRelease only detaches the forwarder; the connection's counted reference is given up here.
// The pointer is null when FinalConstruct failed before making it.
CKxConnection::~CKxConnection() {
  if (forwarder_) forwarder_->Release();
}

// The monitor is the process-wide one of the moment; the settings object is the connection's own.
HRESULT CKxConnection::FinalConstruct() {
  CComPtr<IUnknown> helper;
  // Attach takes over the returned reference without adding another, so the smart pointer's
  // release balances it.
  helper.Attach(Global::GetProcessHelper());
  // A missing helper, or one without this interface, leaves monitor_ null and does not fail the
  // construction.
  if (helper) monitor_ = helper.try_as<IKxPerformanceMonitor>();

  CComPtr<IUnknown> holder;
  HRESULT hr = KxCreate<CConnectionSettings>(&holder);
  if (FAILED(hr)) return hr;
  settings_ = holder.try_as<IConnectionSettingsInternal>();
  // The settings object is required, unlike the monitor: without its internal interface the
  // connection cannot be constructed.
  if (!settings_) return E_NOINTERFACE;

  forwarder_ = CConnectionNoticeForwarder::Create(static_cast<IKxProgressNotify*>(this),
                                                  static_cast<IRequestReporter*>(this));
  return forwarder_ ? S_OK : E_OUTOFMEMORY;
}

void CKxConnection::FinalRelease() {
  {
    // The lock covers only this block. The members below are released after it is left, so their
    // last releases do not run under the connection lock.
    ObjectLock lock(this);
    // The reconnect lock guards the connection against its users, not against its own end.
    try {
      // The project ends before the transport it was opened over is closed. An exception here is
      // swallowed, so the monitor and context steps below still run.
      EndProjectQuietly();
      static_cast<void>(CloseTransport(true));
    } catch (...) {
    }
    MonitorRegister(false);
    // Entities may keep copies of the link, and with them its context: it must not reach a
    // connection that is gone.
    if (CRemApiContext* context = link_.Context()) context->SetConnection(nullptr);
  }
  if (forwarder_) forwarder_->Detach();
  serverSettings_.clear();
  settings_.Release();
  progressPoint_.Release();
  monitor_.Release();
  productInfo_.Release();
}

// The first failing check decides the error: a connection that is neither connected nor
// initialised reports SERVER_NOT_CONNECTED. Since failures are thrown and not returned, call it
// where exceptions are caught.
void CKxConnection::CheckState(bool needProject) {
  if (!connected_) throw CGenException(SERVER_NOT_CONNECTED, Global::KxErrorText(SERVER_NOT_CONNECTED).GetString());
  if (!initialised_) throw CGenException(KxOLE_OBJNOTINITIALIZED, Global::KxErrorText(KxOLE_OBJNOTINITIALIZED).GetString());
  if (needProject && !link_.UserSession())
    throw CGenException(KxOLE_DBNOTCONNECTED, Global::KxErrorText(KxOLE_DBNOTCONNECTED).GetString());
}

// The text is usually a reference to a member, and it is read only after the lock is taken here. A
// caller that computes its text from members must hold the lock before the call.
HRESULT CKxConnection::CopyStateText(BSTR* out, const CBstr& text) {
  *out = nullptr;
  ObjectLock lock(this);
  // S_FALSE counts as success for SUCCEEDED, so callers have to look at the exact result or at the
  // null text.
  if (!connected_) return S_FALSE;
  return CopyOut(out, text);
}

HRESULT CKxConnection::get_Connected(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_Connected", [&]() -> HRESULT {
    ObjectLock lock(this);
    *pVal = connected_;
    return S_OK;
  });
}

// Answers the stored address with its endpoint, if it has one; get_ServerURL answers the same
// address with the endpoint cut off.
HRESULT CKxConnection::get_ServerName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_ServerName", [&]() -> HRESULT { return CopyStateText(pVal, serverUrl_); });
}

HRESULT CKxConnection::get_ServerURL(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_ServerURL", [&]() -> HRESULT {
    // The argument below is built from serverUrl_ before CopyStateText takes its own lock, so the
    // lock must be held already. Taking it twice works because it is re-entrant.
    ObjectLock lock(this);
    return CopyStateText(pVal, ServerUrlWithoutEndpoint(serverUrl_));
  });
}

HRESULT CKxConnection::get_ServerAddress(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_ServerAddress", [&]() -> HRESULT { return CopyStateText(pVal, serverAddress_); });
}

HRESULT CKxConnection::get_DomainName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_DomainName", [&]() -> HRESULT { return CopyStateText(pVal, domainName_); });
}

// Read under the lock although they need no state: InitConnection writes them on another thread.
HRESULT CKxConnection::get_Brand(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  ObjectLock lock(this);
  return CopyOut(pVal, brand_);
}

HRESULT CKxConnection::get_BrandDisplayName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  ObjectLock lock(this);
  return CopyOut(pVal, brandDisplayName_);
}

HRESULT CKxConnection::get_AllowReconnect(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_AllowReconnect", [&]() -> HRESULT {
    ObjectLock lock(this);
    *pVal = allowReconnect_;
    return S_OK;
  });
}

HRESULT CKxConnection::put_AllowReconnect(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_AllowReconnect", [&]() -> HRESULT {
    ObjectLock lock(this);
    bool allowed = false;
    if (CKxUserSession* session = link_.UserSession()) {
      CLoginInfo* info = session->LoginInfo();
      // A user session without login info is refused, as is one whose two flags are both 0.
      allowed = info && (*info->FieldCheckBypassFlag() != 0 || info->NestingFlag() != 0);
    } else {
      // Before there is a user session, put_ClientType must have been called first. The call
      // itself counts, whatever text it was given.
      allowed = clientTypeSet_ != VARIANT_FALSE;
    }
    if (!allowed) throw CGenException(FIELD_E_NO_PERMISSION, CBstrFromResourceId(kNoCommandPermissionString).GetString());
    allowReconnect_ = newVal;
    return S_OK;
  });
}

// The flag belongs to the module and not to this connection, so a change through one connection
// shows in the others. It is read and written with load and store, without the connection lock.
HRESULT CKxConnection::get_UsingProgress(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_UsingProgress", [&]() -> HRESULT {
    *pVal = Global::GetModuleValues().showProgress.load() != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CKxConnection::put_UsingProgress(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_UsingProgress", [&]() -> HRESULT {
    // The value is reduced to 0 or 1: putting 1 stores 1, and the getter then answers
    // VARIANT_TRUE, which is -1.
    Global::GetModuleValues().showProgress.store(newVal != VARIANT_FALSE ? 1 : 0);
    return S_OK;
  });
}

HRESULT CKxConnection::put_ClientType(BSTR newVal) {
  return KxMethod(this, "put_ClientType", [&]() -> HRESULT {
    ObjectLock lock(this);
    clientType_ = CBstr(newVal, true);
    clientTypeSet_ = VARIANT_TRUE;
    // With a login already present, the new type must reach its login info as well. The nesting
    // flag set here also makes put_AllowReconnect accept later calls within that session.
    if (CLoginInfo* info = link_.LoginInfo()) {
      info->SetNestingFlag(1);
      info->ClientType() = clientType_;
    }
    return S_OK;
  });
}

HRESULT CKxConnection::put_ClientVersion(BSTR newVal) {
  return KxMethod(this, "put_ClientVersion", [&]() -> HRESULT {
    ObjectLock lock(this);
    clientVersion_ = CBstr(newVal, true);
    return S_OK;
  });
}

HRESULT CKxConnection::put_UnitTestEnviromentOption(LONG newVal) {
  return KxMethod(this, "put_UnitTestEnviromentOption", [&]() -> HRESULT {
    ObjectLock lock(this);
    unitTestOption_ = newVal;
    return S_OK;
  });
}

HRESULT CKxConnection::put_UnitTestProfile(BSTR newVal) {
  return KxMethod(this, "put_UnitTestProfile", [&]() -> HRESULT {
    ObjectLock lock(this);
    unitTestProfile_ = CBstr(newVal, true);
    return S_OK;
  });
}

HRESULT CKxConnection::CreateBSTRMap(IDispatch** Map) {
  if (!Map) return E_POINTER;
  *Map = nullptr;
  return KxMethod(this, "CreateBSTRMap", [&]() -> HRESULT {
    CComPtr<IBSTRMap> map;
    const HRESULT hr = Global::CreateBSTRMap(&map);
    if (FAILED(hr)) return hr;
    // The caller gets a reference of its own from QueryInterface; the local one is released on
    // return, also when the query fails.
    return map->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(Map));
  });
}

HRESULT CKxConnection::InterfaceSupportsErrorInfo(REFIID iid) {
  // These three interfaces are not named for the class by the type library, so they are tested by
  // hand beside the general check.
  if (KxSupportsErrorInfo(iid) || iid == KxIidOf<IKxProgressNotify>() || iid == KxIidOf<IRequestReporter>() ||
      iid == KxIidOf<IConnectionPointContainer>())
    return S_OK;
  return S_FALSE;
}

HRESULT CKxConnection::ProductInfo(IProductInfo2** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // The lock spans both the test and the creation, so two threads asking at once cannot each make
  // an object.
  ObjectLock lock(this);
  if (!productInfo_) {
    const HRESULT hr = CProductInfo::Create(&productInfo_);
    if (FAILED(hr)) return hr;
  }
  *info = productInfo_;
  (*info)->AddRef();
  return S_OK;
}

HRESULT CKxConnection::ConnectionObject(IDispatch** connection) {
  if (!connection) return E_POINTER;
  *connection = nullptr;
  // The class has several bases derived from IDispatch. Asking for IKxConnection selects the main
  // interface chain, and being a dual interface it can be handed out as an IDispatch pointer.
  return QueryInterface(KxIidOf<IKxConnection>(), reinterpret_cast<void**>(connection));
}

VARIANT_BOOL CKxConnection::Fire_OnAddingItem(BSTR objectType, VARIANT object) {
  // The base must be named here and in the members below. The unqualified name would find this
  // override again and recurse without end.
  return CProxy_DIZelEvents<CKxConnection>::Fire_OnAddingItem(objectType, object);
}

void CKxConnection::Fire_OnAddItem(BSTR objectType, VARIANT object) {
  CProxy_DIZelEvents<CKxConnection>::Fire_OnAddItem(objectType, object);
}

void CKxConnection::Fire_OnUpdateItem(BSTR objectType, VARIANT object) {
  CProxy_DIZelEvents<CKxConnection>::Fire_OnUpdateItem(objectType, object);
}

VARIANT_BOOL CKxConnection::Fire_OnSettingItemValue(BSTR objectType, VARIANT object, BSTR fieldName,
                                                    VARIANT* fieldValue) {
  // The value travels as a pointer, so a change made to it during the event reaches the caller.
  // Fire_OnSetItemValue passes the value itself and hands nothing back.
  return CProxy_DIZelEvents<CKxConnection>::Fire_OnSettingItemValue(objectType, object, fieldName, fieldValue);
}

void CKxConnection::Fire_OnSetItemValue(BSTR objectType, VARIANT object, BSTR fieldName, VARIANT fieldValue) {
  CProxy_DIZelEvents<CKxConnection>::Fire_OnSetItemValue(objectType, object, fieldName, fieldValue);
}

VARIANT_BOOL CKxConnection::Fire_OnGettingItemValue(BSTR objectType, VARIANT object, BSTR fieldName) {
  return CProxy_DIZelEvents<CKxConnection>::Fire_OnGettingItemValue(objectType, object, fieldName);
}

void CKxConnection::Fire_OnGetItemValue(BSTR objectType, VARIANT object, BSTR fieldName, VARIANT* fieldValue) {
  CProxy_DIZelEvents<CKxConnection>::Fire_OnGetItemValue(objectType, object, fieldName, fieldValue);
}

VARIANT_BOOL CKxConnection::Fire_OnUpdatingItem(BSTR objectType, VARIANT object) {
  return CProxy_DIZelEvents<CKxConnection>::Fire_OnUpdatingItem(objectType, object);
}

VARIANT_BOOL CKxConnection::Fire_OnDeletingItem(BSTR objectType, VARIANT object) {
  return CProxy_DIZelEvents<CKxConnection>::Fire_OnDeletingItem(objectType, object);
}

void CKxConnection::Fire_OnDeleteItem(BSTR objectType) {
  CProxy_DIZelEvents<CKxConnection>::Fire_OnDeleteItem(objectType);
}

CBstr CKxConnection::ServerUrlWithoutEndpoint(const CBstr& url) {
  const int at = url.Find(u"/wcomsrv.dll");
  // In "srv/app/wcomsrv.dll" the match is at 7, which leaves "srv/app"; whatever follows the
  // endpoint is dropped too. A text without the endpoint, or starting with it, comes back whole.
  return at > 0 ? url.Left(at) : url;
}

CBstr CKxConnection::ComputerName() {
  WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // The size passed in counts the terminating null: 15 characters and one more make 16.
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return CBstr();
  return CBstr(name);
}

CBstr CKxConnection::NormalizeServerUrl(const CBstr& text) {
  CBstr url = text;
  // Lower-casing comes first so that the scheme and endpoint searches below match addresses typed
  // in any case. The computer name returned for an empty text is not lower-cased.
  url.MakeLower();
  if (url.IsEmpty()) {
    // The designed lookup uses a larger buffer; the name never exceeds 15 characters.
    return ComputerName();
  }
  // Comparing the position with 0 accepts the scheme only at the very start of the text.
  const bool web = url.Find(u"http://") == 0 || url.Find(u"https://") == 0;
  // Reading the last character is valid because the empty text has already returned. An address
  // ending in "app" and one ending in "app/" both end in "app/wcomsrv.dll" afterwards.
  if (web && url.Find(u"wcomsrv.dll") < 0) url += url[url.GetLength() - 1] == u'/' ? u"wcomsrv.dll" : u"/wcomsrv.dll";
  return url;
}
