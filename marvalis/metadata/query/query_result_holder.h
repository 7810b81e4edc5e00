// The state of one asynchronous ExecuteQuery of a command, shared by the command and its worker.
// Every field is read and written under the command's holder lock.
#pragma once

#include "connection/server_link.h"
#include "ferrant_api.h"
#include "kx/com/comptr.h"
#include "kx/errorinfo.h"
#include "runtime/strings/cbstr.h"

struct CQueryResultHolder {
  bool finished = false;
  LONG limit = 0;
  LONG truncationStatus = -1;
  CComPtr<IDispatch> recordset;
  HRESULT result = S_OK;
  CComPtr<IErrorInfo> errorInfo;
  // What the worker runs, and where: the statement, and a copy of the command's link bound to a
  // clone of its transport, on which Cancel cancels.
  CBstr statement;
  CRemApiLinkXPtr link;
  CComPtr<IKxServerApi4> transport;
};
