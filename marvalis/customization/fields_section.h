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
#include <mutex>
#include <utility>
#include <vector>

#include "customization/by_code_values.h"
#include "customization/snapshot_section.h"
#include "customization_fields.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CCustomizationField;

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

  // Per table (in map order) the values of its fields (in column order): for each field the
  // texts of the given changes-record items (Global::FieldItemIndex; -1 gives an empty text).
  // Read in one go under the section's lock, so they come from one whole load.
  typedef std::vector<std::pair<CBstr, std::vector<std::vector<CBstr>>>> DefinitionTables;
  HRESULT ReadDefinitions(const std::vector<int>& items, DefinitionTables& tables);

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
  struct NewFieldDefaults;

  HRESULT ParseInto(const WCHAR* text);
  // The field of the table and column in the current snapshot, or null.
  CComPtr<CCustomizationField> Find(const WCHAR* table, const WCHAR* column);
  bool AnyUpdated(const CFieldsSnapshot& snapshot);
  // The mask of all the customization's groups, for new-defect masks not yet computed; "0" when
  // the root or its groups cannot be reached. Asks the root: never under the section's lock.
  CBstr AllGroupsMaskOrZero();

  // ValueToCode's pass over the extension handlers: answered is set when one answered (1001).
  HRESULT CallHandlersForValueToCode(BSTR table, BSTR nameColumn, const VARIANT& value, bool& answered,
                                     LONG& code);

  // AddActiveField and AddActiveMemoField.
  HRESULT AddUserField(bool memo, const CBstr& table, IDispatch** field);
  HRESULT DefaultsOf(ICustomization* customization, const CBstr& table, NewFieldDefaults& defaults);
  // Gives a taken or created field of the table its default label (when asked), masks and
  // support flags, and drops the table's cached field list of the system fields.
  HRESULT ApplyDefaults(CCustomizationField* field, const NewFieldDefaults& defaults, bool label);
  HRESULT CreateUserField(const CBstr& prefix, LONG number, const CBstr& table, bool memo, bool templateProject,
                          const NewFieldDefaults& defaults, CComPtr<CCustomizationField>& field);
  // Puts the field into the requirement types (add) or takes it out of all of them.
  HRESULT RequirementTypesChange(ICustomization* customization, const CBstr& column, bool add);
  // Publishes a copy of the current snapshot with the field put in (an existing column is kept)
  // or, when remove, taken out.
  void Publish(const CComPtr<CCustomizationField>& field, bool remove);
  // The kept answer whether the project is a template project; a failing question is asked
  // again on the next call.
  HRESULT IsTemplateProject(bool& isTemplate);
  // The active labels of the table's other fields.
  std::vector<CBstr> ActiveLabels(const CBstr& table);

  enum class TemplateAnswer { kNotAsked, kYes, kNo };
  TemplateAnswer templateAnswer_ = TemplateAnswer::kNotAsked;  // under the section's lock
  // One add or removal at a time: the look at the table and the publication belong together.
  // Held while calling the root and the field setters, so never taken under the section's lock
  // or by anything the root calls.
  std::mutex addLock_;
};

namespace Global {

// The fields section alone, for the fixtures and benchmarks that make it without a root.
HRESULT MakeFieldsSection(IUnknown** object, CCustomizationSection** section);

}  // namespace Global
