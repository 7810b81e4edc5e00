// The cookie file a host program hands over: its name comes from the program's command line
// (the first argument whose upper-case form holds "SDR": the text after its first "=", or the
// whole argument, followed by ".SDR"); it lives in the user's own temporary folder
// "%LOCALAPPDATA%\Temp\". The file is trusted only when it is a plain file of the current user
// that nobody else may write, in a folder nobody else may write; it is deleted once read.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A file larger than this is not a cookie file.
inline constexpr size_t kMaxCookieFileSize = 64 * 1024;

// The program path and its parameters, as the process was started.
std::vector<std::u16string> ProcessCommandLineArguments();
// Replaces what ProcessCommandLineArguments gives (tests); nullopt restores the real one.
void SetCommandLineArgumentsForTesting(std::optional<std::vector<std::u16string>> arguments);

// The file name named by the arguments; empty when none names one or the name is not a plain
// file name (a path, a drive or a wildcard would send the read elsewhere).
std::u16string CookieFileNameFromArguments(const std::vector<std::u16string>& arguments);
// "%LOCALAPPDATA%\Temp\" expanded, with its trailing backslash.
std::u16string CookieFileFolder();

// Reads the lines of the cookie file into one text (without separators) and deletes the file.
// False when there is no file, it fails the checks (it is then left alone), or no line was read.
bool GetCookieFromFile(std::u16string& text);
