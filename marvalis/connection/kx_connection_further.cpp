// The connection's further objects: the folder-tree managers, the template policy status and
// manager, the report managers, the date converters; the data-cache clearing and the
// authentication question of the password change.
#include "connection/further_service_makers.h"
#include "connection/hierarchy_tree_manager.h"
#include "connection/kx_connection.h"
#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "kx/comerror.h"

namespace {

// These numbers do two jobs in TreeManager: they select the hierarchy tree manager in the project
// data and decide which entity tree manager is built on it.
constexpr LONG kApplicationEntityType = 42;
constexpr LONG kChangeEntityType = 45;

}  // namespace

// Shared body of the two entity tree manager getters. The pointer check sits inside KxMethod here,
// so E_POINTER also passes through the boundary.
HRESULT CKxConnection::TreeManager(const char* method, LONG entityTypeNumber, IDispatch** pVal) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    ObjectLock lock(this);
    CheckState(true);
    // Declared outside the lookup so that the reference to the project data lasts until the new
    // manager has been created from folders, a raw pointer obtained from that data.
    ProjectDataRef data;
    HRESULT hr = CProjectData::FindForLink(link_, data);
    if (FAILED(hr)) return hr;
    CBaseHierarchyTreeManager* folders = data->GetHierarchyTreeManager(entityTypeNumber);
    // A missing hierarchy manager leaves as an exception carrying its own text, while a failed
    // project lookup returns its HRESULT unchanged.
    if (!folders) throw CGenException(KxOLE_GENERROR, u"Failed to initialize Tree Manager.");
    // Only 42 selects the application manager; every other number takes the second branch, as 45
    // does. A third entity type would need a case of its own here.
    return entityTypeNumber == kApplicationEntityType ? Global::CreateApplicationEntityTreeManager(link_, folders, pVal)
                                                      : Global::CreateChangeEntityTreeManager(link_, folders, pVal);
  });
}

HRESULT CKxConnection::get_ApplicationEntityTreeManager(IDispatch** pVal) {
  return TreeManager("get_ApplicationEntityTreeManager", kApplicationEntityType, pVal);
}

HRESULT CKxConnection::get_ChangeEntityTreeManager(IDispatch** pVal) {
  return TreeManager("get_ChangeEntityTreeManager", kChangeEntityType, pVal);
}

// The object is created on first use and kept in policyStatus_, with the lock preventing two
// callers from creating it at once. Load belongs to the creating call only; later calls go
// straight to the final QueryInterface.
HRESULT CKxConnection::get_PolicyStatus(IDispatch** pVal) {
  return KxMethod(this, "get_PolicyStatus", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    ObjectLock lock(this);
    CheckState(true);
    if (!policyStatus_) {
      CComPtr<IPolicyStatus> made;
      HRESULT hr = Global::CreatePolicyStatus(link_, static_cast<IKxConnection5*>(this), &made);
      if (FAILED(hr)) return hr;
      CComPtr<IPersistInternal> loader;
      hr = made->QueryInterface(KxIidOf<IPersistInternal>(), reinterpret_cast<void**>(&loader));
      if (FAILED(hr)) return hr;
      policyStatus_ = made;
      hr = loader->Load();
      if (FAILED(hr)) return hr;
    }
    // QueryInterface adds a reference for the caller, so releasing the returned pointer does not
    // affect the one held by the connection.
    return policyStatus_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(pVal));
  });
}

// The manager is created once and kept, but unlike the policy status it is loaded again on every
// call, the first included. A caller that asks twice thus gets the same manager with Load run
// twice.
HRESULT CKxConnection::get_TemplateManager(IDispatch** pVal) {
  return KxMethod(this, "get_TemplateManager", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    ObjectLock lock(this);
    CheckState(true);
    if (!templateManager_) {
      CComPtr<ITemplateManager> made;
      const HRESULT hr = Global::CreateTemplateManager(link_, static_cast<IKxConnection5*>(this), &made);
      // templateManager_ stays empty when creation fails, so the next call tries again.
      if (FAILED(hr)) return hr;
      templateManager_ = made;
    }
    CComPtr<IPersistInternal> loader;
    HRESULT hr = templateManager_->QueryInterface(KxIidOf<IPersistInternal>(), reinterpret_cast<void**>(&loader));
    if (SUCCEEDED(hr)) hr = loader->Load();
    // If Load fails the caller gets null, but the manager stays in the member and the next call
    // repeats only the loading.
    if (FAILED(hr)) return hr;
    return templateManager_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(pVal));
  });
}

// Nothing is kept in the connection, unlike the two getters above: each call goes to the maker,
// which receives both the connection and the address of its link.
HRESULT CKxConnection::get_ReportManager(IDispatch** pVal) {
  return KxMethod(this, "get_ReportManager", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return Global::CreateReportManager(static_cast<IKxConnection5*>(this), &link_, pVal);
  });
}

HRESULT CKxConnection::get_BusinessViewsExcelReportManager(IDispatch** pVal) {
  return KxMethod(this, "get_BusinessViewsExcelReportManager", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return Global::CreateBusinessViewsExcelReportManager(link_, pVal);
  });
}

HRESULT CKxConnection::ClearDataCache(BSTR TableName) {
  return KxMethod(this, "ClearDataCache", [&]() -> HRESULT {
    ProjectDataRef data;
    const HRESULT hr = CProjectData::FindForLink(link_, data);
    if (FAILED(hr)) return hr;
    // The project data has its own lock, which is held while the caches are invalidated. The guard
    // is declared after data and so is destroyed first, releasing the lock while the reference
    // still holds the project data.
    CProjectData::DataLock guard(*data);
    // The serial number tells the caches which connection is asking; 0 stands in when the link has
    // no context.
    const ULONGLONG connection = link_.Context() ? link_.Context()->Serial() : 0;
    // A null TableName is replaced by empty text, so CBstr is not built from a null pointer.
    data->InvalidateCaches(connection, CBstr(TableName ? TableName : u""), CProjectCaches::kInvalidateData);
    return S_OK;
  });
}

// Helper of the four conversion methods below. It returns the converter itself and so reports
// failure by throwing, which means it has to be called inside a KxMethod body. The object lock
// covers making the converter and is released on return, before the conversion runs.
CComPtr<_IDateConverter2> CKxConnection::DateConverter() {
  CComPtr<_IDateConverter2> converter;
  ObjectLock lock(this);
  // Without a connected project there is no project data to convert with: 1021, as the tree
  // managers answer.
  CheckState(true);
  ProjectDataRef data;
  HRESULT hr = CProjectData::FindForLink(link_, data);
  if (SUCCEEDED(hr)) hr = Global::CreateDateConverter(data.Get(), link_, &converter);
  if (FAILED(hr)) {
    IErrorInfo* info = nullptr;
    // GetErrorInfo takes the error object off the thread, so its description would be lost unless
    // the exception carried it. With no error object set it answers S_FALSE, and the exception
    // then holds the HRESULT alone.
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    throw _com_error(hr, info);
  }
  return converter;
}

HRESULT CKxConnection::ConvertVisualToLogicalDate(BSTR Column, BSTR Condition, BSTR* Converted) {
  return KxMethod(this, "ConvertVisualToLogicalDate", [&]() -> HRESULT {
    // The temporary smart pointer lives until the end of the full expression, so the converter
    // outlasts the call made on it.
    return DateConverter()->ConvertVisualToLogicalDate(Column, Condition, Converted);
  });
}

HRESULT CKxConnection::ConvertLogicalToVisualDate(BSTR Column, BSTR Condition, BSTR* Converted) {
  // The reported name starts with an underscore and so differs from the C++ method name.
  return KxMethod(this, "_ConvertLogicalToVisualDate", [&]() -> HRESULT {
    return DateConverter()->ConvertLogicalToVisualDate(Column, Condition, Converted);
  });
}

// Takes a data type number where the form above takes a column. Both report the same method name,
// so the name alone does not show which one failed; the logical-to-visual pair shares its name
// likewise.
HRESULT CKxConnection::ConvertVisualToLogicalDateType(LONG DataType, VARIANT_BOOL AllowEqualsBeforeDateWord,
                                                      BSTR Condition, BSTR* Converted) {
  return KxMethod(this, "ConvertVisualToLogicalDate", [&]() -> HRESULT {
    return DateConverter()->ConvertVisualToLogicalDateType(DataType, AllowEqualsBeforeDateWord, Condition, Converted);
  });
}

HRESULT CKxConnection::ConvertLogicalToVisualDateType(LONG DataType, VARIANT_BOOL AllowEqualsBeforeDateWord,
                                                      BSTR Condition, BSTR* Converted) {
  return KxMethod(this, "_ConvertLogicalToVisualDate", [&]() -> HRESULT {
    return DateConverter()->ConvertLogicalToVisualDateType(DataType, AllowEqualsBeforeDateWord, Condition, Converted);
  });
}

// Has three outcomes: S_OK for internal authentication, S_FALSE for any other, and E_FAIL without
// a session or login info. SUCCEEDED holds for the first two, so a caller must read the flag or
// compare with S_OK. The flag is set to false first and remains so on E_FAIL.
HRESULT CKxConnection::IsInternalAuthentication(bool* internal) {
  if (!internal) return E_POINTER;
  *internal = false;
  ObjectLock lock(this);
  CKxUserSession* session = link_.UserSession();
  CLoginInfo* login = link_.LoginInfo();
  if (!session || !login) return E_FAIL;
  *internal = login->IsInternalAuthentication();
  return *internal ? S_OK : S_FALSE;
}
