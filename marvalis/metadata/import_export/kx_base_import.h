// CKxBaseImport: the state and work of one import object. ReadColumnNames remembers a resource
// name and answers the file's header; GetParams reads the remembered file again and answers the
// requested columns of every row (table_document.h):
//
//   <root><ResourceID/><Headers>(the request's)</Headers>
//         <DataRows><Row0><Values><Value0/>...</Values></Row0>...</DataRows></root>
//
// Header cells are matched to requested column names without regard to case; the empty-value
// marker of a data cell reads as empty text. Every name and cell is written as a CDATA section.
//
// Failures throw CGenException and leave no answer: 7100 "The specified resource name doesn't
// exist." for a file that cannot be opened (the name is remembered all the same) and, in
// GetParams, for no remembered name; 5100 for a requested column the header lacks and for a line
// of more than 1000 cells. A cell a short line lacks reads as empty. A plain object: its owner
// serialises the calls.
#pragma once

#include <memory>
#include <string>

#include "runtime/csv/csv_resource.h"
#include "runtime/strings/cbstr.h"
#include "runtime/xml/xml_basic_set.h"

class CKxBaseImport {
 public:
  static constexpr size_t kMaxCellsPerLine = 1000;

  // The header document of the file named `resourceName`.
  CBstr ReadColumnNames(const WCHAR* resourceName);
  // The rows of the remembered file, reduced to the columns that `request` (a document) lists
  // under Headers/ColumnNames, in its order.
  CBstr GetParams(const WCHAR* request);

 private:
  // Opens the remembered file for reading into a new CSV resource.
  void OpenResource();

  std::u16string resourceName_;
  bool named_ = false;
  CXmlBasicSet set_;
  std::unique_ptr<CCSVResource> csv_;
  size_t headerColumns_ = 0;
  size_t requestedColumns_ = 0;
};
