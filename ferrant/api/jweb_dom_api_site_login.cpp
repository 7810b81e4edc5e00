// TJWebDomApi::DSApi_Connect, the site login. It runs the login exchange without the handshake
// and keeps the session values of its answer; that needs a site-login step of the transport
// object, which it does not offer yet, so the member fails with a clear error instead of
// pretending to log in.
#include "api/jweb_dom_api.h"
#include "transport/ole_error.h"

HRESULT TJWebDomApi::DSApi_Connect(BSTR, BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  return Boundary([&]() -> HRESULT {
    throw EOleSysError(u"DSApi_Connect is not available: the transport object has no site login.", E_NOTIMPL);
  });
}
