// CCustomizationFields (coclass CustomizationFields): the customization's "Fields" section, the
// definition of every column of every entity table, one CCustomizationField per column, kept by
// table and column name (both without regard to case, in that order). It also holds the
// code-to-value tables of the by-code fields ("GetByCodeValue"), creates the user-defined and the
// transient fields, and hands every field's definition values to the project's system fields.
//
// Threads: the field map and the by-code values are one snapshot (snapshot_section.h). A load
// reads the rows and the by-code answer into a new snapshot and swaps it in only when both
// succeeded, so a failed load leaves the fields and the values that were there. The section's
// lock also guards the values of its field objects: the fields share it (SharedLock) and take it
// in their setters, and the definitions read and the changes text read every value of the
// snapshot under it in one go. The lock is a leaf: it is never held while calling the root,
// another section, an extension handler or the server (a step twin is reached through the root).
#pragma once

#include <map>
#include <memory>

#include "customization/by_code_values.h"
#include "customization/snapshot_section.h"
#include "customization_fields.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CCustomizationField;
class CFieldDefinitionValues;

// One load of the section: the fields by table and column, and the by-code values. The maps of
// a published snapshot are never changed; adding or removing a field publishes a changed copy.
struct CFieldsSnapshot {
  typedef std::map<CBstr, CComPtr<CCustomizationField>, CBstrLessNoCase> ColumnMap;
  typedef std::map<CBstr, ColumnMap, CBstrLessNoCase> TableMap;

  TableMap tables;
  std::shared_ptr<const CByCodeValues> byCode = std::make_shared<const CByCodeValues>();
};

class CCustomizationFields : public IDispatchImpl<ICustomizationFields3>,
                             public IByCodeCustomization,
                             public ICustomizationFieldsInternal,
                             public KxSupportErrorInfoOf<CCustomizationFields>,
                             public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CCustomizationFields>,
                             public CSnapshotSection<CFieldsSnapshot> {
  KX_COCLASS(CCustomizationFields, CustomizationFields)

  CCustomizationFields();

  // ---- The section contract (the record item is "Fields") ----
  using CSnapshotSection::LoadSection;
  // A VT_BSTR section text is loaded; any other type is E_INVALIDARG.
  [[nodiscard]] HRESULT LoadSection(const VARIANT& section);
  // Reads the rows (the column record gives each column's 1-based position), then asks
  // "GetByCodeValue" for the reference tables the rows name (also when there are none) and
  // swaps the new fields, values and digest in. E_INVALIDARG for a text without a record; 5000
  // when the by-code call fails. A failure leaves the section as it was.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;
  // One record of the 43 items per updated field, tables and columns in map order.
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;

  // The lock the section's field objects share with it.
  std::shared_ptr<CComAutoCriticalSection> SharedLock() const;

  // Every field's system-field definition values (CSystemFields::Columns order), tables and
  // columns in map order, read in one go under the lock: one whole load.
  HRESULT ReadDefinitions(std::vector<std::pair<CBstr, std::vector<CFieldDefinitionValues>>>& tables);

  // ---- ICustomizationFields ----
  HRESULT get_Field(BSTR TableName, BSTR FieldName, IDispatch** pVal) override;
  HRESULT get_Fields(BSTR TableName, IList** pVal) override;
  HRESULT AddActiveField(BSTR TableName, IDispatch** pVal) override;
  HRESULT get_FieldExists(BSTR TableName, BSTR FieldName, VARIANT_BOOL* pVal) override;
  // ---- ICustomizationFields2 ----
  HRESULT AddActiveMemoField(BSTR TableName, IDispatch** pVal) override;
  HRESULT GetFieldsDigestPublic(BSTR* pVal) override;
  // ---- ICustomizationFields3 ----
  HRESULT AddTransientField(BSTR TableName, BSTR FieldName, BSTR UserLabel, IDispatch** pVal) override;
  HRESULT RemoveTransientField(BSTR TableName, BSTR FieldName) override;

  // ---- IByCodeCustomization ----
  // E_FAIL when the table, the column or the code has no entry.
  HRESULT CodeToValue(BSTR ReferenceTable, BSTR NameColumn, LONG Code, VARIANT* Value) override;
  // The extension handlers first (1001 answers, 1002 is logged), then the loaded values: an
  // entry whose value has the given VARIANT type and equals it (texts case-sensitively). E_FAIL
  // when none.
  HRESULT ValueToCode(BSTR ReferenceTable, BSTR NameColumn, VARIANT Value, LONG* Code) override;

  // ---- ICustomizationFieldsInternal ----
  HRESULT GetDigest(BSTR* digest) override;

 private:
  HRESULT ParseInto(const WCHAR* text);
  // The field of the table and column in the current snapshot, or null.
  CComPtr<CCustomizationField> Find(const WCHAR* table, const WCHAR* column);
  // AddActiveField and AddActiveMemoField.
  HRESULT AddUserField(bool memo, const WCHAR* table, IDispatch** field);
  // Publishes a copy of the current snapshot with the field put in (or, when remove, taken out).
  void Publish(const CComPtr<CCustomizationField>& field, bool remove);
  // The kept answer whether the project is a template project; a failing question is asked
  // again on the next call.
  HRESULT IsTemplateProject(bool& isTemplate);

  enum class TemplateAnswer { kNotAsked, kYes, kNo };
  TemplateAnswer templateAnswer_ = TemplateAnswer::kNotAsked;  // under the section's lock
};

namespace Global {

// The section table's maker of the fields section.
HRESULT MakeFieldsSection(IUnknown** object, CCustomizationSection** section);

}  // namespace Global
