/*
 * Reads a CSV resource in two steps that share the remembered name. ReadColumnNames stores the
 * name and answers the header; GetParams opens the file again, turns the requested column names
 * into header positions, and copies those cells from each row into the answer. GetParams therefore
 * needs an earlier ReadColumnNames, even one that failed to open the file. Cells pass through the
 * conversions of table_document.h in both steps.
 */
#include "metadata/import_export/kx_base_import.h"

#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "kx/format.h"
#include "metadata/import_export/table_document.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/log/log_record.h"

namespace {

// A line of exactly 1000 cells passes; 1001 throws.
void CheckCellCount(const CCSVResource::Row& line) {
  if (line.size() > CKxBaseImport::kMaxCellsPerLine)
    throw CGenException(KxOLE_INVALID_PARAM, u"A line of the resource holds more than 1000 cells.");
}

// The 0-based position of every requested column in the header, matched without regard to case.
std::vector<size_t> RequestedPositions(const CCSVResource::Row& header, const std::vector<std::u16string>& requested) {
  std::vector<std::u16string> names;
  names.reserve(header.size());
  for (const std::string& cell : header) names.push_back(Global::TableCellFromAnsi(cell));
  std::vector<size_t> positions;
  positions.reserve(requested.size());
  for (const std::u16string& column : requested) {
    // The search stops at the first match: with the header "A", "B", "a", a request for "a" yields
    // position 0. A column requested twice yields its position twice.
    size_t at = 0;
    while (at < names.size() && lstrcmpiW(names[at].c_str(), column.c_str()) != 0) ++at;
    if (at == names.size()) {
      const std::u16string message = KxFormat(u"The resource has no column \"%s\".", column.c_str());
      throw CGenException(KxOLE_INVALID_PARAM, message.c_str());
    }
    positions.push_back(at);
  }
  return positions;
}

std::u16string DataCell(const CCSVResource::Row& line, size_t position) {
  if (position >= line.size()) return std::u16string();
  std::u16string cell = Global::TableCellFromAnsi(line[position]);
  // The marker too is matched without regard to case. The export writes it for blank values as
  // well, so a cell of two spaces comes back as empty text.
  if (lstrcmpiW(cell.c_str(), Global::kEmptyValueMarker) == 0) cell.clear();
  return cell;
}

[[noreturn]] void ThrowNoResource() {
  throw CGenException(IMPEXP_RESOURCE_DOESNT_EXIST, u"The specified resource name doesn't exist.");
}

CBstr XmlText(const CXmlBasicSet& set) {
  CBstr text;
  set.GetXmlText(text);
  return text;
}

}  // namespace

void CKxBaseImport::OpenResource() {
  // A new reader for each opening leaves nothing over from a run that threw before its Close.
  csv_ = std::make_unique<CCSVResource>();
  if (!csv_->Open(resourceName_.c_str())) ThrowNoResource();
}

CBstr CKxBaseImport::ReadColumnNames(const WCHAR* resourceName) {
  resourceName_ = resourceName ? resourceName : u"";
  named_ = true;
  OpenResource();
  CCSVResource::Row header;
  (void)csv_->ReadDataRow(header);  // an empty file has an empty header
  CXmlBasicSet answer;
  pugi::xml_node columns = answer.GetRootElement().append_child("Headers").append_child("ColumnNames");
  for (size_t i = 0; i < header.size(); ++i)
    Global::AppendTableItem(columns, "Col", i, Global::TableCellFromAnsi(header[i]));
  headerColumns_ = header.size();
  csv_->Close();
  return XmlText(answer);
}

CBstr CKxBaseImport::GetParams(const WCHAR* request) {
  CLogRecord record("CKxBaseImport::GetParams", true, true, false, this, g_pLogMQ);
  record.AddMsg(u"Entered \n");
  set_.LoadXml(request ? request : u"");
  // The request is parsed first, so a malformed one is reported even when no name is remembered.
  if (!named_) ThrowNoResource();
  OpenResource();

  const pugi::xml_node requestHeaders = Global::TableSetChild(set_.GetRootElement(), "Headers");
  const std::vector<std::u16string> requested =
      Global::ReadTableItems(Global::TableSetChild(requestHeaders, "ColumnNames"), "Col");
  requestedColumns_ = requested.size();

  CXmlBasicSet answer;
  pugi::xml_node root = answer.GetRootElement();
  Global::AppendTableText(root, "ResourceID", resourceName_);
  if (requestHeaders)
    root.append_copy(requestHeaders);
  else
    root.append_child("Headers");

  CCSVResource::Row header;
  (void)csv_->ReadDataRow(header);
  CheckCellCount(header);
  headerColumns_ = header.size();
  // The positions are settled before the first row is read, so an unknown column fails even for a
  // file without rows.
  const std::vector<size_t> positions = RequestedPositions(header, requested);

  pugi::xml_node rows = root.append_child("DataRows");
  CCSVResource::Row line;
  for (size_t n = 0; csv_->ReadDataRow(line); ++n, line.clear()) {
    CheckCellCount(line);
    const std::string name = "Row" + std::to_string(n);
    pugi::xml_node values = rows.append_child(name.c_str()).append_child("Values");
    // Values are numbered by the request, not by the file: for the header "A", "B" and a request
    // for B then A, the positions are 1, 0 and Value0 holds the line's second cell.
    for (size_t i = 0; i < positions.size(); ++i) Global::AppendTableItem(values, "Value", i, DataCell(line, positions[i]));
  }
  csv_->Close();
  record.AddMsg(u"Exit \n");
  return XmlText(answer);
}
