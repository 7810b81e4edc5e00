// One property of a table from the permissions section's table metadata, for the layers below
// the customization (the connection's run purge checks the delete grants with it).
#include "customization/customization.h"
#include "metadata/table_fields.h"

HRESULT CCustomization::GetTableProperty(const WCHAR* table, const WCHAR* property, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  std::shared_ptr<const CTableFields> tables;
  const HRESULT hr = PermissionsTableMetadata(tables);
  if (FAILED(hr)) return hr;
  const CBstr text = tables->GetTableProperty(table ? table : u"", property ? property : u"");
  *value = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *value ? S_OK : E_OUTOFMEMORY;
}
