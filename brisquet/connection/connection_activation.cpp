/*
 * Creates connection objects from the class table and gets them ready for use.
 * CreateConnectionOfClass has ActivateConnectionClass turn attempt, host and the local-server flag
 * into an ActivationRequest, which goes to the one function held by Activator. The object's
 * late-bound Connected property then decides whether an initialising call follows.
 */
#include "connection/connection_activation.h"

#include "frame/late_bound.h"
#include "kx/comerror.h"
#include "kx/errorinfo.h"

namespace {

// GetErrorInfo hands over the thread's pending error object, so this has to run before another COM
// call can replace it. The false makes the _com_error take over that reference without adding one.
[[noreturn]] void RaiseActivationFailure(HRESULT hr) {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
  throw _com_error(hr, info, false);
}

ConnectionActivator& Activator() {
  static ConnectionActivator activator = PlatformActivation;
  return activator;
}

}  // namespace

CComPtr<IDispatch> PlatformActivation(const ActivationRequest& request) {
  CComPtr<IDispatch> object;
  if (!request.host.empty()) {
    // COSERVERINFO wants a writable name, hence the copy, which must live until the call returns.
    std::u16string host = request.host;
    COSERVERINFO server{0, host.data(), nullptr, 0};
    MULTI_QI result{&IID_IUnknown, nullptr, S_OK};
    const HRESULT hr = CoCreateInstanceEx(*request.clsid, nullptr, request.context, &server, 1, &result);
    if (FAILED(hr) || FAILED(result.hr)) RaiseActivationFailure(FAILED(hr) ? hr : result.hr);
    CComPtr<IUnknown> unknown;
    unknown.Attach(result.pItf);
    const HRESULT qi = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
    if (FAILED(qi)) _com_issue_error(qi);
    return object;
  }
  const HRESULT hr =
      CoCreateInstance(*request.clsid, nullptr, request.context, IID_IDispatch, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) RaiseActivationFailure(hr);
  return object;
}

ConnectionActivator SetConnectionActivator(ConnectionActivator activator) {
  ConnectionActivator before = Activator();
  Activator() = activator ? activator : PlatformActivation;
  return before;
}

CComPtr<IDispatch> ActivateConnectionClass(int attempt, std::u16string_view host, bool localServerOnly) {
  ActivationRequest request{ConnectionClassOf(attempt).clsid, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, {}};
  // A host outranks localServerOnly: attempt 1 with both asks for in-process, local and remote
  // contexts together. Attempt 3 ignores the host.
  if (attempt < 3 && !host.empty()) {
    // A remote request; the host may also be this machine, which the local contexts then serve.
    request.host = std::u16string(host);
    request.context |= CLSCTX_REMOTE_SERVER;
  } else if (attempt == 1 && localServerOnly) {
    request.context = CLSCTX_LOCAL_SERVER;
  }
  return Activator()(request);
}

void InitOldestConnection(IDispatch* connection, std::u16string_view server) {
  LateMethod(connection, u"InitConnection", {LateArg(server), LateArg(u""), LateArg(u"")});
}

CComPtr<IDispatch> CreateConnectionOfClass(int attempt, std::u16string_view server, std::u16string_view host,
                                           bool localServerOnly) {
  CComPtr<IDispatch> connection = ActivateConnectionClass(attempt, host, localServerOnly);
  // An object that already reports Connected is handed back as it is.
  if (!LateTruth(LateGet(connection, u"Connected"))) {
    if (attempt == 3) {
      InitOldestConnection(connection, server);
    } else {
      LateMethod(connection, u"InitConnectionEx", {LateArg(server)});
    }
  }
  return connection;
}
