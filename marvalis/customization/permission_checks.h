// The permission checks the rest of the object model runs before it lets the current user change
// data: add, modify and remove an entity of a table, change one field's value, and the owner
// look-ups behind them. The permissions section of the project's customization answers them; the
// project data hands that section out as IDispatch, and callers ask it for this interface.
//
// Any success code means permitted (S_FALSE: the table has no rule); a failure is the refusal,
// with its error information published. "System user" is the user session's workflow bypass (a
// system login, or a bypass raised for the calling thread only). The checks never take the
// section's lock for longer than it takes to pick up the current metadata; a reload on another
// thread never changes the data a running check reads.
//
// Before the section has read any text (no table or field metadata), the answers that need none
// stand (the report flag, the system user, the administrators' bit of VerifyRemoveItem); every
// step that would read metadata fails with 5200 "Permissions are not initialized.", and
// HasModifyPermission answers false.
#pragma once

#include <memory>

#include "kx/unknwn.h"
#include "kx/windows.h"

class CKxUserSession;
class CTableFields;
class IPermissionEntity;
struct IDispatch;

struct ICustomizationPermissionChecks : public IUnknown {
  // S_OK, S_FALSE (no TB_GRANT_ADD) or 1421.
  virtual HRESULT VerifyAddItem(const WCHAR* table, CKxUserSession* user) = 0;
  // S_OK, S_FALSE (no TB_GRANT_MODIFY) or 1421.
  virtual HRESULT VerifyModifyItem(const WCHAR* table, CKxUserSession* user) = 0;
  // entity (an entity object, may be null) serves the owner-sensitive cases. S_OK, S_FALSE or 1422.
  virtual HRESULT VerifyRemoveItem(IDispatch* entity, const WCHAR* table, CKxUserSession* user) = 0;
  // The check of one field change; current and newValue as text. S_OK, S_FALSE, or 1300, 1303,
  // 1306, or a failure of the entity's own rule.
  virtual HRESULT VerifyModifyField(IPermissionEntity* entity, const WCHAR* column, const WCHAR* current,
                                    const WCHAR* newValue, CKxUserSession* user, IUnknown* context) = 0;
  // The owner of an entity object, its table taken from its Field read with an empty name.
  virtual HRESULT GetFieldOwner(IDispatch* entity, BSTR* owner) = 0;
  // The owner of an entity object of the table (empty when it has none or no entity is given).
  virtual HRESULT GetEntityOwner(const WCHAR* table, BSTR* owner, IDispatch* entity) = 0;
  // The same for an entity data object; every failure gives the empty owner.
  virtual HRESULT GetEntityDataOwner(const WCHAR* table, BSTR* owner, IPermissionEntity* entity) = 0;
  // Whether TB_GRANT_MODIFY of the table is not empty and shares a group with the mask. Never an
  // error: false for anything it cannot answer.
  virtual bool HasModifyPermission(const WCHAR* table, const WCHAR* groupMask) = 0;
  // The current table metadata, one row per table keyed by TB_TABLE_NAME; null before any was
  // read. Never changed once handed out.
  virtual std::shared_ptr<const CTableFields> TableMetadata() = 0;
};
KX_DECLARE_IID(ICustomizationPermissionChecks, "6B8E1F0A-3C52-4D7E-9A41-2F7C5D0B8E13");
