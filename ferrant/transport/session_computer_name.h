// The computer name a login sends: the name the operating system reports, cut to 15 characters
// (the name the connection sends as its client machine), as 8-bit (UTF-8) text.
#pragma once

#include <string>

inline constexpr size_t kLoginComputerNameLength = 15;

// Raises EOleSysError with the operating system's error when the name cannot be read.
std::string LoginComputerName();
