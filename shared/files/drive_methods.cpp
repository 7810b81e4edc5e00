/*
 * Translates paths between drive letters and UNC shares, and connects a free letter when no
 * present mapping fits. GetDriveKind classifies a path and decides what the other functions do
 * with it. For a UNC path the drives mapped now are searched first, then MapNetworkDrive tries to
 * add one and the search is repeated. The state shared between calls is the wait cursor hook,
 * which a mutex guards.
 */
#include "files/drive_methods.h"

#include <mutex>

#include "files/file_methods.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/text.h"
#include "kx/wnet.h"

namespace {

struct WaitCursorState {
  std::mutex mutex;
  WaitCursorHook hook;
};

WaitCursorState& CursorState() {
  static auto* state = new WaitCursorState;
  return *state;
}

void ShowWaitCursor(bool wait) {
  // The hook is copied under the lock and called after its release, so a hook may itself call
  // SetWaitCursorHook without a deadlock.
  WaitCursorHook hook;
  {
    std::lock_guard lock(CursorState().mutex);
    hook = CursorState().hook;
  }
  if (hook) hook(wait);
}

// Pairs the two hook calls by scope, so the cursor is reset on every return path and when an
// exception passes.
class WaitCursor {
 public:
  WaitCursor() { ShowWaitCursor(true); }
  ~WaitCursor() { ShowWaitCursor(false); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (KxCharUpper(text[i]) != KxCharUpper(prefix[i])) return false;
  return true;
}

// The mapped path of a UNC path through the drives mapped now; false when none matches.
bool ThroughMappedDrives(std::u16string_view path, std::u16string& mapped) {
  StringList drives;
  ListMappedDrives(drives);
  for (const std::u16string& entry : drives) {
    // An entry is letter, colon, comma, share, so the share starts at 3. The closing backslash
    // keeps \\srv\data from matching \\srv\database.
    const std::u16string prefix = AddBackslash(entry.substr(3));
    if (StartsWithIgnoringCase(path, prefix)) {
      mapped = entry.substr(0, 2) + std::u16string(path.substr(prefix.size() - 1));
      return true;
    }
  }
  return false;
}

}  // namespace

WaitCursorHook SetWaitCursorHook(WaitCursorHook hook) {
  std::lock_guard lock(CursorState().mutex);
  // After the swap the parameter holds the previous hook, which the caller can put back later.
  std::swap(CursorState().hook, hook);
  return hook;
}

int GetDriveKind(std::u16string_view path) {
  if (path.empty()) return kDriveOther;
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return kDriveUnc;
  // Paths without a colon in second place, relative ones included, have no drive. Beyond this
  // point only the first character matters.
  if (path.size() < 2 || path[1] != u':') return kDriveNone;
  const std::u16string root = std::u16string(1, path[0]) + u":\\";
  switch (GetDriveTypeW(root.c_str())) {
    case DRIVE_REMOVABLE:
      return kDriveRemovable;
    case DRIVE_FIXED:
      return kDriveFixed;
    case DRIVE_REMOTE:
      return kDriveNetwork;
    default:
      return kDriveOther;
  }
}

// The letter's case selects the case of the result: m gives the share in lower case, M in upper
// case. A failed query gives an empty name.
std::u16string GetRemoteName(char16_t letter) {
  const char16_t local[3] = {letter, u':', 0};
  char16_t remote[MAX_PATH + 1] = {};
  DWORD length = MAX_PATH + 1;
  if (WNetGetConnectionW(local, remote, &length) != ERROR_SUCCESS) return {};
  std::u16string name = remote;
  const bool lower = letter >= u'a' && letter <= u'z';
  for (char16_t& c : name) c = lower ? KxCharLower(c) : KxCharUpper(c);
  return name;
}

void ListMappedDrives(StringList& list) {
  for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
    const std::u16string root = std::u16string(1, letter) + u":\\";
    if (GetDriveTypeW(root.c_str()) != DRIVE_REMOTE) continue;
    list.push_back(std::u16string(1, letter) + u":," + GetRemoteName(letter));
  }
}

std::u16string MappedPathToUNC(std::u16string_view path) {
  if (GetDriveKind(path) != kDriveNetwork) return std::u16string(path);
  const std::u16string share = GetRemoteName(path[0]);
  // Falls back to the path as given when the share has no name or cannot be reached as a
  // directory.
  if (share.empty() || !DirectoryExists(share)) return std::u16string(path);
  // Drops only the letter and colon, so the backslash after them joins share and rest.
  return share + std::u16string(path.substr(2));
}

std::u16string UNCToMappedPath(std::u16string_view path) {
  if (GetDriveKind(path) != kDriveUnc) return std::u16string(path);
  std::u16string mapped;
  if (ThroughMappedDrives(path, mapped)) return mapped;
  std::u16string drive;
  std::u16string share;
  // The outputs are not used; the second search decides whether a usable mapping now exists.
  MapNetworkDrive(path, drive, share);
  if (ThroughMappedDrives(path, mapped)) return mapped;
  return std::u16string(path);
}

// Starts at d, so a, b and c are never offered. A letter counts as free when its root is no
// existing directory; 0 means none was found.
char16_t FindFreeDriveLetter() {
  for (char16_t letter = u'd'; letter <= u'z'; ++letter)
    if (!DirectoryExists(std::u16string(1, letter) + u":\\")) return letter;
  return 0;
}

void MapNetworkDrive(std::u16string_view path, std::u16string& drive, std::u16string& share) {
  WaitCursor cursor;
  // Cleared first, so both stay empty when the path has no usable kind, no letter is free or no
  // connection succeeds.
  drive.clear();
  share.clear();
  switch (GetDriveKind(path)) {
    case kDriveNetwork:
      drive = path.substr(0, 3);
      share = GetRemoteName(path[0]);
      return;
    case kDriveFixed:
    case kDriveRemovable:
      drive = path.substr(0, 3);
      return;
    case kDriveUnc:
      break;
    default:
      return;
  }
  const char16_t letter = FindFreeDriveLetter();
  if (!letter) return;
  std::u16string local = std::u16string(1, letter) + u":";
  const std::u16string full = AddBackslash(path);
  // The search starts behind the two leading backslashes and tries ever longer prefixes: for
  // \\srv\data\x first \\srv, then \\srv\data, then the whole path. The first one that connects
  // becomes the share.
  for (size_t at = full.find(u'\\', 2); at != std::u16string::npos; at = full.find(u'\\', at + 1)) {
    std::u16string remote = full.substr(0, at);
    NETRESOURCEW resource{};
    // The resource takes non-const pointers into local and remote, so both strings must outlive
    // the call.
    resource.dwType = RESOURCETYPE_DISK;
    resource.lpLocalName = local.data();
    resource.lpRemoteName = remote.data();
    if (WNetAddConnection2W(&resource, nullptr, nullptr, 0) == ERROR_SUCCESS) {
      drive = local + u"\\";
      share = full.substr(0, at + 1);
      return;
    }
  }
}
