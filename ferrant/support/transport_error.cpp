#include "support/transport_error.h"

#include "support/wide_string_buffers.h"

ETransportError::ETransportError(std::u16string message)
    : message_(std::move(message)), utf8_(WideToUTF8(message_)) {}
