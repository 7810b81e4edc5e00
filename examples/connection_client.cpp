// The object model's root object against a server: a client creates the connection by class id,
// watches it through its server events, initialises it for a server, reads what the server
// told it and releases it.
//
//   connection_client <server address>
//
// The object model and the transport must be registered (tools/regsvr /user <library>) in the
// platform root the client uses.
#include <cstdio>
#include <string>

#include "KxAPIOLELib_fwd.h"
#include "connection_object.h"
#include "example_support.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "kx/com/dispatch_sink.h"
#include "kx/com/ocidl.h"

namespace {

using example::Failed;
using example::OwnedBstr;
using example::Utf8;

// The server events a client sees around initialisation and release (dispatch ids of the event
// interface).
const char* EventName(DISPID id) {
  switch (id) {
    case 1: return "OnConnectingServer";
    case 2: return "OnConnectServer";
    case 5: return "OnDisconnectingServer";
    case 6: return "OnDisconnectServer";
    default: return nullptr;
  }
}

HRESULT PrintEvent(DISPID id, DISPPARAMS* params, VARIANT*) {
  const char* name = EventName(id);
  if (!name) return S_OK;
  std::string arguments;
  // Arguments arrive in reverse order.
  for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
    const VARIANT& argument = params->rgvarg[i];
    if (!arguments.empty()) arguments += ", ";
    arguments += argument.vt == VT_BSTR ? "\"" + Utf8(argument.bstrVal) + "\"" : std::string("?");
  }
  std::printf("  event %s(%s)\n", name, arguments.c_str());
  return S_OK;
}

int Run(const std::u16string& server) {
  CComPtr<IKxConnection> connection;
  if (Failed("CoCreateInstance", CoCreateInstance(CLSID_KxConnection, nullptr, CLSCTX_INPROC_SERVER,
                                                   KxIidOf<IKxConnection>(), reinterpret_cast<void**>(&connection))))
    return 1;

  CComPtr<IConnectionPointContainer> container;
  CComPtr<IConnectionPoint> point;
  CComPtr<IDispatch> sink;
  DWORD cookie = 0;
  if (Failed("QueryInterface",
             connection->QueryInterface(KxIidOf<IConnectionPointContainer>(), reinterpret_cast<void**>(&container))) ||
      Failed("FindConnectionPoint", container->FindConnectionPoint(DIID__DIZelEvents, &point)) ||
      Failed("KxCreateDispatchSink", KxCreateDispatchSink(DIID__DIZelEvents, PrintEvent, &sink)) ||
      Failed("Advise", point->Advise(sink, &cookie)))
    return 1;

  int status = 0;
  OwnedBstr address(server.c_str());
  if (Failed("InitConnectionEx", connection->InitConnectionEx(address.value))) {
    status = 1;
  } else {
    VARIANT_BOOL connected = VARIANT_FALSE;
    OwnedBstr name, url, brand;
    if (Failed("get_Connected", connection->get_Connected(&connected)) ||
        Failed("get_ServerName", connection->get_ServerName(name.Out())) ||
        Failed("get_ServerURL", connection->get_ServerURL(url.Out())) ||
        Failed("get_Brand", connection->get_Brand(brand.Out()))) {
      status = 1;
    } else {
      std::printf("  connected: %s\n  server name: %s\n  server URL: %s\n  brand: %s\n",
                  connected ? "yes" : "no", Utf8(name.value).c_str(), Utf8(url.value).c_str(),
                  Utf8(brand.value).c_str());
    }
    if (Failed("ReleaseConnection", connection->ReleaseConnection())) status = 1;
  }
  if (Failed("Unadvise", point->Unadvise(cookie))) status = 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: connection_client <server address>\n");
    return 2;
  }
  CoInitialize(nullptr);
  const int status = Run(KxFromUtf8(argv[1]));
  CoUninitialize();
  return status;
}
