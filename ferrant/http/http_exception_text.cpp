/*
 * Derives the class name and message for log lines from the dynamic type of an exception.
 */
#include "http/http_exception_text.h"

#include "http/adv_http.h"
#include "kx/codepage.h"
#include "support/transport_errors.h"

std::u16string ExceptionClassName(const std::exception& error) {
  // A dynamic_cast also matches derived classes and the first match wins, so a class must be
  // tested before any of its bases.
  if (dynamic_cast<const EClientCertificateError*>(&error)) return u"EClientCertificateError";
  if (dynamic_cast<const EUncatchableError*>(&error)) return u"EUncatchableError";
  if (dynamic_cast<const EInetError*>(&error)) return u"EInetError";
  if (dynamic_cast<const EOleSysError*>(&error)) return u"EOleSysError";
  if (dynamic_cast<const ETransportError*>(&error)) return u"ETransportError";
  return u"Exception";
}

std::u16string ExceptionText(const std::exception& error) {
  if (const auto* transport = dynamic_cast<const ETransportError*>(&error)) return transport->Message();
  return KxFromUtf8(error.what());
}
