/*
 * Holds the type id, table, column and required flag of one typed field, together with a cached
 * pointer to the customization field they name. The data comes in through LoadRow, InitializeFor
 * or InitializeCopy, which the interface methods call after turning null strings into empty ones.
 * The updated flag is set by the two initializers and put_IsRequired, cleared by LoadRow, and
 * decides whether AddChangesRecord writes a row. The customization is asked while lock_ is free,
 * because std::mutex is not recursive and a call coming back to this object would lock it twice.
 */
#include "customization/typed_field.h"

#include "customization/customization_fields_access.h"
#include "kx/com/combstr.h"
#include "customization/project_customization.h"
#include "customization/type_records.h"
#include "kx/text.h"
#include "runtime/com/method_boundary.h"

namespace {

typedef std::lock_guard<std::mutex> Guard;

// The 1-based position of a column in the column record; 0 when absent.
int PositionOf(const CSectionRecord& columns, const WCHAR* name) {
  for (int i = 1; i <= columns.Count(); ++i) {
    // Column names are matched without regard to case.
    if (lstrcmpiW(columns.NameAt(i).GetString(), name) == 0) return i;
  }
  return 0;
}

// Joins the two records by position: if name is the second column, the result is the row's second
// value, whatever the row calls that item. An absent column or value gives an empty string.
CBstr ValueOf(const CSectionRecord& columns, const CSectionRecord& row, const WCHAR* name) {
  const int position = PositionOf(columns, name);
  const WCHAR* value = position > 0 ? row.ValueAt(position) : nullptr;
  return CBstr(value ? value : u"");
}

// One column name containing "ESTF_" is enough to make LoadRow read the whole row as a subtype's
// field.
bool HasSubtypeColumns(const CSectionRecord& columns) {
  for (int i = 1; i <= columns.Count(); ++i) {
    const WCHAR* name = columns.NameAt(i).GetString();
    if (name && wcsstr(name, u"ESTF_")) return true;
  }
  return false;
}

}  // namespace

HRESULT CCustomizationTypedField::Create(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                         CComPtr<CCustomizationTypedField>& field) {
  field = nullptr;
  CComPtr<CCustomizationTypedField> made;
  const HRESULT hr = KxCreate<CCustomizationTypedField>(&made);
  if (FAILED(hr)) return hr;
  field = made;
  // The binding supplies the project key that LookUpField and TypesOfProject use, so it has to
  // precede any load.
  made->BindCustomization(link, projectKey);
  return S_OK;
}

// Gives null when the project has no fields section; the typed field can still be loaded then, but
// get_Field fails.
CComPtr<IDispatch> CCustomizationTypedField::LookUpField(const CBstr& table, const CBstr& column) {
  CComPtr<ICustomizationFields> fields;
  if (!Global::FindCustomizationFields(ProjectKey(), fields)) return nullptr;
  return Global::CustomizationField(fields, table, column);
}

// Reads everything into locals first and stores it under one lock at the end, so other threads see
// the old row or the new one, and an exception from the lookup leaves the object unchanged.
HRESULT CCustomizationTypedField::LoadRow(const CSectionRecord& columns, const CSectionRecord& row) {
  LONG id = 0;
  bool required = false;
  CBstr typeId, table, column;
  if (HasSubtypeColumns(columns)) {
    // These rows supply neither an id nor a required flag, so the id stays 0 and required stays
    // false.
    typeId = ValueOf(columns, row, u"ESTF_SUBTYPE_ID");
    table = ValueOf(columns, row, u"ESTF_ENTITY_TABLE_NAME");
    column = ValueOf(columns, row, u"ESTF_SF_COLUMN_NAME");
  } else {
    // _wtol gives 0 for an empty or non-numeric text, so a missing RTF_ID column also means id 0.
    id = _wtol(ValueOf(columns, row, u"RTF_ID").GetString());
    typeId = ValueOf(columns, row, u"RTF_TYPE_ID");
    table = ValueOf(columns, row, u"RTF_SF_TABLE_NAME");
    column = ValueOf(columns, row, u"RTF_SF_COLUMN_NAME");
    required = Global::IsFlagSet(ValueOf(columns, row, u"RTF_IS_REQUIRED").GetString());
  }
  CComPtr<IDispatch> field = LookUpField(table, column);
  Guard guard(lock_);
  id_ = id;
  typeId_ = typeId;
  table_ = table;
  column_ = column;
  required_ = required;
  field_ = field;
  // The row has just been read and is no change, so AddChangesRecord skips it until something is
  // edited.
  updated_ = false;
  return S_OK;
}

// The id and the required flag keep their present values, which are 0 and false on a new object.
HRESULT CCustomizationTypedField::InitializeFor(const CBstr& typeId, const CBstr& table, const CBstr& column) {
  CComPtr<IDispatch> field = LookUpField(table, column);
  Guard guard(lock_);
  typeId_ = typeId;
  table_ = table;
  column_ = column;
  field_ = field;
  updated_ = true;
  return S_OK;
}

HRESULT CCustomizationTypedField::InitializeCopy(CCustomizationTypedField& source, const CBstr& typeId) {
  CBstr table, column;
  CComPtr<IDispatch> field;
  bool required = false;
  {
    // The source's lock is released before this object's is taken. Two objects copying from each
    // other therefore cannot deadlock, and copying an object onto itself does not lock the same
    // mutex twice.
    Guard guard(source.lock_);
    table = source.table_;
    column = source.column_;
    field = source.field_;
    required = source.required_;
  }
  Guard guard(lock_);
  // The source's id is not taken over: the copy keeps its own, 0 for a new object.
  typeId_ = typeId;
  table_ = table;
  column_ = column;
  field_ = field;
  required_ = required;
  updated_ = true;
  return S_OK;
}

CBstr CCustomizationTypedField::ColumnName() {
  Guard guard(lock_);
  return column_;
}

CBstr CCustomizationTypedField::TableName() {
  Guard guard(lock_);
  return table_;
}

LONG CCustomizationTypedField::Id() {
  Guard guard(lock_);
  return id_;
}

bool CCustomizationTypedField::IsUpdated() {
  Guard guard(lock_);
  return updated_;
}

// Writing leaves the updated flag set, so a second call writes the same row again.
void CCustomizationTypedField::AddChangesRecord(CChangesTextWriter& writer) {
  Guard guard(lock_);
  if (!updated_) return;
  writer.AddLong(u"RTF_ID", id_);
  writer.Add(u"RTF_TYPE_ID", typeId_.GetString());
  writer.Add(u"RTF_SF_TABLE_NAME", table_.GetString());
  writer.Add(u"RTF_SF_COLUMN_NAME", column_.GetString());
  writer.AddFlag(u"RTF_IS_REQUIRED", required_);
  writer.EndRecord();
}

// Replaces just the cached pointer. The updated flag stays as it is, since looking the field up
// again is no edit. If the lookup throws, the old pointer remains.
void CCustomizationTypedField::Refresh() {
  CBstr table, column;
  {
    Guard guard(lock_);
    table = table_;
    column = column_;
  }
  CComPtr<IDispatch> field = LookUpField(table, column);
  Guard guard(lock_);
  field_ = field;
}

// The types section is reached through ICustomization3, so a customization that does not answer
// that interface fails here with the error of the query.
HRESULT CCustomizationTypedField::TypesOfProject(CComPtr<ICustomizationTypes>& types) {
  CComPtr<ICustomization> customization;
  HRESULT hr = Global::CustomizationOfProject(ProjectKey(), customization);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomization3> latest;
  hr = customization.QueryInterface(&latest);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> section;
  hr = latest->get_Types(&section);
  if (FAILED(hr)) return hr;
  if (!section) return E_FAIL;
  return section.QueryInterface(&types);
}

HRESULT CCustomizationTypedField::get_Field(IDispatch** field) {
  return KxMethod(this, "get_Field", [&]() -> HRESULT {
    if (!field) return E_POINTER;
    Guard guard(lock_);
    *field = nullptr;
    // The pointer is null before the first load or when the lookup found no field.
    if (!field_) return E_FAIL;
    return field_.CopyTo(field);
  });
}

HRESULT CCustomizationTypedField::get_Type(ICustomizationType** type) {
  return KxMethod(this, "get_Type", [&]() -> HRESULT {
    if (!type) return E_POINTER;
    *type = nullptr;
    CComPtr<ICustomizationTypes> types;
    HRESULT hr = TypesOfProject(types);
    if (FAILED(hr)) return hr;
    CBstr typeId;
    {
      Guard guard(lock_);
      typeId = typeId_;
    }
    // The type id is kept as text and converted here: "12" asks for type 12, and a text that is no
    // number asks for 0.
    return types->GetEntityCustomizationType(0, _wtol(typeId.GetString()), type);
  });
}

HRESULT CCustomizationTypedField::get_IsRequired(VARIANT_BOOL* required) {
  return KxMethod(this, "get_IsRequired", [&]() -> HRESULT {
    if (!required) return E_POINTER;
    Guard guard(lock_);
    *required = required_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationTypedField::put_IsRequired(VARIANT_BOOL required) {
  return KxMethod(this, "put_IsRequired", [&]() -> HRESULT {
    Guard guard(lock_);
    // VARIANT_TRUE is -1, so a caller passing 1 stores false.
    required_ = required == VARIANT_TRUE;
    // Marked even when the value is the same as before.
    updated_ = true;
    return S_OK;
  });
}

HRESULT CCustomizationTypedField::get_EntitySubtype(ICustomizationSubtype** subtype) {
  return KxMethod(this, "get_EntitySubtype", [&]() -> HRESULT {
    if (!subtype) return E_POINTER;
    *subtype = nullptr;
    CComPtr<ICustomizationTypes> types;
    HRESULT hr = TypesOfProject(types);
    if (FAILED(hr)) return hr;
    // The strings are copied under the lock and used after it, so the types section is called
    // without it.
    CComBSTR table, typeId;
    {
      Guard guard(lock_);
      table = table_.GetString();
      typeId = typeId_.GetString();
    }
    return types->GetEntityCustomizationSubtype(table, typeId, subtype);
  });
}

HRESULT CCustomizationTypedField::GetChangesText(BSTR* text) {
  return KxMethod(this, "GetChangesText", [&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = nullptr;
    CChangesTextWriter writer;
    AddChangesRecord(writer);
    // A field that is not updated has no row: the call succeeds and the text stays null.
    if (writer.Empty()) return S_OK;
    *text = SysAllocString(writer.Text().GetString());
    return *text ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CCustomizationTypedField::InitializeAsCopy(ICustomizationTypedField* source, BSTR typeId) {
  return KxMethod(this, "InitializeAsCopy", [&]() -> HRESULT {
    // InitializeCopy reads the private members of the source, so another implementation of the
    // interface is refused, as is null.
    CCustomizationTypedField* own = source ? dynamic_cast<CCustomizationTypedField*>(source) : nullptr;
    if (!own) return E_INVALIDARG;
    return InitializeCopy(*own, CBstr(typeId ? typeId : u""));
  });
}

HRESULT CCustomizationTypedField::InitializeForColumn(BSTR typeId, BSTR tableName, BSTR columnName) {
  return KxMethod(this, "InitializeForColumn", [&]() -> HRESULT {
    return InitializeFor(CBstr(typeId ? typeId : u""), CBstr(tableName ? tableName : u""),
                         CBstr(columnName ? columnName : u""));
  });
}

// Rebuilds the column record from the joined names so that LoadRow can serve both callers. With
// the columns "RTF_ID:RTF_TYPE_ID" and a row holding 12 and 7, the id becomes 12 and the type id
// "7".
HRESULT CCustomizationTypedField::LoadFromRecord(VARIANT record, BSTR columns) {
  return KxMethod(this, "LoadFromRecord", [&]() -> HRESULT {
    CSectionRecord row;
    HRESULT hr = Global::RecordOfVariant(record, row);
    if (FAILED(hr)) return hr;
    // The column record of the ":"-joined names.
    CSectionRecord columnRecord;
    const WCHAR* start = columns ? columns : u"";
    for (const WCHAR* c = start;; ++c) {
      // The terminator ends a name just as ":" does, so the last name is added before the loop
      // stops. Two colons in a row add an empty name, which keeps the later positions right.
      if (*c == u':' || *c == 0) {
        columnRecord.Add(CBstr(start, static_cast<int>(c - start)).GetString(), u"");
        if (*c == 0) break;
        start = c + 1;
      }
    }
    return LoadRow(columnRecord, row);
  });
}

HRESULT CCustomizationTypedField::GetID(LONG* id) {
  if (!id) return E_POINTER;
  *id = Id();
  return S_OK;
}

HRESULT CCustomizationTypedField::RefreshField() {
  return KxMethod(this, "RefreshField", [&]() -> HRESULT {
    Refresh();
    return S_OK;
  });
}
