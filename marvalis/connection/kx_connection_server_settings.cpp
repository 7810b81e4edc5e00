// The values the server sends when the connection opens its session: flags of the connection
// and a map of named settings read back by GetServerSetting.
#include "connection/kx_connection.h"

#include "runtime/com/method_boundary.h"
#include "runtime/records/cfrec.h"

namespace {

// The reply items kept by name.
constexpr const WCHAR* kKeptSettings[] = {
    u"FORCE_LOGIN_SSL_MODE", u"LOGIN_SSL_PORT",         u"IS_SSPR_ENABLED",
    u"DISABLE_PASSWORD_ZEL_ENCRYPTION", u"LOGIN_METADATA", u"SUPPORTED_TEST_TYPES",
    u"BRAND",                u"BRAND_DISPLAY_NAME",     u"SERVER_ADDRESS",
    u"ASYNC_MAIL_ENABLED",   u"EXTERNAL_AUTH_MODE",     u"EXTERNAL_AUTH_DATA_EXISTS",
    u"ZEL_VERSION_COMPATIBLE", u"PERFORMANCE_MONITOR_CLIENT_CONFIGURATION",
};

HRESULT CopyFlag(VARIANT_BOOL* out, VARIANT_BOOL value) {
  *out = value;
  return S_OK;
}

}  // namespace

// A missing item is kept as the empty text.
void CKxConnection::CopyServerSettings(const CFRec& reply) {
  // Each setting is looked up by its kept name, so reply items outside the list are never stored.
  // Assigning through the index also overwrites what an earlier call stored, which keeps values of
  // a previous session from lingering under these names.
  for (const WCHAR* name : kKeptSettings) serverSettings_[name] = reply.GetValue(name);
}

// A name that is not in the map gives S_OK and an empty string, exactly like a setting whose
// stored value is empty, so a caller cannot tell the two apart. A null Name is looked up as the
// empty text.
HRESULT CKxConnection::GetServerSetting(BSTR Name, BSTR* Value) {
  if (!Value) return E_POINTER;
  *Value = nullptr;
  return KxMethod(this, "GetServerSetting", [&]() -> HRESULT {
    ObjectLock lock(this);
    const std::u16string name = Name ? std::u16string(Name, SysStringLen(Name)) : std::u16string();
    const auto found = serverSettings_.find(name);
    const std::u16string value = found != serverSettings_.end() ? found->second : std::u16string();
    *Value = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    // An empty value still yields an allocated zero-length string, so a null result here can only
    // mean that the allocation failed.
    return *Value ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CKxConnection::get_IsServerCompatible(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_IsServerCompatible", [&]() -> HRESULT {
    ObjectLock lock(this);
    return CopyFlag(pVal, versionCompatible_);
  });
}

HRESULT CKxConnection::InitAndCheckServerCompatibility(BSTR ServerName, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "InitAndCheckServerCompatibility", [&]() -> HRESULT {
    // The connection is opened before this method takes its own ObjectLock; the lock below covers
    // just the state check and the reading of the flag. When opening fails, pVal is left
    // unwritten.
    const HRESULT hr = InitConnectionEx(ServerName);
    if (FAILED(hr)) return hr;
    ObjectLock lock(this);
    CheckState(false);
    *pVal = versionCompatible_;
    // Returns the code of InitConnectionEx rather than a plain S_OK, so a success code other than
    // S_OK reaches the caller.
    return hr;
  });
}

HRESULT CKxConnection::get_ExternalAuthenticationEnabled(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_ExternalAuthenticationEnabled", [&]() -> HRESULT {
    ObjectLock lock(this);
    return CopyFlag(pVal, externalAuthentication_);
  });
}

HRESULT CKxConnection::get_AsyncMailEnabled(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  // The flag is read with load() and written with store(), so getter and setter do without the
  // ObjectLock that the other flags here need.
  return KxMethod(this, "get_AsyncMailEnabled", [&]() -> HRESULT { return CopyFlag(pVal, asyncMail_.load()); });
}

HRESULT CKxConnection::put_AsyncMailEnabled(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_AsyncMailEnabled", [&]() -> HRESULT {
    asyncMail_.store(newVal);
    return S_OK;
  });
}

HRESULT CKxConnection::get_IsSSPREnabled(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_IsSSPREnabled", [&]() -> HRESULT {
    ObjectLock lock(this);
    return CopyFlag(pVal, ssprEnabled_);
  });
}
