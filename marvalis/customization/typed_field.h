// CCustomizationTypedField (coclass CustomizationTypedField): one field of a requirement type or of
// an entity's subtype: the customization field it stands for, the id of its type (the decimal
// requirement-type id or the subtype id), its server id and whether it is required. Made by the
// types section's load, by a type's AddField and by a type's copy, never by a client.
//
// Threads: every member takes the object's lock for its own data only; the customization root,
// its fields and its types are asked outside it.
#pragma once

#include <mutex>

#include "customization/customization_base.h"
#include "customization/section_text.h"
#include "customization_types.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"


class CCustomizationTypedField : public IDispatchImpl<ICustomizationTypedField>,
                                 public KxSupportErrorInfoOf<CCustomizationTypedField>,
                                 public CComObjectRootEx<CComMultiThreadModel>,
                                 public CComCoClass<CCustomizationTypedField>,
                                 public ICustomizationTypedFieldInternal,
                                 public CCustomizationBase {
  KX_COCLASS(CCustomizationTypedField, CustomizationTypedField)

  // A new typed field bound to the link and the project key, with one reference for the caller.
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                      CComPtr<CCustomizationTypedField>& field);

  // Reads one row of a typed-field table, by the positions of its columns in the column record.
  // With an "ESTF_" column: ESTF_SUBTYPE_ID, ESTF_ENTITY_TABLE_NAME, ESTF_SF_COLUMN_NAME (a
  // subtype's field); otherwise RTF_ID, RTF_TYPE_ID, RTF_SF_TABLE_NAME, RTF_SF_COLUMN_NAME and
  // RTF_IS_REQUIRED. The customization field is looked up; not updated afterwards.
  [[nodiscard]] HRESULT LoadRow(const CSectionRecord& columns, const CSectionRecord& row);
  // For a table's column with the given type id, marked updated.
  [[nodiscard]] HRESULT InitializeFor(const CBstr& typeId, const CBstr& table, const CBstr& column);
  // As a copy of another: this type id, the other's customization field and required flag;
  // marked updated.
  [[nodiscard]] HRESULT InitializeCopy(CCustomizationTypedField& source, const CBstr& typeId);

  CBstr ColumnName();
  CBstr TableName();
  LONG Id();
  bool IsUpdated();
  // The row of the requirement types' changes text (RTF_...); nothing unless updated.
  void AddChangesRecord(CChangesTextWriter& writer);
  // Looks the customization field up again (the fields changed). Throws what the fields throw.
  void Refresh();

  // ICustomizationTypedField.
  HRESULT get_Field(IDispatch** field) override;
  HRESULT get_Type(ICustomizationType** type) override;
  // Any value other than VARIANT_TRUE stores FALSE; marks the field updated.
  HRESULT get_IsRequired(VARIANT_BOOL* required) override;
  HRESULT put_IsRequired(VARIANT_BOOL required) override;
  HRESULT get_EntitySubtype(ICustomizationSubtype** subtype) override;

  // ICustomizationTypedFieldInternal. The record of LoadFromRecord is a VT_BSTR record text whose
  // items are in the order of the ":"-joined columns.
  HRESULT GetChangesText(BSTR* text) override;
  HRESULT InitializeAsCopy(ICustomizationTypedField* source, BSTR typeId) override;
  HRESULT InitializeForColumn(BSTR typeId, BSTR tableName, BSTR columnName) override;
  HRESULT LoadFromRecord(VARIANT record, BSTR columns) override;
  HRESULT GetID(LONG* id) override;
  HRESULT RefreshField() override;

 private:
  // The customization field of the table's column, or none when the project has no fields
  // section. Throws what the fields throw.
  CComPtr<IDispatch> LookUpField(const CBstr& table, const CBstr& column);
  HRESULT TypesOfProject(CComPtr<ICustomizationTypes>& types);

  std::mutex lock_;
  LONG id_ = 0;
  CBstr typeId_;
  CBstr table_;
  CBstr column_;
  CComPtr<IDispatch> field_;
  bool required_ = false;
  bool updated_ = false;
};
