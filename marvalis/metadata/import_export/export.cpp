#include "metadata/import_export/export.h"

#include <vector>

#include "runtime/com/method_boundary.h"
#include "runtime/errors/gen_exception.h"
#include "metadata/import_export/table_document.h"

namespace {

// The export's own answer for a file it cannot create, with the resource's text as description.
constexpr HRESULT kCannotCreateResource = KX_HR(0x80044005u);

CCSVResource::Row AnsiRow(const std::vector<std::u16string>& cells) {
  CCSVResource::Row row;
  row.reserve(cells.size());
  for (const std::u16string& cell : cells) row.push_back(Global::TableCellToAnsi(cell));
  return row;
}

}  // namespace

HRESULT CExport::ExportData(BSTR XMLData, BSTR resourceId) {
  return KxMethod(this, "ExportData", [&]() -> HRESULT {
    std::lock_guard<std::mutex> guard(lock_);
    set_.LoadXml(XMLData ? XMLData : u"");
    // Without a name the file would be one the caller never chose.
    if (!resourceId || !*resourceId) return KxMethodError(E_INVALIDARG, u"The resource name is empty.");
    resourceName_ = resourceId;
    csv_ = std::make_unique<CCSVResource>();
    try {
      csv_->Create(resourceName_.c_str());
    } catch (const CGenException& error) {
      return KxMethodError(kCannotCreateResource, error.Message().GetString());
    }
    WriteDocument();
    csv_->Close();
    return S_OK;
  });
}

void CExport::WriteDocument() {
  const pugi::xml_node root = set_.GetRootElement();
  const pugi::xml_node columns = Global::TableSetChild(Global::TableSetChild(root, "Headers"), "ColumnNames");
  const CCSVResource::Row header = AnsiRow(Global::ReadTableItems(columns, "Col"));
  // The resource writes no line for a row without cells; the header line must stand all the same.
  if (header.empty())
    csv_->WriteEmptyLine();
  else
    csv_->WriteDataRow(header);

  const pugi::xml_node rows = Global::TableSetChild(root, "DataRows");
  const size_t rowCount = Global::TableItemCount(rows);
  for (size_t n = 0; n < rowCount; ++n) {
    const std::string name = "Row" + std::to_string(n);
    const pugi::xml_node values = Global::TableSetChild(Global::TableSetChild(rows, name.c_str()), "Values");
    std::vector<std::u16string> cells = Global::ReadTableItems(values, "Value");
    for (std::u16string& cell : cells)
      if (Global::IsBlankTableValue(cell)) cell = Global::kEmptyValueMarker;
    csv_->WriteDataRow(AnsiRow(cells));
  }
}
