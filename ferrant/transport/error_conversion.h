// How a failure of the transport object reaches its client: one rule for every COM method of the
// transport, and the handling of a failed server call inside the call pipeline.
//
// At the COM boundary the HRESULT is the OLE error's own code when that is negative and
// E_UNEXPECTED otherwise (the transport's codes 1001 and 5101, and every failure that is not an
// OLE error); the error information carries the failure's message as its description.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "kx/com/error_info.h"
#include "kx/hresult.h"
#include "kx/oaidl.h"
#include "support/ole_error.h"

// The HRESULT that an OLE error with this code gives at the boundary.
HRESULT QuillonBoundaryCode(HRESULT oleCode);
// The message of any failure: the transport's own text, else what() as UTF-8.
std::u16string QuillonFailureMessage(const std::exception& error);
// Inside a catch block: the boundary HRESULT of the exception being handled, with its error
// information set for the calling thread.
HRESULT QuillonHResultFromCurrentException(REFIID iid, LPCOLESTR source) noexcept;

// Runs body() (returning an HRESULT) and converts an escaping failure by the rule above.
template <class F>
HRESULT QuillonComBoundary(REFIID iid, LPCOLESTR source, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return QuillonHResultFromCurrentException(iid, source);
  }
}

// A failure inside a call that was not an OLE error, raised as one (E_UNEXPECTED) so that it is
// never taken for success; initialisation tells it apart to reset the session values.
class EPlainCallFailure : public EOleSysError {
 public:
  explicit EPlainCallFailure(std::u16string message) : EOleSysError(std::move(message), E_UNEXPECTED) {}
};

// The end of a failed server call (after the worker was freed): logs the function name followed
// by suffix (" failed:" unless given) with the failure, then raises it for the caller:
//   a cancellation          "<function> Canceled Request:" logged; EOleException "Canceled Last
//                           request" with 0x80000481;
//   an OLE error            EOleException with its message and code;
//   any other failure       EPlainCallFailure with its message, so that it is never reported as
//                           success with empty out values.
[[noreturn]] void RaiseCallFailure(std::u16string_view functionName, std::exception_ptr failure,
                                   std::u16string_view suffix = u" failed:");
