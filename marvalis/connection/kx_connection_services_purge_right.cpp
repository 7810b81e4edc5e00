// The run purge's check of the right to change the status of test instances.
#include "connection/kx_connection.h"
#include "runtime/errors/make_error.h"

void CKxConnection::CheckTestInstanceRight() {
  const HRESULT hr = Global::MakeError(E_NOTIMPL, u"The action permission service is not available.", GUID_NULL,
                                       GUID_NULL);
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
  throw _com_error(hr, info);
}
