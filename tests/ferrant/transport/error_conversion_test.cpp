/*
 * Checks how C++ exceptions are turned into error codes and messages at two places.
 * QuillonComBoundary catches whatever its body throws and returns an HRESULT, leaving the text in
 * the thread's error info, while RaiseCallFailure takes a captured exception and throws it again
 * as an OLE error. Both tests run a table of throwing functions and compare code and text row by
 * row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "ferrant/api_object_support.h"
#include "kx/errorinfo.h"
#include "support/transport_error.h"
#include "transport/error_conversion.h"
#include "transport/kx_web_params_string.h"
#include "support/ole_error.h"
#include "support/transport_errors.h"

namespace {

using kxtest::ErrorDescription;

// One row: what is thrown, the HRESULT the boundary must return for it, and the description it
// must leave behind.
struct Failure {
  const char* name;
  std::function<void()> raise;
  HRESULT boundary;
  std::u16string message;
};

// A code with the failure bit set, such as 0x80040201, passes through unchanged. Positive codes
// such as 1001 or 7 would read as success in an HRESULT, so they become E_UNEXPECTED and only the
// message survives. Narrow exception text is read as UTF-8: the bytes C3 A9 come out as the single
// character U+00E9.
const Failure kFailures[] = {
    {"server error code", [] { throw EOleException(u"No such defect", static_cast<HRESULT>(0x80040201u)); },
     static_cast<HRESULT>(0x80040201u), u"No such defect"},
    {"unauthorised 1001", [] { throw EOleException(u"Unauthorized use", 1001); }, E_UNEXPECTED, u"Unauthorized use"},
    {"unsupported type 5101", [] { throw EOleException(kUnsupportedParameterMessage, kWebParamsErrorCode); },
     E_UNEXPECTED, kUnsupportedParameterMessage},
    {"positive server code", [] { throw EOleSysError(u"odd", 7); }, E_UNEXPECTED, u"odd"},
    {"cancel", [] { throw ECancelRequestError(); }, kCancelRequestCode, u"Canceled Last request"},
    {"disconnected by admin", [] { throw EDisconnectedByAdminError(); }, kDisconnectedByAdminCode,
     EDisconnectedByAdminError().Message()},
    {"proxy time-out", [] { throw EProxyTimeoutError(); }, kProxyTimeoutCode, EProxyTimeoutError().Message()},
    {"plain transport failure", [] { throw ETransportError(u"Specific Connection Timeout 'X' is not registered."); },
     E_UNEXPECTED, u"Specific Connection Timeout 'X' is not registered."},
    {"standard exception", [] { throw std::runtime_error("broken \xC3\xA9"); }, E_UNEXPECTED, u"broken \u00e9"},
    {"out of memory", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, u"Out of memory."},
    {"not an exception class", [] { throw 42; }, E_UNEXPECTED, u"Unexpected exception."},
};

TEST(ErrorConversion, EveryFailureBecomesItsBoundaryCodeWithItsMessage) {
  for (const Failure& f : kFailures) {
    SCOPED_TRACE(f.name);
    // Error info belongs to the thread and outlives a call, so it is cleared first; otherwise a
    // description left by the previous row could be taken for this one's.
    SetErrorInfo(0, nullptr);
    const HRESULT hr = QuillonComBoundary(GUID_NULL, u"Test", [&] {
      f.raise();
      return S_OK;
    });
    EXPECT_EQ(hr, f.boundary);
    EXPECT_EQ(ErrorDescription(), f.message);
  }
}

TEST(ErrorConversion, ASucceedingBodyKeepsItsResult) {
  // S_FALSE is a success code other than S_OK, so this catches a boundary that flattens every
  // success to S_OK.
  EXPECT_EQ(QuillonComBoundary(GUID_NULL, u"Test", [] { return S_FALSE; }), S_FALSE);
}

// Unlike the boundary, this path keeps a positive code: 1001 stays 1001. Failures that carry no
// code of their own become E_UNEXPECTED, with their text kept.
TEST(ErrorConversion, FailedCallsAreRaisedAsOleErrorsNeverSwallowed) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    HRESULT code;
    std::u16string message;
  } cases[] = {
      {"cancel keeps its code", [] { throw ECancelRequestError(); }, kCancelRequestCode, u"Canceled Last request"},
      {"ole error keeps its code", [] { throw EOleSysError(u"Server is not available ", 1001); }, 1001,
       u"Server is not available "},
      {"malformed answer", [] { throw EOleSysError(kInvalidDataMessage, E_UNEXPECTED); }, E_UNEXPECTED,
       kInvalidDataMessage},
      {"plain failure becomes unexpected", [] { throw ETransportError(u"THttpThr failed. Specific Connection Timeout"); },
       E_UNEXPECTED, u"THttpThr failed. Specific Connection Timeout"},
      {"standard failure becomes unexpected", [] { throw std::logic_error("bad state"); }, E_UNEXPECTED,
       u"bad state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::exception_ptr failure;
    try {
      c.raise();
    } catch (...) {
      // The exception is captured and handed over as a pointer, so RaiseCallFailure runs outside
      // the handler that caught it.
      failure = std::current_exception();
    }
    try {
      RaiseCallFailure(u"GetBugValue", failure);
      FAIL() << "nothing raised";
    } catch (const EOleException& error) {
      EXPECT_EQ(error.ErrorCode(), c.code);
      EXPECT_EQ(error.Message(), c.message);
    } catch (const EOleSysError& error) {
      EXPECT_EQ(error.ErrorCode(), c.code);
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

}  // namespace
