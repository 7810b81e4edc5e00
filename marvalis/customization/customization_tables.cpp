// The customization root's table getters. They walk the table metadata of the permissions
// section; until that section is built it is never handed out, and each of them answers its
// missing-section error ("Permissions are not initialized.").
#include "customization/customization.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "metadata_tables.h"
#include "runtime/com/method_boundary.h"

namespace {

typedef CustomizationSectionId Id;

}  // namespace

HRESULT CCustomization::GetTablesByProperty(BSTR propertyName, BSTR wantedValue, VARIANT* tables) {
  return KxMethod(this, "GetTablesByProperty", KxIidOf<ICustomizationSupportedEntitiesInternal>(), [&]() -> HRESULT {
    static_cast<void>(propertyName);
    static_cast<void>(wantedValue);
    if (!tables) return E_POINTER;
    VariantInit(tables);
    RootLock guard(lock_);
    return MissingSection(Id::kPermissions);
  });
}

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
    RootLock guard(lock_);
    return MissingSection(Id::kPermissions);
  });
}

HRESULT CCustomization::get_CustomizableEntitiesTables(IList** tables) {
  return KxMethod(this, "get_CustomizableEntitiesTables", [&]() -> HRESULT {
    HRESULT hr = CheckNotReleased();
    if (FAILED(hr)) return hr;
    if (!tables) return E_POINTER;
    *tables = nullptr;
    RootLock guard(lock_);
    return MissingSection(Id::kPermissions);
  });
}

bool CCustomization::IsTableTextSearchable(const WCHAR* tableName) {
  CComPtr<IList> tables;
  if (FAILED(TablesWithProperty(u"SUPPORTS_TEXT_SEARCH", false, &tables)) || !tables) return false;
  LONG count = 0;
  if (FAILED(tables->get_Count(&count))) return false;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(tables->get_Item(i, &item))) continue;
    bool match = false;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      CComPtr<ITableProperties> table;
      if (SUCCEEDED(item.pdispVal->QueryInterface(KxIidOf<ITableProperties>(), reinterpret_cast<void**>(&table))) &&
          table) {
        CComBSTR name;
        match = SUCCEEDED(table->get_Name(&name)) && lstrcmpiW(name ? name : u"", tableName ? tableName : u"") == 0;
      }
    }
    VariantClear(&item);
    if (match) return true;
  }
  return false;
}
