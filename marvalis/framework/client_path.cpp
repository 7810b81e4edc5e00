#include "framework/client_path.h"

#include <algorithm>
#include <string_view>

#include "kx/files.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/errors/make_error.h"

namespace {

constexpr std::u16string_view kForbidden = u"/:*?\"<>|";

enum class PathFault { kNone, kNoBase, kForbiddenCharacter, kLeavesBase };

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// A folder name the file system would read as the folder itself or its parent, or as nothing.
bool IsStepName(std::u16string_view name) {
  for (char16_t c : name)
    if (c != u'.' && c != u' ') return false;
  return true;
}

// The fault of one folder name of the base or of the relative part.
PathFault CheckName(std::u16string_view name) {
  for (char16_t c : name)
    if (kForbidden.find(c) != std::u16string_view::npos) return PathFault::kForbiddenCharacter;
  return IsStepName(name) ? PathFault::kLeavesBase : PathFault::kNone;
}

// The length of the path's base ("C:\" or "\\server\share" with its "\" when one follows), or 0
// when it has none. A fault found in the share's names is reported through `fault`.
size_t BaseLength(std::u16string_view path, PathFault& fault) {
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == u':' && path[2] == u'\\') return 3;
  if (path.substr(0, 2) != u"\\\\") return 0;
  const size_t serverEnd = path.find(u'\\', 2);
  if (serverEnd == std::u16string_view::npos) return 0;
  const size_t shareEnd = std::min(path.find(u'\\', serverEnd + 1), path.size());
  const std::u16string_view server = path.substr(2, serverEnd - 2);
  const std::u16string_view share = path.substr(serverEnd + 1, shareEnd - serverEnd - 1);
  if (server.empty() || share.empty()) return 0;
  fault = CheckName(server);
  if (fault == PathFault::kNone) fault = CheckName(share);
  return shareEnd < path.size() ? shareEnd + 1 : shareEnd;
}

PathFault CheckPath(std::u16string_view path) {
  PathFault fault = PathFault::kNone;
  const size_t base = BaseLength(path, fault);
  if (fault != PathFault::kNone) return fault;
  if (base == 0) return PathFault::kNoBase;
  std::u16string_view relative = path.substr(base);
  if (!relative.empty() && relative.back() == u'\\') relative.remove_suffix(1);
  if (relative.empty()) return PathFault::kNone;
  // Characters first: a name such as "..:x" is reported for its character.
  for (char16_t c : relative)
    if (kForbidden.find(c) != std::u16string_view::npos) return PathFault::kForbiddenCharacter;
  for (size_t start = 0; start <= relative.size();) {
    const size_t end = std::min(relative.find(u'\\', start), relative.size());
    if (end == start || IsStepName(relative.substr(start, end - start))) return PathFault::kLeavesBase;
    start = end + 1;
  }
  return PathFault::kNone;
}

HRESULT Refuse(const CBstr& path, const WCHAR* rule) {
  CBstr message(u"The client path < ");
  message += path;
  message += u" > ";
  message += rule;
  return Global::MakeError(E_INVALIDARG, message.GetString(), GUID_NULL, GUID_NULL);
}

}  // namespace

namespace Global {

HRESULT PrepareClientFolder(const CBstr& path) {
  const std::u16string_view text(path.GetString(), static_cast<size_t>(path.GetLength()));
  switch (CheckPath(text)) {
    case PathFault::kNoBase:
      return Refuse(path, u"is not a full path: it must begin with a drive (\"C:\\\") or a network share.");
    case PathFault::kForbiddenCharacter:
      return Refuse(path, u"holds a character that is not allowed in a folder name: / : * ? \" < > |");
    case PathFault::kLeavesBase:
      return Refuse(path, u"may not lead out of its folder: \"..\", \".\" and empty folder names are not allowed.");
    case PathFault::kNone:
      break;
  }
  if (CreateFolderPath(path)) return S_OK;
  const DWORD error = GetLastError();
  CBstr message(u"The folder of the client path < ");
  message += path;
  message += u" > cannot be made.";
  return MakeWinError(error ? static_cast<LONG>(error) : static_cast<LONG>(ERROR_PATH_NOT_FOUND), message.GetString(),
                      GUID_NULL, GUID_NULL);
}

}  // namespace Global
