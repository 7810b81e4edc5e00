// CCustomizationPermissions (coclass CustomizationPermissions): the customization's permissions
// section. Which user groups may add, modify and delete the rows of each table, which may modify
// each field (freely or only as the entity's owner), which see a field in the new-defect form, the
// transition rules of each field and group, and the audit switches of each table. It reads the
// items "Fields", "Tables" and "TransitionsRules" of the customization record, and commits the
// table metadata as "Tables" and the changed rules as "TransitionsRules".
//
// It also answers the permission checks of the whole object model (permission_checks.h) and the
// root's table getters (TableMetadata).
//
// Threads: the field metadata, the table metadata and the rules map live in one counted,
// immutable snapshot. A parse builds a new one aside and swaps it in under the section's lock
// only when the whole text was read (a failed parse leaves the section as it was); a new server
// link never drops it. Readers and checks take the current snapshot under the lock and work on it
// unlocked; the setters copy the metadata they change and swap the copy in under the same lock.
// The rules collections are COM objects with their own lock and state.
//
// Group arguments: a number (the group must exist), a group name, or a group object, through the
// customization's user groups. A group not committed yet (negative id) has no rights in the read
// members and is refused with 1002 "The parameter value is not in the predefined value set." by
// every setter.
#pragma once

#include <map>
#include <memory>

#include "customization/customization_base.h"
#include "customization/customization_section.h"
#include "customization/permission_checks.h"
#include "customization/transition_rules.h"
#include "customization_commit.h"
#include "customization_sections.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CTableFields;

// One consistent state of the section's data. Never changed once published.
struct CPermissionsSnapshot {
  typedef std::map<CBstr, CComPtr<CCustomizationTransitionRules>, CBstrLessNoCase> RulesMap;

  std::shared_ptr<const CTableFields> fields;  // null until a text brought "Fields"
  std::shared_ptr<const CTableFields> tables;  // null until a text brought "Tables"
  std::shared_ptr<const RulesMap> rules = std::make_shared<const RulesMap>();
};

class CCustomizationPermissions : public IDispatchImpl<ICustomizationPermissions>,
                                  public KxSupportErrorInfoOf<CCustomizationPermissions>,
                                  public CComObjectRootEx<CComMultiThreadModel>,
                                  public CComCoClass<CCustomizationPermissions>,
                                  public ITablePermissionsInternal,
                                  public ICustomizationPermissionsReports,
                                  public _ICustomizationPermissionsCommit,
                                  public ICustomizationPermissionChecks,
                                  public CCustomizationBase,
                                  public CCustomizationSection {
  KX_COCLASS(CCustomizationPermissions, CustomizationPermissions)

 public:
  typedef KxMapEntries<KxMapEntry<ICustomizationPermissionChecks>> KxHandEntries;

  CCustomizationPermissions() = default;
  ~CCustomizationPermissions();

  // ---- The section contract ----
  // Binds the section and drops its data (digests back to "@$@").
  HRESULT InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  // The whole customization record (the root hands it over once it saw "Fields", "Tables" or
  // "TransitionsRules"): ParseSectionText.
  HRESULT LoadSection(const CBstr& sectionText) override;
  // The changes of "Tables" followed by those of "TransitionsRules" (the root asks them apart
  // through _ICustomizationPermissionsCommit).
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;
  // Takes the link and the project key; the metadata and the rules stay.
  void SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  // "Tables" and "TransitionsRules".
  CCustomizationPartDigest* DigestHolder(const WCHAR* sectionName) override;

  // Reads the items "Fields", "Tables" and "TransitionsRules" of a customization record, each a
  // section text (DIGEST, DATA); an item that is missing leaves its part as it was. A text without
  // a record does nothing. A failure (an unreadable item, a rules collection that cannot be made or
  // loaded) leaves the section as it was.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text);
  // One record per updated rules collection in key order (TR_TABLE_NAME and TR_FIELD_NAME in upper
  // case, TR_RULES "src,dst" lines joined by "\n", TR_GROUP_ID); empty when none changed.
  [[nodiscard]] HRESULT GetTransitionRulesChangesText(CBstr& text);
  // The modified rows of the table metadata; empty when none.
  [[nodiscard]] HRESULT GetTablesChangesText(CBstr& text);
  // TRUE when a rules collection is updated or a table row is modified.
  [[nodiscard]] HRESULT IsUpdated(VARIANT_BOOL* updated);

  // The current snapshot.
  std::shared_ptr<const CPermissionsSnapshot> Snapshot();
  // Whether the report flag is set.
  bool ReportsEnabled() const { return reportsEnabled_ != 0; }

  // ---- ICustomizationPermissions ----
  HRESULT get_CanAddItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_CanAddItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL newVal) override;
  // A table without TB_GRANT_DELETE: S_FALSE, the value left at GRANT_MODIFY_PERMIT (0).
  HRESULT get_CanRemoveItem(BSTR EntityName, VARIANT Group, KxAPI_GRANT_MODIFY* pVal) override;
  // Sets both delete masks of the table for the group: 0 may delete, 1 may not, 2 only as owner;
  // 5105 for another value, S_FALSE (nothing changed) for a table without TB_GRANT_DELETE, 5100
  // for a table without a row. The actions section sets 2 for "ac_delete_" actions.
  HRESULT put_CanRemoveItem(BSTR EntityName, VARIANT Group, KxAPI_GRANT_MODIFY newVal) override;
  HRESULT get_CanModifyField(BSTR EntityName, VARIANT Field, VARIANT Group, KxAPI_GRANT_MODIFY* pVal) override;
  HRESULT put_CanModifyField(BSTR EntityName, VARIANT Field, VARIANT Group, KxAPI_GRANT_MODIFY newVal) override;
  HRESULT get_TransitionRules(BSTR EntityName, VARIANT Field, VARIANT Group,
                              ICustomizationTransitionRules** pVal) override;
  HRESULT get_CanAllowAttachment(BSTR EntityName, VARIANT Group, KxAPI_GRANT_MODIFY* pVal) override;
  HRESULT put_CanAllowAttachment(BSTR EntityName, VARIANT Group, KxAPI_GRANT_MODIFY newVal) override;
  HRESULT get_CanUseOwnerSensible(BSTR EntityName, VARIANT_BOOL* pVal) override;
  HRESULT get_HasAttachmentField(BSTR EntityName, VARIANT_BOOL* pVal) override;
  HRESULT put_IsVisibleInNewBug(BSTR EntityName, VARIANT Field, VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_IsVisibleInNewBug(BSTR EntityName, VARIANT Field, VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_CanModifyItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_CanModifyItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT get_AuditAddItem(BSTR EntityName, VARIANT_BOOL* pVal) override;
  HRESULT put_AuditAddItem(BSTR EntityName, VARIANT_BOOL newVal) override;
  HRESULT get_AuditRemoveItem(BSTR EntityName, VARIANT_BOOL* pVal) override;
  HRESULT put_AuditRemoveItem(BSTR EntityName, VARIANT_BOOL newVal) override;

  // ---- ICustomizationPermissionsReports ----
  // A code equal (any letter case) to the reports verification text sets the report flag; any
  // other code is ignored. Always succeeds.
  HRESULT EnableReportsMarch2009(VARIANT_BOOL bEnable, BSTR VerificationCode) override;

  // ---- ITablePermissionsInternal ----
  HRESULT GetGrantModifyMask(BSTR tableName, BSTR* mask) override;

  // ---- _ICustomizationPermissionsCommit ----
  HRESULT HasModifyPermission(BSTR tableName, BSTR groupMask, VARIANT_BOOL* permitted) override;
  HRESULT GetTablesChangesText(BSTR* text) override;
  HRESULT GetTransitionsRulesChangesText(BSTR* text) override;

  // ---- ICustomizationPermissionChecks ----
  HRESULT VerifyAddItem(const WCHAR* table, CKxUserSession* user) override;
  HRESULT VerifyModifyItem(const WCHAR* table, CKxUserSession* user) override;
  HRESULT VerifyRemoveItem(IDispatch* entity, const WCHAR* table, CKxUserSession* user) override;
  HRESULT VerifyModifyField(IPermissionEntity* entity, const WCHAR* column, const WCHAR* current,
                            const WCHAR* newValue, CKxUserSession* user, IUnknown* context) override;
  HRESULT GetFieldOwner(IDispatch* entity, BSTR* owner) override;
  HRESULT GetEntityOwner(const WCHAR* table, BSTR* owner, IDispatch* entity) override;
  HRESULT GetEntityDataOwner(const WCHAR* table, BSTR* owner, IPermissionEntity* entity) override;
  bool HasModifyPermission(const WCHAR* table, const WCHAR* groupMask) override;
  std::shared_ptr<const CTableFields> TableMetadata() override;

 private:
  struct ResolvedField;
  typedef CComCritSecLock<CComAutoCriticalSection> SectionLock;

  // The link and project key as last bound, read under the lock.
  CRemApiLinkXPtr LinkCopy();
  CBstr ProjectKeyCopy();
  // Parsing (permissions_parse.cpp).
  HRESULT ParseInto(const WCHAR* text);
  // Group and field resolution (permissions_members.cpp).
  HRESULT ResolveGroup(const VARIANT& group, LONG& id);
  HRESULT ResolveField(const CPermissionsSnapshot& data, BSTR entityName, const VARIANT& field, bool forSetter,
                       ResolvedField& resolved);
  // The field (for reading) and the group of a field permission member, in the snapshot given.
  HRESULT ResolveFieldAndGroup(const CPermissionsSnapshot& data, BSTR entityName, const VARIANT& field,
                               const VARIANT& group, ResolvedField& resolved, LONG& id);
  // Sets a committed group's bit of a table's mask column (S_FALSE for a table without the mask).
  HRESULT PutTableGroupBit(BSTR entityName, const VARIANT& group, const WCHAR* column, VARIANT_BOOL value);
  // Copy-on-write of the metadata: the change runs on a copy of the current table (or field)
  // metadata under the lock, and the copy replaces it when the change succeeds.
  template <class Change>
  HRESULT ChangeTables(Change&& change);
  template <class Change>
  HRESULT ChangeFields(Change&& change);
  // The checks (permission_checks.cpp).
  HRESULT VerifyTableGrant(const WCHAR* table, const WCHAR* column, CKxUserSession* user);
  HRESULT CheckTransitionRules(const CPermissionsSnapshot& data, const WCHAR* column, const WCHAR* groups,
                               const WCHAR* current, const WCHAR* newValue);
  HRESULT EntityOwnerOf(const WCHAR* table, IDispatch* entity, CBstr& owner, int depth);
  HRESULT EntityDataOwnerOf(const CPermissionsSnapshot& data, const WCHAR* table, IPermissionEntity* entity,
                            CBstr& owner);

  CComAutoCriticalSection lock_;  // guards snapshot_, the link and the project key
  std::shared_ptr<const CPermissionsSnapshot> snapshot_ = std::make_shared<const CPermissionsSnapshot>();
  CCustomizationPartDigest fieldsDigest_;
  CCustomizationPartDigest tablesDigest_;
  CCustomizationPartDigest rulesDigest_;
  volatile BYTE reportsEnabled_ = 0;
};

namespace Global {

// The verification text EnableReportsMarch2009 expects: the client setting
// "ReportsVerificationCode", by default the keyed digest of kReportsVerificationText.
CBstr ReportsVerificationCode();

}  // namespace Global
