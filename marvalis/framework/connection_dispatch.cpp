/*
 * Invokes a member of the connection object by name through IDispatch. The object is reached from
 * the link's context, the name is turned into a DISPID, the arguments are reversed, and then the
 * call is made. A failure in an earlier step returns at once, so only the outcome of Invoke
 * reaches the cleanup at the end.
 */
#include "framework/connection_dispatch.h"

#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "connection/link_connection.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "kx/com/comptr.h"
#include "runtime/errors/make_error.h"

namespace Global {

HRESULT InvokeConnection(const CRemApiLinkXPtr& link, const WCHAR* name, WORD kind, const VARIANT* arguments,
                         UINT count, VARIANT* result) {
  CRemApiContext* context = link.Context();
  ILinkConnection* owner = context ? context->Connection() : nullptr;
  if (!owner) return MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
  CComPtr<IDispatch> connection;
  HRESULT hr = owner->ConnectionObject(&connection);
  if (FAILED(hr)) return hr;
  if (!connection) return MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);

  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID dispid = DISPID_UNKNOWN;
  hr = connection->GetIDsOfNames(GUID_NULL, names, 1, 0, &dispid);
  if (FAILED(hr)) return hr;

  // DISPPARAMS take the arguments last first.
  std::vector<VARIANT> reversed(arguments ? arguments : nullptr, arguments ? arguments + count : nullptr);
  // The copies are bitwise and are not cleared here, so strings and objects inside them stay the
  // caller's. With a, b, c one swap gives c, b, a.
  for (size_t i = 0; i < reversed.size() / 2; ++i) std::swap(reversed[i], reversed[reversed.size() - 1 - i]);
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  EXCEPINFO exception{};
  UINT wrong = 0;
  VARIANT ignored;
  VariantInit(&ignored);
  hr = connection->Invoke(dispid, GUID_NULL, 0, kind, &params, result ? result : &ignored, &exception, &wrong);
  VariantClear(&ignored);
  if (hr == DISP_E_EXCEPTION) {
    // A zero scode becomes E_FAIL, so the exception cannot turn into S_OK.
    HRESULT failure = exception.scode ? exception.scode : E_FAIL;
    hr = MakeError(failure, exception.bstrDescription ? exception.bstrDescription : u"", GUID_NULL, GUID_NULL);
  }
  // The caller of Invoke owns these strings; they are freed only after MakeError has used the
  // description.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return hr;
}

}  // namespace Global
