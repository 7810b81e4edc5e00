// CCustomizationField (coclass CustomizationField): the definition of one column of one entity
// table of the project (labels, types, list, flags, group masks), made by the fields section (one
// per row of its section text, or for a new user-defined or transient field). A change only edits
// the object and marks it updated; the commit asks the section for the records of the updated
// fields.
//
// Step twins: a column "ST<rest>" of any table has the twin DESSTEPS."DS<rest>", a column
// "DS<rest>" the twin STEP."ST<rest>" (the prefix in any letter case). Most setters repeat their
// change on the twin, found through the root's fields section by the project key; the twin's own
// repeat finds the value already equal, so a pair never loops. A missing twin is no error; a
// failing root or twin is returned, the own change staying (except for FieldSize).
//
// Threads: the values of all fields of one section are guarded by the section's lock, which the
// fields share (given to Create). Every member takes it only around its own reads and writes; it
// is never held while calling the root, another section, the twin or another field, so the lock
// stays a leaf. The section reads a field's values under the same lock (StateLocked).
#pragma once

#include <memory>

#include "customization/customization_base.h"
#include "customization_fields.h"
#include "customization_root.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/comvariant.h"
#include "kx/com/threading_model.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"



class CCustomizationField : public ICustomizationByCodeField,
                            public IDispatchImpl<ICustomizationField7>,
                            public KxSupportErrorInfoOf<CCustomizationField>,
                            public CCustomizationBase,
                            public ICustomizationFieldInternal,
                            public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CCustomizationField> {
  KX_COCLASS(CCustomizationField, CustomizationField)

  // Everything a field holds but its list object and its link. Flags are plain bools here and
  // VARIANT_BOOL at the interfaces.
  struct State {
    CBstr columnName;
    CBstr tableName;
    CBstr userLabel;
    CBstr editMask;
    CBstr columnType;      // "char", "memo", "number", "date", "time", "float", "datetime", ...
    LONG fieldSize = 0;    // -1 marks a memo
    CBstr userColumnType;  // the type as the user sees it
    CBstr editStyle;       // "UserCombo", "TreeCombo", "DateCombo", ...
    CComVariant rootId;    // VT_EMPTY or VT_I4: the root node of the field's list
    CBstr referenceTable;
    CBstr referenceNameColumn;
    CBstr referenceIdColumn;
    CBstr defaultValue;
    LONG keyOrder = 0;  // 1-based position in a key of several columns
    CBstr grantModifyMask = u"0";
    CBstr ownerSensibleMask = u"0";
    CBstr visibleForGroupsMask = u"0";
    CBstr visibleInNewBugMask = u"0";  // "0": not yet computed (all groups on first read)
    CBstr outputSanitizationType;      // "none", "text" or "html"
    bool isActive = true;
    bool isEdit = true;
    bool isCustomizable = true;
    bool isTransitionLogic = true;
    bool isCrossSubtype = true;
    bool isSupportDataHiding = true;
    bool isSystem = false;
    bool isKey = false;
    bool isCanFilter = false;
    bool isCanGroup = false;
    bool isToSum = false;
    bool isKeepValue = false;
    bool isRequired = false;
    bool isByCode = false;
    bool isVerify = false;
    bool isMail = false;
    bool isHistory = false;  // IsHistory and AuditUpdate
    bool versionControl = false;
    bool isSearchable = false;
    bool isVirtual = false;
    bool isMultiValue = false;
    bool isTemplate = false;
    bool isSupportsHistory = false;
    bool isSupportsRequired = false;
    bool isTransient = false;
    bool newCreated = false;
    bool updated = false;

    // The start values of a field of that column, table and label.
    static State Initial(const CBstr& columnName, const CBstr& tableName, const CBstr& userLabel,
                         bool newCreated);
  };

  // A new field with one reference for the caller, bound to the link and the project key, holding
  // the given values and guarding them with the section's lock (a null lock: one of its own).
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& projectKey, const State& state,
                                      std::shared_ptr<CComAutoCriticalSection> lock,
                                      CComPtr<CCustomizationField>& field);

  // The lock this field's values are guarded by.
  const std::shared_ptr<CComAutoCriticalSection>& ValuesLock() const { return lock_; }
  // The values; the caller holds ValuesLock().
  const State& StateLocked() const { return state_; }
  // A copy of the values, taken under the lock.
  State Snapshot();
  bool IsUpdated();
  bool IsTransient();

  // The reference id column of a by-code field: stored without a check, the field not updated.
  virtual HRESULT get_ReferenceIdColumn(BSTR* pVal);
  virtual HRESULT put_ReferenceIdColumn(BSTR newVal);
  // The new-defect visibility mask: a mask still "0" becomes, once, the mask of all the
  // customization's user groups. The root's failure is returned and leaves the mask as it was.
  virtual HRESULT GetVisibleInNewBugMask(BSTR* mask);

  // ---- ICustomizationByCodeField ----
  HRESULT get_ReferenceTable(BSTR* pVal) override;
  HRESULT put_ReferenceTable(BSTR newVal) override;
  HRESULT get_ReferenceNameColumn(BSTR* pVal) override;
  HRESULT put_ReferenceNameColumn(BSTR newVal) override;

  // ---- ICustomizationFieldInternal ----
  HRESULT get_GrantModifyMaskText(BSTR* pVal) override;
  HRESULT put_GrantModifyMaskText(BSTR newVal) override;
  HRESULT get_OwnerSensibleMaskText(BSTR* pVal) override;
  HRESULT put_OwnerSensibleMaskText(BSTR newVal) override;
  HRESULT get_VisibleForGroupsMaskText(BSTR* pVal) override;
  HRESULT put_VisibleForGroupsMaskText(BSTR newVal) override;
  HRESULT get_VisibleInNewBugMaskText(BSTR* pVal) override;
  HRESULT put_VisibleInNewBugMaskText(BSTR newVal) override;
  HRESULT put_IsSupportsRequired(VARIANT_BOOL newVal) override;
  HRESULT put_IsSupportsHistory(VARIANT_BOOL newVal) override;

  // ---- ICustomizationField ----
  HRESULT get_UserLabel(BSTR* pVal) override;
  // Trimmed of the blanks around it for the checks: equal to the label, nothing; empty, 5100
  // "Invalid customization field name"; on an active field, the label of another active field of
  // the table in any letter case, 5100 "Duplicate field name". Stored as given, with the twin.
  HRESULT put_UserLabel(BSTR newVal) override;
  HRESULT get_TableName(BSTR* pVal) override;
  HRESULT get_EditStyle(BSTR* pVal) override;
  HRESULT put_EditStyle(BSTR newVal) override;
  HRESULT get_IsSystem(VARIANT_BOOL* pVal) override;
  HRESULT put_IsSystem(VARIANT_BOOL newVal) override;
  HRESULT get_IsCanFilter(VARIANT_BOOL* pVal) override;
  HRESULT put_IsCanFilter(VARIANT_BOOL newVal) override;
  HRESULT get_IsKey(VARIANT_BOOL* pVal) override;
  HRESULT put_IsKey(VARIANT_BOOL newVal) override;
  HRESULT get_KeyOrder(LONG* pVal) override;
  HRESULT put_KeyOrder(LONG newVal) override;
  HRESULT get_IsActive(VARIANT_BOOL* pVal) override;
  // Activating a REQ field adds its column to requirement type 0, any other activates the twin.
  // Deactivating a user field resets it (label back to the column name, user type "char", no
  // list, ...) and takes a REQ column out of every requirement type, or deactivates the twin.
  // E_FAIL for REQ when the types section is not available.
  HRESULT put_IsActive(VARIANT_BOOL newVal) override;
  HRESULT get_IsEdit(VARIANT_BOOL* pVal) override;
  HRESULT put_IsEdit(VARIANT_BOOL newVal) override;
  HRESULT get_IsHistory(VARIANT_BOOL* pVal) override;
  HRESULT put_IsHistory(VARIANT_BOOL newVal) override;
  HRESULT get_IsMail(VARIANT_BOOL* pVal) override;
  // BG_TO_MAIL refuses a non-zero value (1002).
  HRESULT put_IsMail(VARIANT_BOOL newVal) override;
  HRESULT get_IsVerify(VARIANT_BOOL* pVal) override;
  HRESULT put_IsVerify(VARIANT_BOOL newVal) override;
  HRESULT get_IsByCode(VARIANT_BOOL* pVal) override;
  HRESULT put_IsByCode(VARIANT_BOOL newVal) override;
  HRESULT get_IsRequired(VARIANT_BOOL* pVal) override;
  HRESULT put_IsRequired(VARIANT_BOOL newVal) override;
  HRESULT get_UserColumnType(BSTR* pVal) override;
  HRESULT put_UserColumnType(BSTR newVal) override;
  HRESULT get_IsKeepValue(VARIANT_BOOL* pVal) override;
  HRESULT put_IsKeepValue(VARIANT_BOOL newVal) override;
  HRESULT get_IsCustomizable(VARIANT_BOOL* pVal) override;
  HRESULT put_IsCustomizable(VARIANT_BOOL newVal) override;
  HRESULT get_FieldSize(LONG* pVal) override;
  // A stored field keeps its memo nature (1076). A field with a list must still find it. The twin
  // gets the size and only then is the field marked updated; a failing root or twin puts the old
  // size back.
  HRESULT put_FieldSize(LONG newVal) override;
  HRESULT get_ColumnName(BSTR* pVal) override;
  HRESULT get_ColumnType(BSTR* pVal) override;
  // A stored field keeps its memo nature (1076); otherwise a text setter with the twin.
  HRESULT put_ColumnType(BSTR newVal) override;
  HRESULT get_EditMask(BSTR* pVal) override;
  HRESULT put_EditMask(BSTR newVal) override;
  // The list of the customization that holds the root node, else the list last put; null
  // without a root id.
  HRESULT get_List(IDispatch** pVal) override;
  // The list's root node id becomes the root id (null: no root id); an id below -1000 (a list of
  // another project) fails with 1002.
  HRESULT put_List(IDispatch* newVal) override;
  HRESULT get_RootId(VARIANT* pVal) override;
  HRESULT put_RootId(VARIANT newVal) override;
  // The KxAPI_DATATYPES value of the user column type (or column type), the root id and the
  // edit style; 1002 for an unknown type text.
  HRESULT get_Type(LONG* pVal) override;
  // Sets the user column type, edit style, grouping and sanitization the type stands for; the
  // memo nature cannot change (1076); 5105 for an unknown type.
  HRESULT put_Type(LONG newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  HRESULT get_GrantModifyMask(LONG* pVal) override;
  HRESULT put_GrantModifyMask(LONG newVal) override;
  HRESULT get_OwnerSensibleMask(LONG* pVal) override;
  HRESULT put_OwnerSensibleMask(LONG newVal) override;
  HRESULT get_IsVisibleInNewBug(LONG* pVal) override;
  HRESULT put_IsVisibleInNewBug(LONG newVal) override;
  HRESULT get_IsTransitionLogic(VARIANT_BOOL* pVal) override;
  HRESULT put_IsTransitionLogic(VARIANT_BOOL newVal) override;
  HRESULT get_DefaultValue(BSTR* pVal) override;
  HRESULT put_DefaultValue(BSTR newVal) override;
  HRESULT get_IsToSum(VARIANT_BOOL* pVal) override;
  HRESULT put_IsToSum(VARIANT_BOOL newVal) override;
  HRESULT get_VisibleForGroups(LONG* pVal) override;
  HRESULT put_VisibleForGroups(LONG newVal) override;
  HRESULT get_VersionControl(VARIANT_BOOL* pVal) override;
  HRESULT put_VersionControl(VARIANT_BOOL newVal) override;
  HRESULT get_NewCreated(VARIANT_BOOL* pVal) override;
  HRESULT put_NewCreated(VARIANT_BOOL newVal) override;

  // ---- ICustomizationField2 ----
  // Group: a group id, a group name or a group object; 5100 "Failed to find user group." when it
  // cannot be resolved. No twin.
  HRESULT get_GrantModifyForGroup(VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_GrantModifyForGroup(VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_AuthorizedModifyForGroups(IList** pVal) override;
  HRESULT get_OwnerSensibleForGroup(VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_OwnerSensibleForGroup(VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_AuthorizedOwnerSensibleForGroups(IList** pVal) override;
  HRESULT get_VisibleInNewBugForGroup(VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_VisibleInNewBugForGroup(VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_AuthorizedVisibleInNewBugForGroups(IList** pVal) override;
  HRESULT get_VisibleForGroup(VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_VisibleForGroup(VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_AuthorizedVisibleForGroups(IList** pVal) override;
  HRESULT get_IsCanGroup(VARIANT_BOOL* pVal) override;
  HRESULT put_IsCanGroup(VARIANT_BOOL newVal) override;
  HRESULT get_AuditUpdate(VARIANT_BOOL* pVal) override;
  HRESULT put_AuditUpdate(VARIANT_BOOL newVal) override;
  HRESULT get_IsSearchable(VARIANT_BOOL* pVal) override;
  HRESULT put_IsSearchable(VARIANT_BOOL newVal) override;
  // A string or memo field without a reference table, in a project that supports text search,
  // of a table whose texts are searchable.
  HRESULT get_CanMakeSearchable(VARIANT_BOOL* pVal) override;
  HRESULT get_IsVirtual(VARIANT_BOOL* pVal) override;
  HRESULT get_IsMultiValue(VARIANT_BOOL* pVal) override;
  // TRUE needs CanMakeMultiValue (else 5210). On: a size below 255 becomes 255; either way the
  // transition logic becomes the opposite.
  HRESULT put_IsMultiValue(VARIANT_BOOL newVal) override;
  // An active user field of a tree, cycle, host, test-set folder, requirement, application,
  // change, test-class, resource or component type.
  HRESULT get_CanMakeMultiValue(VARIANT_BOOL* pVal) override;

  // ---- ICustomizationField3 to ICustomizationField7 ----
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_IsCrossSubtype(VARIANT_BOOL* pVal) override;
  HRESULT get_IsSupportsHistory(VARIANT_BOOL* pVal) override;
  HRESULT get_IsSupportsRequired(VARIANT_BOOL* pVal) override;
  HRESULT GetReferenceTable(BSTR* pVal) override;
  HRESULT get_IsTransient(VARIANT_BOOL* pVal) override;
  HRESULT get_OutputSanitizationType(BSTR* pVal) override;
  // Lower-cased; "none", "text" or "html" (else 5105); other than "none" only on a string or
  // memo field (5100).
  HRESULT put_OutputSanitizationType(BSTR newVal) override;
  HRESULT get_IsSupportDataHiding(VARIANT_BOOL* pVal) override;

 protected:
  CCustomizationField() = default;
  ~CCustomizationField();

 private:
  typedef CComCritSecLock<CComAutoCriticalSection> ValuesGuard;
  typedef HRESULT (ICustomizationField2::*FlagPut)(VARIANT_BOOL);
  typedef HRESULT (ICustomizationField2::*TextPut)(BSTR);
  typedef HRESULT (ICustomizationField2::*LongPut)(LONG);

  HRESULT GetFlag(const char* method, bool State::*flag, VARIANT_BOOL* out);
  HRESULT GetText(const char* method, CBstr State::*text, BSTR* out);
  HRESULT GetLong(const char* method, LONG State::*value, LONG* out);
  // The common setters: an equal value changes nothing; another is stored, the field marked
  // updated and the same put repeated on the twin (none when twinPut is null). Texts compare
  // without regard to case.
  HRESULT PutFlag(const char* method, bool State::*flag, VARIANT_BOOL value, FlagPut twinPut);
  HRESULT PutText(const char* method, CBstr State::*text, BSTR value, TextPut twinPut);
  HRESULT PutLong(const char* method, LONG State::*value, LONG newValue, LongPut twinPut);
  // The first 32 groups of a mask as a number, and its put.
  HRESULT GetMaskNumber(const char* method, CBstr State::*mask, LONG* out);
  HRESULT PutMaskNumber(const char* method, CBstr State::*mask, LONG number);
  // A mask text through ICustomizationFieldInternal.
  HRESULT PutMaskText(const char* method, CBstr State::*mask, BSTR text);
  // One group's bit of a mask, and the mask's groups as a list.
  HRESULT GetGroupBit(const char* method, CBstr State::*mask, const VARIANT& group, VARIANT_BOOL* out);
  HRESULT PutGroupBit(const char* method, CBstr State::*mask, const VARIANT& group, VARIANT_BOOL value);
  HRESULT GetMaskGroups(const char* method, CBstr State::*mask, IList** out);
  // The new-defect mask with its first-read rule (GetVisibleInNewBugMask), without a boundary.
  HRESULT VisibleInNewBugMask(CBstr& mask);
  // A mask's current text, the new-defect mask through its first-read rule; and, before a write,
  // that rule run first, so a write changes the mask as clients read it.
  HRESULT ReadMask(CBstr State::*mask, CBstr& text);
  HRESULT PrepareMaskWrite(CBstr State::*mask);

  // The customization root by the field's project key.
  HRESULT Customization(CComPtr<ICustomization>& customization);
  // The customization's fields section.
  HRESULT FieldsSection(CComPtr<ICustomizationFields>& fields);
  // Runs put on the step twin when the field has one and it exists; the root's or the put's
  // failure is returned.
  template <class Put>
  HRESULT OnTwin(Put&& put);
  // The field type (get_Type) without a boundary.
  HRESULT ComputeType(LONG& type);
  // Whether another active field of the table carries the label (any letter case).
  HRESULT IsLabelTaken(const CBstr& label, bool& taken);
  // The REQ column's membership of the requirement types: add to type 0, or take out of all.
  HRESULT ChangeRequirementTypes(bool add);
  // A deactivated user field goes back to a plain string field labelled by its column.
  void ResetDeactivatedLocked();
  // The list of the customization whose nodes hold the root id; null when none.
  HRESULT FindListOfRoot(LONG rootId, CComPtr<IDispatch>& list);

  std::shared_ptr<CComAutoCriticalSection> lock_;
  State state_;              // under *lock_
  CComPtr<IDispatch> list_;  // under *lock_: the list last put, handed back when no list holds the root
};

namespace Global {

// The fields section's maker of a field: CCustomizationField::Create.
[[nodiscard]] HRESULT MakeCustomizationField(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                             const CCustomizationField::State& state,
                                             std::shared_ptr<CComAutoCriticalSection> lock,
                                             CComPtr<CCustomizationField>& field);

}  // namespace Global
