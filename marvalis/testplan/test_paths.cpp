// CKxBaseTest: the test's paths in the test repository, its check-out folder and its subject
// folder.
#include <cwchar>

#include "connection/link_services.h"
#include "connection/project_data.h"
#include "connection/project_paths.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "runtime/helpers/extended_storage.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "runtime_errors.h"
#include "testplan/test_data.h"

namespace {

// Neither a UNC path, a drive path nor an address starting with "http://".
bool IsRelative(const CBstr& path) {
  // Judged by the prefix alone: "\\srv\a" and "C:\a" are not relative, while "a\b" and "\a" are.
  // Empty text counts as relative too, which GetRepositoryPath relies on.
  const WCHAR* text = path.GetString();
  if (wcsncmp(text, u"\\\\", 2) == 0) return false;
  if (path.GetLength() >= 2 && text[1] == u':') return false;
  return _wcsnicmp(text, u"http://", 7) != 0;
}

HRESULT HandOutPath(const CBstr& text, BSTR* out) {
  *out = SysAllocString(text.GetString());
  // A null result is an out-of-memory error only when there was text to copy. The caller owns the
  // string handed out.
  return *out || text.IsEmpty() ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The prefix ends with a backslash, so a relative TS_PATH can be appended directly. Without
// project data a baselined or versioned id falls back to the test repository like a plain one.
CBstr CKxBaseTest::RepositoryPrefix() {
  const ProjectDataRef& project = ProjectData();
  CBstr prefix;
  {
    LockGuard guard(*this);
    const CExtensibleID* id = Ids().ExtensibleId();
    if (!project.IsNull()) {
      // Asked before the versioned case, because an id that passes both casts must get the
      // baseline's folder.
      if (const auto* baselined = dynamic_cast<const CBaselinedID*>(id)) {
        prefix = project->GetEntityRepositorySubPath(*baselined);
        prefix += u"\\tests\\";
        return prefix;
      }
      if (const auto* versioned = dynamic_cast<const CVersionedID*>(id)) {
        prefix = project->GetEntityRepositoryPath(*versioned);
        prefix += u"\\";
        return prefix;
      }
    }
  }
  prefix = TestRepository();
  prefix += u"\\";
  return prefix;
}

HRESULT CKxBaseTest::GetFullPath(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  BSTR value = nullptr;
  const HRESULT hr = GetFieldString(CBstr(u"TS_PATH"), &value, item, link);
  CBstr text(value, false);
  if (FAILED(hr)) return hr;
  // An empty TS_PATH stays empty here, so a caller can tell a test without a path from one stored
  // directly under the prefix.
  if (!text.IsEmpty() && IsRelative(text)) {
    CBstr full = RepositoryPrefix();
    full += text;
    text = full;
  }
  return HandOutPath(text, path);
}

HRESULT CKxBaseTest::GetRepositoryPath(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  BSTR full = nullptr;
  const HRESULT hr = GetFullPath(&full, item, link);
  CBstr text(full, false);
  if (FAILED(hr)) return hr;
  // GetFullPath has prefixed relative paths already, so this mainly serves the empty path: it
  // becomes the test repository followed by a backslash. It also completes a path whose prefix was
  // itself relative.
  if (IsRelative(text)) {
    CBstr prefixed = TestRepository();
    prefixed += u"\\";
    prefixed += text;
    text = prefixed;
  }
  if (text.IsBlank()) text = TestRepository();
  return HandOutPath(text, path);
}

HRESULT CKxBaseTest::GetServerRepositoryPath(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  BSTR folder = nullptr;
  const HRESULT hr = GetRepositoryPath(&folder, item, link);
  CBstr text(folder, false);
  if (FAILED(hr)) return hr;
  // The number is appended without a separator. For test 57 with an empty TS_PATH the folder
  // already ends with a backslash, which gives the repository root, "\" and "57".
  text += CBstr(std::to_string(NumericId()).c_str());
  return HandOutPath(text, path);
}

namespace Global {

// Maps a server path to its place in the client cache. With root "C:\c", id text "57" and server
// path "\\srv\repo\abc" a plain id gives "C:\c\Test\57\57\abc". A baselined id puts "\baseline\",
// its own storage path and "\tests" before "\Test". A stored version goes under "\hist\" and uses
// neither the server path nor the id text.
CBstr GetTestStoragePath(const CBstr& serverPath, const CExtensibleID* id, const CBstr& clientRoot,
                         const CBstr& idText) {
  CBstr folder = clientRoot;
  if (const auto* versioned = dynamic_cast<const CVersionedID*>(id)) {
    // An id that is both versioned and baselined must not end in the history folder; it goes on to
    // the baseline branch.
    if (!dynamic_cast<const CBaselinedID*>(id)) {
      folder += u"\\hist\\";
      folder += BuildEntityStoragePath(*versioned);
      return folder;
    }
  }
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(id)) {
    folder += u"\\baseline\\";
    folder += BuildIdStoragePath(*baselined);
    folder += u"\\tests";
  }
  const std::u16string server(serverPath.GetString());
  // Without a backslash the whole server path serves as the last part. A path ending in a
  // backslash yields an empty last part, so the result ends with the id text and a backslash.
  const size_t slash = server.rfind(u'\\');
  const std::u16string last = slash == std::u16string::npos ? server : server.substr(slash + 1);
  folder += u"\\Test\\";
  folder += idText;
  folder += u"\\";
  folder += idText;
  folder += u"\\";
  folder += last.c_str();
  return folder;
}

}  // namespace Global

HRESULT CKxBaseTest::ClientFolder(const CBstr& serverPath, const CRemApiLinkXPtr& link, CBstr& folder) {
  // The session supplies the project's folder name under the cache root, so without one no client
  // path can be built.
  CKxUserSession* session = link.UserSession();
  if (!session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  CBstr root = CRemApiLinkXPtr::GetClientCacheFolder(link);
  root += u"\\";
  root += session->ProjectFolderId();
  const CBstr idText(std::to_string(NumericId()).c_str());
  // Taken after the root is built and held while the id object is read through its pointer.
  LockGuard guard(*this);
  folder = Global::GetTestStoragePath(serverPath, Ids().ExtensibleId(), root, idText);
  return S_OK;
}

HRESULT CKxBaseTest::GetClientRepositoryPath(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  BSTR server = nullptr;
  const HRESULT hr = GetRepositoryPath(&server, item, link);
  const CBstr serverPath(server, false);
  if (FAILED(hr)) return hr;
  // The string building can throw; the handler turns that into an HRESULT, so that no C++
  // exception reaches the caller.
  try {
    CBstr folder;
    const HRESULT made = ClientFolder(serverPath, link, folder);
    if (FAILED(made)) return made;
    return HandOutPath(folder, path);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTest::GetExtendedStorage(IDispatch** storage, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  BSTR server = nullptr;
  HRESULT hr = GetRepositoryPath(&server, item, link);
  const CBstr serverPath(server, false);
  if (FAILED(hr)) return hr;
  // The name itself is not used. The read is there for its result: a test whose TS_NAME cannot be
  // read gets no storage object.
  BSTR name = nullptr;
  hr = GetFieldString(CBstr(u"TS_NAME"), &name, item, link);
  SysFreeString(name);
  if (FAILED(hr)) return hr;
  try {
    CBstr clientPath;
    hr = ClientFolder(serverPath, link, clientPath);
    if (FAILED(hr)) return hr;
    CComPtr<_IKxServerLinkServices> services;
    hr = Global::CreateLinkServices(link, &services);
    if (FAILED(hr)) return hr;
    return Global::CreateExtendedStorage(services, clientPath, serverPath, false, storage);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// An empty path with S_OK means "not checked out", and that covers a project without version
// control and an unreadable TEST_VCS_INFO. Callers therefore test the path for emptiness, not the
// result code.
HRESULT CKxBaseTest::ReadCheckedOutPath(CBstr& path, IDispatch* item, const CRemApiLinkXPtr& link) {
  path = CBstr();
  const ProjectDataRef& project = ProjectData();
  if (project.IsNull() || !project->Settings().VCS()) return S_OK;
  BSTR info = nullptr;
  HRESULT hr = GetFieldString(CBstr(u"TEST_VCS_INFO"), &info, item, link);
  const CBstr infoText(info, false);
  if (FAILED(hr)) return hr;
  CFRec record(infoText);
  if (record.ReadRecord() != 1) return S_OK;
  const WCHAR* exists = record.GetValue(u"EXISTINVCS");
  const WCHAR* checkedOut = record.GetValue(u"ISCHECKEDOUT");
  // Both items must be present and exactly "YES"; lstrcmpW respects case, so "yes" counts as not
  // checked out.
  if (!exists || !checkedOut || lstrcmpW(exists, u"YES") != 0 || lstrcmpW(checkedOut, u"YES") != 0) return S_OK;
  BSTR value = nullptr;
  hr = GetFieldString(CBstr(u"TS_PATH"), &value, item, link);
  CBstr text(value, false);
  if (FAILED(hr)) return hr;
  path = text;
  return S_OK;
}

HRESULT CKxBaseTest::GetTestAttachments(IDispatch** attachments, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!attachments) return E_POINTER;
  *attachments = nullptr;
  CBstr checkedOut;
  const HRESULT hr = ReadCheckedOutPath(checkedOut, item, link);
  if (FAILED(hr)) return hr;
  // The check-out path decides where the attachments come from: without one the usual place is
  // used, with one the check-out folder derived from it is passed along.
  if (checkedOut.IsEmpty()) return get_Attachments(attachments, link, false, CBstr());
  return get_Attachments(attachments, link, true, GetCheckoutFolder(checkedOut));
}

HRESULT CKxBaseTest::GetFullPathEx(VARIANT_BOOL isOrgFullPath, BSTR* path, IDispatch* item,
                                   const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  BSTR value = nullptr;
  const HRESULT hr =
      GetFieldString(CBstr(isOrgFullPath ? u"TEST_ORG_FULL_PATH" : u"TS_PATH"), &value, item, link);
  CBstr text(value, false);
  if (FAILED(hr)) return hr;
  // Unlike GetFullPath, the prefix is the test repository for versioned and baselined ids as well.
  if (!text.IsEmpty() && IsRelative(text)) {
    CBstr full = TestRepository();
    full += u"\\";
    full += text;
    text = full;
  }
  return HandOutPath(text, path);
}

HRESULT CKxBaseTest::GetCheckoutPathIfExist(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!path) return E_POINTER;
  *path = nullptr;
  CBstr checkedOut;
  const HRESULT hr = ReadCheckedOutPath(checkedOut, item, link);
  if (FAILED(hr)) return hr;
  return HandOutPath(checkedOut, path);
}

HRESULT CKxBaseTest::GetFolderId(LONG* folder, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!folder) return E_POINTER;
  BSTR value = nullptr;
  const HRESULT hr = GetFieldString(CBstr(u"TS_SUBJECT"), &value, item, link);
  const CBstr text(value, false);
  if (FAILED(hr)) return hr;
  *folder = text.IsEmpty() ? -1 : static_cast<LONG>(wcstol(text.GetString(), nullptr, 10));
  return S_OK;
}

// Cuts a checked-out file's path down to its folder. For test 57, "C:\w\Ck_Out\Test_57\a\b"
// becomes "C:\w\Ck_Out\Test_57", however deep the file lies. Without that key the file's own
// folder is taken: "D:\work\x" gives "D:\work".
CBstr CKxBaseTest::GetCheckoutFolder(const CBstr& path) {
  const std::u16string key = u"Ck_Out\\Test_" + std::u16string(CBstr(std::to_string(NumericId()).c_str()).GetString());
  const std::u16string text(path.GetString());
  const size_t found = text.find(key);
  if (found != std::u16string::npos) return CBstr(text.substr(0, found + key.size()).c_str());
  const size_t slash = text.rfind(u'\\');
  if (slash == std::u16string::npos) return CBstr();
  std::u16string folder = text.substr(0, slash);
  // A doubled separator leaves one behind: "D:\work\\x" is cut to "D:\work\" first and loses the
  // last backslash here.
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  return CBstr(folder.c_str());
}
