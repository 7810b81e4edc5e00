// Files of the build tree that a test needs at run time (a built module, a helper program). The
// build names each relative to the build folder (kx_build_file_definition in tests/CMakeLists.txt),
// so that no compile line holds the folder the clone lies in and a compiler cache serves every
// clone of a commit alike.
#pragma once

namespace kx::test {

// The absolute host path of `relative`, a path relative to the build folder: the nearest folder
// above the running program that holds CMakeCache.txt. The text lives as long as the process.
// Aborts with a message when the program does not run from a build folder.
const char* BuildFile(const char* relative);

}  // namespace kx::test
