// The object model's log redaction: every message a log record takes passes through it, so no
// secret reaches the log whichever method logs it (a clipboard record with its source session's
// key, a login record, a request). The rule is the transport's: the values of record items whose
// names hold "PASSW", "PSWRD", "SESSION_KEY", "LS_KEY" (SRC_LS_KEY, LOGIN_SESSION_KEY) or
// "AUTHENTICATION_TOKEN", and of US_DOM_AUTH and SSPR_CIPHER, are written as "***", in any record form ("NAME:
// value", "\"NAME\":value", "NAME=value") and at any nesting depth; a counted or quoted value keeps
// its quotes and a typed value its "<length>:<type>:" prefix. The two libraries do not share code,
// so the rule is kept here as well; both must change together.
#pragma once

#include <string>
#include <string_view>

namespace Global {

// True for an item name whose value never reaches a log (compared ignoring case).
bool IsLogSecretName(std::u16string_view name);

// The text with the value of every secret item replaced by "***"; other text unchanged.
std::u16string MaskLogSecrets(std::u16string_view text);

}  // namespace Global
