// Calling the transport through a server link with failures raised: a failing member raises
// KxInterfaceError with the IID of the interface that declares it (idlgen/raising_call.h).
//
//   Global::ServerCalls(link).GenericFRecCall(name, request, &reply);     // after the session check
//   Global::DirectServerCalls(link).DisconnectProject();                  // no session check
#pragma once

#include "connection/server_link.h"
#include "ferrant_api_raising.h"

namespace Global {

// Through the session check of operator-> (raises 1021 or E_POINTER as it does).
inline KxRaising<IKxServerApi4> ServerCalls(const CRemApiLinkXPtr& link) {
  return KxRaising<IKxServerApi4>(link.operator->());
}

// For the calls that must work before a project is open: E_POINTER without transport.
inline KxRaising<IKxServerApi4> DirectServerCalls(const CRemApiLinkXPtr& link) {
  return KxRaising<IKxServerApi4>(link.ServerApiForOneCall());
}

}  // namespace Global
