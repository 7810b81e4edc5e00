// How the HTTP component names an exception in its log lines.
#pragma once

#include <exception>
#include <string>

// The class name of the transport's exception classes ("EInetError", ...), else "Exception".
std::u16string ExceptionClassName(const std::exception& error);
// The message: the UTF-16 text of the transport's errors, else what() read as UTF-8.
std::u16string ExceptionText(const std::exception& error);
