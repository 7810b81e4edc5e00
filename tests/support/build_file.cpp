/*
 * Finds the build folder by walking up from the running program, and turns relative names into
 * absolute paths whose text is kept in a static set.
 */
#include "support/build_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace kx::test {
namespace {

std::filesystem::path FindBuildFolder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  for (std::filesystem::path folder = program.parent_path(); !error && !folder.empty();
       folder = folder.parent_path()) {
    if (std::filesystem::exists(folder / "CMakeCache.txt")) return folder;
    // The parent of the root is the root itself, so without this stop the walk would never end.
    if (folder == folder.root_path()) break;
  }
  std::fprintf(stderr, "the test program %s does not run from a build folder\n", program.c_str());
  std::abort();
}

}  // namespace

const char* BuildFile(const char* relative) {
  static std::mutex lock;
  static std::set<std::string> texts;  // node-based: the texts handed out never move
  static const std::filesystem::path folder = FindBuildFolder();
  std::string path = (folder / relative).lexically_normal().string();
  std::lock_guard<std::mutex> guard(lock);
  // Asking for the same path again inserts nothing and returns the pointer handed out before.
  return texts.insert(std::move(path)).first->c_str();
}

}  // namespace kx::test
