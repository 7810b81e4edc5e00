// The project's common and user settings as the connection keeps them: one category cache per
// kind, filled from the project-connect reply or on first use, handed to every settings object,
// and the user's changes flushed when the project is disconnected.
#include "connection/common_settings.h"
#include "connection/kx_connection.h"
#include "connection/login_info.h"
#include "kx/errorinfo.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"
#include "connection/settings_change_records.h"

namespace {

HRESULT NotConnectedError() {
  return KxMethodError(Global::KxCodeToHResult(KxOLE_DBNOTCONNECTED), Global::KxErrorText(KxOLE_DBNOTCONNECTED));
}

// Hands out a new settings object bound to the link, the user name and the cache.
HRESULT HandOut(const CRemApiLinkXPtr& link, const CBstr& userName, const RefPtr<CSettingsCache>& cache,
                IDispatch** out) {
  CComPtr<ISettings2> settings;
  const HRESULT hr = CKxCommonSettings::Create(link, userName, cache, &settings);
  if (FAILED(hr)) return hr;
  *out = settings.Detach();
  return S_OK;
}

// The names of the categories that hold changes to send, joined by ", ". Under the cache's lock.
CBstr ChangedCategoryNames(CSettingsCache& cache) {
  CBstr names;
  for (const auto& [name, category] : cache.Categories()) {
    CFRec scratch;
    if (!SettingsRecords::AppendPostRecords(scratch, *category, true)) continue;
    if (!names.IsEmpty()) names += u", ";
    names += category->name_;
  }
  return names;
}

// The user would otherwise lose the changes without a word: the failure goes into the log, and
// the thread's error information it left is taken with it.
void LogLostUserSettings(const void* connection, HRESULT failure, const CBstr& categories) {
  CBstr text(u"The user settings could not be sent to the server; the changes of these categories are lost: ");
  text += categories;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description && *description) {
      text += u". ";
      text += description;
    }
    SysFreeString(description);
    info->Release();
  }
  CLogRecord record("CKxConnection::FlushUserSettings", true, true, false, connection, g_pLogMQ);
  record.AddError(failure, text.GetString());
}

}  // namespace

HRESULT CKxConnection::EnsureSettingsLoaded() {
  ObjectLock lock(this);
  if (!link_.UserSession()) return NotConnectedError();
  {
    CSettingsCache::Guard guard(commonCategories_->Lock());
    if (commonCategories_->Categories().empty()) {
      const HRESULT hr = CKxCommonSettings::LoadCategories(*commonCategories_, false, link_);
      if (FAILED(hr)) return hr;
    }
  }
  CSettingsCache::Guard guard(userCategories_->Lock());
  if (!userCategories_->Categories().empty()) return S_OK;
  return CKxCommonSettings::LoadCategories(*userCategories_, true, link_);
}

HRESULT CKxConnection::LoadSettingsFromReply(const CBstr& reply) {
  ObjectLock lock(this);
  if (!link_.UserSession()) return NotConnectedError();
  CFRec record(reply);
  if (record.ReadRecord() != 1) return S_OK;
  const struct {
    CSettingsCache* cache;
    const WCHAR* item;
  } loads[] = {{commonCategories_.Get(), u"GetCommonSettingsPublic"}, {userCategories_.Get(), u"GetCommonSettingsPrivate"}};
  for (const auto& load : loads) {
    CSettingsCache::Guard guard(load.cache->Lock());
    if (load.cache->Categories().empty() && record.IsAttribute(load.item))
      CKxCommonSettings::GetCategories(*load.cache, CBstr(record.GetValue(load.item)));
  }
  return S_OK;
}

void CKxConnection::ClearSettingsCaches() {
  commonCategories_->Clear();
  userCategories_->Clear();
}

HRESULT CKxConnection::FlushUserSettings(bool callServer) {
  CSettingsCache::Guard guard(userCategories_->Lock());
  if (userCategories_->Categories().empty()) return S_OK;
  HRESULT hr = S_OK;
  if (callServer) {
    // Named before the post: it marks every category sent, delivered or not.
    const CBstr changed = ChangedCategoryNames(*userCategories_);
    hr = CKxCommonSettings::PutCategories(*userCategories_, link_);
    if (FAILED(hr)) LogLostUserSettings(this, hr, changed);
  }
  userCategories_->Categories().Clear();
  return hr;
}

HRESULT CKxConnection::get_CommonSettings(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_CommonSettings", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    // The object is handed out whether the settings could be loaded or not; its reads ask the
    // server for what the cache lacks.
    if (link_.UserSession() && FAILED(EnsureSettingsLoaded())) SetErrorInfo(0, nullptr);
    return HandOut(link_, CBstr(), commonCategories_, pVal);
  });
}

HRESULT CKxConnection::get_UserSettings(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_UserSettings", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    CLoginInfo* login = link_.LoginInfo();
    if (!login) throw CGenException(KxOLE_DBNOTCONNECTED, Global::KxErrorText(KxOLE_DBNOTCONNECTED).GetString());
    if (FAILED(EnsureSettingsLoaded())) SetErrorInfo(0, nullptr);
    return HandOut(link_, login->UserName(), userCategories_, pVal);
  });
}
