// The message text of the failure being handled: call it only inside a catch block. An automation
// error gives its error information's description, else its HRESULT's text; the shared units'
// exceptions (the API-call log's included) their message; a standard exception its what(); anything
// else a fixed text. Never throws.
#pragma once

#include <string>

std::u16string GetExceptionMessage() noexcept;
