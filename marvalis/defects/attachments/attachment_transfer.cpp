// CKxBaseAttachment: the transfers of a stored attachment's file through the storage its factory
// lends it: Data, Load and Save. Every transfer points the shared storage at the attachment cache
// folder and at the current server folder first (an upload of a new file leaves the storage at that
// file's folder).
#include <string>

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "defects/attachments/attachment_data.h"
#include "defects/attachments/attachment_transfer_rules.h"
#include "defects_attachments.h"
#include "kx/codepage.h"
#include "kx/com/combstr.h"
#include "kx/files.h"
#include "kx/handle.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// Moves a stored attachment's file between the server and the local cache folder. Load, GetData
// and Save follow one path: find the reference, check it, let PrepareStoredTransfer set the
// storage's folders, then call the storage. GetData goes on to read the downloaded file and return
// its text, while Save goes on to tell the server of the update. The object's lock is held from
// the storage check to the end of the transfer, so that another thread using this object cannot
// redirect its paths in between.
constexpr UINT kTransferNoStorageText = 240;  // "The Factory failed to create attachment storage object."
constexpr UINT kNotLoadableText = 242;        // "Virtual attachment cannot be loaded."
constexpr UINT kNotSavableText = 243;         // "Virtual attachment cannot be saved."
constexpr UINT kBlockedTypeText = 112;        // "Filename <%s> has an attachment file type that cannot be ..."

// The whole file as bytes; false when it cannot be opened, sized or read.
bool ReadAttachmentFile(const CBstr& path, std::string& bytes) {
  // Share mode 0 asks for exclusive access: the open fails while another handle to the file is
  // open.
  HANDLE file = CreateFileW(path.GetString(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The limit of 0x7FFFFFFF bytes, one short of 2 GB, keeps the size within the DWORD that
  // ReadFile takes.
  bool read = GetFileSizeEx(file, &size) != FALSE && size.QuadPart >= 0 && size.QuadPart <= 0x7FFFFFFF;
  if (read) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD done = 0;
    // An empty file succeeds without a read. Otherwise a short read counts as a failure, so the
    // caller never takes part of a file for the whole.
    read = bytes.empty() ||
           (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size());
  }
  CloseHandle(file);
  return read;
}

}  // namespace

// Needs a non-null storage_: EnsureStorageReady succeeds without one, and the pointer is used
// right after. Callers test it beforehand, Load and Save through StoredReference.
HRESULT CKxBaseAttachment::PrepareStoredTransfer(CBstr& folder, const CRemApiLinkXPtr& link) {
  HRESULT hr = EnsureStorageReady(link);
  if (FAILED(hr)) return hr;
  if (ProjectData().IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  folder = ProjectData()->GetAttachmentCachePath(link, ownerTable_, ownerKey_);
  // Set on each transfer, because EnsureStorageReady sets the client path only the first time.
  hr = storage_->put_ClientPath(CComBSTR(folder.GetString()));
  if (FAILED(hr)) return hr;
  return UpdateServerPath(link);
}

// The caller supplies the text id for a virtual attachment, so loading and saving report different
// messages. A missing storage is reported first.
HRESULT CKxBaseAttachment::StoredReference(UINT newAttachmentText, CBstr& reference, const CRemApiLinkXPtr& link) {
  if (!storage_) return MakeKxErrorId(EXSTORAGE_CANT_CREATE, kTransferNoStorageText);
  if (IsVirtual()) return MakeKxErrorId(ATT_E_INVALID_REQUEST, newAttachmentText);
  return ReadText(u"CR_REFERENCE", reference, link);
}

HRESULT CKxBaseAttachment::CheckDownload(const CBstr& reference, const CRemApiLinkXPtr& link) {
  if (Global::IsAttachmentDownloadBlocked(reference, link)) {
    HRESULT hr = UpdateServerPath(link);
    if (FAILED(hr)) return hr;
    CBstr shown;
    // The error shows the name the user knows: for owner table BUG, "BUG_12_run.exe" is reported
    // as "run.exe".
    hr = ConvertReferenceToName(reference, shown, link);
    if (FAILED(hr)) return hr;
    return MakeFormatKxErrorId(ATT_E_BLOCKED_FILE_TYPE, kBlockedTypeText, shown, CBstr());
  }
  // The reference becomes a local file name: it must stay inside the attachment folder.
  if (!Global::IsPlainAttachmentFileName(reference))
    return MakeKxErrorText(ATT_E_INVALID_REQUEST, CBstr(u"Invalid attachment file name."));
  return S_OK;
}

HRESULT CKxBaseAttachment::Load(bool synchronize, CBstr& rootPath, const CRemApiLinkXPtr& link) {
  rootPath.Empty();
  LockGuard guard(*this);
  try {
    CBstr reference;
    HRESULT hr = StoredReference(kNotLoadableText, reference, link);
    if (FAILED(hr)) return hr;
    hr = CheckDownload(reference, link);
    if (FAILED(hr)) return hr;
    CBstr folder;
    hr = PrepareStoredTransfer(folder, link);
    if (FAILED(hr)) return hr;
    // The root goes in as the cache folder and comes back as whatever the storage leaves in it;
    // that result is what the caller receives.
    CComBSTR root(folder.GetString());
    hr = storage_->Load(KxComBstr(Global::AttachmentFileList(reference, reference)),
                        synchronize ? VARIANT_TRUE : VARIANT_FALSE, &root);
    if (FAILED(hr)) return hr;
    rootPath = KxBstrText(root);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseAttachment::GetData(VARIANT* value, const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  // The caller must pass an initialised variant, since its old content is released here. It stays
  // empty on every later failure.
  VariantClear(value);
  try {
    LONG type = kUnknownType;
    HRESULT hr = GetAttachmentType(&type, link);
    if (FAILED(hr)) return hr;
    // A link has no file to read, so it gets the same error as a missing storage.
    if (type != kFile) return MakeKxErrorId(EXSTORAGE_CANT_CREATE, kTransferNoStorageText);
    LockGuard guard(*this);
    if (!storage_) return MakeKxErrorId(EXSTORAGE_CANT_CREATE, kTransferNoStorageText);
    CBstr reference;
    hr = ReadText(u"CR_REFERENCE", reference, link);
    if (FAILED(hr)) return hr;
    hr = CheckDownload(reference, link);
    if (FAILED(hr)) return hr;
    CBstr folder;
    hr = PrepareStoredTransfer(folder, link);
    if (FAILED(hr)) return hr;
    CComBSTR root;
    // Always synchronous, unlike Load, because the file is opened from the cache folder a few
    // lines further on.
    hr = storage_->Load(KxComBstr(reference), VARIANT_TRUE, &root);
    if (FAILED(hr)) return hr;
    CBstr path = folder;
    if (path.IsEmpty() || path[path.GetLength() - 1] != u'\\') path += u"\\";
    path += reference;
    std::string bytes;
    if (!ReadAttachmentFile(path, bytes)) return MakeKxErrorId(EXSTORAGE_CANT_CREATE, kTransferNoStorageText);
    // The bytes are decoded as UTF-8, so the result is text and not a copy of the raw file.
    const std::u16string text = KxFromUtf8(bytes);
    // The length is passed explicitly, so null characters inside the text do not cut it short.
    value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!value->bstrVal) return E_OUTOFMEMORY;
    // The type is set only once the string exists; if the allocation fails the variant still reads
    // as empty.
    value->vt = VT_BSTR;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseAttachment::Save(bool synchronize, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    CBstr reference;
    HRESULT hr = StoredReference(kNotSavableText, reference, link);
    if (FAILED(hr)) return hr;
    // The reference becomes part of a local path below, so a name that could lead out of the
    // folder is refused before any path is built.
    if (!Global::IsPlainAttachmentFileName(reference))
      return MakeKxErrorText(ATT_E_INVALID_REQUEST, CBstr(u"Invalid attachment file name."));
    CBstr folder;
    hr = PrepareStoredTransfer(folder, link);
    if (FAILED(hr)) return hr;
    CBstr local = folder;
    if (local.IsEmpty() || local[local.GetLength() - 1] != u'\\') local += u"\\";
    local += reference;
    // The size check needs the full local path and runs before the storage is asked to send
    // anything.
    hr = Global::CheckAttachmentUploadSize(local, link, Type().clsid_);
    if (FAILED(hr)) return hr;
    hr = storage_->Save(KxComBstr(Global::AttachmentFileList(reference, reference)),
                        synchronize ? VARIANT_TRUE : VARIANT_FALSE);
    // The storage's result is translated together with the file's path before it is tested, so the
    // caller sees the translated error.
    hr = Global::AttachmentUploadResult(hr, local, Type().clsid_);
    if (FAILED(hr)) return hr;
    CBstr subtype;
    hr = ReadText(u"CR_REF_SUBTYPE", subtype, link);
    if (FAILED(hr)) return hr;
    CFRec request;
    hr = AddOwnerAndId(request);
    if (FAILED(hr)) return hr;
    request.AddItem(u"SUBTYPE", subtype.GetString());
    CComBSTR answer;
    // Sent only after the storage has reported success, so a failed upload is never announced to
    // the server as an update.
    Global::ServerCalls(link).GenericFRecCall(CComBSTR(u"HandleAttachmentUpdate"),
                                              KxComBstr(request.GetRecordString()), &answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
