// CImport: the creatable import object (ProgID "Brisquet.Import", aggregatable). GetColumnNames
// remembers a CSV resource's name and answers its header; ImportData then answers the columns the
// caller asks for, row by row (kx_base_import.h).
//
// Threads: the object is registered for the apartment model, which keeps nobody out here, so every
// member runs under the object's own lock.
#pragma once

#include <mutex>

#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata/import_export/kx_base_import.h"
#include "metadata_import_export.h"

class CImport : public KxSupportErrorInfoOf<CImport>,
                public IDispatchImpl<IImport>,
                public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CImport> {
  KX_COCLASS(CImport, Import)

  // 0x80041BBC when the file cannot be opened; the name is remembered all the same.
  HRESULT GetColumnNames(BSTR* bstrpColumns, BSTR bstrResourceeName) override;
  // 0x80041BBC without a remembered name or when the file cannot be opened; 0x800413EC for a
  // requested column the header lacks or a line of more than 1000 cells; the XML set's 0x800403EC
  // for a malformed request. No document after a failure.
  HRESULT ImportData(BSTR bstrColumnNames, BSTR* bstrpData) override;

 private:
  std::mutex lock_;
  CKxBaseImport import_;
};
