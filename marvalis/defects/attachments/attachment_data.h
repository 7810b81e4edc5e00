// CKxBaseAttachment: the data object of an attachment, one row of CROS_REF that belongs to an owner
// entity (a file kept in the project repository, or an address). Its factory hands it the owner's
// key and table and lends it the factory's extended storage (null when the factory has none).
//
// What it adds to the generic entity data object: the owner in every request (TABLE, KEY), the
// field rules of stored and new attachments (CR_BASENAME of a new one only, CR_ORIGNAME read-only,
// the stored reference and type fixed, the owner asked before a description changes), its names
// and paths, its server lock, renaming and the copy to a resource, and the transfers of its file
// through the storage (Data, Load, Save and the post of a new attachment, see
// attachment_transfer.cpp and attachment_new_post.cpp).
//
// Locks: every operation that reads or writes its members or fields takes the entity lock
// (recursive); the server calls of reading, renaming and copying run under it. The storage is
// shared with the factory and its other attachments: the entity lock does not cover it. The owner
// is asked (event 18) through the project's subscriptions, which take no lock the owner needs.
#pragma once

#include "framework/kx_base_field.h"
#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

class CKxBaseAttachment : public CKxBaseField {
 public:
  // The attachment type codes (KxAPI_ATTACH_TYPE), and -1 before CR_REF_TYPE was read.
  static constexpr LONG kFile = 1;
  static constexpr LONG kLink = 2;
  static constexpr LONG kUnknownType = -1;

  explicit CKxBaseAttachment(const CObjectTypeInfo* type);
  ~CKxBaseAttachment() override;

  // ---- the generic slots the attachment replaces ----
  // Event 9 (the owner got its key): the text becomes the owner key and CR_KEY_1's loaded value.
  // Every other event: the generic handling.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;
  // itemData: the factory's SAFEARRAY of three VARIANTs {owner key, owner table, storage as
  // IUnknown (may be empty)}. After the generic new-item step the owner and the storage are kept;
  // a new attachment gets CR_ENTITY = owner table and CR_KEY_1 = owner key as loaded values.
  // E_INVALIDARG for item data of another shape.
  HRESULT InitNewItem(const VARIANT& itemData, const CRemApiLinkXPtr& link) override;
  // Under the entity lock (names without regard to case): a stored attachment's CR_REFERENCE and
  // CR_REF_TYPE E_NOTIMPL; a stored one's CR_DESCRIPTION asks the owner first (a refusal: 1300);
  // CR_BASENAME the base name of a new one (stored: 6032); CR_ORIGNAME 1304; others generic.
  HRESULT put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // A new attachment: the size check of its file, then the create record {BASE, NAME, SAVENAME,
  // MODE 1} of a file or {NAME, MODE 3} of an address, SUBTYPE, DESC, TABLE and KEY, with the
  // generic METHOD and NEW_VALUES (without CR_REF_TYPE and CR_REFERENCE). A stored one: the
  // generic record.
  HRESULT _BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // A new attachment: "CreateAttachment", then per answer record the address announced, or the
  // file uploaded under its NEW_NAME (asynchronously when flags is not 0) and announced. An answer
  // whose NEW_NAME is no plain file name or whose BASE is not the file sent, and an upload that
  // fails, delete the created row again ("DeleteAttachment") and fail the post; the attachment
  // stays new. A stored attachment's record with TABLE and KEY, sent with "SetAttachmentValue".
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  // A non-empty NEW_NAME of the create answer becomes CR_REFERENCE's loaded value.
  HRESULT AfterCreate(const CBstr& replyRecord, const CRemApiLinkXPtr& link) override;
  // The request with TABLE and KEY (the owner's number, -1 when the key has none), sent with
  // "GetHistAttachmentValue" (generic call) for a versioned id, else "GetAttachmentValue".
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;
  // A new attachment locks nothing (S_FALSE, nothing sent). A stored one sends {TYPE, KEY (its
  // number), FIELDS (the first three levels' names)} unless its lock is mine and fresh.
  HRESULT _LockObject(const CRemApiLinkXPtr& link, bool* changed) override;
  HRESULT _UnLockObject(const CRemApiLinkXPtr& link) override;
  HRESULT _get_IsLocked(const CRemApiLinkXPtr& link, VARIANT_BOOL* locked) override;

  // ---- the attachment's own operations (the COM object's members) ----
  // The getter behind Field: CR_BASENAME of a new attachment (stored: 6032), CR_ORIGNAME the
  // display name of CR_REFERENCE; others generic.
  HRESULT get_AttachmentField(const WCHAR* name, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link);
  // "File" in any letter case is 1, every other text (the empty one too) 2.
  static LONG ConvertRefTypeValue(const CBstr& text);
  // CR_REF_TYPE converted; -1 until the read succeeds.
  HRESULT GetAttachmentType(LONG* type, const CRemApiLinkXPtr& link);
  // The display name of a reference text: a link's text unchanged; a file's text without the
  // prefix "<owner table>_<key>_" the server gives it (see attachment_names.cpp).
  HRESULT ConvertReferenceToName(const CBstr& reference, CBstr& name, const CRemApiLinkXPtr& link);
  // The local path of a reference text: the storage's client folder (the attachment cache folder
  // when it has none) + "\" + the text. A stored file attachment whose own reference is no plain
  // file name gives 1463 "Invalid attachment file name." and no path.
  HRESULT ConvertReferenceToFileName(const CBstr& reference, CBstr& path, const CRemApiLinkXPtr& link);
  // The server's file of the attachment: its server folder + CR_REFERENCE (also kept as the server
  // folder member).
  HRESULT GetServerFileName(CBstr& path, const CRemApiLinkXPtr& link);
  // CR_REFERENCE in its shared (direct-access) form.
  HRESULT GetDirectLink(CBstr& link, const CRemApiLinkXPtr& serverLink);
  // The storage made ready, one reference; 1586 without a storage.
  HRESULT GetStorage(IExtendedStorage** storage, const CRemApiLinkXPtr& link);
  // Points the storage at the attachment's client and server folders once (nothing without a
  // storage or when it is ready).
  HRESULT EnsureStorageReady(const CRemApiLinkXPtr& link);
  // The storage's server folder recomputed from CROS_REF_CKOUT_PATH and put when it differs.
  HRESULT UpdateServerPath(const CRemApiLinkXPtr& link);
  // The server rename: the modify right on CROS_REF, a stored file attachment, the owner's consent,
  // a non-blank name without / \ : * ? " < > |; then "RenameAttachment" and the reply's FIELDS
  // kept in the data cache for the next read.
  HRESULT Rename(const CBstr& newName, const CRemApiLinkXPtr& link);
  // "CopyAttachmentToResource"; RSC_FILE_NAME only when a name is given. A server's 8205 becomes
  // 8205 "A file or folder with that name already exists in the resource.".
  HRESULT CopyToResource(LONG resourceId, const CBstr* fileName, const CRemApiLinkXPtr& link);
  // Event 4 "Attachment Added" (subtype 0) or 23 "Rich Content Added" (subtype 1) to the owner,
  // by the SUBTYPE item of the create request (absent: 0); another subtype tells nothing.
  HRESULT NotifyAttachmentAdded(const CBstr& request, const CRemApiLinkXPtr& link);

  // ---- file transfers (under the entity lock; 1586 without a storage) ----
  // The file's text: a file attachment's file downloaded into the attachment cache folder and read
  // whole as UTF-8 (a link: 1586; a blocked type: 1462; a reference that is no plain file name:
  // 1463; a file that cannot be read: 1586).
  HRESULT GetData(VARIANT* value, const CRemApiLinkXPtr& link);
  // The file downloaded into the attachment cache folder, which rootPath receives. A new
  // attachment: 1463 "Virtual attachment cannot be loaded."; a blocked type: 1462 "Filename <name>
  // has an attachment file type ..."; a reference that is no plain file name: 1463.
  HRESULT Load(bool synchronize, CBstr& rootPath, const CRemApiLinkXPtr& link);
  // The cached file uploaded again (the size limit first), then "HandleAttachmentUpdate" {TABLE,
  // KEY, ID, SUBTYPE}. A new attachment: 1463 "Virtual attachment cannot be saved.".
  HRESULT Save(bool synchronize, const CRemApiLinkXPtr& link);

  // The owner's key text and table, and the storage (may be null), read under the entity lock.
  CBstr OwnerKey();
  CBstr OwnerTable();

 private:
  // The owner's numeric id (-1 when its key has none).
  LONG OwnerNumber();
  // The owner's answer to an event (through the project's subscriptions of the owner's key); 1
  // when nothing answers for the owner.
  LONG NotifyOwner(LONG event, CBstr& text, const CRemApiLinkXPtr& link);
  // Event 18 with the owner type's attachment field to the owner; a refusal is 1300 / 362.
  HRESULT AskOwnerToChange(const CRemApiLinkXPtr& link);
  // The server folder of the attachment from CROS_REF_CKOUT_PATH: that + "\_AttachRep", else the
  // repository folder + "\attach".
  HRESULT ComputeServerFolder(CBstr& folder, const CRemApiLinkXPtr& link);
  // A text field read through the generic string getter.
  HRESULT ReadText(const WCHAR* name, CBstr& text, const CRemApiLinkXPtr& link);
  // The storage made ready and pointed at the attachment cache folder (the folder kept in `folder`)
  // and at the current server folder, before a transfer of the stored file.
  HRESULT PrepareStoredTransfer(CBstr& folder, const CRemApiLinkXPtr& link);
  // CR_REFERENCE of a stored attachment with a storage: 1586 without a storage, 1463 with the text
  // of the string for a new attachment.
  HRESULT StoredReference(UINT newAttachmentText, CBstr& reference, const CRemApiLinkXPtr& link);
  // The request's TABLE, KEY (the owner's number) and ID (the attachment's).
  HRESULT AddOwnerAndId(CFRec& request);
  // The checks before a download of the reference: 1462 for a blocked type, 1463 for a reference
  // that is no plain file name.
  HRESULT CheckDownload(const CBstr& reference, const CRemApiLinkXPtr& link);
  // The new attachment's create record (the _BeforePost_ steps before the generic one).
  HRESULT BuildCreateRecord(CBstr& record, const CRemApiLinkXPtr& link);
  // One file record of the create answer: its storage folders, checks, upload and announcement.
  HRESULT UploadCreatedFile(CFRec& answer, const CBstr& request, const CRemApiLinkXPtr& link, bool async);
  // "DeleteAttachment" of a row the post created; its failure is ignored (the post's error wins).
  void DeleteCreatedRow(LONG id, const CRemApiLinkXPtr& link);

  CBstr serverFolder_;
  CBstr ownerKey_;
  CBstr ownerTable_;
  bool storageReady_ = false;
  CComPtr<IExtendedStorage> storage_;
  CBstr baseName_;
  // The local file of the post under way (BASE of its create record).
  CBstr postedFile_;
};
