// TJWebDomApi::DSApi_Connect, the site login: an administration tool logs in without the nonce
// handshake; the transport object's site login does the exchange and keeps the session.
#include "api/jweb_dom_api.h"

HRESULT TJWebDomApi::DSApi_Connect(BSTR Request, BSTR* Response) { return SiteLogin(Request, Response); }
