// The one routine behind every generated server-function member of the two API classes: the
// row names the server function, the kinds of its arguments and answers and its deviations; the
// call carries the member's parameters. Both API classes implement CallServerRow with it.
#pragma once

#include "api/server_function_row.h"
#include "kx/guid.h"

class TQuillonComObject;

// Checks the out targets (E_POINTER for a null one, before anything is sent), empties the text
// and variant outs, sends the row's function through the object's pipeline (the session check
// unless the row skips it; a file transfer for the rows that move a file) and writes the first
// OutCount answer values to the outs. ConnectProject-like rows keep the answer value after the
// outs as the project session id; DisconnectProject-like rows end the project session whether
// the call succeeded or not. A failure is returned as an HRESULT with error information for
// errorIid, and leaves the text and variant outs empty.
HRESULT CallServerRowOn(TQuillonComObject& object, REFIID errorIid, const TServerFunctionRow& row,
                        const TServerCall& call) noexcept;
