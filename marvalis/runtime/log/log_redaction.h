// The object model's log redaction: every message a log record takes passes through it, so no
// secret reaches the log whichever method logs it (a clipboard record with its source session's
// key, a login record, a request, a failure whose details quote a whole server answer). The rule
// is the one the transport's log follows, kept once below both libraries (kx/log_redaction.h):
// secret items by name from the one list (kx/log_secret_names.h), a request's session text, and
// every secret text registered in the process, among them those that answers carry by position
// (kx/answer_secrets.h).
#pragma once

#include <string>
#include <string_view>

namespace Global {

// The text with every secret written as "***"; other text unchanged.
std::u16string MaskLogSecrets(std::u16string_view text);

}  // namespace Global
