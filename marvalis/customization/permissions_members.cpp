// The members of ICustomizationPermissions: group and field resolution, the table and field
// permissions and their setters, the transition rules of a field and group, the audit switches.
#include "customization/group_resolution.h"
#include "customization/permissions_detail.h"
#include "customization/permissions_section.h"
#include "customization_fields.h"
#include "customization/project_customization.h"
#include "customization_fields.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/object_type_manager.h"
#include "metadata/table_fields.h"
#include "runtime/com/method_boundary.h"
#include "runtime/permissions/group_list.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/permissions/hex_mask_modify.h"

using namespace PermissionsDetail;

namespace {

constexpr LONG kInvalidParam = 5100;       // KxOLE_INVALID_PARAM
constexpr LONG kInvalidEnum = 5105;        // KxOLE_INVALID_PARAM_ENUM
constexpr LONG kInvalidObject = 6000;      // KxOLE_INVALID_OBJECT
constexpr LONG kNoAttachmentField = 1465;  // ATT_E_OBJECT_HAS_ATTACHMENT
constexpr LONG kInvalidField = 1308;       // FIELD_INVALID

HRESULT InvalidEntityName() { return Global::MakeKxError(kInvalidParam, kInvalidEntityName, GUID_NULL, GUID_NULL); }
HRESULT NotInPredefinedSet(LONG code) {
  return Global::MakeKxError(code, kNotInPredefinedSet, GUID_NULL, GUID_NULL);
}

// A group not committed yet has a negative id, and no mask has room beyond its limit: no mask
// function may see such an id (the shared rule of every mask member).
bool IsCommittedGroup(LONG id) { return Global::IsMaskGroupId(id); }

// The enum comes from a COM caller and can hold any integer. Without this test BitsOf would turn
// an unknown value into two zero bits and store it as a denial.
bool IsGrantValue(KxAPI_GRANT_MODIFY value) {
  return value == GRANT_MODIFY_PERMIT || value == GRANT_MODIFY_DENY || value == GRANT_MODIFY_BY_OWNER_ONLY;
}

// The permission of a group by a grant mask and an owner-only mask.
KxAPI_GRANT_MODIFY GrantOf(const CBstr& grant, const CBstr& ownerOnly, LONG id) {
  // Must come before the masks are read, because an id without a bit may not reach the mask
  // functions. Such a group is answered as denied.
  if (!IsCommittedGroup(id)) return GRANT_MODIFY_DENY;
  // The full grant is looked at first, so a group whose bit is set in both masks is reported as
  // GRANT_MODIFY_PERMIT, not as owner-only.
  if (Global::IsBitSetInHexMask(grant, id)) return GRANT_MODIFY_PERMIT;
  if (Global::IsBitSetInHexMask(ownerOnly, id)) return GRANT_MODIFY_BY_OWNER_ONLY;
  return GRANT_MODIFY_DENY;
}

// The two bits of a grant value: (grant, owner-only).
void BitsOf(KxAPI_GRANT_MODIFY value, WCHAR& grant, WCHAR& ownerOnly) {
  // At most one of the two bits is '1': PERMIT gives 1 and 0, BY_OWNER_ONLY gives 0 and 1, DENY
  // gives 0 and 0. Setters store both, so moving a group from PERMIT to BY_OWNER_ONLY also clears
  // its old grant bit, and GrantOf reads back the value that was set.
  grant = value == GRANT_MODIFY_PERMIT ? u'1' : u'0';
  ownerOnly = value == GRANT_MODIFY_BY_OWNER_ONLY ? u'1' : u'0';
}

// Sets the group's bit of the column in the row and stores the mask back; false when the row or
// the column is missing.
bool StoreBit(CTableFields& metadata, const WCHAR* row, const WCHAR* column, LONG id, WCHAR bit) {
  CBstr mask = metadata.GetTableProperty(row, column);
  // An empty mask has no digit to change, so it starts as "0", the mask without groups. Callers
  // that must keep an empty mask as "no rule" test for it before they come here.
  if (mask.IsEmpty()) mask = u"0";
  // The result is dropped because the setters have already refused ids that have no mask bit.
  static_cast<void>(Global::ModifyPermissionForGroupInMask(mask, id, bit));
  return metadata.SetTableProperty(row, column, mask);
}

// A null BSTR is a valid empty string in COM, so it is turned into "" before it is used as text.
CBstr Text(BSTR text) { return CBstr(text ? static_cast<const WCHAR*>(text) : u""); }

}  // namespace

// What ResolveField found. The column is set on success; the object is set when the caller passed
// a field object, or when a setter asked for the object of a named field.
struct CCustomizationPermissions::ResolvedField {
  CBstr column;
  CComPtr<IDispatch> object;  // the customization field object (setters only)
};

// ---- Resolution ----

HRESULT CCustomizationPermissions::ResolveGroup(const VARIANT& group, LONG& id) {
  // VariantCopyInd follows VT_BYREF, the form in which script callers often pass a variable, so
  // the type tests below see the plain value. The copy also keeps its own reference or text until
  // the method returns.
  _variant_t plain;
  if (FAILED(VariantCopyInd(&plain, &group))) return E_INVALIDARG;
  // A group object is resolved without the customization, so this path works before the project's
  // customization is looked up.
  if (plain.vt == VT_DISPATCH) return Global::GroupIdFromVariant(plain, nullptr, id);
  // Other types are turned away before the customization is fetched. Only the two integer types
  // and text go on; a double, for example, gets E_INVALIDARG.
  if (plain.vt != VT_I2 && plain.vt != VT_I4 && plain.vt != VT_BSTR) return E_INVALIDARG;
  CComPtr<ICustomization> customization;
  HRESULT hr = Global::CustomizationOfProject(ProjectKeyCopy(), customization);
  if (FAILED(hr)) return hr;
  // A text is resolved against the project's customization, which is why that is passed here and
  // null is passed for an object.
  if (plain.vt == VT_BSTR) return Global::GroupIdFromVariant(plain, customization, id);
  // A number must name a group of the customization.
  const LONG number = plain.vt == VT_I2 ? plain.iVal : plain.lVal;
  CComPtr<ICustomizationUsersGroups> groups;
  hr = customization->get_UsersGroups(&groups);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationUsersGroup> found;
  _variant_t key(number);
  // A failed look-up and an empty answer both count as an unknown group and give 1480, whatever
  // the collection's own error was.
  if (!groups || FAILED(groups->get_Group(key, &found)) || !found) {
    return Global::MakeKxError(kGroupNotFound, u"The specified user group does not exist.", GUID_NULL, GUID_NULL);
  }
  // Written only once the group is known to exist, so a failed call leaves the caller's id as it
  // was.
  id = number;
  return S_OK;
}

// Turns the caller's field, a field object or a column name, into a column and, for a setter, the
// object to write to. The table name matters only for that object; the column itself is looked up
// by its name alone.
HRESULT CCustomizationPermissions::ResolveField(const CPermissionsSnapshot& data, BSTR entityName,
                                                const VARIANT& field, bool forSetter, ResolvedField& resolved) {
  _variant_t plain;
  if (FAILED(VariantCopyInd(&plain, &field))) return E_INVALIDARG;
  if (plain.vt == VT_DISPATCH) {
    if (!plain.pdispVal) return E_INVALIDARG;
    // The object's own column name is taken as it is, without a look at the field metadata, so
    // this path succeeds even before any metadata was read.
    _variant_t column = KxDispatchCall(plain.pdispVal, u"ColumnName", DISPATCH_PROPERTYGET);
    resolved.column = CBstr(static_cast<const VARIANT&>(column));
    resolved.object = plain.pdispVal;
    return S_OK;
  }
  if (plain.vt != VT_BSTR) return E_INVALIDARG;
  if (!data.fields) return NotInitialized();
  const CBstr name = Text(plain.bstrVal);
  // The metadata row holds its own column name, so an empty SF_COLUMN_NAME means there is no such
  // row. The error names the text the caller passed.
  if (data.fields->GetTableProperty(name, u"SF_COLUMN_NAME").IsEmpty()) {
    return Global::MakeFormatKxError(kInvalidField, u"Invalid field name < %s >.", name, nullptr);
  }
  resolved.column = name;
  // Getters need only the column, so they stop here and do not touch the customization's field
  // collection.
  if (!forSetter) return S_OK;
  CComPtr<ICustomization> customization;
  HRESULT hr = Global::CustomizationOfProject(ProjectKeyCopy(), customization);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationFields> fields;
  hr = customization->get_Fields(&fields);
  if (FAILED(hr)) return hr;
  if (!fields) return E_FAIL;
  // The field object is asked for by table and column together. An answer that is not an object is
  // a failure, because the setters would call through it next.
  _variant_t object = KxDispatchCall(fields, u"Field", DISPATCH_PROPERTYGET,
                                     {_variant_t(Text(entityName).GetString()), _variant_t(name.GetString())});
  if (object.vt != VT_DISPATCH || !object.pdispVal) return E_FAIL;
  resolved.object = object.pdispVal;
  return S_OK;
}

HRESULT CCustomizationPermissions::ResolveFieldAndGroup(const CPermissionsSnapshot& data, BSTR entityName,
                                                        const VARIANT& field, const VARIANT& group,
                                                        ResolvedField& resolved, LONG& id) {
  // ResolveField does not test the field metadata when it is given a field object, but the callers
  // read data.fields straight after this succeeds. This test is what makes that read valid.
  if (!data.fields) return NotInitialized();
  // Resolves for reading only. Setters call ResolveField again for the object once they know that
  // the group has a mask bit.
  HRESULT hr = ResolveField(data, entityName, field, false, resolved);
  if (FAILED(hr)) return hr;
  return ResolveGroup(group, id);
}

// ---- Copy-on-write of the metadata ----

template <class Change>
HRESULT CCustomizationPermissions::ChangeTables(Change&& change) {
  // The lock is held from the copy to the swap, so two setters at the same time cannot both start
  // from the same tables and lose one change. The change runs under this lock and should stay
  // short; groups and fields are resolved before it.
  SectionLock lock(lock_);
  if (!snapshot_->tables) return NotInitialized();
  auto copy = std::make_shared<CTableFields>(*snapshot_->tables);
  HRESULT hr = change(*copy);
  // Any answer other than S_OK, S_FALSE included, drops the copy, so a change that stops half way
  // is never seen by a reader.
  if (hr != S_OK) return hr;
  // The new snapshot takes over the fields and the rules of the current one and replaces only the
  // tables.
  auto next = std::make_shared<CPermissionsSnapshot>(*snapshot_);
  next->tables = std::move(copy);
  // Only the pointer is replaced. A check that still holds the previous snapshot keeps reading its
  // unchanged data until it lets go.
  snapshot_ = std::move(next);
  return S_OK;
}

// The same steps as ChangeTables for the field metadata: copy and change under the lock, and
// publish only on S_OK.
template <class Change>
HRESULT CCustomizationPermissions::ChangeFields(Change&& change) {
  SectionLock lock(lock_);
  if (!snapshot_->fields) return NotInitialized();
  auto copy = std::make_shared<CTableFields>(*snapshot_->fields);
  HRESULT hr = change(*copy);
  if (hr != S_OK) return hr;
  auto next = std::make_shared<CPermissionsSnapshot>(*snapshot_);
  next->fields = std::move(copy);
  snapshot_ = std::move(next);
  return S_OK;
}

// ---- Table permissions ----

// A committed group's bit of a table's mask: nothing changes (S_FALSE) for a table without the
// mask, checked again on the copy that is changed.
HRESULT CCustomizationPermissions::PutTableGroupBit(BSTR entityName, const VARIANT& group, const WCHAR* column,
                                                    VARIANT_BOOL value) {
  std::shared_ptr<const CTableFields> tables = TableMetadata();
  if (!tables) return NotInitialized();
  // Comes before the group is resolved, so a table without the mask answers S_FALSE even when the
  // group is wrong. Adding a bit to an empty mask would turn "no rule" into a rule that shuts out
  // the other groups.
  if (tables->GetTableProperty(entityName, column).IsEmpty()) return S_FALSE;
  LONG id = 0;
  // Resolving the group can call into the customization, so it is done before ChangeTables takes
  // the lock.
  HRESULT hr = ResolveGroup(group, id);
  if (FAILED(hr)) return hr;
  if (!IsCommittedGroup(id)) return Global::GroupWithoutMaskBitError();
  return ChangeTables([&](CTableFields& copy) -> HRESULT {
    // The section may have been reloaded between the first test and the lock, so the tables copied
    // here can differ from those read above.
    if (copy.GetTableProperty(entityName, column).IsEmpty()) return S_FALSE;
    return StoreBit(copy, entityName, column, id, value ? u'1' : u'0') ? S_OK : InvalidEntityName();
  });
}

HRESULT CCustomizationPermissions::get_CanAddItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_CanAddItem", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    std::shared_ptr<const CTableFields> tables = TableMetadata();
    if (!tables) return NotInitialized();
    const CBstr grant = tables->GetTableProperty(EntityName, u"TB_GRANT_ADD");
    // Without a mask the answer is S_FALSE with VARIANT_FALSE in the value. A caller that needs to
    // know whether the table is unlimited has to look at the return code.
    if (grant.IsEmpty()) return S_FALSE;
    LONG id = 0;
    HRESULT hr = ResolveGroup(Group, id);
    if (FAILED(hr)) return hr;
    *pVal = IsCommittedGroup(id) && Global::IsBitSetInHexMask(grant, id) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationPermissions::put_CanAddItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL newVal) {
  return KxMethod(this, "put_CanAddItem",
                  [&]() -> HRESULT { return PutTableGroupBit(EntityName, Group, u"TB_GRANT_ADD", newVal); });
}

HRESULT CCustomizationPermissions::put_CanModifyItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL newVal) {
  return KxMethod(this, "put_CanModifyItem",
                  [&]() -> HRESULT { return PutTableGroupBit(EntityName, Group, u"TB_GRANT_MODIFY", newVal); });
}

// Builds a mask with just this group's bit and asks HasModifyPermission, so the getter and the
// quiet question cannot differ. A table with an empty grant answers VARIANT_FALSE with S_OK here,
// not S_FALSE as in get_CanAddItem.
HRESULT CCustomizationPermissions::get_CanModifyItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_CanModifyItem", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    // HasModifyPermission answers false when there is no metadata, which would look like a denial,
    // so the missing metadata is reported here first.
    if (!TableMetadata()) return NotInitialized();
    LONG id = 0;
    HRESULT hr = ResolveGroup(Group, id);
    if (FAILED(hr)) return hr;
    // An uncommitted group has no bit to put in the mask; the value stays VARIANT_FALSE and the
    // call succeeds.
    if (!IsCommittedGroup(id)) return S_OK;
    CBstr mask(u"0");
    static_cast<void>(Global::ModifyPermissionForGroupInMask(mask, id, u'1'));
    *pVal = HasModifyPermission(static_cast<const WCHAR*>(EntityName), mask.GetString()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationPermissions::get_CanRemoveItem(BSTR EntityName, VARIANT Group, KxAPI_GRANT_MODIFY* pVal) {
  return KxMethod(this, "get_CanRemoveItem", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = GRANT_MODIFY_PERMIT;
    std::shared_ptr<const CTableFields> tables = TableMetadata();
    if (!tables) return NotInitialized();
    const CBstr grant = tables->GetTableProperty(EntityName, u"TB_GRANT_DELETE");
    // The value was set to GRANT_MODIFY_PERMIT above, so a table without a delete mask reports
    // permission, in line with VerifyRemoveItem, which permits it with the same S_FALSE.
    if (grant.IsEmpty()) return S_FALSE;
    LONG id = 0;
    HRESULT hr = ResolveGroup(Group, id);
    if (FAILED(hr)) return hr;
    *pVal = GrantOf(grant, tables->GetTableProperty(EntityName, u"TB_OWNER_SENSIBLE_DELETE"), id);
    return S_OK;
  });
}

HRESULT CCustomizationPermissions::put_CanRemoveItem(BSTR EntityName, VARIANT Group, KxAPI_GRANT_MODIFY newVal) {
  return KxMethod(this, "put_CanRemoveItem", [&]() -> HRESULT {
    std::shared_ptr<const CTableFields> tables = TableMetadata();
    if (!tables) return NotInitialized();
    // Only the delete grant decides whether the table has a rule; an empty owner-sensitive mask
    // does not matter, since StoreBit starts it from "0".
    if (tables->GetTableProperty(EntityName, u"TB_GRANT_DELETE").IsEmpty()) return S_FALSE;
    LONG id = 0;
    HRESULT hr = ResolveGroup(Group, id);
    if (FAILED(hr)) return hr;
    if (!IsCommittedGroup(id)) return Global::GroupWithoutMaskBitError();
    // Tested before BitsOf, which would store an unknown value as a denial.
    if (!IsGrantValue(newVal)) return NotInPredefinedSet(kInvalidEnum);
    WCHAR grantBit, ownerBit;
    BitsOf(newVal, grantBit, ownerBit);
    // Both masks change on one copy, so no reader sees the new grant bit beside the old owner bit,
    // and a failure at the second mask discards the first change too.
    return ChangeTables([&](CTableFields& copy) -> HRESULT {
      if (copy.GetTableProperty(EntityName, u"TB_GRANT_DELETE").IsEmpty()) return S_FALSE;
      if (!StoreBit(copy, EntityName, u"TB_GRANT_DELETE", id, grantBit) ||
          !StoreBit(copy, EntityName, u"TB_OWNER_SENSIBLE_DELETE", id, ownerBit)) {
        return InvalidEntityName();
      }
      return S_OK;
    });
  });
}

// Says whether the table names an owner column of its own. A table whose entities get their owner
// only through a parent, as EntityOwnerOf can find it, answers VARIANT_FALSE.
HRESULT CCustomizationPermissions::get_CanUseOwnerSensible(BSTR EntityName, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_CanUseOwnerSensible", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    std::shared_ptr<const CTableFields> tables = TableMetadata();
    if (!tables) return NotInitialized();
    *pVal = tables->GetTableProperty(EntityName, u"TB_OWNER_FIELD_NAME").IsBlank() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  });
}

namespace {

// Shared by both audit getters. Only "Y" in either case reads as on; an empty property, as for a
// table without a row, reads as off with S_OK, so the result does not tell an unknown table from a
// switch that is off.
HRESULT AuditGet(const std::shared_ptr<const CTableFields>& tables, BSTR entityName, const WCHAR* column,
                 VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = VARIANT_FALSE;
  if (!tables) return NotInitialized();
  *value = lstrcmpiW(tables->GetTableProperty(entityName, column), u"Y") == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// An audit switch written as "Y" or "N"; S_FALSE (nothing changed) for an unknown table.
HRESULT StoreSwitch(CTableFields& tables, BSTR entityName, const WCHAR* column, VARIANT_BOOL value) {
  // Any nonzero value is stored as "Y". The S_FALSE for a missing row also makes ChangeTables
  // throw its copy away.
  return tables.SetTableProperty(entityName, column, value ? u"Y" : u"N") ? S_OK : S_FALSE;
}

}  // namespace

HRESULT CCustomizationPermissions::get_AuditAddItem(BSTR EntityName, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_AuditAddItem",
                  [&]() -> HRESULT { return AuditGet(TableMetadata(), EntityName, u"TB_AUDIT_ADD", pVal); });
}

HRESULT CCustomizationPermissions::put_AuditAddItem(BSTR EntityName, VARIANT_BOOL newVal) {
  return KxMethod(this, "put_AuditAddItem", [&]() -> HRESULT {
    // An audit switch belongs to the table and not to a group, so there is no group to resolve and
    // the change goes straight to the copy.
    return ChangeTables([&](CTableFields& tables) { return StoreSwitch(tables, EntityName, u"TB_AUDIT_ADD", newVal); });
  });
}

HRESULT CCustomizationPermissions::get_AuditRemoveItem(BSTR EntityName, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_AuditRemoveItem",
                  [&]() -> HRESULT { return AuditGet(TableMetadata(), EntityName, u"TB_AUDIT_DELETE", pVal); });
}

HRESULT CCustomizationPermissions::put_AuditRemoveItem(BSTR EntityName, VARIANT_BOOL newVal) {
  return KxMethod(this, "put_AuditRemoveItem", [&]() -> HRESULT {
    return ChangeTables([&](CTableFields& tables) { return StoreSwitch(tables, EntityName, u"TB_AUDIT_DELETE", newVal); });
  });
}

// ---- Field permissions ----

HRESULT CCustomizationPermissions::get_CanModifyField(BSTR EntityName, VARIANT Field, VARIANT Group,
                                                      KxAPI_GRANT_MODIFY* pVal) {
  return KxMethod(this, "get_CanModifyField", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = GRANT_MODIFY_DENY;
    // Held for the whole call, so the column is resolved and both masks are read from the same
    // metadata, even if a setter publishes a new snapshot meanwhile.
    std::shared_ptr<const CPermissionsSnapshot> data = Snapshot();
    ResolvedField field;
    LONG id = 0;
    HRESULT hr = ResolveFieldAndGroup(*data, EntityName, Field, Group, field, id);
    if (FAILED(hr)) return hr;
    *pVal = GrantOf(data->fields->GetTableProperty(field.column, u"SF_GRANT_MODIFY"),
                    data->fields->GetTableProperty(field.column, u"SF_OWNER_SENSIBLE"), id);
    return S_OK;
  });
}

HRESULT CCustomizationPermissions::put_CanModifyField(BSTR EntityName, VARIANT Field, VARIANT Group,
                                                      KxAPI_GRANT_MODIFY newVal) {
  return KxMethod(this, "put_CanModifyField", [&]() -> HRESULT {
    std::shared_ptr<const CPermissionsSnapshot> data = Snapshot();
    ResolvedField field;
    LONG id = 0;
    // Checks the field and the group without fetching the field object, so an uncommitted group is
    // refused before the customization's field collection is touched.
    HRESULT hr = ResolveFieldAndGroup(*data, EntityName, Field, Group, field, id);
    if (FAILED(hr)) return hr;
    if (!IsCommittedGroup(id)) return Global::GroupWithoutMaskBitError();
    // The second pass fills field.object, which the two property calls below need when the caller
    // passed a column name.
    hr = ResolveField(*data, EntityName, Field, true, field);
    if (FAILED(hr)) return hr;
    if (!IsGrantValue(newVal)) return NotInPredefinedSet(kInvalidEnum);
    WCHAR grantBit, ownerBit;
    BitsOf(newVal, grantBit, ownerBit);
    const _variant_t group(id);
    // The field object is told first, then the section's own masks. A call that throws leaves the
    // method before ChangeFields, so the section's masks stay as they were.
    KxDispatchCall(field.object, u"GrantModifyForGroup", DISPATCH_PROPERTYPUT,
                   {group, _variant_t(grantBit == u'1' ? VARIANT_TRUE : VARIANT_FALSE, VT_BOOL)});
    KxDispatchCall(field.object, u"OwnerSensibleForGroup", DISPATCH_PROPERTYPUT,
                   {group, _variant_t(ownerBit == u'1' ? VARIANT_TRUE : VARIANT_FALSE, VT_BOOL)});
    // The getters and the checks read the section's metadata and not the field object, so without
    // this step they would go on answering the old permission.
    return ChangeFields([&](CTableFields& fields) -> HRESULT {
      if (!StoreBit(fields, field.column, u"SF_GRANT_MODIFY", id, grantBit) ||
          !StoreBit(fields, field.column, u"SF_OWNER_SENSIBLE", id, ownerBit)) {
        // Reached when the metadata has no row or mask column for the field, which can happen for
        // a field object, since its column name was not looked up before.
        return InvalidEntityName();
      }
      return S_OK;
    });
  });
}

HRESULT CCustomizationPermissions::get_IsVisibleInNewBug(BSTR EntityName, VARIANT Field, VARIANT Group,
                                                         VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsVisibleInNewBug", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    std::shared_ptr<const CPermissionsSnapshot> data = Snapshot();
    ResolvedField field;
    LONG id = 0;
    HRESULT hr = ResolveFieldAndGroup(*data, EntityName, Field, Group, field, id);
    // Success also means that data->fields is not null, which the next read relies on.
    if (FAILED(hr)) return hr;
    // An empty mask is not a special case here: it has no bit set, so the field is reported as not
    // visible, with S_OK.
    const CBstr mask = data->fields->GetTableProperty(field.column, u"SF_IS_VISIBLE_IN_NEW_BUG");
    *pVal = IsCommittedGroup(id) && Global::IsBitSetInHexMask(mask, id) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// Follows put_CanModifyField step by step with a single mask: check, fetch the field object, write
// to it, then change the section's copy. There is no enum to test, as any nonzero value means
// visible.
HRESULT CCustomizationPermissions::put_IsVisibleInNewBug(BSTR EntityName, VARIANT Field, VARIANT Group,
                                                         VARIANT_BOOL newVal) {
  return KxMethod(this, "put_IsVisibleInNewBug", [&]() -> HRESULT {
    std::shared_ptr<const CPermissionsSnapshot> data = Snapshot();
    ResolvedField field;
    LONG id = 0;
    HRESULT hr = ResolveFieldAndGroup(*data, EntityName, Field, Group, field, id);
    if (FAILED(hr)) return hr;
    if (!IsCommittedGroup(id)) return Global::GroupWithoutMaskBitError();
    hr = ResolveField(*data, EntityName, Field, true, field);
    if (FAILED(hr)) return hr;
    // Callers may pass 1 for true, while VARIANT_TRUE is -1. The value is brought to one of the
    // two proper forms before it is put into a VT_BOOL variant.
    const VARIANT_BOOL visible = newVal ? VARIANT_TRUE : VARIANT_FALSE;
    KxDispatchCall(field.object, u"VisibleInNewBugForGroup", DISPATCH_PROPERTYPUT,
                   {_variant_t(id), _variant_t(visible, VT_BOOL)});
    return ChangeFields([&](CTableFields& fields) -> HRESULT {
      return StoreBit(fields, field.column, u"SF_IS_VISIBLE_IN_NEW_BUG", id, visible ? u'1' : u'0')
                 ? S_OK
                 : InvalidEntityName();
    });
  });
}

// ---- Attachments ----

namespace {

// The attachment field of the table's object type; 6000 for a table without one, 1465 (when
// asked to) for an object type without an attachment field.
HRESULT AttachmentFieldOf(BSTR entityName, bool required, CBstr& column) {
  // The object type is found by table name in the object type manager, not in the section's
  // metadata, so this works before the section has read any text.
  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(entityName);
  if (!type) return Global::MakeKxError(kInvalidObject, GUID_NULL, GUID_NULL);
  column = type->attachmentFieldName_;
  // get_HasAttachmentField passes false because an empty column is its answer; the permission
  // members pass true because they have nothing to read or set without a column.
  if (required && column.IsEmpty()) {
    return Global::MakeKxError(kNoAttachmentField, u"This object cannot have an attachment", GUID_NULL, GUID_NULL);
  }
  return S_OK;
}

}  // namespace

HRESULT CCustomizationPermissions::get_HasAttachmentField(BSTR EntityName, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_HasAttachmentField", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    CBstr column;
    HRESULT hr = AttachmentFieldOf(EntityName, false, column);
    if (FAILED(hr)) return hr;
    *pVal = column.IsEmpty() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CCustomizationPermissions::get_CanAllowAttachment(BSTR EntityName, VARIANT Group, KxAPI_GRANT_MODIFY* pVal) {
  return KxMethod(this, "get_CanAllowAttachment", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    CBstr column;
    HRESULT hr = AttachmentFieldOf(EntityName, true, column);
    if (FAILED(hr)) return hr;
    // The attachment permission is the modify permission of the attachment column;
    // VerifyModifyField reads the same grant mask for that column. The temporary variant owns the
    // text and lives until the call returns, which a VARIANT passed by value needs.
    return get_CanModifyField(EntityName, _variant_t(column.GetString()), Group, pVal);
  });
}

HRESULT CCustomizationPermissions::put_CanAllowAttachment(BSTR EntityName, VARIANT Group, KxAPI_GRANT_MODIFY newVal) {
  return KxMethod(this, "put_CanAllowAttachment", [&]() -> HRESULT {
    CBstr column;
    HRESULT hr = AttachmentFieldOf(EntityName, true, column);
    if (FAILED(hr)) return hr;
    // Goes through the whole field setter, so the group and value tests, the field object and the
    // section's masks are handled there and not repeated.
    return put_CanModifyField(EntityName, _variant_t(column.GetString()), Group, newVal);
  });
}

// ---- Transition rules ----

HRESULT CCustomizationPermissions::get_TransitionRules(BSTR EntityName, VARIANT Field, VARIANT Group,
                                                       ICustomizationTransitionRules** pVal) {
  return KxMethod(this, "get_TransitionRules", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::shared_ptr<const CPermissionsSnapshot> data = Snapshot();
    ResolvedField field;
    // Only the column is needed, for the key and for the new collection, so the field is resolved
    // as for a getter.
    HRESULT hr = ResolveField(*data, EntityName, Field, false, field);
    if (FAILED(hr)) return hr;
    LONG id = 0;
    hr = ResolveGroup(Group, id);
    if (FAILED(hr)) return hr;
    // Rules of a group the server does not know yet could not be committed.
    if (!IsCommittedGroup(id)) return Global::GroupWithoutMaskBitError();
    // CheckTransitionRules looks its rules up by the same key, for example "BG_STATUS,3" for group
    // 3, so both must build it with RuleKey.
    const CBstr key = RuleKey(field.column, id);
    auto found = data->rules->find(key);
    // QueryInterface adds the reference that the caller has to release; the map keeps its own.
    if (found != data->rules->end()) return found->second->QueryInterface(KxIidOf<ICustomizationTransitionRules>(),
                                                                          reinterpret_cast<void**>(pVal));
    CComPtr<CCustomizationTransitionRules> created;
    hr = KxCreate<CCustomizationTransitionRules>(&created);
    if (FAILED(hr)) return hr;
    // Done before the collection goes into the map, so another thread cannot get hold of one that
    // does not know its column and group yet.
    created->Initialize(LinkCopy(), ProjectKeyCopy(), Text(EntityName), field.column, id);
    CComPtr<CCustomizationTransitionRules> kept;
    {
      SectionLock lock(lock_);
      // Looks in the current snapshot, not in data, which was taken before the lock and may be out
      // of date by now. When an entry is found, the collection just created is released unused.
      auto current = snapshot_->rules->find(key);
      if (current != snapshot_->rules->end()) {
        kept = current->second;  // made by another thread meanwhile
      } else {
        // The map is copied and not changed in place, because running checks may be searching the
        // old one without the lock. The copy holds pointers, so older and newer snapshots share
        // the same collection objects.
        auto rules = std::make_shared<CPermissionsSnapshot::RulesMap>(*snapshot_->rules);
        (*rules)[key] = created;
        auto next = std::make_shared<CPermissionsSnapshot>(*snapshot_);
        next->rules = std::move(rules);
        snapshot_ = std::move(next);
        kept = created;
      }
    }
    // kept holds its own reference, so the collection stays alive after the lock is released, even
    // if another thread replaces the snapshot before this call.
    return kept->QueryInterface(KxIidOf<ICustomizationTransitionRules>(), reinterpret_cast<void**>(pVal));
  });
}
