/*
 * Builds the two OLE error classes; each passes the message down to its base and keeps its own
 * field.
 */
#include "support/ole_error.h"

#include <utility>

EOleSysError::EOleSysError(std::u16string message, HRESULT errorCode)
    : ETransportError(std::move(message)), errorCode_(errorCode) {}

EOleException::EOleException(std::u16string message, HRESULT errorCode, std::u16string source)
    : EOleSysError(std::move(message), errorCode), source_(std::move(source)) {}
