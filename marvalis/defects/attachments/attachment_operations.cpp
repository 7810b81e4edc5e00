// CKxBaseAttachment: what it asks and tells its owner (events 18, 4 and 23), renaming on the server
// and the copy to a resource.
#include <string_view>

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "customization/permission_checks.h"
#include "defects/attachments/attachment_data.h"
#include "defects/attachments/attachment_transfer_rules.h"
#include "framework/customization_access.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "metadata/object_type_manager.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// Carries an attachment's dealings with its owner and the server operations on an attachment that
// is already stored. NotifyOwner is the single route to the project's subscribers:
// AskOwnerToChange uses it to request consent, NotifyAttachmentAdded to report a finished post.
// Rename passes its local checks and the owner's consent before it calls the server, then
// refreshes the data cache and the entity from the reply. A negative answer from the owner means
// refusal or failure throughout.
constexpr LONG kMayChangeAttachments = 18;
constexpr UINT kOperationNoPermissionText = 362;   // "You do not have the required permissions to execute this action."
constexpr UINT kTypeFixedText = 241;      // "Attachment type cannot be changed."
constexpr UINT kBlankNameText = 245;      // "New name may not be a blank string."
constexpr UINT kForbiddenCharsText = 246;  // "A file name cannot contain any of the following characters:\n%s."
constexpr UINT kResourceFileExistsText = 635;
constexpr WCHAR kForbiddenChars[] = u"/\\:*?\"<>|";

}  // namespace

LONG CKxBaseAttachment::NotifyOwner(LONG event, CBstr& text, const CRemApiLinkXPtr& link) {
  ProjectDataRef project = ProjectData();
  if (project.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  // An owner table the type manager does not know is still announced, with -1 as its type code.
  LONG code = -1;
  if (const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(OwnerTable().GetString()))
    code = type->entityType_;
  // The subscribers take a pointer to a link they may modify, and link is const, so a local copy
  // is passed.
  CRemApiLinkXPtr context(link);
  return project->NotifySubscribers(code, OwnerKey(), event, text, &context);
}

HRESULT CKxBaseAttachment::AskOwnerToChange(const CRemApiLinkXPtr& link) {
  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(OwnerTable().GetString());
  CBstr field = type ? type->attachmentFieldName_ : CBstr();
  // Any negative result becomes the permission error, even the not-connected code from
  // NotifyOwner. A caller that must tell the two apart has to check the project first, as Rename
  // does.
  if (NotifyOwner(kMayChangeAttachments, field, link) < 0) return MakeKxErrorId(FIELD_E_NO_PERMISSION, kOperationNoPermissionText);
  return S_OK;
}

HRESULT CKxBaseAttachment::NotifyAttachmentAdded(const CBstr& request, const CRemApiLinkXPtr& link) {
  try {
    CFRec record(request);
    LONG subtype = 0;
    // A request without a readable record or without SUBTYPE is treated as subtype 0.
    if (record.ReadRecord() == 1 && record.IsAttribute(u"SUBTYPE")) subtype = record.GetLongValue(u"SUBTYPE");
    CBstr text;
    LONG event = 0;
    // False means that this subtype has no event to send, which is not an error.
    if (!Global::AttachmentAddedEvent(subtype, event, text)) return S_OK;
    const LONG answer = NotifyOwner(event, text, link);
    // A negative answer is passed on unchanged and fails the post. The upload path calls this
    // method last, so by then the file is uploaded and its row is not deleted.
    return answer < 0 ? static_cast<HRESULT>(answer) : S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseAttachment::AddOwnerAndId(CFRec& request) {
  _variant_t number;
  // The id is held as a variant and must convert to a 32-bit integer. This is done before any item
  // is added, so a failure leaves the request untouched.
  if (FAILED(VariantChangeType(&number, &Ids().Id(), 0, VT_I4))) return MakeKxErrorCode(KxOLE_UNEXPECTED);
  request.AddItem(u"TABLE", ownerTable_.GetString());
  request.AddLong(u"KEY", CExtensibleID::ParseNumericId(ownerKey_));
  request.AddLong(u"ID", number.lVal);
  return S_OK;
}

HRESULT CKxBaseAttachment::Rename(const CBstr& newName, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    ProjectDataRef project = ProjectData();
    CKxUserSession* session = link.UserSession();
    if (project.IsNull() || !session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CComPtr<ICustomizationPermissionChecks> checks;
    // Failing to obtain the permission checks is handled like a denied permission, so renaming
    // never goes ahead unchecked.
    if (FAILED(Global::GetPermissionChecks(*project, link, checks)) || !checks ||
        !checks->HasModifyPermission(u"CROS_REF", session->Group().GetString())) {
      return MakeKxErrorId(FIELD_E_NO_PERMISSION, kOperationNoPermissionText);
    }
    if (IsVirtual()) {
      return MakeKxErrorText(ATT_E_INVALID_REQUEST,
                             CBstr(u"The attachment was not uploaded to the server. Cannot rename the attachment in "
                                   u"this state"));
    }
    // The owner is asked while this object's lock is held, and before the type and the new name
    // are examined.
    HRESULT hr = AskOwnerToChange(link);
    if (FAILED(hr)) return hr;
    LONG type = kUnknownType;
    hr = GetAttachmentType(&type, link);
    if (FAILED(hr)) return hr;
    if (type != kFile) return MakeKxErrorId(ATT_E_INVALID_REQUEST, kTypeFixedText);
    if (newName.IsEmpty()) return MakeKxErrorId(ATT_E_INVALID_REQUEST, kBlankNameText);
    // One forbidden character anywhere is enough: "a:b.txt" is refused because of the colon. The
    // message lists the whole set.
    if (std::u16string_view(newName.GetString(), static_cast<size_t>(newName.GetLength())).find_first_of(kForbiddenChars) !=
        std::u16string_view::npos)
      return MakeFormatKxErrorId(ATT_E_INVALID_REQUEST, kForbiddenCharsText, CBstr(kForbiddenChars), CBstr());
    CFRec request;
    HRESULT added = AddOwnerAndId(request);
    if (FAILED(added)) return added;
    request.AddItem(u"NEW_NAME", newName.GetString());
    CComBSTR answer;
    Global::ServerCalls(link).RenameAttachment(CComBSTR(request.GetRecordString().GetString()), &answer);
    CFRec reply(KxBstrText(answer));
    // With no record, or no FIELDS in it, the rename still succeeds, but the cache and the loaded
    // fields stay as they were.
    if (reply.ReadRecord() != 1) return S_OK;
    const WCHAR* fields = reply.GetValue(u"FIELDS");
    if (!fields || !*fields) return S_OK;
    const CBstr key = GetObjectKey();
    // The cache must hold the new fields before the entity loads from it, or it would take the old
    // name again.
    if (project->PutCachedData(CBstr(u"CROS_REF"), key, CBstr(fields)) < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    // The entity takes the renamed values from the cache now: its loaded fields are not read again.
    LoadFromDataCache();
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseAttachment::CopyToResource(LONG resourceId, const CBstr* fileName, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    _variant_t number;
    if (FAILED(VariantChangeType(&number, &Ids().Id(), 0, VT_I4))) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    CFRec request;
    request.AddItem(u"TABLE", ownerTable_.GetString());
    request.AddLong(u"KEY", CExtensibleID::ParseNumericId(ownerKey_));
    request.AddLong(u"ATTACH_ID", number.lVal);
    request.AddLong(u"RSC_ID", resourceId);
    // A null fileName leaves RSC_FILE_NAME out of the request altogether; an empty string would
    // still be sent.
    if (fileName) request.AddItem(u"RSC_FILE_NAME", fileName->GetString());
    CComBSTR answer;
    Global::ServerCalls(link).GenericFRecCall(CComBSTR(u"CopyAttachmentToResource"),
                                              CComBSTR(request.GetRecordString().GetString()), &answer);
    return S_OK;
  } catch (const _com_error& error) {
    // Only the low 16 bits are compared, so the severity and facility bits do not matter:
    // 0x80041234 is tested as 0x1234. Other COM errors keep their own details through
    // MakeKxErrorFromComError.
    if ((static_cast<ULONG>(error.Error()) & 0xFFFFu) == static_cast<ULONG>(KxAPI_RESOURCE_FILE_EXISTS))
      return MakeKxErrorId(KxAPI_RESOURCE_FILE_EXISTS, kResourceFileExistsText);
    return MakeKxErrorFromComError(error);
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
}
