// CCustomizationAction (coclass CustomizationAction): one user action of the project and the user
// groups that may perform it, fully (the grant mask) or only on the items they own (the
// owner-only mask). A group is in at most one of the two masks. Made by the actions section, one
// per row of its section text.
//
// Group arguments go through the one group resolution (group_resolution.h): a group not yet
// committed (negative id) is refused by every member that changes a mask and is in neither mask
// for the members that read one.
//
// Threads: every member takes the object's lock for the action's own data and leaves it before it
// asks the rest of the customization (group names, users, permissions), so an action may be used
// from several threads and never holds its lock across a call that could come back to it.
#pragma once

#include "customization/customization_base.h"
#include "customization_sections.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CChangesTextWriter;

class CCustomizationAction : public IDispatchImpl<ICustomizationAction4>,
                             public KxSupportErrorInfoOf<CCustomizationAction>,
                             public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CCustomizationAction>,
                             public CCustomizationBase {
  KX_COCLASS(CCustomizationAction, CustomizationAction)

  // One row of the actions section text, as read.
  struct Definition {
    CBstr name;
    CBstr grantMask;
    // "-": the action cannot be granted owner-only (the owner-only mask stays "0"); any other
    // value makes it owner-sensitive and is the owner-only mask.
    CBstr ownerSensible;
    CBstr audit;
    CBstr ownedTable;
    bool isTemplate = false;
  };

  // A new action with one reference for the caller, bound to the link and the project key, not
  // updated. Empty masks read as "0"; an owned table that is "-" or empty means none.
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                      const Definition& definition, CComPtr<CCustomizationAction>& action);

  CBstr Name();
  bool IsUpdated();
  // The action's record of the actions changes text: AC_ACTION_NAME, "Groups" and
  // "OwnerOnlyGroups" (group-list records of the groups' names) and AC_IS_AUDIT.
  [[nodiscard]] HRESULT AddChangesRecord(CChangesTextWriter& changes);

  HRESULT get_Name(BSTR* pVal) override;
  // The groups of the grant mask that exist, in id order.
  HRESULT get_Groups(IList** pVal) override;
  // Grants the action fully: sets the group's bit in the grant mask; when that changed the mask,
  // takes the group out of the owner-only mask and marks the action updated.
  HRESULT AddGroup(VARIANT Group) override;
  // Clears the group's bit in both masks; marks the action updated when either changed.
  HRESULT RemoveGroup(VARIANT Group) override;
  HRESULT get_OwnerGroup(IDispatch** pVal) override;
  HRESULT put_OwnerGroup(IDispatch* newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  // In the grant mask or in the owner-only mask.
  HRESULT get_IsGroupPermited(VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT get_IsOwnerGroup(VARIANT Group, VARIANT_BOOL* pVal) override;
  // User: a user name (through the project's users) or a user object; E_INVALIDARG otherwise.
  // TRUE at the first of the user's groups that IsGroupPermited allows.
  HRESULT get_IsUserPermited(VARIANT User, VARIANT_BOOL* pVal) override;
  // TRUE only for the audit text "Y" exactly; a put stores "Y" or "N" and marks the action updated.
  HRESULT get_AuditAction(VARIANT_BOOL* pVal) override;
  HRESULT put_AuditAction(VARIANT_BOOL newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  // FULL_PERMISSION when the mask shares a group with the grant mask, else BY_OWNER_ONLY_PERMISSION
  // when it shares one with the owner-only mask, else NO_PERMISSION.
  HRESULT get_ActionPermissionType(BSTR GroupMask, LONG* pVal) override;
  HRESULT get_OwnerOnlyGroups(IList** pVal) override;
  // Nothing for an action that is not owner-sensitive. Without an owned table: sets the group's
  // bit in the owner-only mask; when that changed the mask, takes the group out of the grant mask
  // and marks the action updated. With one: an "ac_delete_" action makes the table's removal
  // owner-only for the group (the permissions' CanRemoveItem = 2) and leaves the action as it is;
  // any other action changes nothing.
  HRESULT AddGroupAsOwnerOnly(VARIANT Group) override;

 private:
  HRESULT CustomizationOfAction(CComPtr<ICustomization>& customization);
  HRESULT ResolveForWrite(const VARIANT& group, LONG& id);
  HRESULT MaskGroups(const char* method, bool ownerOnly, IList** out);
  // Sets the group's bit in into; when that changed it, clears the bit in outOf and marks the
  // action updated. The caller holds the object's lock.
  HRESULT MoveGroup(LONG id, CBstr& into, CBstr& outOf);

  Definition data_;
  CBstr ownerOnlyMask_;
  bool ownerSensitive_ = false;
  bool hasOwnedTable_ = false;
  bool updated_ = false;
};
