#include "support/transport_errors.h"

#include <utility>

ECancelRequestError::ECancelRequestError() : EOleSysError(u"Canceled Last request", kCancelRequestCode) {}

EInvalidResponseError::EInvalidResponseError(std::u16string_view received)
    : EOleSysError(std::u16string(u"Invalid server response") + kErrorSeparator + std::u16string(received),
                   kInvalidResponseCode) {}

EUncatchableError::EUncatchableError(std::u16string message, HRESULT errorCode)
    : EOleSysError(std::move(message), errorCode) {}

EClientCertificateError::EClientCertificateError()
    : EUncatchableError(u"Error of client certificate.", kClientCertificateCode) {}

EClientCertificateError::EClientCertificateError(std::u16string message, HRESULT errorCode)
    : EUncatchableError(std::move(message), errorCode) {}

ERequestTooLargeError::ERequestTooLargeError()
    : EUncatchableError(u"The server refused the request as too large (HTTP 413).", kRequestTooLargeCode) {}

EDisconnectedError::EDisconnectedError(HRESULT code, std::u16string message)
    : EOleException(std::move(message), code), code_(code) {}

EDisconnectedByAdminError::EDisconnectedByAdminError()
    : EDisconnectedError(kDisconnectedByAdminCode,
                         u"Your Zenthra session has been disconnected. Contact your system administrator for more "
                         u"information.") {}

EProxyTimeoutError::EProxyTimeoutError()
    : EDisconnectedError(kProxyTimeoutCode, u"You were disconnected by proxy. Please try to login again") {}
