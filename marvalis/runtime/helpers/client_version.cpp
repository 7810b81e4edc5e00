/*
 * Reads the client's version numbers from the connection and writes them into a request record,
 * leaving the record untouched if any lookup fails.
 */
#include "runtime/helpers/client_version.h"

#include "kx/com/comptr.h"
#include "kx/format.h"
#include "runtime/records/cfrec.h"

namespace Global {

HRESULT AddClientVersion(CFRec& record, _IKxConnectionAccess* connection, LONG& major, LONG& minor,
                         LONG& minorMinor, LONG& build) {
  if (!connection) return E_POINTER;
  CComPtr<IProductInfo2> info;
  HRESULT hr = connection->ProductInfo(&info);
  if (FAILED(hr)) return hr;
  if (!info) return E_POINTER;
  hr = info->get_ZnVersionEx(&major, &minor, &minorMinor, &build);
  if (FAILED(hr)) return hr;
  // Versions 12, 5 and 3 give "12.53"; 12, 0 and 0 give "12.00".
  record.AddItem(u"ZEL_VERSION", KxFormat(u"%ld.%ld%ld", major, minor, minorMinor).c_str());
  record.AddItem(u"ZEL_BUILD_NUMBER", KxFormat(u"%ld", build).c_str());
  return hr;
}

}  // namespace Global
