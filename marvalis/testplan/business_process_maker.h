// The seam of the business-process faces of a test: the business-process tests install the maker
// of their COM object over a test's data object; the test object asks it when a client queries a
// test of the business-process types for one of those faces.
#pragma once

#include "kx/com/comptr.h"
#include "runtime/com/ref_ptr.h"

class CKxBaseField;
class CRemApiLinkXPtr;

namespace Global {

// Makes the business-process object over the test's data object and link and answers its query
// for iid (one reference in object).
typedef HRESULT (*BusinessProcessObjectMaker)(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data,
                                              REFIID iid, void** object);
// Installs the maker (null removes it); returns the one installed before.
BusinessProcessObjectMaker SetBusinessProcessObjectMaker(BusinessProcessObjectMaker maker);
// The installed maker's answer; E_NOINTERFACE while none is installed. E_POINTER for a null out.
HRESULT MakeBusinessProcessObject(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data, REFIID iid,
                                  void** object);

}  // namespace Global
