/*
 * Hands out the project's field definitions as read-only objects over one shared set of tables.
 * The opener goes from the link to the project's customization and its fields section, has the
 * section fill the tables once, and wraps them in the returned object. Tables and field values are
 * then answered from that set without going back to the section, so later loads or edits do not
 * show in it. The objects share ownership of the tables, so a single field may outlive the
 * collection it came from.
 */
#include "customization/fields_definitions.h"

#include <utility>
#include <vector>

#include "connection/project_data.h"
#include "customization/field_record_texts.h"
#include "customization/fields_section.h"
#include "customization_root.h"
#include "metadata/system_fields.h"
#include "runtime/com/counted.h"
#include "runtime/errors/make_error.h"

namespace {

typedef CCustomizationFields::DefinitionTables DefinitionTables;

// The position of each system-field column among the items of a field's record.
const std::vector<int>& ColumnItems() {
  // Built on first use and kept for the process. A column that is no item of the record keeps its
  // place with a negative index, so positions still match CSystemFields::Columns.
  static const std::vector<int> items = [] {
    std::vector<int> found;
    for (const WCHAR* column : CSystemFields::Columns) found.push_back(Global::FieldItemIndex(column));
    return found;
  }();
  return items;
}

class CFieldDefinition final : public CCounted<IFieldDefinition> {
 public:
  explicit CFieldDefinition(std::shared_ptr<const DefinitionTables> tables, const std::vector<CBstr>& values)
      : tables_(std::move(tables)), values_(values) {}

  HRESULT ReadColumn(LONG index, CBstr& value) override {
    // The index is a position in CSystemFields::Columns: with three columns 0 to 2 are valid,
    // while -1 and 3 are refused and leave value untouched.
    if (index < 0 || static_cast<size_t>(index) >= values_.size()) return E_INVALIDARG;
    value = values_[static_cast<size_t>(index)];
    return S_OK;
  }

 private:
  std::shared_ptr<const DefinitionTables> tables_;  // keeps values_ alive
  const std::vector<CBstr>& values_;
};

class CFieldDefinitions final : public CCounted<IFieldDefinitions> {
 public:
  explicit CFieldDefinitions(std::shared_ptr<const DefinitionTables> tables) : tables_(std::move(tables)) {}

  HRESULT GetTableNames(std::vector<CBstr>& tables) override {
    tables.clear();
    for (const auto& table : *tables_) tables.push_back(table.first);
    return S_OK;
  }

  HRESULT GetFields(const CBstr& table, std::vector<CComPtr<IFieldDefinition>>& fields) override {
    fields.clear();
    for (const auto& entry : *tables_) {
      // Table names match without regard to case. An unknown table gives an empty list and S_OK.
      if (entry.first.CompareNoCase(table.GetString()) != 0) continue;
      for (const std::vector<CBstr>& values : entry.second) fields.emplace_back(new CFieldDefinition(tables_, values));
    }
    return S_OK;
  }

 private:
  std::shared_ptr<const DefinitionTables> tables_;
};

}  // namespace

namespace Global {

HRESULT OpenCustomizationFieldDefinitions(const CRemApiLinkXPtr& link, IFieldDefinitions** definitions) {
  if (!definitions) return E_POINTER;
  *definitions = nullptr;
  ProjectDataRef data;
  HRESULT hr = CProjectData::FindForLink(link, data);
  if (FAILED(hr)) return hr;
  CComPtr<IProjectCustomization> root;
  hr = data->GetCustomization(link, &root);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> dispatch;
  hr = root->GetDispatch(&dispatch);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomization> customization;
  hr = dispatch.QueryInterface(&customization);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationFields> fields;
  hr = customization->get_Fields(&fields);
  if (FAILED(hr)) return hr;
  // The pointer is borrowed: the fields pointer holds the reference that keeps the section alive
  // during the read.
  auto* section = dynamic_cast<CCustomizationFields*>(fields.p);
  if (!section) return MakeError(E_FAIL, u"The customization's fields cannot give field definitions.", GUID_NULL, GUID_NULL);
  auto tables = std::make_shared<DefinitionTables>();
  hr = section->ReadDefinitions(ColumnItems(), *tables);
  if (FAILED(hr)) return hr;
  *definitions = new CFieldDefinitions(std::move(tables));
  (*definitions)->AddRef();
  return S_OK;
}

}  // namespace Global
