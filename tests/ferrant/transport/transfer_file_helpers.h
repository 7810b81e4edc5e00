// Small file helpers for the transfer tests: files in the test's platform root, written and read
// through the platform's file layer the transport uses.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kxtest {

// "C:\<name>" under the test's fresh platform root.
std::u16string TestFilePath(const std::u16string& name);
void WriteTestFile(const std::u16string& path, const std::string& bytes);
// nullopt when the file does not exist.
std::optional<std::string> ReadTestFile(const std::u16string& path);
// The names in the folder of the path (for checking that no temporary file was left).
std::vector<std::u16string> FilesBeside(const std::u16string& path);

}  // namespace kxtest
