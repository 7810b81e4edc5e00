// Turning an entity (a cycle, a business-process model) into a test-set folder: the one body of
// IConvertToTestSet.ConvertEntityToTestSet that the classes answering it call with their link.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

namespace Global {

// Sends "ConvertEntityToTestSet" {FATHERID (decimal), Name, TestFilter and GroupBy (each only when
// not empty)} over the link and stores the reply's ID (0 when absent or empty) in *folderId.
// E_POINTER for a null folderId. A failing call answers its HRESULT with its description as error
// information from `source` on `iid`; *folderId is then left as it was.
[[nodiscard]] HRESULT ConvertEntityToTestSet(LONG fatherId, const CBstr& name, const CBstr& testFilter,
                                             const CBstr& groupBy, LONG* folderId, const CRemApiLinkXPtr& link,
                                             REFCLSID source, REFIID iid);

}  // namespace Global
