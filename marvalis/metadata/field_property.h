// CFieldProperty (coclass FieldProperty): one field's system-field columns for clients, converted
// to texts, numbers and flags, and the answers that depend on the logged-in user (visibility,
// modify permission). Every column is read through CSystemFields::GetFieldProperty, so client
// extensions take part; answers are read fresh on each call, only the required-by-type answer is
// stored.
//
// Conversions: a text is the column's value; a number the value read as a decimal number (0 when
// empty or not a number); a flag is true for "Y" in any letter case and false for anything else.
//
// The object keeps a copy of the server link it was made with and reaches the project's system
// fields through it at each call (project_system_fields.h); a member fails with that lookup's error
// once the project is gone. Members may be called from any thread.
#pragma once

#include <atomic>

#include "connection/kx_base.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata_field_objects.h"

class CFieldProperty : public KxSupportErrorInfoOf<CFieldProperty>,
                       public IDispatchImpl<IFieldProperty7>,
                       public _IFieldPropertyInt_,
                       public CComObjectRootEx<CComMultiThreadModel>,
                       public CKxBase {
  KX_COCLASS(CFieldProperty, FieldProperty)

  // Binds the object before it is handed out: the link is copied, the name kept without the white
  // space at both ends.
  void Init(const CRemApiLinkXPtr& link, const CBstr& field, bool relatedFields);
  const CBstr& FieldName() const { return field_; }

  // IFieldProperty
  HRESULT get_UserLabel(BSTR* value) override;
  HRESULT get_DBTableName(BSTR* value) override;
  HRESULT get_DBColumnName(BSTR* value) override;
  HRESULT get_DBColumnType(BSTR* value) override;
  HRESULT get_EditStyle(BSTR* value) override;
  HRESULT get_EditMask(BSTR* value) override;
  HRESULT get_KeyOrder(LONG* value) override;
  HRESULT get_IsSystem(VARIANT_BOOL* value) override;
  HRESULT get_IsCanFilter(VARIANT_BOOL* value) override;
  HRESULT get_IsKey(VARIANT_BOOL* value) override;
  HRESULT get_IsEdit(VARIANT_BOOL* value) override;
  HRESULT get_IsHistory(VARIANT_BOOL* value) override;
  HRESULT get_IsMail(VARIANT_BOOL* value) override;
  HRESULT get_IsVerify(VARIANT_BOOL* value) override;
  HRESULT get_IsByCode(VARIANT_BOOL* value) override;
  // False unless SF_IS_REQUIRED is "Y"; in a related-fields list also false for the fields of the
  // related test, configuration, scope-item and KPI tables.
  HRESULT get_IsRequired(VARIANT_BOOL* value) override;
  // CSystemFields::GetFieldRoot on the system fields' own link.
  HRESULT get_Root(IDispatch** root) override;
  HRESULT get_UserColumnType(BSTR* value) override;
  HRESULT get_IsKeepValue(VARIANT_BOOL* value) override;
  HRESULT get_IsCustomizable(VARIANT_BOOL* value) override;
  HRESULT get_FieldSize(LONG* value) override;
  // SF_IS_ACTIVE is "Y" and the field is visible to the user.
  HRESULT get_IsActive(VARIANT_BOOL* value) override;
  // The SF_IS_VISIBLE_IN_NEW_BUG mask meets the user's group mask.
  HRESULT get_IsVisibleInNewBug(VARIANT_BOOL* value) override;
  // False for a read-only field and for a related-table field of a related-fields list; else the
  // SF_GRANT_MODIFY mask meets the user's groups, or the login is a system user's, or the
  // SF_OWNER_SENSIBLE mask meets the user's groups.
  HRESULT get_IsModify(VARIANT_BOOL* value) override;
  HRESULT get_IsToSum(VARIANT_BOOL* value) override;
  // IFieldProperty2
  HRESULT get_IsVersionControl(VARIANT_BOOL* value) override;
  HRESULT get_ReferencedTable(BSTR* value) override;
  HRESULT get_IsCanGroup(VARIANT_BOOL* value) override;
  // An empty SF_IS_VISIBLE_FOR_GROUPS mask, or one that meets the user's group mask.
  HRESULT get_IsVisible(VARIANT_BOOL* value) override;
  // CSystemFields::IsReadOnlyField with the key flag considered.
  HRESULT get_ReadOnly(VARIANT_BOOL* value) override;
  // IFieldProperty3
  HRESULT get_IsSearchable(VARIANT_BOOL* value) override;
  HRESULT get_IsMultiValue(VARIANT_BOOL* value) override;
  HRESULT get_ReferencedIdColumn(BSTR* value) override;
  HRESULT get_ReferencedNameColumn(BSTR* value) override;
  // IFieldProperty4
  // The stored answer when one was set, else IsRequired.
  HRESULT GetRequiredByType(VARIANT_BOOL* value) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* value) override;
  // IFieldProperty5 to IFieldProperty7
  HRESULT get_IsSupportsHistory(VARIANT_BOOL* value) override;
  HRESULT get_IsSupportsRequired(VARIANT_BOOL* value) override;
  HRESULT get_IsCrossSubtype(VARIANT_BOOL* value) override;
  HRESULT get_IsVirtual(VARIANT_BOOL* value) override;
  HRESULT get_IsTransient(VARIANT_BOOL* value) override;

  // _IFieldPropertyInt_: VARIANT_TRUE stores required, anything else not required.
  HRESULT SetRequiredByType(VARIANT_BOOL required) override;

 private:
  enum RequiredByType : LONG { kUnset = 0, kRequired = 1, kNotRequired = 2 };

  HRESULT Text(const char* method, const WCHAR* column, BSTR* value);
  HRESULT Number(const char* method, const WCHAR* column, LONG* value);
  HRESULT Flag(const char* method, const WCHAR* column, VARIANT_BOOL* value);
  // The column's value through the project's system fields; raises their lookup's failure.
  CBstr Column(const WCHAR* column);
  bool IsRequiredAnswer();
  bool IsVisibleAnswer();
  bool IsReadOnlyAnswer();
  bool IsModifyAnswer();
  // The user's group mask; raises "Project is not connected." without a user session.
  CBstr UserGroups() const;

  CBstr field_;
  bool relatedFields_ = false;
  std::atomic<LONG> requiredByType_{kUnset};
};

namespace Global {

// A new property object for the field, one reference for the caller; E_POINTER for a null out.
HRESULT CreateFieldProperty(const CRemApiLinkXPtr& link, const CBstr& field, bool relatedFields,
                            IFieldProperty2** property);

}  // namespace Global
