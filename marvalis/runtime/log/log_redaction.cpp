/*
 * Hands log messages to the shared redaction and adds no rule.
 */
#include "runtime/log/log_redaction.h"

#include "kx/log_redaction.h"

namespace Global {

std::u16string MaskLogSecrets(std::u16string_view text) { return KxRedactLogSecrets(text); }

}  // namespace Global
