// The customization root's table getters. They walk the table metadata of the permissions
// section (one row per table, keyed by TB_TABLE_NAME); before that section has read its text they
// answer its missing-section error ("Permissions are not initialized.").
#include <algorithm>
#include <utility>
#include <vector>

#include "customization/customization.h"
#include "customization/permission_checks.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "metadata/table_fields.h"
#include "metadata/table_properties.h"
#include "metadata_tables.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/list_items.h"
#include "runtime/containers/plain_list_maker.h"

namespace {

typedef CustomizationSectionId Id;

// A listed table: its user label and its name. Lists are sorted by label with the case-sensitive
// comparison, and a table is never looked up again by its label, so that two tables with one label
// are both listed.
typedef std::vector<std::pair<CBstr, CBstr>> LabelledTables;

// The tables that count as customizable while their TB_IS_CUSTOMIZABLE is empty.
const WCHAR* const kDefaultCustomizableTables[] = {u"BUG",     u"TEST",     u"STEP",
                                                   u"RUN",     u"REQ",      u"TESTCYCL",
                                                   u"CYCLE",   u"RELEASE_FOLDERS", u"RELEASES",
                                                   u"RELEASE_CYCLES"};

// Case is ignored, so "bug" matches the entry BUG.
bool IsDefaultCustomizable(const WCHAR* table) {
  for (const WCHAR* name : kDefaultCustomizableTables) {
    if (lstrcmpiW(name, table) == 0) return true;
  }
  return false;
}

// A new list of TableProperties objects, in label order.
HRESULT MakeTablesList(LabelledTables& tables, IList** list) {
  // Equal labels fall back to the table name, which makes the order independent of the metadata's:
  // RUN and BUG, both labelled "Item", come out as BUG, then RUN.
  std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) {
    const int byLabel = lstrcmpW(a.first, b.first);
    return byLabel != 0 ? byLabel < 0 : lstrcmpW(a.second, b.second) < 0;
  });
  // The list is built in a local and handed over only when each item has been added, so a failure
  // part way releases it and leaves *list untouched.
  CComPtr<IList> made;
  HRESULT hr = Global::CreatePlainList(&made);
  if (FAILED(hr)) return hr;
  for (const auto& [label, name] : tables) {
    CComPtr<ITableProperties> properties;
    hr = Global::CreateTableProperties(name, label, &properties);
    if (FAILED(hr)) return hr;
    // The variant only borrows the pointer: `properties` owns the reference and releases it at the
    // end of the round, so the variant must not be cleared.
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = properties;
    hr = made->Add(item);
    if (FAILED(hr)) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

}  // namespace

// Hands out shared ownership of constant metadata, so callers can walk it after the critical
// section is released. Pass in an empty pointer: one that is already filled would be kept and
// reported as success if the section gives nothing.
HRESULT CCustomization::PermissionsTableMetadata(std::shared_ptr<const CTableFields>& tables) {
  RootLock guard(lock_);
  IUnknown* object = sections_[static_cast<int>(Id::kPermissions)].object;
  CComPtr<ICustomizationPermissionChecks> permissions;
  if (object) {
    // The result is not checked because a failed QueryInterface leaves the pointer null, and the
    // test below covers that.
    object->QueryInterface(KxIidOf<ICustomizationPermissionChecks>(), reinterpret_cast<void**>(&permissions));
  }
  if (permissions) tables = permissions->TableMetadata();
  // No section object, an object without the interface and a section without metadata all end in
  // the same missing-section error.
  return tables ? S_OK : MissingSection(Id::kPermissions);
}

HRESULT CCustomization::GetTablesByProperty(BSTR propertyName, BSTR wantedValue, VARIANT* tables) {
  return KxMethod(this, "GetTablesByProperty", KxIidOf<ICustomizationSupportedEntitiesInternal>(), [&]() -> HRESULT {
    if (!tables) return E_POINTER;
    // The output is made VT_EMPTY before anything can fail, so a caller can clear it after any
    // failure that follows.
    VariantInit(tables);
    std::shared_ptr<const CTableFields> metadata;
    HRESULT hr = PermissionsTableMetadata(metadata);
    if (FAILED(hr)) return hr;
    CBstrList names;
    metadata->GetTableNames(names);
    LabelledTables found;
    for (const CBstr& name : names) {
      const CBstr value = metadata->GetTableProperty(name, propertyName);
      // A table without the property is never listed, not even when the wanted value is null or
      // empty. Otherwise the comparison ignores case, so a stored "y" satisfies a wanted "Y".
      if (value.IsEmpty() || lstrcmpiW(value, wantedValue ? static_cast<const WCHAR*>(wantedValue) : u"") != 0) continue;
      found.emplace_back(metadata->GetTableProperty(name, u"TB_USER_LABEL"), name);
    }
    CComPtr<IList> list;
    hr = MakeTablesList(found, &list);
    if (FAILED(hr)) return hr;
    tables->vt = VT_DISPATCH;
    // The variant receives a reference of its own through QueryInterface; the local list pointer
    // then drops the one it holds.
    return list->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&tables->pdispVal));
  });
}

// Shared by the getters that list the tables whose property is "Y". With checkReleased set, a
// released root is reported before a null output pointer is.
HRESULT CCustomization::TablesWithProperty(const WCHAR* propertyName, bool checkReleased, IList** tables) {
  if (checkReleased) {
    HRESULT hr = CheckNotReleased();
    if (FAILED(hr)) return hr;
  }
  if (!tables) return E_POINTER;
  *tables = nullptr;
  CComBSTR name(propertyName);
  CComBSTR wanted(u"Y");
  VARIANT list;
  VariantInit(&list);
  HRESULT hr = GetTablesByProperty(name, wanted, &list);
  if (FAILED(hr)) return hr;
  if (list.vt == VT_DISPATCH && list.pdispVal) {
    // QueryInterface gives the caller a separate reference, so the VariantClear below can drop the
    // variant's own without ending the list.
    hr = list.pdispVal->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(tables));
  } else {
    hr = E_FAIL;
  }
  VariantClear(&list);
  return hr;
}

HRESULT CCustomization::get_SupportsMultivalueEntitiesTables(IList** tables) {
  return KxMethod(this, "get_SupportsMultivalueEntitiesTables",
                  [&]() -> HRESULT { return TablesWithProperty(u"SUPPORTS_MULTI_VALUE", false, tables); });
}

HRESULT CCustomization::get_SupportsKessaKPITypesEntitiesTables(IList** tables) {
  // Of the getters that go through TablesWithProperty, this is the one that asks for the released
  // check.
  return KxMethod(this, "get_SupportsKessaKPITypesEntitiesTables",
                  [&]() -> HRESULT { return TablesWithProperty(u"SUPPORTS_KESSA_KPI_TYPE", true, tables); });
}

HRESULT CCustomization::get_SupportsHistoryEntitiesTables(IList** tables) {
  return KxMethod(this, "get_SupportsHistoryEntitiesTables",
                  [&]() -> HRESULT { return TablesWithProperty(u"SUPPORTS_HISTORY", false, tables); });
}

HRESULT CCustomization::get_SupportWorkflowEntitiesTables(IList** tables) {
  return KxMethod(this, "get_SupportWorkflowEntitiesTables",
                  [&]() -> HRESULT { return TablesWithProperty(u"SUPPORTS_WORKFLOW", false, tables); });
}

HRESULT CCustomization::get_SupportsDataHidingFilterEntitiesTables(IList** tables) {
  return KxMethod(this, "get_SupportsDataHidingFilterEntitiesTables",
                  [&]() -> HRESULT { return TablesWithProperty(u"SUPPORTS_DATA_HIDING_FILTER", false, tables); });
}

HRESULT CCustomization::get_EntityDataTables(BSTR* tables) {
  return KxMethod(this, "get_EntityDataTables", [&]() -> HRESULT {
    HRESULT hr = CheckNotReleased();
    if (FAILED(hr)) return hr;
    if (!tables) return E_POINTER;
    *tables = nullptr;
    std::shared_ptr<const CTableFields> metadata;
    hr = PermissionsTableMetadata(metadata);
    if (FAILED(hr)) return hr;
    CBstrList names;
    metadata->GetTableNames(names);
    CBstr text;
    for (const CBstr& name : names) {
      CBstr label = metadata->GetTableProperty(name, u"TB_USER_LABEL");
      // A table without a label is left out completely, since an empty half would still take a
      // place in the alternating text.
      if (label.IsEmpty()) continue;
      // The text alternates table and label, so a comma inside a label would shift every pair.
      label.Replace(u',', u' ');
      // The separator comes only between pairs. BUG labelled "Defect" and TEST labelled
      // "Plan,Manual" give "BUG,Defect,TEST,Plan Manual", in the order of the metadata and not
      // sorted by label.
      if (!text.IsEmpty()) text += u",";
      text += name;
      text += u",";
      text += label;
    }
    *tables = text.AllocSysString();
    return S_OK;
  });
}

HRESULT CCustomization::get_CustomizableEntitiesTables(IList** tables) {
  return KxMethod(this, "get_CustomizableEntitiesTables", [&]() -> HRESULT {
    HRESULT hr = CheckNotReleased();
    if (FAILED(hr)) return hr;
    if (!tables) return E_POINTER;
    *tables = nullptr;
    std::shared_ptr<const CTableFields> metadata;
    hr = PermissionsTableMetadata(metadata);
    if (FAILED(hr)) return hr;
    CBstrList names;
    metadata->GetTableNames(names);
    LabelledTables found;
    for (const CBstr& name : names) {
      const CBstr customizable = metadata->GetTableProperty(name, u"TB_IS_CUSTOMIZABLE");
      // The built-in table list decides only while the property is empty: BUG with no value is
      // listed, BUG with "N" is not, and a table outside the list is shown once its value is "Y".
      const bool listed = customizable.IsEmpty() ? IsDefaultCustomizable(name) : lstrcmpiW(customizable, u"Y") == 0;
      if (listed) found.emplace_back(metadata->GetTableProperty(name, u"TB_USER_LABEL"), name);
    }
    return MakeTablesList(found, tables);
  });
}

// Builds the whole list of searchable tables for each question. A failure to get it, for instance
// before the permissions section is ready, answers false.
bool CCustomization::IsTableTextSearchable(const WCHAR* tableName) {
  CComPtr<IList> tables;
  if (FAILED(TablesWithProperty(u"SUPPORTS_TEXT_SEARCH", false, &tables)) || !tables) return false;
  bool match = false;
  // The callback returns S_OK for each item, so the walk is not cut short by it. Testing !match
  // first keeps a later table from overwriting a match and spares the remaining name calls.
  static_cast<void>(Global::ForEachListItem(tables, [&](const VARIANT& item) -> HRESULT {
    CComPtr<ITableProperties> table = Global::ListItemAs<ITableProperties>(item);
    CComBSTR name;
    if (!match && table && SUCCEEDED(table->get_Name(&name))) {
      // A null name on either side is compared as an empty text, and case is ignored.
      match = lstrcmpiW(name ? static_cast<const WCHAR*>(name) : u"", tableName ? tableName : u"") == 0;
    }
    return S_OK;
  }));
  return match;
}
