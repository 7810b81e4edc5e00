/*
 * Raises the transport layer's exceptions and checks what a handler can rely on: the message, the
 * result code and the base class that catches them. Codes are compared as HRESULT values, because
 * they become the return value of a failed call.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kx/hresult.h"
#include "support/transport_errors.h"

namespace {

// Holds a function that throws, so that one table can cover classes whose constructors take
// different arguments.
struct ErrorCase {
  const char* name;
  std::function<void()> raise;
  std::u16string message;
  HRESULT code;
};

TEST(TransportErrors, MessagesAndCodesOfEveryClass) {
  const ErrorCase cases[] = {
      {"cancel", [] { throw ECancelRequestError(); }, u"Canceled Last request", static_cast<HRESULT>(0x80000481u)},
      {"invalid response", [] { throw EInvalidResponseError(u"<html>"); }, u"Invalid server response[ERR_SEP]<html>",
       static_cast<HRESULT>(0x80000482u)},
      {"certificate", [] { throw EClientCertificateError(); }, u"Error of client certificate.",
       static_cast<HRESULT>(0x80000483u)},
      {"by admin", [] { throw EDisconnectedByAdminError(); },
       u"Your Zenthra session has been disconnected. Contact your system administrator for more information.",
       static_cast<HRESULT>(0x80040435u)},
      {"proxy time-out", [] { throw EProxyTimeoutError(); },
       u"You were disconnected by proxy. Please try to login again", static_cast<HRESULT>(0x80040436u)},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Catching by the base class also proves the derivation, since an exception outside
    // EOleSysError would escape and fail the test.
    try {
      c.raise();
      ADD_FAILURE() << "nothing raised";
    } catch (const EOleSysError& error) {
      EXPECT_EQ(error.Message(), c.message);
      EXPECT_EQ(error.ErrorCode(), c.code);
    }
  }
}

TEST(TransportErrors, OwnCodeFieldsAndHierarchy) {
  EXPECT_EQ(ECancelRequestError().Code(), kCancelRequestCode);
  EXPECT_EQ(EInvalidResponseError(u"").Code(), kInvalidResponseCode);
  EXPECT_EQ(EProxyTimeoutError().Code(), kProxyTimeoutCode);
  // Code and message given by the caller are kept as they are, without a default in their place.
  const EDisconnectedError custom(static_cast<HRESULT>(0x80040999u), u"gone");
  EXPECT_EQ(custom.Code(), static_cast<HRESULT>(0x80040999u));
  EXPECT_EQ(custom.Message(), u"gone");
  // The worker does not retry a certificate failure: it is an uncatchable error.
  EXPECT_NO_THROW(try { throw EClientCertificateError(u"bad card", E_FAIL); } catch (const EUncatchableError& e) {
    EXPECT_EQ(e.ErrorCode(), E_FAIL);
    EXPECT_EQ(e.Message(), u"bad card");
  });
  // Handlers written for EOleException must catch a disconnection as well.
  EXPECT_NO_THROW(try { throw EDisconnectedByAdminError(); } catch (const EOleException&) {});
}

}  // namespace
