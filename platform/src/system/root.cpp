/*
 * Chooses the host folder that holds the platform's files and creates its subfolders when the root
 * is first asked for. A path set by the caller wins, then KX_PLATFORM_ROOT, then a folder in the
 * user's home. Setting a root only records it and calls the reset functions; the next query
 * creates the folders.
 */
#include "kx/root.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "root_state.h"

namespace kx::sys {
namespace {

struct RootState {
  std::mutex mutex;
  std::string path;  // empty until first use
  bool layout_ready = false;
};

RootState& State() {
  static auto* state = new RootState;
  return *state;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

// Resolving against the current folder keeps a later chdir from moving the root: "data/" set in
// /home/u becomes "/home/u/data". A lone "/" is kept, and the path stays relative if getcwd fails.
std::string Absolute(std::string path) {
  if (!path.empty() && path[0] != '/') {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) path = std::string(buffer) + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string DefaultRoot() {
  if (const char* root = std::getenv("KX_PLATFORM_ROOT"); root && *root) return Absolute(root);
  return Absolute(HomeFolder() + "/.kxplatform");
}

// The root holds the registry hives (with the scrambled proxy and site passwords) and the user's
// files: the folders it creates are the owner's alone.
void MakeFolders(const std::string& path) {
  // Starts after the leading slash and creates each prefix in turn: "/a/b" makes "/a", then
  // "/a/b". The result of mkdir is ignored, so existing folders are passed over and keep their
  // mode.
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
    if (slash == std::string::npos) break;
  }
}

void CreateLayout(const std::string& root) {
  const std::string user = HostUserName();
  for (const char* folder :
       {"/registry", "/drive_c/Windows/System32", "/drive_c/Temp", "/drive_c/ProgramData",
        "/drive_c/Program Files/Common Files"})
    MakeFolders(root + folder);
  MakeFolders(root + "/drive_c/Users/" + user + "/AppData/Roaming");
  MakeFolders(root + "/drive_c/Users/" + user + "/AppData/Local");
}

}  // namespace

std::string HostUserName() {
  if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name && *entry->pw_name) return entry->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "user";
}

}  // namespace kx::sys

using namespace kx::sys;

std::string KxPlatformRoot() {
  RootState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.path.empty()) state.path = DefaultRoot();
  if (!state.layout_ready) {
    CreateLayout(state.path);
    state.layout_ready = true;
  }
  return state.path;
}

void KxSetPlatformRoot(const std::string& host_path) {
  RootState& state = State();
  {
    // Released before the resets below: the mutex is not recursive, so a reset that asked for the
    // root would block on it.
    std::lock_guard lock(state.mutex);
    state.path = host_path.empty() ? DefaultRoot() : Absolute(host_path);
    state.layout_ready = false;
  }
  ResetRegistryState();
  ResetEnvironmentState();
}
