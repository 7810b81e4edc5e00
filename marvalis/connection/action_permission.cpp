/*
 * Answers whether the session's user may perform an action or modify a field, and which permission
 * type a named user has on an action. The first two questions take the project data's lock, reach
 * the customization through CustomizationOf and walk the user's groups until one grants. The
 * permission type is instead asked once, for a mask built from the user's groups. The interface
 * methods pass failures on as HRESULTs, whereas the field check turns failed calls into 0. Owners
 * of target objects are read through a replaceable function kept in one process-wide atomic
 * pointer.
 */
#include "connection/action_permission.h"
#include "connection/customization_user.h"

#include <atomic>

#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "connection_object.h"
#include "customization_root.h"
#include "customization_sections.h"
#include "customization_users.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/com/comvariant.h"
#include "connection/link_connection.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/permissions/group_list.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/permissions/hex_mask_modify.h"
#include "runtime/strings/cbstr.h"

namespace {

std::atomic<Global::EntityOwnerReader> g_ownerReader{nullptr};

// The customization root's ICustomization and permissions section, the root given the link.
// Called under the project data's lock.
HRESULT CustomizationOf(CProjectData& project, const CRemApiLinkXPtr& link, CComPtr<ICustomization>& customization,
                        IDispatch** permissions) {
  CComPtr<IProjectCustomization> root;
  HRESULT hr = project.GetCustomization(link, &root, permissions);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> dispatch;
  hr = root->GetDispatch(&dispatch);
  if (FAILED(hr)) return hr;
  // A success without an object becomes an error here, so callers need to check only the HRESULT
  // before using the customization.
  if (!dispatch) return E_POINTER;
  return dispatch.QueryInterface(&customization);
}

// The groups (ICustomizationUsersGroup objects) of the named user.
HRESULT GroupsOfUser(ICustomization* customization, const CBstr& userName, CComPtr<IList>& groups) {
  CComPtr<ICustomizationUser> user;
  HRESULT hr = Global::FindCustomizationUser(customization, userName, user);
  if (FAILED(hr)) return hr;
  hr = user->GroupsList(&groups);
  if (FAILED(hr)) return hr;
  return groups ? S_OK : E_POINTER;
}

// The mask that holds the one group of a group item.
HRESULT OneGroupMask(const VARIANT& group, ICustomization* customization, CBstr& mask) {
  LONG id = 0;
  const HRESULT hr = Global::GroupIdFromVariant(group, customization, id);
  if (FAILED(hr)) return hr;
  // Starting from an empty mask makes the later type query speak for this group alone, not for the
  // user's groups together.
  mask = u"0";
  if (!Global::ModifyPermissionForGroupInMask(mask, id, u'1')) return E_INVALIDARG;
  return S_OK;
}

// Whether the group holds the action for this target. A group that holds the action only for
// owners grants it when there is no owner or the owner is the user.
HRESULT GroupGrants(ICustomizationAction* action, ICustomization* customization, const VARIANT& group,
                    const CBstr& owner, const CBstr& userName, bool& grants) {
  grants = false;
  VARIANT_BOOL permitted = VARIANT_FALSE;
  HRESULT hr = action->get_IsGroupPermited(group, &permitted);
  // A plain refusal returns the success code with grants still false, which lets the caller go on
  // to the next group.
  if (FAILED(hr) || !permitted) return hr;
  // Set ahead of the owner check. A failure further down leaves it true, so a caller must look at
  // the HRESULT before reading it, as get_ActionEnabled does.
  grants = true;
  // The owner matters only when it is known and differs from the user. The comparison ignores
  // case, so owner "ann" and user "Ann" count as the same and the type query is skipped.
  if (owner.IsBlank() || lstrcmpiW(owner, userName) == 0) return S_OK;
  // The owner-only question goes to the action itself: the action-permission service of the
  // connection would take the connection's lock while the project data's lock is held here.
  CComPtr<ICustomizationAction3> typed;
  hr = action->QueryInterface(KxIidOf<ICustomizationAction3>(), reinterpret_cast<void**>(&typed));
  if (FAILED(hr)) return hr;
  CBstr mask;
  hr = OneGroupMask(group, customization, mask);
  if (FAILED(hr)) return hr;
  LONG type = NO_PERMISSION;
  hr = typed->get_ActionPermissionType(CComBSTR(mask.GetString()), &type);
  if (FAILED(hr)) return hr;
  // Only this type withdraws the grant; with another type the group's permission stands whoever
  // owns the target.
  if (type == BY_OWNER_ONLY_PERMISSION) grants = false;
  return S_OK;
}

}  // namespace

namespace Global {

// The exchange swaps and returns the old reader in one step, so a caller can put it back later
// without missing an installation made in between.
EntityOwnerReader SetEntityOwnerReader(EntityOwnerReader reader) { return g_ownerReader.exchange(reader); }

HRESULT ReadEntityOwner(IDispatch* permissions, IDispatch* entity, BSTR* owner) {
  if (!owner) return E_POINTER;
  *owner = nullptr;
  // Loaded once, so the null check and the call use the same pointer even if another thread
  // replaces the reader meanwhile.
  const EntityOwnerReader reader = g_ownerReader.load();
  if (!reader) return Global::MakeError(E_NOTIMPL, u"The owner of an entity is not available.", GUID_NULL, GUID_NULL);
  return reader(permissions, entity, owner);
}

LONG IsActionPermittedForUser(const CRemApiLinkXPtr& link, const CBstr& tableName, const CBstr& fieldName) {
  CComPtr<CActionPermission> object;
  // The object lives only for this one question; if it cannot be created, the change is refused.
  if (FAILED(KxCreate<CActionPermission>(&object, link))) return 0;
  return object->IsActionPermittedForUser(tableName, fieldName);
}

}  // namespace Global

HRESULT CActionPermission::Create(const CRemApiLinkXPtr& link, IDispatch** out) {
  return KxCreate<CActionPermission, IActionPermission2>(out, link);
}

HRESULT CActionPermission::get_ActionEnabled(VARIANT ActionIdentity, VARIANT ActionTarget, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_ActionEnabled", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    // The type must match exactly, so a text passed by reference (VT_BSTR with VT_BYREF) is
    // refused as well.
    if (ActionIdentity.vt != VT_BSTR) return E_INVALIDARG;
    const CBstr actionName(ActionIdentity.bstrVal, true);
    CKxUserSession* session = link_.UserSession();
    if (!session) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
    ProjectDataRef project;
    HRESULT hr = CProjectData::FindForLink(link_, project);
    if (FAILED(hr)) return hr;
    // This answer comes before the lock and before the action or the target is looked at, so such
    // a user gets true even for an action name that does not exist.
    if (Global::HexMaskFirstBitSet(session->Group().GetString())) {
      *pVal = VARIANT_TRUE;
      return S_OK;
    }
    const CBstr userName = session->UserName();

    CProjectData::DataLock guard(*project);
    CComPtr<ICustomization> customization;
    CComPtr<IDispatch> permissions;
    const bool targetIsObject = ActionTarget.vt == VT_DISPATCH;
    // The permissions section serves only to read an object's owner, so it is requested only for
    // an object target.
    hr = CustomizationOf(*project, link_, customization, targetIsObject ? &permissions.p : nullptr);
    if (FAILED(hr)) return hr;

    CBstr owner;
    if (targetIsObject) {
      // Queried only to prove that the target is an entity; the owner reader below receives the
      // original IDispatch.
      CComPtr<IBaseField> entity;
      if (!ActionTarget.pdispVal ||
          FAILED(ActionTarget.pdispVal->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity)))) {
        return E_INVALIDARG;
      }
      CComBSTR text;
      hr = Global::ReadEntityOwner(permissions, ActionTarget.pdispVal, &text);
      if (FAILED(hr)) return hr;
      // A null BSTR stands for an empty string. It becomes a blank owner here, which GroupGrants
      // treats as no owner at all.
      const BSTR ownerText = text;
      owner = CBstr(ownerText ? ownerText : u"");
    } else if (ActionTarget.vt == VT_BSTR) {
      // Other variant types, such as the VT_ERROR of an omitted argument, leave the owner blank,
      // and an owner-only group then grants the action.
      owner = CBstr(ActionTarget.bstrVal, true);
    }

    CComPtr<ICustomizationActions> actions;
    hr = customization->get_Actions(&actions);
    if (FAILED(hr)) return hr;
    if (!actions) return E_POINTER;
    CComPtr<ICustomizationAction> action;
    hr = actions->get_Action(CComBSTR(actionName.GetString()), &action);
    if (FAILED(hr)) return hr;
    if (!action) return E_POINTER;
    CComPtr<IList> groups;
    hr = GroupsOfUser(customization, userName, groups);
    if (FAILED(hr)) return hr;
    LONG count = 0;
    hr = groups->get_Count(&count);
    if (FAILED(hr)) return hr;
    // The list counts from 1. One granting group is enough, so the walk stops at the first.
    for (LONG i = 1; i <= count && *pVal == VARIANT_FALSE; ++i) {
      CComVariant group;
      hr = groups->get_Item(i, &group);
      // A failed step leaves the loop with its code still in hr, which becomes the method's
      // answer. An item that is not an object ends the walk too, but with a success code and the
      // refusal already in pVal.
      if (FAILED(hr) || group.vt != VT_DISPATCH) break;
      bool grants = false;
      hr = GroupGrants(action, customization, group, owner, userName, grants);
      if (FAILED(hr)) break;
      if (grants) *pVal = VARIANT_TRUE;
    }
    return hr;
  });
}

HRESULT CActionPermission::get_ActionPermissionType(BSTR ActionName, BSTR UserName, LONG* pVal) {
  return KxMethod(this, "get_ActionPermissionType", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = NO_PERMISSION;
    CRemApiContext* context = link_.Context();
    if (!context || !context->Connection()) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
    CComPtr<IDispatch> connectionObject;
    HRESULT hr = context->Connection()->ConnectionObject(&connectionObject);
    if (FAILED(hr)) return hr;
    CComPtr<IKxConnection> connection;
    hr = connectionObject.QueryInterface(&connection);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> dispatch;
    hr = connection->get_Customization(&dispatch);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomization> customization;
    hr = dispatch.QueryInterface(&customization);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationActions> actions;
    hr = customization->get_Actions(&actions);
    if (FAILED(hr)) return hr;
    if (!actions) return E_POINTER;
    CComPtr<ICustomizationAction> action;
    hr = actions->get_Action(ActionName, &action);
    if (FAILED(hr)) return hr;
    if (!action) return E_POINTER;
    CComPtr<ICustomizationAction4> typed;
    hr = action.QueryInterface(&typed);
    if (FAILED(hr)) return hr;
    CComPtr<IList> groups;
    // A null user name is looked up as an empty one, so the outcome is whatever the user search
    // answers for that.
    hr = GroupsOfUser(customization, CBstr(UserName ? UserName : u""), groups);
    if (FAILED(hr)) return hr;
    CBstr mask;
    // The user's groups go into one mask, so the action weighs them together in a single query,
    // unlike the group-by-group walk of get_ActionEnabled.
    hr = Global::GroupListToMask(groups, mask);
    if (FAILED(hr)) return hr;
    return typed->get_ActionPermissionType(CComBSTR(mask.GetString()), pVal);
  });
}

LONG CActionPermission::IsActionPermittedForUser(const CBstr& tableName, const CBstr& fieldName) {
  ProjectDataRef project;
  // A missing project leaves 5010 "Invalid project data pointer." as the thread's error.
  if (FAILED(CProjectData::FindForLink(link_, project))) return 0;
  CKxUserSession* session = link_.UserSession();
  if (!session) return 0;
  try {
    const CBstr userName = session->UserName();
    // Declared inside the try block, so an exception releases the lock before the handler runs.
    CProjectData::DataLock guard(*project);
    CComPtr<ICustomization> customization;
    CComPtr<IDispatch> permissionsDispatch;
    if (FAILED(CustomizationOf(*project, link_, customization, &permissionsDispatch.p))) return 0;
    CComPtr<ICustomizationPermissions> permissions;
    if (!permissionsDispatch || FAILED(permissionsDispatch.QueryInterface(&permissions))) return 0;
    CComPtr<IList> groups;
    if (FAILED(GroupsOfUser(customization, userName, groups))) return 0;
    LONG count = 0;
    if (FAILED(groups->get_Count(&count))) return 0;
    const CComBSTR table(tableName.GetString());
    const CComVariant field(fieldName.GetString());
    for (LONG i = 1; i <= count; ++i) {
      CComVariant group;
      // A group that cannot be read is passed over instead of ending the walk as in
      // get_ActionEnabled, so a later group can still permit the change.
      if (FAILED(groups->get_Item(i, &group))) continue;
      // A group whose answer fails (an unknown field, no metadata) counts as denying.
      KxAPI_GRANT_MODIFY grant = GRANT_MODIFY_DENY;
      if (FAILED(permissions->get_CanModifyField(table, field, group, &grant))) continue;
      // An owner-only grant counts as permission too: this method is given no entity, so it cannot
      // compare owners.
      if (grant != GRANT_MODIFY_DENY) return 1;
    }
  } catch (...) {
    // Anything unexpected refuses the change.
  }
  return 0;
}
