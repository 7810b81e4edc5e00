// CKxBaseAttachment: the type, the display name and the local path of a reference, the server
// file and the direct link, and the folders its storage is pointed at.
#include <string_view>

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "defects/attachments/attachment_data.h"
#include "defects/attachments/attachment_transfer_rules.h"
#include "defects/attachments/storage_server_path.h"
#include "defects_attachments.h"
#include "kx/com/combstr.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// Turns an attachment's stored reference into a display name, a local path, a server path or a
// direct link, and points the lent storage at its folders. EnsureStorageReady sets both folders
// once and records that in storageReady_; UpdateServerPath later repeats the server half if the
// computed folder has changed. Both take that folder from ComputeServerFolder. Methods that hold
// the object's lock call others that take it again, so the lock must allow re-entry by the same
// thread.
constexpr UINT kNoStorageText = 240;  // "The Factory failed to create attachment storage object."

}  // namespace

// Only "File", in any letter case, gives kFile; every other text, an empty one included, counts as
// a link.
LONG CKxBaseAttachment::ConvertRefTypeValue(const CBstr& text) { return text.CompareNoCase(u"File") == 0 ? kFile : kLink; }

HRESULT CKxBaseAttachment::GetAttachmentType(LONG* type, const CRemApiLinkXPtr& link) {
  if (!type) return E_POINTER;
  *type = kUnknownType;
  CBstr text;
  // If this read fails the caller keeps kUnknownType, so an unreadable type is not mistaken for a
  // link.
  const HRESULT hr = ReadText(u"CR_REF_TYPE", text, link);
  if (FAILED(hr)) return hr;
  *type = ConvertRefTypeValue(text);
  return S_OK;
}

HRESULT CKxBaseAttachment::ConvertReferenceToName(const CBstr& reference, CBstr& name, const CRemApiLinkXPtr& link) {
  LONG type = kUnknownType;
  HRESULT hr = GetAttachmentType(&type, link);
  if (FAILED(hr)) return hr;
  name = reference;
  if (type == kLink) return S_OK;
  LockGuard guard(*this);
  // The server names a file "<owner table>_<key>_<name>" (the table's letter case exactly).
  const std::u16string_view text(reference.GetString(), static_cast<size_t>(reference.GetLength()));
  const std::u16string prefix = std::u16string(ownerTable_.GetString(), ownerTable_.GetLength()) + u"_";
  if (text.substr(0, prefix.size()) != prefix) return S_OK;
  const std::u16string_view rest = text.substr(prefix.size());
  // With owner table BUG, "BUG_12_my_file.txt" leaves "12_my_file.txt"; the first underscore is at
  // 2, so the name shown is "my_file.txt". Later underscores belong to the name. The key is not
  // compared with ownerKey_, and an empty key, as in "BUG__x", leaves the whole reference as the
  // name.
  const size_t separator = rest.find(u'_');
  if (separator != std::u16string_view::npos && separator > 0) {
    const std::u16string_view shown = rest.substr(separator + 1);
    name = CBstr(shown.data(), static_cast<int>(shown.size()));
  }
  return S_OK;
}

HRESULT CKxBaseAttachment::ConvertReferenceToFileName(const CBstr& reference, CBstr& path,
                                                      const CRemApiLinkXPtr& link) {
  path.Empty();
  LockGuard guard(*this);
  try {
    // A stored file's reference is joined to a folder below, so it must be a plain file name.
    // Virtual attachments and links skip the check.
    if (!IsVirtual()) {
      LONG type = kUnknownType;
      HRESULT hr = GetAttachmentType(&type, link);
      if (FAILED(hr)) return hr;
      if (type == kFile && !Global::IsPlainAttachmentFileName(reference))
        return MakeKxErrorText(ATT_E_INVALID_REQUEST, CBstr(u"Invalid attachment file name."));
    }
    CBstr folder;
    if (storage_) {
      HRESULT hr = EnsureStorageReady(link);
      if (FAILED(hr)) return hr;
      CComBSTR client;
      hr = storage_->get_ClientPath(&client);
      if (FAILED(hr)) return hr;
      folder = KxBstrText(client);
    }
    // Reached with no storage, or with one whose client path is empty; both fall back to the
    // project's cache path.
    if (folder.IsEmpty()) {
      if (ProjectData().IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
      folder = ProjectData()->GetAttachmentCachePath(link, ownerTable_, ownerKey_);
    }
    path = folder;
    path += u"\\";
    path += reference;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseAttachment::ComputeServerFolder(CBstr& folder, const CRemApiLinkXPtr& link) {
  CBstr checkout;
  const HRESULT hr = ReadText(u"CROS_REF_CKOUT_PATH", checkout, link);
  if (FAILED(hr)) return hr;
  // A checkout path takes precedence: C:\work gives C:\work\_AttachRep. Without one the folder is
  // "attach" under the project's directory 0.
  if (!checkout.IsEmpty()) {
    folder = checkout;
    folder += u"\\_AttachRep";
    return S_OK;
  }
  if (ProjectData().IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  folder = ProjectData()->GetDirectoryPath(0);
  folder += u"\\attach";
  return S_OK;
}

HRESULT CKxBaseAttachment::EnsureStorageReady(const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  // Having no storage is a success here, so a caller that goes on to use storage_ must test it
  // itself.
  if (!storage_ || storageReady_) return S_OK;
  try {
    CBstr reference;
    HRESULT hr = ReadText(u"CR_REFERENCE", reference, link);
    if (FAILED(hr)) return hr;
    if (ProjectData().IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CBstr client = ProjectData()->GetAttachmentCachePath(link, ownerTable_, ownerKey_);
    if (client.Find(u'\\') < 0) client += u"\\";
    hr = storage_->put_ClientPath(CComBSTR(client.GetString()));
    if (FAILED(hr)) return hr;
    CBstr folder;
    hr = ComputeServerFolder(folder, link);
    if (FAILED(hr)) return hr;
    serverFolder_ = folder;
    Global::PutAttachmentServerPath(*storage_, folder, link);
    // Set only after both paths were handed over; an earlier error return leaves it false and the
    // next call repeats the whole setup.
    storageReady_ = true;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseAttachment::UpdateServerPath(const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  if (!storage_) return S_OK;
  try {
    HRESULT hr = EnsureStorageReady(link);
    if (FAILED(hr)) return hr;
    CComBSTR current;
    hr = storage_->get_ServerPath(&current);
    if (FAILED(hr)) return hr;
    CBstr folder;
    // The checkout path is read afresh because EnsureStorageReady does nothing after its first
    // success and would miss a later change.
    hr = ComputeServerFolder(folder, link);
    if (FAILED(hr)) return hr;
    if (folder.CompareNoCase(KxBstrText(current)) != 0) Global::PutAttachmentServerPath(*storage_, folder, link);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// The pointer handed out carries its own reference, which the caller must release. After a failure
// it is null, so there is nothing to release.
HRESULT CKxBaseAttachment::GetStorage(IExtendedStorage** storage, const CRemApiLinkXPtr& link) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  LockGuard guard(*this);
  if (!storage_) return MakeKxErrorId(EXSTORAGE_CANT_CREATE, kNoStorageText);
  const HRESULT hr = EnsureStorageReady(link);
  if (FAILED(hr)) return hr;
  *storage = storage_;
  (*storage)->AddRef();
  return S_OK;
}

HRESULT CKxBaseAttachment::GetServerFileName(CBstr& path, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    CBstr reference;
    HRESULT hr = ReadText(u"CR_REFERENCE", reference, link);
    if (FAILED(hr)) return hr;
    if (ProjectData().IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CBstr folder;
    // A checkout path counts only when VCS is on and a storage is lent; otherwise the file is
    // placed in the project's "attach" folder.
    if (ProjectData()->Settings().VCS() && storage_) {
      hr = EnsureStorageReady(link);
      if (FAILED(hr)) return hr;
      CComBSTR current;
      hr = storage_->get_ServerPath(&current);
      if (FAILED(hr)) return hr;
      hr = ComputeServerFolder(folder, link);
      if (FAILED(hr)) return hr;
    } else {
      folder = ProjectData()->GetDirectoryPath(0);
      folder += u"\\attach";
    }
    folder += u"\\";
    folder += reference;
    serverFolder_ = folder;
    path = folder;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseAttachment::GetDirectLink(CBstr& direct, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  const HRESULT hr = ReadText(u"CR_REFERENCE", direct, link);
  if (FAILED(hr)) return hr;
  if (ProjectData().IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  // The same string is input and output: it enters holding the reference, and the caller receives
  // what GetSharedPath leaves in it.
  ProjectData()->GetSharedPath(direct);
  return S_OK;
}
