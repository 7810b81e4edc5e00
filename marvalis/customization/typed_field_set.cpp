/*
 * Builds and serves the map of typed fields keyed by column name. LoadTypedFields fills it from a
 * record text, and TypedFieldList and FindTypedField hand its objects out. RefreshTypedFields
 * compares a kept stamp of the project's fields with the current one and looks the customization
 * fields up again when they differ.
 */
#include "customization/typed_field_set.h"

#include <string_view>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "customization/customization_fields_access.h"
#include "customization/section_operation.h"
#include "customization/type_records.h"
#include "framework_seams.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"

namespace Global {

HRESULT LoadTypedFields(const CRemApiLinkXPtr& link, const CBstr& projectKey, const WCHAR* text,
                        TypedFieldMap& fields) {
  fields.clear();
  std::vector<CSectionRecord> records;
  HRESULT hr = ReadTypeRecords(text, records);
  if (FAILED(hr)) return hr;
  // Collected apart from fields, so a failing row leaves the caller with an empty map, not a
  // partial one.
  TypedFieldMap read;
  // Record 0 supplies the column names, so three records make two fields.
  for (size_t i = 1; i < records.size(); ++i) {
    CComPtr<CCustomizationTypedField> field;
    hr = CCustomizationTypedField::Create(link, projectKey, field);
    if (SUCCEEDED(hr)) hr = SectionOperation([&]() { return field->LoadRow(records[0], records[i]); });
    if (FAILED(hr)) return hr;
    // A later row with the same column name replaces the earlier one.
    read[field->ColumnName()] = field;
  }
  fields = std::move(read);
  return S_OK;
}

HRESULT TypedFieldList(const TypedFieldMap& fields, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IList> made;
  HRESULT hr = CreatePlainList(&made);
  if (FAILED(hr)) return hr;
  for (const auto& entry : fields) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // The item borrows the map's pointer without AddRef, so it must not be cleared.
    item.pdispVal = static_cast<ICustomizationTypedField*>(entry.second.p);
    hr = made->Add(item);
    if (FAILED(hr)) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

HRESULT FindTypedField(const TypedFieldMap& fields, const WCHAR* column, ICustomizationTypedField** field) {
  if (!field) return E_POINTER;
  *field = nullptr;
  auto found = fields.find(CBstr(column ? column : u""));
  if (found == fields.end()) {
    return KxMethodError(KxCodeToHResult(KxOLE_INVALID_PARAM), u"The specified field does not exist.");
  }
  *field = found->second;
  (*field)->AddRef();
  return S_OK;
}

CBstr CurrentFieldsStamp(const CBstr& projectKey) {
  CComPtr<ICustomizationFields> fields;
  if (!FindCustomizationFields(projectKey, fields)) return CBstr(kNoFieldsStamp);
  return CustomizationFieldsStamp(fields);
}

// An empty fresh tells the caller that nothing was refreshed.
HRESULT RefreshTypedFields(const CBstr& projectKey, const CBstr& kept, const TypedFieldMap& fields, CBstr& fresh) {
  fresh = CBstr();
  return SectionOperation([&]() -> HRESULT {
    const std::u16string_view keptText(kept.GetString() ? kept.GetString() : u"");
    if (keptText == kNoFieldsStamp) return S_OK;
    CBstr current = CurrentFieldsStamp(projectKey);
    if (keptText == std::u16string_view(current.GetString() ? current.GetString() : u"")) return S_OK;
    for (const auto& entry : fields) entry.second->Refresh();
    // Set after the whole loop, so a Refresh that throws leaves fresh empty.
    fresh = current;
    return S_OK;
  });
}

}  // namespace Global
