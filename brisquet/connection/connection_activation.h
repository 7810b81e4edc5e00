// Creating a class of the connection table. Activation goes through one replaceable function so
// that a test sees the context and machine asked for; production uses the platform's.
#pragma once

#include <string>
#include <string_view>

#include "connection/connection_classes.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "kx/oaidl.h"

// How a class is asked for: on `host` (empty: this machine) with `context`.
struct ActivationRequest {
  const CLSID* clsid;
  DWORD context;
  std::u16string host;
};
using ConnectionActivator = CComPtr<IDispatch> (*)(const ActivationRequest& request);

// The platform's activation: a host through CoCreateInstanceEx for IUnknown, then IDispatch;
// else CoCreateInstance for IDispatch. A failure raises _com_error with the platform's text.
CComPtr<IDispatch> PlatformActivation(const ActivationRequest& request);
// Installs `activator` (null: the platform's) and hands back the one before.
ConnectionActivator SetConnectionActivator(ConnectionActivator activator);

// Creates the class of `attempt` (1 to 3): attempts 1 and 2 on `host` when it names one; attempt 1
// as a local server alone when `localServerOnly`; else in process or local server.
CComPtr<IDispatch> ActivateConnectionClass(int attempt, std::u16string_view host, bool localServerOnly);
// The same, then initialised for `server` when its Connected is false: InitConnectionEx(server),
// or for the oldest class InitConnection(server, "", "").
CComPtr<IDispatch> CreateConnectionOfClass(int attempt, std::u16string_view server, std::u16string_view host,
                                           bool localServerOnly);
// The oldest class's initialisation: InitConnection(server, "", "").
void InitOldestConnection(IDispatch* connection, std::u16string_view server);
