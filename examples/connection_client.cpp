// The object model's root object against a server: a client creates the connection by class id,
// watches it through its server and project events, initialises it for a server, logs a user in,
// connects a project, lists the server's domains and the connected project, disconnects, logs
// out and releases the connection.
//
//   connection_client <server address> <user> <domain> <project>
//
// The password is read from the environment variable KX_DEMO_PASSWORD. The object model and the
// transport must be registered (tools/regsvr /user <library>) in the platform root the client uses.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "KxAPIOLELib_fwd.h"
#include "connection_object.h"
#include "connection_project_descriptor.h"
#include "example_support.h"
#include "framework_seams.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "kx/com/dispatch_sink.h"
#include "kx/com/ocidl.h"
#include "kx/variant.h"

namespace {

using example::Failed;
using example::OwnedBstr;
using example::Utf8;

// The server and project events a client sees (dispatch ids of the event interface), and the
// position of an argument that is a password, which is never printed (-1: none).
struct EventInfo {
  const char* name;
  int passwordArgument;
};

EventInfo EventOf(DISPID id) {
  switch (id) {
    case 1: return {"OnConnectingServer", -1};
    case 2: return {"OnConnectServer", -1};
    case 3: return {"OnConnectingProject", 2};
    case 4: return {"OnConnectProject", -1};
    case 5: return {"OnDisconnectingServer", -1};
    case 6: return {"OnDisconnectServer", -1};
    case 7: return {"OnDisconnectingProject", -1};
    case 8: return {"OnDisconnectProject", -1};
    default: return {nullptr, -1};
  }
}

HRESULT PrintEvent(DISPID id, DISPPARAMS* params, VARIANT* result) {
  const EventInfo event = EventOf(id);
  if (!event.name) return S_OK;
  std::string arguments;
  // Arguments arrive in reverse order.
  const UINT count = params ? params->cArgs : 0;
  for (UINT i = count; i-- > 0;) {
    const VARIANT& argument = params->rgvarg[i];
    const int position = static_cast<int>(count - 1 - i);
    if (!arguments.empty()) arguments += ", ";
    if (position == event.passwordArgument) {
      arguments += "***";
    } else if (argument.vt == VT_BSTR) {
      // Appended piece by piece: a quote put in front of a temporary text made GCC's optimiser
      // warn of an impossible overlapping copy.
      arguments += '"';
      arguments += Utf8(argument.bstrVal);
      arguments += '"';
    } else {
      arguments += '?';
    }
  }
  std::printf("  event %s(%s)\n", event.name, arguments.c_str());
  // The announcing events ask for consent.
  if (result) {
    result->vt = VT_BOOL;
    result->boolVal = VARIANT_TRUE;
  }
  return S_OK;
}

// The texts of a list of names, joined by ", ".
std::string NamesOf(IList* list) {
  std::string names;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return names;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (SUCCEEDED(list->get_Item(i, &item)) && item.vt == VT_BSTR) {
      if (!names.empty()) names += ", ";
      names += Utf8(item.bstrVal);
    }
    VariantClear(&item);
  }
  return names;
}

// The project session: log in, connect, list, disconnect, log out. 0 when every step worked.
int ProjectSession(IKxConnection* connection, const std::u16string& user, const std::u16string& password,
                   const std::u16string& domain, const std::u16string& project) {
  OwnedBstr userText(user.c_str()), passwordText(password.c_str());
  if (Failed("Login", connection->Login(userText.value, passwordText.value))) return 1;
  int status = 0;
  OwnedBstr domainText(domain.c_str()), projectText(project.c_str());
  if (Failed("Connect", connection->Connect(domainText.value, projectText.value))) {
    status = 1;
  } else {
    CComPtr<IList> domains;
    CComPtr<IProjectDescriptor> descriptor;
    OwnedBstr loggedInAs, uid, descriptorDomain, descriptorName;
    VARIANT_BOOL connected = VARIANT_FALSE;
    if (Failed("get_UserName", connection->get_UserName(loggedInAs.Out())) ||
        Failed("get_ProjectConnected", connection->get_ProjectConnected(&connected)) ||
        Failed("get_DomainsList", connection->get_DomainsList(&domains)) ||
        Failed("get_ConnectedProjectDescriptor", connection->get_ConnectedProjectDescriptor(&descriptor)) ||
        Failed("get_UId", descriptor->get_UId(uid.Out())) ||
        Failed("get_DomainName", descriptor->get_DomainName(descriptorDomain.Out())) ||
        Failed("get_Name", descriptor->get_Name(descriptorName.Out()))) {
      status = 1;
    } else {
      std::printf("  logged in as: %s\n  project connected: %s\n  domains: %s\n  connected project: %s.%s (%s)\n",
                  Utf8(loggedInAs.value).c_str(), connected ? "yes" : "no", NamesOf(domains).c_str(),
                  Utf8(descriptorDomain.value).c_str(), Utf8(descriptorName.value).c_str(), Utf8(uid.value).c_str());
    }
    if (Failed("Disconnect", connection->Disconnect())) status = 1;
  }
  if (Failed("Logout", connection->Logout())) status = 1;
  return status;
}

int Run(const std::u16string& server, const std::u16string& user, const std::u16string& password,
        const std::u16string& domain, const std::u16string& project) {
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
      if (ProjectSession(connection, user, password, domain, project) != 0) status = 1;
    }
    if (Failed("ReleaseConnection", connection->ReleaseConnection())) status = 1;
  }
  if (Failed("Unadvise", point->Unadvise(cookie))) status = 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: connection_client <server address> <user> <domain> <project>\n");
    return 2;
  }
  const char* password = std::getenv("KX_DEMO_PASSWORD");
  if (!password) {
    std::fprintf(stderr, "connection_client: set KX_DEMO_PASSWORD to the user's password\n");
    return 2;
  }
  CoInitialize(nullptr);
  const int status = Run(KxFromUtf8(argv[1]), KxFromUtf8(argv[2]), KxFromUtf8(password), KxFromUtf8(argv[3]),
                         KxFromUtf8(argv[4]));
  CoUninitialize();
  return status;
}
