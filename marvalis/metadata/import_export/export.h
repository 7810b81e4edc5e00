// CExport: the creatable export object (ProgID "Brisquet.Export"). ExportData writes the header and
// rows of a document (table_document.h) into a CSV resource file: the version line, the column
// names, then one line per row with a blank value written as the empty-value marker.
//
// Threads: the object is registered for the apartment model, which keeps nobody out here, so every
// member runs under the object's own lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata_import_export.h"
#include "runtime/csv/csv_resource.h"
#include "runtime/xml/xml_basic_set.h"

class CExport : public KxSupportErrorInfoOf<CExport>,
                public IDispatchImpl<IExport>,
                public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CExport> {
  KX_COCLASS(CExport, Export)

  // Failures: the XML set's 0x800403EC for a malformed document; E_INVALIDARG "The resource name is
  // empty." (no file is touched); 0x80044005 "Cannot open file <path>" when the file cannot be
  // created; 0x8004042D when a write fails.
  HRESULT ExportData(BSTR XMLData, BSTR resourceId) override;

 private:
  void WriteDocument();

  std::mutex lock_;
  std::u16string resourceName_;
  CXmlBasicSet set_;
  std::unique_ptr<CCSVResource> csv_;  // a new one for every file opened
};
