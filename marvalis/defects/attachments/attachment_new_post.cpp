// CKxBaseAttachment: the post of a new attachment. The create record names the local file (BASE)
// or the address; the server answers the file's server name (NEW_NAME), under which the file sent
// is uploaded before the owner hears of it. What the server answers never picks a local file: the
// file uploaded is the one sent as BASE, and NEW_NAME must be a plain file name. A row created for
// a file that is not uploaded is deleted again.
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "defects/attachments/attachment_data.h"
#include "defects/attachments/attachment_transfer_rules.h"
#include "defects/attachments/storage_server_path.h"
#include "kx/com/combstr.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kNewObjectFailedText = 216;  // "Failed to create new %s object."
constexpr LONG kLinkMode = 3;

}  // namespace

HRESULT CKxBaseAttachment::BuildCreateRecord(CBstr& record, const CRemApiLinkXPtr& link) {
  CBstr type;
  CBstr subtype;
  CBstr reference;
  CBstr description;
  // A field never set reads as empty.
  static_cast<void>(ReadText(u"CR_REF_TYPE", type, link));
  static_cast<void>(ReadText(u"CR_REF_SUBTYPE", subtype, link));
  static_cast<void>(ReadText(u"CR_REFERENCE", reference, link));
  static_cast<void>(ReadText(u"CR_DESCRIPTION", description, link));
  HRESULT hr = Global::CheckAttachmentUploadSize(reference, link, Type().clsid_);
  if (FAILED(hr)) return hr;
  CFRec out;
  if (type.CompareNoCase(u"FILE") == 0) {
    out.AddItem(u"BASE", reference.GetString());
    out.AddItem(u"NAME", GetFileNameFromPath(reference).GetString());
    if (!baseName_.IsEmpty()) out.AddItem(u"SAVENAME", baseName_.GetString());
    out.AddLong(u"MODE", 1);
    postedFile_ = reference;
  } else {
    out.AddItem(u"NAME", reference.GetString());
    out.AddLong(u"MODE", kLinkMode);
    postedFile_.Empty();
  }
  out.AddItem(u"SUBTYPE", subtype.GetString());
  out.AddItem(u"DESC", description.GetString());
  // The create record names them already: the generic step does not repeat them.
  Fields().ClearModified(CBstr(u"CR_REF_TYPE"));
  Fields().ClearModified(CBstr(u"CR_REFERENCE"));
  out.AddItem(u"TABLE", ownerTable_.GetString());
  out.AddLong(u"KEY", CExtensibleID::ParseNumericId(ownerKey_));
  record = out.GetRecordString();
  return S_OK;
}

HRESULT CKxBaseAttachment::_BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  if (!IsVirtual()) return CKxBaseField::_BeforePost_(record, item, link);
  try {
    const HRESULT hr = BuildCreateRecord(record, link);
    if (FAILED(hr)) return hr;
    return CKxBaseField::_BeforePost_(record, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

void CKxBaseAttachment::DeleteCreatedRow(LONG id, const CRemApiLinkXPtr& link) {
  CKeptThreadErrorInfo keep;
  try {
    CFRec request;
    request.AddItem(u"IDS", CBstr(static_cast<int>(id)).GetString());
    request.AddItem(u"TABLE", ownerTable_.GetString());
    request.AddLong(u"KEY", CExtensibleID::ParseNumericId(ownerKey_));
    CComBSTR answer;
    Global::ServerCalls(link).DeleteAttachment(KxComBstr(request.GetRecordString()), &answer);
  } catch (...) {
    // The post's own error is the one reported.
  }
}

HRESULT CKxBaseAttachment::UploadCreatedFile(CFRec& answer, const CBstr& request, const CRemApiLinkXPtr& link,
                                             bool async) {
  HRESULT hr = EnsureStorageReady(link);
  if (FAILED(hr)) return hr;
  if (storage_ && !ProjectData().IsNull() && ProjectData()->Settings().VCS()) {
    const WCHAR* vcPath = answer.GetValue(u"VC_PATH");
    CComBSTR current;
    if (vcPath && *vcPath && SUCCEEDED(storage_->get_ServerPath(&current)) &&
        CBstr(vcPath).CompareNoCase(KxBstrText(current)) != 0)
      Global::PutAttachmentServerPath(*storage_, CBstr(vcPath), link);
  }
  if (answer.IsAttribute(u"CROS_REF_CKOUT_PATH")) {
    const WCHAR* checkout = answer.GetValue(u"CROS_REF_CKOUT_PATH");
    hr = PutLoadedFieldValue(CBstr(u"CROS_REF_CKOUT_PATH"), _variant_t(checkout ? checkout : u""), link);
    if (FAILED(hr)) return hr;
  }
  if (!answer.IsAttribute(u"NEW_NAME")) return S_OK;
  const WCHAR* newNameText = answer.GetValue(u"NEW_NAME");
  const LONG id = answer.GetLongValue(u"ID");
  const CBstr failed(u"attachment");
  if (id == -1) return MakeFormatKxErrorId(ITEM_E_NO_ADD, kNewObjectFailedText, failed, CBstr());
  const CBstr newName(newNameText ? newNameText : u"");
  const WCHAR* echoed = answer.IsAttribute(u"BASE") ? answer.GetValue(u"BASE") : nullptr;
  // The server names the file on its side only, and the file uploaded is the one this post sent.
  if (!Global::IsPlainAttachmentFileName(newName) || (echoed && postedFile_.CompareNoCase(echoed) != 0) ||
      postedFile_.IsEmpty() || !storage_) {
    DeleteCreatedRow(id, link);
    return MakeFormatKxErrorId(ITEM_E_NO_ADD, kNewObjectFailedText, failed, CBstr());
  }
  hr = storage_->put_ClientPath(KxComBstr(Global::AttachmentFolderOf(postedFile_)));
  if (SUCCEEDED(hr)) {
    hr = storage_->Save(KxComBstr(Global::AttachmentFileList(GetFileNameFromPath(postedFile_), newName)),
                        async ? VARIANT_FALSE : VARIANT_TRUE);
    hr = Global::AttachmentUploadResult(hr, postedFile_, Type().clsid_);
  }
  if (FAILED(hr)) {
    DeleteCreatedRow(id, link);
    return hr;
  }
  hr = PutLoadedFieldValue(CBstr(u"CR_REFERENCE"), _variant_t(newName.GetString()), link);
  if (FAILED(hr)) return hr;
  return NotifyAttachmentAdded(request, link);
}

HRESULT CKxBaseAttachment::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) {
  try {
    if (!IsVirtual()) {
      CFRec request(record);
      if (request.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
      request.AddItem(u"TABLE", OwnerTable().GetString());
      request.AddLong(u"KEY", OwnerNumber());
      CComBSTR answer;
      Global::ServerCalls(link).SetAttachmentValue(KxComBstr(request.GetRecordString()), &answer);
      reply = KxBstrText(answer);
      return S_OK;
    }
    LockGuard guard(*this);
    CComBSTR answer;
    Global::ServerCalls(link).CreateAttachment(KxComBstr(record), &answer);
    reply = KxBstrText(answer);
    CFRec records(reply);
    HRESULT hr = S_OK;
    while (records.ReadRecord() == 1) {
      if (records.IsAttribute(u"MODE") && records.GetLongValue(u"MODE") == kLinkMode) {
        hr = NotifyAttachmentAdded(record, link);
      } else {
        hr = UploadCreatedFile(records, record, link, flags != 0);
      }
      if (FAILED(hr)) return hr;
    }
    return hr;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
