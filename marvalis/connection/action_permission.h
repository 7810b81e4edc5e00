// CActionPermission (coclass ActionPermission): whether the logged-in user may perform an action
// of the project's customization, optionally on an entity, and which kind of permission a user has
// on an action. The connection hands out a new one, holding a copy of its server link, on every
// read of its ActionPermission property; the object keeps no other state and takes no lock of its
// own. Its answers come from the project's customization, reached through the project data of
// the link.
//
// Locks: ActionEnabled and IsActionPermittedForUser hold the project data's lock while they reach
// the customization and walk the user's groups, and never call back into the connection (the
// connection's lock comes before the project data's). ActionPermissionType takes no lock of its
// own and goes through the connection's Customization property; the customization root asks it
// only outside its own critical section.
#pragma once

#include "connection/kx_base.h"
#include "connection_action_permission.h"
#include "connection_seams.h"
#include "kx/com/coclass.h"
#include "kx/dispatch/dispatch_impl.h"

class CBstr;

class CActionPermission : public KxSupportErrorInfoOf<CActionPermission>,
                          public IDispatchImpl<IActionPermission2>,
                          public CKxBase,
                          public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CActionPermission> {
  KX_COCLASS(CActionPermission, ActionPermission)

 public:
  // A new object holding a copy of the link, one reference for the caller (as IDispatch).
  static HRESULT Create(const CRemApiLinkXPtr& link, IDispatch** out);

  // ActionIdentity must be a text (else E_INVALIDARG). Without user session 1021. A user of the
  // group with id 0 may do everything. Otherwise a group of the user that holds the action grants
  // it; a group that holds it only for owners (the action's permission type of that group's mask
  // is BY_OWNER_ONLY_PERMISSION) grants it only when the target's owner is the user (ignoring
  // case) or no owner is given (target missing, blank text, or an entity without owner value). A
  // target object must answer IBaseField (else E_INVALIDARG). A failing customization call is
  // answered as it is.
  HRESULT get_ActionEnabled(VARIANT ActionIdentity, VARIANT ActionTarget, VARIANT_BOOL* pVal) override;
  // The KxAPI_PERMISSION_TYPE of the named user on the named action, through the connection's
  // Customization property; each failing call is answered as it is.
  HRESULT get_ActionPermissionType(BSTR ActionName, BSTR UserName, LONG* pVal) override;

  // 1 when one of the logged-in user's groups may modify the field of the table (its
  // CanModifyField answers GRANT_MODIFY_PERMIT or GRANT_MODIFY_BY_OWNER_ONLY), else 0. A group
  // whose answer fails counts as denying. A project missing from the project map answers 0 and
  // records 5010 "Invalid project data pointer." as the thread's error information.
  LONG IsActionPermittedForUser(const CBstr& tableName, const CBstr& fieldName);
};

namespace Global {

// How an action target's owner is read: the customization layer installs the reader, which asks
// the project's permissions section (its IDispatch) for the owner of the entity object.
typedef HRESULT (*EntityOwnerReader)(IDispatch* permissions, IDispatch* entity, BSTR* owner);
// Installs the reader (null removes it). Returns the one installed before.
EntityOwnerReader SetEntityOwnerReader(EntityOwnerReader reader);
// E_POINTER for a null out; E_NOTIMPL "The owner of an entity is not available." while no reader
// is installed; else the reader's answer.
[[nodiscard]] HRESULT ReadEntityOwner(IDispatch* permissions, IDispatch* entity, BSTR* owner);

// CActionPermission::IsActionPermittedForUser over the link, for the operations that change a
// field on the user's behalf (run purge, version control, test-set execution). Never raises.
LONG IsActionPermittedForUser(const CRemApiLinkXPtr& link, const CBstr& tableName, const CBstr& fieldName);

}  // namespace Global
