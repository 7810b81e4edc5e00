// The customization root's state members: IsChanged, Rollback, LoggedInUser, the customization
// versions, the extended user-field flag and the action permission.
#include "connection/link_connection.h"
#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "connection_seams.h"
#include "customization/customization.h"
#include "ferrant_api_raising.h"
#include "kx/com/combstr.h"
#include "kx/dispatch/dispatch_call.h"
#include "runtime/com/method_boundary.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/make_error.h"

namespace {

typedef CustomizationSectionId Id;

// The one permission type that IsActionPermitted accepts; any other value, such as the 0 its
// variable starts with, counts as refused.
constexpr LONG kFullPermission = 2;
constexpr UINT kNoActionPermissionText = 362;  // "You do not have the required permissions to execute this action."

// IsChanged asks the sections in this order, stopping at the first change.
constexpr Id kChangeOrder[] = {Id::kModules, Id::kGroups,   Id::kMailConditions, Id::kKPITypes, Id::kBusinessViews,
                               Id::kReportProjectTemplates, Id::kBreakdownTypes, Id::kActions,  Id::kLists,
                               Id::kPermissions,            Id::kFields,         Id::kUsers,    Id::kRBT,
                               Id::kWorkflow};

// The length is passed along, so an empty text becomes an allocated empty BSTR, and a null result
// can only mean that the allocation failed.
HRESULT CopyText(const CBstr& text, BSTR* out) {
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// Runs under the critical section that get_IsChanged holds. A section that does not exist counts
// as unchanged, and the first failure ends the walk just as the first change does.
HRESULT CCustomization::AskSectionsChanged(bool& changed) {
  changed = false;
  for (Id id : kChangeOrder) {
    CCustomizationSection* section = Section(id);
    if (!section) continue;
    // The permissions section is asked without waiting for its mutex; the other sections are
    // waited for by name and released by the same name.
    const bool withMutex = id != Id::kPermissions;
    const WCHAR* name = CustomizationSectionRowOf(id).sectionName;
    if (withMutex) {
      HRESULT hr = WaitSection(name);
      if (FAILED(hr)) return hr;
    }
    HRESULT hr = section->IsSectionChanged(changed);
    // The mutex is released before either result is looked at, so a section that fails does not
    // leave it held. When both calls fail, the section's own error is the one returned.
    HRESULT released = withMutex ? ReleaseSectionMutex(name) : S_OK;
    if (FAILED(hr)) return hr;
    if (FAILED(released)) return released;
    if (changed) return S_OK;
  }
  return S_OK;
}

HRESULT CCustomization::get_IsChanged(VARIANT_BOOL* changed) {
  return KxMethod(this, "get_IsChanged", [&]() -> HRESULT {
    HRESULT hr = CheckNotReleased();
    if (FAILED(hr)) return hr;
    if (!changed) return E_POINTER;
    *changed = VARIANT_FALSE;
    // The gates first: the loader needs the critical section to open them.
    hr = WaitBackgroundGates();
    if (FAILED(hr)) return hr;
    RootLock guard(lock_);
    bool any = false;
    hr = AskSectionsChanged(any);
    *changed = any ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  });
}

// The flag is cleared in a scope of its own, so this hold on the critical section ends before Load
// starts, and Load finds cacheConsulted_ false.
HRESULT CCustomization::Rollback() {
  return KxMethod(this, "Rollback", [&]() -> HRESULT {
    {
      RootLock guard(lock_);
      cacheConsulted_ = false;
    }
    HRESULT hr = Load();
    // Other success codes of Load, such as S_FALSE, are narrowed to S_OK; failures pass through
    // unchanged.
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT CCustomization::get_LoggedInUser(ICustomizationUser** user) { return LoggedInUserOf(CurrentLink(), user); }

// The users section's user of the session's name, once per name: the root is shared by every
// connection of the project, each logged in as its own user.
HRESULT CCustomization::LoggedInUserOf(const CRemApiLinkXPtr& link, ICustomizationUser** user) {
  return KxMethod(this, "get_LoggedInUser", [&]() -> HRESULT {
    HRESULT hr = CheckNotReleased();
    if (FAILED(hr)) return hr;
    if (!user) return E_POINTER;
    *user = nullptr;
    CKxUserSession* session = link.UserSession();
    // A link without a session has no user name to look up, so the call fails as not connected
    // before it touches the users section.
    if (!session) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
    const CBstr userName = session->UserName();
    {
      // A name met before is answered from the list without waiting for the users section. The
      // list keeps its own reference, so the caller gets an added one.
      RootLock guard(lock_);
      if (ICustomizationUser* known = KnownLoggedInUser(userName)) {
        known->AddRef();
        *user = known;
        return S_OK;
      }
    }
    const WCHAR* usersName = CustomizationSectionRowOf(Id::kUsers).sectionName;
    hr = WaitSection(usersName);
    if (FAILED(hr)) return hr;
    hr = LoaderFailure();
    if (FAILED(hr)) return hr;
    RootLock guard(lock_);
    CComPtr<ICustomizationUsers> users;
    CComPtr<IDispatch> handed = sections_[static_cast<int>(Id::kUsers)].handedOut;
    if (handed) handed.QueryInterface(&users);
    CComPtr<ICustomizationUser> found;
    if (!users) {
      // The missing section is recorded in hr instead of being returned at once, so that the
      // section mutex is still released below.
      hr = MissingSection(Id::kUsers);
    } else {
      CComBSTR name(userName.GetString());
      hr = users->get_User(name, &found);
    }
    HRESULT released = ReleaseSectionMutex(usersName);
    if (FAILED(hr)) return hr;
    if (FAILED(released)) return released;
    // The section can succeed and yet give no user; that becomes an error here, so a null user is
    // neither remembered nor returned with success.
    if (!found) return E_POINTER;
    // The critical section was free between the first lookup and this point, so another thread may
    // have added the same name. The check keeps one entry for each name.
    if (!KnownLoggedInUser(userName)) loggedInUsers_.emplace_back(userName, found);
    return found.CopyTo(user);
  });
}

// The caller must hold the critical section, and the pointer is borrowed from the list without a
// reference. Names compare without case: "anna" finds an entry stored as "Anna".
ICustomizationUser* CCustomization::KnownLoggedInUser(const CBstr& userName) const {
  for (const auto& [name, user] : loggedInUsers_)
    if (lstrcmpiW(name.GetString(), userName.GetString()) == 0) return user;
  return nullptr;
}

// The link is copied out under the critical section, so a caller can go on using its copy after
// the section is free.
CRemApiLinkXPtr CCustomization::CurrentLink() {
  RootLock guard(lock_);
  return Link();
}

HRESULT CCustomization::get_ExtendedUDFSupport(VARIANT_BOOL* supported) {
  return KxMethod(this, "get_ExtendedUDFSupport", [&]() -> HRESULT {
    if (!supported) return E_POINTER;
    *supported = VARIANT_FALSE;
    CBstr key;
    {
      // Only the key is read under the critical section; the project data is looked up after it is
      // released.
      RootLock guard(lock_);
      key = ProjectKey();
    }
    ProjectDataRef data;
    HRESULT hr = CProjectData::FindByKey(key, data);
    if (FAILED(hr)) return hr;
    *supported = lstrcmpiW(data->Settings().ExtendedUDFSupport(), u"Y") == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomization::get_Version(BSTR* version) {
  return KxMethod(this, "get_Version", [&]() -> HRESULT {
    if (!version) return E_POINTER;
    RootLock guard(lock_);
    return CopyText(version_, version);
  });
}

HRESULT CCustomization::RetrieveServerVersion(BSTR* version) {
  return KxMethod(this, "RetrieveServerVersion", [&]() -> HRESULT {
    if (!version) return E_POINTER;
    *version = nullptr;
    RootLock guard(lock_);
    CComBSTR answer;
    // The answer is detached only after the call returns, so if the call leaves by an exception,
    // *version stays null.
    KxRaising<IKxServerApi>(Link().operator->())
        .GenericFRecCall(CComBSTR(u"GetProjectCustomizationVersion"), CComBSTR(u""), &answer);
    *version = answer.Detach();
    return S_OK;
  });
}

HRESULT CCustomization::IncrementServerVersion() { return IncrementServerVersionThrough(CurrentLink()); }

HRESULT CCustomization::IncrementServerVersionThrough(const CRemApiLinkXPtr& link) {
  return KxMethod(this, "IncrementServerVersion", [&]() -> HRESULT {
    // Asked before the critical section: the action-permission service takes the connection's
    // and the project data's locks, which their holders keep while they reach this root.
    if (!IsActionPermitted(u"ac_modify_major_change", link)) {
      return Global::MakeKxError(FIELD_E_NO_PERMISSION, kNoActionPermissionText, GUID_NULL, GUID_NULL);
    }
    RootLock guard(lock_);
    // The server's answer is received but not stored: version_ does not change here, so
    // get_Version goes on returning the text it had.
    CComBSTR answer;
    KxRaising<IKxServerApi>(link.operator->())
        .GenericFRecCall(CComBSTR(u"IncrementProjectCustomizationVersion"), CComBSTR(u""), &answer);
    return S_OK;
  });
}

bool CCustomization::IsActionPermitted(const WCHAR* actionName) { return IsActionPermitted(actionName, CurrentLink()); }

// Answers with a plain bool, so every obstacle on the way reads as "not permitted": no connection,
// no session, a service of the wrong type, a failed call or an exception.
bool CCustomization::IsActionPermitted(const WCHAR* actionName, const CRemApiLinkXPtr& link) {
  CRemApiContext* context = link.Context();
  CKxUserSession* session = link.UserSession();
  if (!context || !context->Connection() || !session) return false;
  try {
    CComBSTR userName(session->UserName().GetString());
    CComPtr<IDispatch> connection;
    if (FAILED(context->Connection()->ConnectionObject(&connection)) || !connection) return false;
    // The service is fetched by name through IDispatch, so its type is known only at run time; the
    // variant is checked before its pointer is used.
    _variant_t service = KxDispatchCall(connection, u"ActionPermission", DISPATCH_PROPERTYGET, {});
    if (service.vt != VT_DISPATCH || !service.pdispVal) return false;
    CComPtr<IActionPermission2> permission;
    if (FAILED(service.pdispVal->QueryInterface(KxIidOf<IActionPermission2>(), reinterpret_cast<void**>(&permission))) ||
        !permission) {
      return false;
    }
    LONG type = 0;
    HRESULT hr = permission->get_ActionPermissionType(CComBSTR(actionName ? actionName : u""), userName, &type);
    return SUCCEEDED(hr) && type == kFullPermission;
  } catch (...) {
    return false;
  }
}
