// The project's storage paths and the client's cache folders.
#include "connection/project_paths.h"

#include <memory>

#include "KxAPIOLELib_fwd.h"
#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "kx/comutil.h"
#include "kx/errorinfo.h"
#include "kx/text.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/system/cache_folder.h"

namespace {

// One first-level folder spans 2^20 ids and one second-level folder 2^10. Stored paths depend on
// these values, so changing one would make existing files unfindable.
constexpr LONG kLevelModulus = 1073741824;  // 2^30
constexpr LONG kUpperLevelSize = 1048576;   // 2^20
constexpr LONG kLowerLevelSize = 1024;

// Raises an error published as the thread's error information, carrying that information.
[[noreturn]] void RaisePublished(HRESULT hr) {
  // GetErrorInfo takes the object off the thread; _com_error then owns that reference and releases
  // it, so no Release belongs here.
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
  throw _com_error(hr, info);
}

// Stops a name such as "..\x" before it joins a path; the error carries the refused text.
void RequireSinglePathComponent(const CBstr& name) {
  if (Global::IsSinglePathComponent(name)) return;
  CBstr text(u"The text cannot stand as one folder name of a path: ");
  text += name;
  RaisePublished(Global::MakeError(E_INVALIDARG, text, GUID_NULL, GUID_NULL));
}

// The folder of a settings member, for the tables below.
typedef const CBstr& (CProjectSettings::*Folder)() const;

struct DirectoryKind {
  LONG kind;
  Folder folder;
};
// A shared folder's kind is its local kind plus 128: 3 is the attachment folder, 131 its shared
// twin. 64 and 192 both give SharedKxRepository, and 256 has no twin. Lookup is by equality, so
// kinds cannot be combined as flags.
const DirectoryKind kDirectoryKinds[] = {
    {0, &CProjectSettings::DBPath},
    {1, &CProjectSettings::BinDir},
    {2, &CProjectSettings::TestRepository},
    {3, &CProjectSettings::AttachmentRepository},
    {4, &CProjectSettings::OTHER_DIR},
    {8, &CProjectSettings::CheckoutRepository},
    {16, &CProjectSettings::ViewsRepository},
    {32, &CProjectSettings::VcsDbRepository},
    {64, &CProjectSettings::SharedKxRepository},
    {256, &CProjectSettings::ResourceRepository},
    {128, &CProjectSettings::SharedDBPath},
    {129, &CProjectSettings::SharedBinDir},
    {130, &CProjectSettings::SharedTestRepository},
    {131, &CProjectSettings::SharedAttachmentRepository},
    {132, &CProjectSettings::OTHER_SHARE_DIR},
    {136, &CProjectSettings::SharedCheckoutRepository},
    {144, &CProjectSettings::SharedViewsRepository},
    {160, &CProjectSettings::SharedVcsDbRepository},
    {192, &CProjectSettings::SharedKxRepository},
};

struct SharedPair {
  Folder local;
  Folder shared;
};
// Order counts: GetSharedPath takes the first local folder that holds the path, so with nested
// folders the earlier row wins.
const SharedPair kSharedPairs[] = {
    {&CProjectSettings::DBPath, &CProjectSettings::SharedDBPath},
    {&CProjectSettings::TestRepository, &CProjectSettings::SharedTestRepository},
    {&CProjectSettings::ViewsRepository, &CProjectSettings::SharedViewsRepository},
    {&CProjectSettings::VcsDbRepository, &CProjectSettings::SharedVcsDbRepository},
    {&CProjectSettings::CheckoutRepository, &CProjectSettings::SharedCheckoutRepository},
    {&CProjectSettings::AttachmentRepository, &CProjectSettings::SharedAttachmentRepository},
    {&CProjectSettings::BinDir, &CProjectSettings::SharedBinDir},
};

// The length of the folder's part of the path when the folder (not empty; a trailing "\"
// ignored) holds the path, else -1.
int HeldPrefixLength(const CBstr& path, const CBstr& folder) {
  // For the folder "D:\db\" the length used is 5, so the paths "D:\db" and "d:\DB\x" both give 5.
  int length = folder.GetLength();
  if (length > 0 && folder[length - 1] == u'\\') --length;
  if (length == 0 || path.GetLength() < length) return -1;
  if (_wcsnicmp(path.GetString(), folder.GetString(), static_cast<size_t>(length)) != 0) return -1;
  // The prefix must end at a folder boundary: "D:\db2\x" is not held by "D:\db".
  if (path.GetLength() > length && path[length] != u'\\') return -1;
  return length;
}

}  // namespace

namespace Global {

CBstr ZeroPad4(LONG number) {
  CBstr text(static_cast<int>(number));
  while (text.GetLength() < 4) text.Insert(0, u'0');
  return text;
}

// The full number ends the path, so ids that share the wrapped levels stay apart. 2000000 gives
// "0001\1953\0128\2000000"; 1073741829 wraps to r = 5 and gives "0000\0000\0005\1073741829".
CBstr IdLevelPath(LONG number) {
  const LONG r = number % kLevelModulus;
  CBstr path = ZeroPad4(r / kUpperLevelSize);
  path += u'\\';
  path += ZeroPad4(r / kLowerLevelSize);
  path += u'\\';
  path += ZeroPad4(r % kLowerLevelSize);
  path += u'\\';
  path += CBstr(static_cast<int>(number));
  return path;
}

bool IsSinglePathComponent(const CBstr& name) {
  if (name.IsEmpty() || name.Compare(u".") == 0 || name.Compare(u"..") == 0) return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const WCHAR c = name[i];
    // Separators would add levels and ":" could name a drive or a stream; the space, 0x20, passes.
    if (c == u'\\' || c == u'/' || c == u':' || c < 0x20) return false;
  }
  return true;
}

CBstr BuildEntityStoragePath(const CVersionedID& id) {
  const CBstr type = id.GetType();
  // Only the type needs the check; the other parts are made from numbers and hold no separator.
  RequireSinglePathComponent(type);
  CBstr path = type;
  path += u'\\';
  path += IdLevelPath(id.GetID());
  path += u'\\';
  path += CBstr(static_cast<int>(id.GetVersion()));
  return path;
}

CBstr BuildIdStoragePath(const CBaselinedID& id) { return IdLevelPath(id.GetBaseline()); }

}  // namespace Global

CBstr CRemApiLinkXPtr::GetClientCacheFolder(const CRemApiLinkXPtr& link) {
  CLoginInfo* loginInfo = link.LoginInfo();
  // Stays true without login info; only a login whose FieldCheckBypass is set turns it off.
  const bool store = !(loginInfo && loginInfo->FieldCheckBypass());
  CBstr folder;
  const HRESULT hr = Global::GetCacheFolder(store, folder);
  if (FAILED(hr)) RaisePublished(Global::MakeError(hr, Global::kNoCacheFolderText, GUID_NULL, GUID_NULL));
  return folder;
}

// An unknown kind gives the empty text, the same answer as a folder missing from the session
// record.
CBstr CProjectData::GetDirectoryPath(LONG kind) const {
  for (const DirectoryKind& entry : kDirectoryKinds)
    if (entry.kind == kind) return (settings_.*entry.folder)();
  return CBstr();
}

// Swaps the local folder for its shared twin in place: with "D:\db" shared as "\\srv\db",
// "D:\db\a.txt" becomes "\\srv\db\a.txt". A path under no listed folder stays as it is.
void CProjectData::GetSharedPath(CBstr& path) const {
  for (const SharedPair& pair : kSharedPairs) {
    const int length = HeldPrefixLength(path, (settings_.*pair.local)());
    if (length < 0) continue;
    const CBstr& shared = (settings_.*pair.shared)();
    // Without a shared folder the path stays local, and the search still ends with this row.
    if (!shared.IsEmpty()) {
      CBstr rewritten = shared;
      rewritten += path.Mid(length);
      path = rewritten;
    }
    return;
  }
}

// The settings dropped the folder's trailing backslash on loading, so the separator is added here.
CBstr CProjectData::GetEntityRepositoryPath(const CVersionedID& id) const {
  CBstr path = settings_.HistRepository();
  path += u'\\';
  path += Global::BuildEntityStoragePath(id);
  return path;
}

CBstr CProjectData::GetEntityRepositorySubPath(const CBaselinedID& id) const {
  CBstr path = settings_.BaselineRepository();
  path += u'\\';
  path += Global::BuildIdStoragePath(id);
  return path;
}

// The tail depends on what the owner key parses to. It is built first, so a refused name is
// reported before a missing session.
CBstr CProjectData::GetAttachmentCachePath(const CRemApiLinkXPtr& link, const CBstr& ownerTable,
                                           const CBstr& ownerKey) const {
  const std::unique_ptr<CExtensibleID> id(CExtensibleID::Parse(ownerKey));
  CBstr tail;
  if (!id) {
    // Table and key run together into one folder name, so the joined text is what gets checked.
    CBstr name = ownerTable;
    name += ownerKey;
    RequireSinglePathComponent(name);
    tail = u"Attach\\";
    tail += name;
  } else if (auto* baselined = dynamic_cast<CBaselinedID*>(id.get())) {
    // Tested before the versioned case, so an id that is both goes by its baseline number alone.
    tail = u"baseline\\";
    tail += Global::BuildIdStoragePath(*baselined);
  } else if (auto* versioned = dynamic_cast<CVersionedID*>(id.get())) {
    tail = u"hist\\";
    tail += Global::BuildEntityStoragePath(*versioned);
  } else {
    // A plain id: table "Doc" and id 42 give "Attach\Doc\42".
    RequireSinglePathComponent(ownerTable);
    tail = u"Attach\\";
    tail += ownerTable;
    tail += u'\\';
    tail += CBstr(static_cast<int>(id->GetID()));
  }
  CKxUserSession* session = link.UserSession();
  if (!session) RaisePublished(Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL));
  CBstr path = CRemApiLinkXPtr::GetClientCacheFolder(link);
  path += u'\\';
  path += session->ProjectFolderId();
  path += u'\\';
  path += tail;
  return path;
}
