/*
 * Copies one repository file per call between a client folder and a server folder. Load and Save
 * follow the same path: they take copies of both folders, parse the list into a local and a server
 * name, get the transport from the link and send a request record. Failures of the server call
 * arrive as _com_error exceptions and leave as error results. The link comes from Init and the
 * folders from the two put methods, so all of these belong before the first transfer.
 */
#include "defects/attachments/single_file_storage.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "ferrant_api_raising.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "kx/files.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/permissions/feature_checks.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime/system/temp_files.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kStorageNotAllowedText = 289;  // "You do not have the required permissions to work with Extended Storage ..."
constexpr UINT kSaveRefusedText = 362;        // "You do not have the required permissions to execute this action."
// As an HRESULT this positive value counts as success, so FAILED does not catch it;
// Global::AttachmentUploadResult is what turns it into an error.
constexpr HRESULT kMissingUploadFile = 2;     // the Windows error number of a missing file, returned as it is

// The one file a list names: its local and its server name.
struct SingleFileNames {
  CBstr local;
  CBstr server;
};

std::u16string_view TrimmedView(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u" \t\r\n");
  if (first == std::u16string_view::npos) return {};
  const size_t last = text.find_last_not_of(u" \t\r\n");
  return text.substr(first, last - first + 1);
}

CBstr TextOf(std::u16string_view text) { return CBstr(text.data(), static_cast<int>(text.size())); }

// What the list asks for, as an error result: several files (a wildcard, a folder, more names) are
// not served; a name that would leave the folder is refused.
HRESULT CheckSingleFileName(std::u16string_view name, const CLSID& source) {
  if (name.empty() || name.find_first_of(u"*?") != std::u16string_view::npos || name.back() == u'\\' ||
      name.back() == u'/') {
    return Global::MakeError(E_NOTIMPL, u"Transfers of several files are not available yet.", source,
                             KxIidOf<IExtendedStorage>());
  }
  // The angle brackets are refused because they delimit names in the list; one left inside a name
  // means that the list was not well formed.
  if (name == u"." || name == u".." || name.find_first_of(u"\\/:<>") != std::u16string_view::npos) {
    const std::u16string text = u"The file name <" + std::u16string(name) + u"> is not a plain file name.";
    return Global::MakeError(E_INVALIDARG, text.c_str(), source, KxIidOf<IExtendedStorage>());
  }
  return S_OK;
}

// "<name>", "<local> <server>" or a bare name.
HRESULT ParseSingleFileList(BSTR list, const CLSID& source, SingleFileNames& names) {
  const std::u16string_view text = TrimmedView(list ? std::u16string_view(list) : std::u16string_view());
  std::u16string_view local = text;
  std::u16string_view server = text;
  if (!text.empty() && text.front() == u'<') {
    const size_t close = text.find(u'>');
    // The text still begins with "<", so the check fails on every path and S_OK is never returned
    // with names unset.
    if (close == std::u16string_view::npos) return CheckSingleFileName(text, source);
    local = text.substr(1, close - 1);
    server = local;
    const std::u16string_view rest = TrimmedView(text.substr(close + 1));
    if (!rest.empty()) {
      const size_t end = rest.find(u'>');
      // The first ">" of the rest must also be its last character. In "<b> <c>" it is at 2 rather
      // than 6, which shows a third name.
      if (rest.front() != u'<' || end != rest.size() - 1) {
        return Global::MakeError(E_NOTIMPL, u"Transfers of several files are not available yet.", source,
                                 KxIidOf<IExtendedStorage>());
      }
      server = rest.substr(1, rest.size() - 2);
    }
  }
  HRESULT hr = CheckSingleFileName(local, source);
  if (SUCCEEDED(hr)) hr = CheckSingleFileName(server, source);
  if (FAILED(hr)) return hr;
  // Written only after both names passed, so a failed parse leaves the caller's names as they
  // were.
  names.local = TextOf(local);
  names.server = TextOf(server);
  return S_OK;
}

// Adds a separator only where the folder lacks one. An empty folder gives the bare name, which
// Windows resolves against the current directory.
CBstr JoinedPath(const CBstr& folder, const CBstr& name) {
  CBstr path = folder;
  if (!path.IsEmpty() && path[path.GetLength() - 1] != u'\\') path += u"\\";
  path += name;
  return path;
}

// The transport of the link, raising its failures.
HRESULT SingleFileTransport(_IKxServerLinkServices* link, CComPtr<IKxServerApi>& api) {
  if (!link) return E_POINTER;
  CComPtr<IUnknown> transport;
  HRESULT hr = link->ServerApi(&transport);
  if (FAILED(hr)) return hr;
  if (!transport) return E_POINTER;
  return transport->QueryInterface(IID_IKxServerApi, reinterpret_cast<void**>(&api));
}

// The file's last write in local time, "%d-%02d-%02d %02d:%02d:%02d"; false when it cannot be had.
bool UploadTimeText(const WIN32_FILE_ATTRIBUTE_DATA& data, CBstr& text) {
  FILETIME local{};
  SYSTEMTIME time{};
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &time)) return false;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute, time.wSecond);
  std::u16string wide;
  // The buffer holds only digits, "-", ":" and spaces, so widening each char is a full conversion.
  for (const char* at = buffer; *at; ++at) wide += static_cast<char16_t>(*at);
  text = CBstr(wide.c_str());
  return true;
}

// Removes the temporary file of a download on every way out.
class DownloadTempFile {
 public:
  DownloadTempFile() : name_(Global::GetTempFileName()) {}
  ~DownloadTempFile() {
    if (!name_.IsEmpty()) DeleteFileW(name_.GetString());
  }
  // A copy would delete the same file a second time, possibly while the other object still uses
  // it.
  DownloadTempFile(const DownloadTempFile&) = delete;
  DownloadTempFile& operator=(const DownloadTempFile&) = delete;
  const CBstr& Name() const { return name_; }

 private:
  CBstr name_;
};

}  // namespace

// A null link is accepted here: put_ServerPath then makes no permission check, and a transfer that
// gets as far as the transport fails with E_POINTER.
void CSingleFileRepositoryStorage::Init(_IKxServerLinkServices* link, bool saveEnabled) {
  link_ = link;
  saveEnabled_ = saveEnabled;
}

// The lock is released on return, so the server call and the file copy run without it and a put
// from another thread does not wait for them.
void CSingleFileRepositoryStorage::Folders(CBstr& client, CBstr& server) {
  std::lock_guard<std::mutex> guard(lock_);
  client = clientPath_;
  server = serverPath_;
}

HRESULT CSingleFileRepositoryStorage::NotAvailable(const char16_t* member) {
  const std::u16string text = std::u16string(member) + u" of the single-file storage is not available.";
  return Global::MakeError(E_NOTIMPL, text.c_str(), GetObjectCLSID(), KxIidOf<IExtendedStorage>());
}

HRESULT CSingleFileRepositoryStorage::Load(BSTR FSysFilter, VARIANT_BOOL, BSTR* RootPath) {
  // Cleared before anything can fail, so the caller finds either null or a string it must free.
  if (RootPath) *RootPath = nullptr;
  return KxMethod(this, "Load", [&]() -> HRESULT {
    CBstr client;
    CBstr server;
    Folders(client, server);
    SingleFileNames names;
    HRESULT hr = ParseSingleFileList(FSysFilter, GetObjectCLSID(), names);
    if (FAILED(hr)) return hr;
    const CBstr target = JoinedPath(client, names.local);
    // Tested before the server is asked, so a local folder of that name costs no download.
    if (NAuxiliary::GetEntryType(target.GetString()) == NAuxiliary::ENTRY_FOLDER) {
      return Global::MakeError(E_NOTIMPL, u"Transfers of several files are not available yet.", GetObjectCLSID(),
                               KxIidOf<IExtendedStorage>());
    }
    CComPtr<IKxServerApi> api;
    hr = SingleFileTransport(link_, api);
    if (FAILED(hr)) return hr;
    CFRec file;
    file.AddItem(u"NAME", names.server.GetString());
    file.AddItem(u"IS_DIR", u"N");
    CFRec request;
    request.AddItem(u"ROOT", server.GetString());
    // The file's own record is nested as text in the request, so it has to be complete before this
    // line.
    request.AddItem(u"FILES", file.GetRecordString().GetString());
    request.AddItem(u"IS_ZIP", u"N");
    DownloadTempFile temporary;
    // The "::" is needed here and below: inside this class a plain GetLastError is the member
    // method, which returns S_OK.
    if (temporary.Name().IsEmpty())
      return Global::MakeWinError(static_cast<LONG>(::GetLastError()), u"No temporary file can be made.",
                                  GetObjectCLSID(), KxIidOf<IExtendedStorage>());
    // The download goes to the temporary file, so a failed call leaves an existing local file as
    // it was.
    try {
      CComBSTR answer;
      KxRaising<IKxServerApi>(api).DownloadRepositoryFiles(KxComBstr(request.GetRecordString()),
                                                           KxComBstr(temporary.Name()), &answer);
    } catch (const _com_error& error) {
      return Global::MakeKxError(error, GetObjectCLSID(), KxIidOf<IExtendedStorage>());
    }
    // The result can be dropped because a folder that is still missing makes the copy below fail,
    // and that failure is reported.
    static_cast<void>(CreateFolderPath(client));
    if (!CopyFileW(temporary.Name().GetString(), target.GetString(), FALSE)) {
      const std::u16string text = u"The downloaded file cannot be written to " +
                                  std::u16string(target.GetString(), target.GetLength()) + u".";
      return Global::MakeWinError(static_cast<LONG>(::GetLastError()), text.c_str(), GetObjectCLSID(),
                                  KxIidOf<IExtendedStorage>());
    }
    if (RootPath) *RootPath = client.AllocSysString();
    return S_OK;
  });
}

HRESULT CSingleFileRepositoryStorage::Save(BSTR FSysFilter, VARIANT_BOOL) {
  return KxMethod(this, "Save", [&]() -> HRESULT {
    // Comes first, so with saving disabled even a malformed list or a missing file answers S_OK.
    if (!saveEnabled_) return S_OK;
    CBstr client;
    CBstr server;
    Folders(client, server);
    SingleFileNames names;
    HRESULT hr = ParseSingleFileList(FSysFilter, GetObjectCLSID(), names);
    if (FAILED(hr)) return hr;
    const CBstr source = JoinedPath(client, names.local);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Any failure to read the attributes gives this result, not only a missing file; a write time
    // that cannot be converted gives it too.
    if (!GetFileAttributesExW(source.GetString(), GetFileExInfoStandard, &data)) return kMissingUploadFile;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      return Global::MakeError(E_NOTIMPL, u"Transfers of several files are not available yet.", GetObjectCLSID(),
                               KxIidOf<IExtendedStorage>());
    }
    CBstr time;
    if (!UploadTimeText(data, time)) return kMissingUploadFile;
    CComPtr<IKxServerApi> api;
    hr = SingleFileTransport(link_, api);
    if (FAILED(hr)) return hr;
    CFRec request;
    request.AddItem(u"ROOT", server.GetString());
    request.AddItem(u"IS_ZIP", u"N");
    // The server sees only the server name; the local name serves to find the source file.
    request.AddItem(u"NAME", names.server.GetString());
    request.AddItem(u"TIME", time.GetString());
    try {
      CComBSTR answer;
      KxRaising<IKxServerApi>(api).UploadRepositoryFiles(KxComBstr(request.GetRecordString()), KxComBstr(source),
                                                         &answer);
    } catch (const _com_error& error) {
      // A blocked file type is told as the server said it; every other refusal is a permission error.
      if ((static_cast<ULONG>(error.Error()) & 0xFFFFu) == static_cast<ULONG>(EXSTORAGE_BLOCKED_FILE_TYPE))
        return Global::MakeKxError(error, GetObjectCLSID(), KxIidOf<IExtendedStorage>());
      // Reached when the low 16 bits of the error differ from the blocked-type code. The mask
      // drops severity and facility: 0x80040638 leaves 0x638, which is 1592.
      return Global::MakeKxError(EXSTORAGE_ERROR_PERMISSION, kSaveRefusedText, GetObjectCLSID(),
                                 KxIidOf<IExtendedStorage>());
    }
    return S_OK;
  });
}

// The folder comes by reference to the member, so its text is first read here, under the lock.
HRESULT CSingleFileRepositoryStorage::GiveFolder(const CBstr& folder, BSTR* out) {
  if (!out) return E_POINTER;
  std::lock_guard<std::mutex> guard(lock_);
  *out = folder.AllocSysString();
  return S_OK;
}

void CSingleFileRepositoryStorage::KeepFolder(CBstr& folder, BSTR path) {
  std::lock_guard<std::mutex> guard(lock_);
  // A null path is stored as an empty folder.
  folder = CBstr(path ? path : u"");
}

HRESULT CSingleFileRepositoryStorage::get_ServerPath(BSTR* pVal) { return GiveFolder(serverPath_, pVal); }

HRESULT CSingleFileRepositoryStorage::put_ServerPath(BSTR path) {
  return KxMethod(this, "put_ServerPath", [&]() -> HRESULT {
    if (link_) {
      CComPtr<_IKxUserSessionAccess> session;
      LONG internal = 0;
      const bool raised = link_->ContextFlag(&internal) == S_OK && internal != 0;
      // The permission is asked for only when there is a session and the flag is not raised. A
      // refusal returns before KeepFolder, so the previous folder stays in force.
      if (SUCCEEDED(link_->UserSession(&session)) && session && !raised && !Global::IsExtendedStorageAllowed(link_))
        return Global::MakeKxError(FIELD_E_NO_PERMISSION, kStorageNotAllowedText, GetObjectCLSID(),
                                   KxIidOf<IExtendedStorage>());
    }
    KeepFolder(serverPath_, path);
    return S_OK;
  });
}

HRESULT CSingleFileRepositoryStorage::get_ClientPath(BSTR* pVal) { return GiveFolder(clientPath_, pVal); }

// The path is stored unchecked and nothing is created on disk; a bad folder shows only when a
// transfer uses it.
HRESULT CSingleFileRepositoryStorage::put_ClientPath(BSTR path) {
  KeepFolder(clientPath_, path);
  return S_OK;
}

HRESULT CSingleFileRepositoryStorage::get_Root(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  return NotAvailable(u"Root");
}

HRESULT CSingleFileRepositoryStorage::Delete(BSTR, LONG) { return NotAvailable(u"Delete"); }

// Load and Save do their work inside the call, so no background transfer exists that could be
// stopped.
HRESULT CSingleFileRepositoryStorage::Cancel() { return S_OK; }

HRESULT CSingleFileRepositoryStorage::get_ActionFinished(LONG* pVal) {
  if (!pVal) return E_POINTER;
  // Every transfer ends before its call returns.
  *pVal = 1;
  return S_OK;
}

HRESULT CSingleFileRepositoryStorage::Progress(LONG*, LONG*, BSTR*) { return NotAvailable(u"Progress"); }

// Failures are reported by the transfer's own result; none is remembered for this method.
HRESULT CSingleFileRepositoryStorage::GetLastError() { return S_OK; }

HRESULT CSingleFileRepositoryStorage::SaveEx(BSTR, VARIANT_BOOL, IList** pVal, VARIANT_BOOL* pNonFatalErrorOccured) {
  // The outputs get defined values before the error, so a caller that releases or reads them
  // regardless finds null and false.
  if (pVal) *pVal = nullptr;
  if (pNonFatalErrorOccured) *pNonFatalErrorOccured = VARIANT_FALSE;
  return NotAvailable(u"SaveEx");
}

HRESULT CSingleFileRepositoryStorage::LoadEx(BSTR, VARIANT_BOOL, IList** pVal, VARIANT_BOOL* pNonFatalErrorOccured,
                                             BSTR* RootPath) {
  if (pVal) *pVal = nullptr;
  if (pNonFatalErrorOccured) *pNonFatalErrorOccured = VARIANT_FALSE;
  if (RootPath) *RootPath = nullptr;
  return NotAvailable(u"LoadEx");
}

namespace Global {

HRESULT MakeSingleFileRepositoryStorage(_IKxServerLinkServices* link, bool saveEnabled, IExtendedStorage** storage) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  // The link and the flag are the arguments of Init, which KxCreate runs on the new object.
  return KxCreate<CSingleFileRepositoryStorage>(storage, link, saveEnabled);
}

}  // namespace Global
