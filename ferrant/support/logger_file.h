// The log's file operations on the platform's files (Windows-form paths).
#pragma once

#include <string>
#include <string_view>

// Creates the folder when missing, then the file (replacing one of that name); null on failure.
void* LogFileCreate(const std::u16string& folder, const std::u16string& name);
// Writes and flushes; false on failure.
[[nodiscard]] bool LogFileWrite(void* file, std::string_view bytes);
void LogFileClose(void* file);
// Makes the folder and its missing parents; false when it does not exist afterwards.
bool LogFileCreateFolder(const std::u16string& folder);
bool LogFileExists(const std::u16string& name);
bool LogFolderExists(const std::u16string& folder);
// The writability test: an existing folder is not writable when it is read-only or a temporary
// file cannot be made and deleted in it; a missing folder when it cannot be made and removed.
bool CannotWriteToLogFolder(const std::u16string& folder);
