// The secrets a server answer carries by position rather than by name: the session text of a
// login (out value 2; 1 of a site login) and every out value of the token functions. Names
// alone cannot find them, so every text of a whole answer goes through here before a log line
// shows it, and the values are registered with the log at receipt (kx/log_redaction.h), so that
// lines logged later on other threads or by the other library (a failure message quoting the
// answer) hide them too. Both logs use this one rule.
#pragma once

#include <string>
#include <string_view>

// Whether answers of the function carry secrets by position at all.
bool KxAnswerHasSecretOuts(std::u16string_view function);

// The answer text with the secret out values of `function`'s answer written as "***". An
// answer cut short has every item up to the cut checked; a text that is no record stays as it is.
std::u16string KxRedactAnswerOuts(std::u16string_view function, std::u16string_view answer);

// Registers the secret out values found in an answer of `function` (complete or cut) as texts
// that no log line may show.
void KxRegisterAnswerSecrets(std::u16string_view function, std::u16string_view answer);
