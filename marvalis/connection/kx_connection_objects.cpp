// The connection's project objects: the command with its site and project rules, the action
// permission, the database manager, field lists, the text parser, the user and group name lists,
// module visibility, extended storage and the objects made by the later layers' makers.
#include "connection/action_permission.h"
#include "connection/kx_connection.h"
#include "connection/link_services.h"
#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/project_object_makers.h"
#include "connection/user_session.h"
#include "customization_modules.h"
#include "customization_root.h"
#include "customization_users.h"
#include "framework_seams.h"
#include "kx/dispatch/dispatch_call.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/list_items.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"
#include "runtime/errors/string_ids.h"
#include "runtime/helpers/extended_storage.h"
#include "runtime/params/text_parser.h"
#include "runtime/permissions/feature_checks.h"
#include "runtime/permissions/group_list.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/permissions/hex_mask_combine.h"

namespace {

// Text id of the message that get_ExtendedStorage raises when there is neither a user session nor
// a set client type.
constexpr UINT kNoExtendedStorageText = 289;
constexpr const WCHAR* kCommandSetting = u"DISABLE_COMMAND_INTERFACE";
constexpr const WCHAR* kReadOnlyGroupsSetting = u"COMMAND_INTERFACE_READ_ONLY_GROUPS";

// Leaves by exception, so code after a call to it runs just for the permitted user; the message is
// the resource text of the given id.
[[noreturn]] void RaiseNoPermission(UINT textId) {
  throw CGenException(FIELD_E_NO_PERMISSION, CBstrFromResourceId(textId).GetString());
}

// Turns a failing HRESULT into a _com_error exception. Success codes other than S_OK, such as
// S_FALSE, pass as success.
void RaiseIfFailed(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

// The names ("Name") of the list's items, appended as texts to a new plain list.
HRESULT NameList(IList* items, IList** out) {
  // The new list stays in a local smart pointer until the whole walk has succeeded, so a failure
  // part-way frees it and leaves the caller's out pointer as it was.
  CComPtr<IList> names;
  HRESULT hr = Global::CreatePlainList(&names);
  if (FAILED(hr)) return hr;
  hr = Global::ForEachListItem(items, [&](const VARIANT& item) -> HRESULT {
    // An item that is not a non-null object makes the walk's callback fail with E_INVALIDARG; it
    // is not skipped, since a silently shorter list would look complete.
    if (item.vt != VT_DISPATCH || !item.pdispVal) return E_INVALIDARG;
    _variant_t name = KxDispatchCall(item.pdispVal, u"Name", DISPATCH_PROPERTYGET);
    // A name of another type is converted in place, for example the number 12 to the text "12";
    // ChangeType raises an error when no conversion exists.
    if (name.vt != VT_BSTR) name.ChangeType(VT_BSTR);
    return names->Add(name);
  });
  if (FAILED(hr)) return hr;
  *out = names.Detach();
  return S_OK;
}

}  // namespace

// Tells get_Command whether the logged-in user belongs to one of the groups named in the read-only
// groups setting. A missing login, a missing session or an empty setting answers false, which
// get_Command turns into a refusal. Failures while looking up the user or a group are raised, not
// read as "not a member".
bool CKxConnection::IsReadOnlyCommandUser() {
  CLoginInfo* login = link_.LoginInfo();
  CKxUserSession* session = link_.UserSession();
  if (!login || !session) return false;
  CBstr groupsText;
  login->GetParameterValue(kReadOnlyGroupsSetting, groupsText);
  if (groupsText.IsEmpty()) return false;
  CBstrList groupNames;
  // The setting is one text with semicolons between the names: "QA;Guests" is tested as QA first
  // and then Guests.
  groupsText.Split(&groupNames, u';');
  // The customization as the project data holds it: never made or loaded for this test.
  CComPtr<IProjectCustomization> root;
  RaiseIfFailed(CProjectData::GetCustomizationByKey(session->ProjectKey(), &root));
  CComPtr<IDispatch> dispatch;
  // The root is reached through its dispatch interface and then queried for ICustomization,
  // because the users collection hangs on that interface.
  RaiseIfFailed(root->GetDispatch(&dispatch));
  CComPtr<ICustomization> customization;
  RaiseIfFailed(dispatch.QueryInterface(&customization));
  CComPtr<ICustomizationUsers> users;
  RaiseIfFailed(customization->get_Users(&users));
  CComPtr<ICustomizationUser> user;
  RaiseIfFailed(users->get_User(CComBSTR(login->UserName().GetString()), &user));
  // A lookup can succeed and still give no user; that becomes an E_POINTER error here, before the
  // null pointer would be used in the loop.
  if (!user) _com_issue_error(E_POINTER);
  for (const CBstr& name : groupNames) {
    VARIANT_BOOL member = VARIANT_FALSE;
    RaiseIfFailed(user->get_In_Group(_variant_t(name.GetString()), &member));
    // One membership is enough, so the groups after the first match are not asked.
    if (member) return true;
  }
  return false;
}

// The DISABLE_COMMAND_INTERFACE value, compared without regard to case, picks the rule. "All"
// refuses everyone; "ReadOnly" admits members of the read-only groups and gives them a read-only
// command; "N" admits without a further test. Another value, an empty one included, is taken as a
// group mask and admits users by that mask or by the first bit of their own group mask.
HRESULT CKxConnection::get_Command(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_Command", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Has to come before the permission tests: the mask branch below uses the user session without
    // a null test.
    CheckState(true);
    CBstr mode;
    // Without login info the mode stays empty, and an empty mode falls through to the mask branch.
    if (CLoginInfo* login = link_.LoginInfo()) login->GetParameterValue(kCommandSetting, mode);
    bool readOnly = false;
    if (mode.CompareNoCase(u"All") == 0) {
      RaiseNoPermission(kNoCommandPermissionString);
    } else if (mode.CompareNoCase(u"ReadOnly") == 0) {
      if (!IsReadOnlyCommandUser()) RaiseNoPermission(kNoCommandPermissionString);
      readOnly = true;
    } else if (mode.CompareNoCase(u"N") != 0 && !Global::HexMaskFirstBitSet(link_.UserSession()->Group().GetString())) {
      CComPtr<_IKxServerLinkServices> services;
      RaiseIfFailed(Global::CreateLinkServices(link_, &services));
      if (!Global::IsAllowedBySettingMask(kCommandSetting, services)) RaiseNoPermission(kNoCommandPermissionString);
    }
    // Validated() takes the object lock again while this method holds it, so the lock has to be
    // re-entrant. Its answer, the result of the nonce handshake, goes to the command together with
    // the read-only flag.
    return Global::CreateCommand(link_, Validated(), readOnly, pVal);
  });
}

HRESULT CKxConnection::get_ActionPermission(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_ActionPermission", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    return CActionPermission::Create(link_, pVal);
  });
}

HRESULT CKxConnection::get_DBManager(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_DBManager", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    // The state check alone does not admit a caller here: a session that is not privileged is
    // refused, with the same message as a refused command.
    if (!PrivilegedSession()) RaiseNoPermission(kNoCommandPermissionString);
    return Global::CreateLinkObject(Global::LinkObjectKind::DBManager, link_, pVal);
  });
}

HRESULT CKxConnection::get_Fields(BSTR DataType, IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_Fields", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    ProjectDataRef data;
    HRESULT hr = CProjectData::FindForLink(link_, data);
    if (FAILED(hr)) return hr;
    // A raw pointer that owns the reference SystemFields hands out, hence the explicit Release
    // after the list has been made.
    IProjectSystemFields* fields = nullptr;
    hr = data->SystemFields(link_, &fields);
    if (FAILED(hr)) return hr;
    // The result is kept in hr across the Release and returned after it, so a failure to make the
    // list still reaches the caller.
    hr = fields->GetFieldsList(CBstr(DataType, true), link_, pVal);
    fields->Release();
    return hr;
  });
}

HRESULT CKxConnection::get_TextParam(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_TextParam", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    return KxCreate<CTextParser, ITextParser>(pVal);
  });
}

// Although the state check here passes false, CustomizationRoot goes through get_Customization,
// which checks with true. The stricter condition therefore applies to this list, and the object
// lock is taken a second time on the way.
HRESULT CKxConnection::get_UsersList(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_UsersList", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    CComPtr<ICustomization> customization;
    const HRESULT hr = CustomizationRoot(customization);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationUsers> users;
    RaiseIfFailed(customization->get_Users(&users));
    CComPtr<IList> items;
    RaiseIfFailed(users->get_Users(&items));
    return NameList(items, pVal);
  });
}

// Works like get_UsersList, with the customization's groups in place of its users; the same
// stricter state check applies through CustomizationRoot.
HRESULT CKxConnection::get_UserGroupsList(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_UserGroupsList", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    CComPtr<ICustomization> customization;
    const HRESULT hr = CustomizationRoot(customization);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationUsersGroups> groups;
    RaiseIfFailed(customization->get_UsersGroups(&groups));
    CComPtr<IList> items;
    RaiseIfFailed(groups->get_Groups(&items));
    return NameList(items, pVal);
  });
}

// A module is visible when the mask built from its groups shares a bit with the user's group mask.
// For example, 6 (binary 110) and 4 (100) share a bit and give VARIANT_TRUE, while 6 and 1 (001)
// share none and leave the VARIANT_FALSE set at the start.
HRESULT CKxConnection::get_ModuleVisible(LONG ModuleID, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    CKxUserSession* session = link_.UserSession();
    if (!session) throw CGenException(KxOLE_DBNOTCONNECTED, Global::KxErrorText(KxOLE_DBNOTCONNECTED).GetString());
    // An own copy of the mask, taken before the customization calls, so the comparison at the end
    // does not go back to the session.
    const CBstr userMask = session->Group();
    CComPtr<ICustomization> customization;
    const HRESULT hr = CustomizationRoot(customization);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationModules> modules;
    RaiseIfFailed(customization->get_Modules(&modules));
    CComPtr<ICustomizationModules2> modules2;
    // The groups of a module are offered on the second version of the interface; an object without
    // it raises the query's error.
    RaiseIfFailed(modules.QueryInterface(&modules2));
    CComPtr<IList> groups;
    RaiseIfFailed(modules2->get_VisibleForGroups(ModuleID, &groups));
    CBstr mask;
    RaiseIfFailed(Global::GroupListToMask(groups, mask));
    if (Global::HexMasksIntersect(mask.GetString(), userMask.GetString())) *pVal = VARIANT_TRUE;
    return S_OK;
  });
}

// The session decides the storage's client path. With a project folder id the path is the link's
// cache folder plus that id; without an id, or without a session, it is empty. The fourth argument
// is true just in the case without a session.
HRESULT CKxConnection::get_ExtendedStorage(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_ExtendedStorage", [&]() -> HRESULT {
    CheckState(false);
    CComPtr<_IKxServerLinkServices> services;
    RaiseIfFailed(Global::CreateLinkServices(link_, &services));
    CKxUserSession* session = link_.UserSession();
    if (!session) {
      // Before a project is connected, storage is given to a connection whose client type has been
      // set and refused to others.
      if (!clientTypeSet_) RaiseNoPermission(kNoExtendedStorageText);
      return Global::CreateExtendedStorage(services, CBstr(), CBstr(), true, pVal);
    }
    const CBstr folderId = session->ProjectFolderId();
    if (folderId.IsEmpty()) return Global::CreateExtendedStorage(services, CBstr(), CBstr(), false, pVal);
    // With the cache folder "C:\Cache" and the folder id "P7" the path becomes "C:\Cache\P7",
    // which keeps projects with different ids in different folders.
    CBstr clientPath = CRemApiLinkXPtr::GetClientCacheFolder(link_);
    clientPath += u"\\";
    clientPath += folderId;
    return Global::CreateExtendedStorage(services, clientPath, CBstr(), false, pVal);
  });
}

HRESULT CKxConnection::get_Rules(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_Rules", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    return Global::CreateLinkObject(Global::LinkObjectKind::Rules, link_, pVal);
  });
}

HRESULT CKxConnection::get_AlertManager(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_AlertManager", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    ProjectDataRef data;
    HRESULT hr = CProjectData::FindForLink(link_, data);
    if (FAILED(hr)) return hr;
    // The alert manager is asked of the project data found for the link, whereas the rules object
    // is made by CreateLinkObject.
    return data->GetAlertManager(link_, pVal);
  });
}

HRESULT CKxConnection::get_Analysis(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_Analysis", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    return Global::CreateLinkObject(Global::LinkObjectKind::Analysis, link_, pVal);
  });
}

// Takes no lock and checks no state here; the maker's own result decides, and pVal is written by
// the maker alone. The next two getters follow the same pattern.
HRESULT CKxConnection::get_GraphBuilder(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    return Global::CreateLinkObject(Global::LinkObjectKind::GraphBuilder, link_, pVal);
  });
}

HRESULT CKxConnection::get_ExcelReportManager(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    return Global::CreateLinkObject(Global::LinkObjectKind::ExcelReportManager, link_, pVal);
  });
}

HRESULT CKxConnection::get_CrossProjectAPI(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    return Global::CreateLinkObject(Global::LinkObjectKind::CrossProjectAPI, link_, pVal);
  });
}

HRESULT CKxConnection::get_ProductInfo(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    CComPtr<IProductInfo2> info;
    const HRESULT hr = ProductInfo(&info);
    if (FAILED(hr)) return hr;
    // The query gives the caller a reference of its own; the one held by info ends with the scope.
    return info.QueryInterface(pVal);
  });
}
