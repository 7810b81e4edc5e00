// CAttachmentFactory (coclass AttachmentFactory): the attachments of one owner entity, on the root
// factory level (its row in idl/marvalis/defects_rows.idl). Each read of an owner's Attachments makes
// a new one (Global::MakeAttachmentFactory, the maker the module installs), bound to the owner's
// type code, key and table. It lists the owner's attachments ("GetAttachmentValue", or
// "GetHistAttachmentValue" for a versioned owner), makes new attachment objects, deletes
// attachments ("DeleteAttachment"), owns the extended storage its attachments share and follows the
// owner's key and check-out folder (events 9 and 19). AddItem with a path or an array creates the
// attachment on the server at once and uploads its file (attachment_factory_create.cpp).
//
// Locks: the factory's lock guards its owner, folder and storage members. The owner is asked
// (event 18) and told (event 5) without it, and the attachments are handed their item data after
// it was left: an entity's lock may be held when a factory's is taken, never the reverse.
#pragma once

#include "defects/attachments/attachment.h"
#include "kx/com/comptr.h"

class CAttachmentFactory : public KxImplements_AttachmentFactory<CAttachmentFactory> {
 public:
  // Binds the factory to its owner (the maker's arguments): the owner's table and key text are
  // kept and the flag becomes the kept-path flag; the factory part's binding runs; the server
  // folder is the check-out folder + "\_AttachRep" when one is given, else BuildServerFolder.
  HRESULT Initialize(LONG ownerType, const CBstr& ownerKey, bool ownerVirtual, const CBstr& ownerTable,
                     const CRemApiLinkXPtr& link, bool keptPath, const CBstr& checkoutFolder);

  // ---- IBaseFactory ----
  // The empty text and "[Filter]" (any case) list the owner's ordinary attachments (subtype 0),
  // always anew; any other text is the template's.
  HRESULT NewList(BSTR filter, IList** list) override;
  // Empty item data E_INVALIDARG; the owner asked first (a refusal: 1300); Null a new attachment
  // offered to OnAddingItem (posted later); a path or an array created at once (CreateOnServer).
  HRESULT AddItem(VARIANT itemData, IDispatch** item) override;

  // ---- IAttachmentFactory ----
  // The factory's storage made when missing; 1586 when it cannot be made.
  HRESULT get_AttachmentStorage(IDispatch** pVal) override;
  // The owner's table and its key text (VT_BSTR).
  HRESULT FactoryProperties(BSTR* OwnerType, VARIANT* OwnerKey) override;

  // ---- the factory services the attachment factory answers ----
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override;
  // Every attachment the factory makes gets {owner key, owner table, the storage (made when
  // missing; empty when it cannot be)}.
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) override;
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override;
  // The generic sets, then ATT_VCS_INFO, CROS_REF_CKOUT_PATH and CR_VC_VERSION_NUMBER fetched with
  // the first level.
  HRESULT FillKxFields() override;
  // The filter request with TABLE and KEY (and VERSION_NUMBER or BASELINE_ID of a versioned or
  // baselined owner), sent with "GetHistAttachmentValue" for a versioned owner, else
  // "GetAttachmentValue".
  HRESULT FetchList(CFactoryFetchContext& context) override;
  // The owner's consent (event 18; a refusal: 1300), then the generic removal check.
  HRESULT VerifyRemoveItem(IBaseField* entity, const CBstr& table, const CBstr& user) override;
  // {IDS, TABLE, KEY} sent with "DeleteAttachment"; the reply's IDS are the deleted ones.
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override;
  // A reply whose EMPTY begins with "Y" (any case) tells the owner event 5 with "0".
  HRESULT AfterDeleteItems(const CBstr& ids, const CBstr& deletedIds, const CBstr& record) override;
  // Event 9: the new owner key, then the generic handling. Event 19: a record's CROS_REF_CKOUT_PATH
  // sets the server folder (and the storage's when it differs), then the cached lists are dropped.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;

  // The owner's answer to event 18 with the owner type's attachment field: negative is a refusal,
  // else 1.
  LONG CanChangeAttachments();
  // The factory's storage made when missing (the owner's consent its save-enabled flag); with
  // version control a VC path given with the flag becomes the kept server folder. A storage that
  // cannot be made is not asked for again: 1586.
  HRESULT EnsureFactoryStorage(bool keptPathFlag, const CBstr& vcPath);
  // The repository folder + "\attach" (a baselined owner: + "\baseline\baselines_<n>").
  CBstr BuildServerFolder();

 private:
  // AddItem with a path or an array: OnAddingItem with the item data (a refusal: 1800), the item
  // read (ReadImmediateItem), the size check, "CreateAttachment" {NAME, MODE, TABLE, KEY, DESC,
  // SUBTYPE} (an ID of -1 or 0: 1421 "Server failed to create requested object"), for flags 1 and 4
  // the upload under NEW_NAME (synchronous for 1), event 4 or 23 to the owner, then the stored
  // attachment by its id, told to OnAddItem. A NEW_NAME that is no plain file name and a failed
  // upload delete the row again and return no object.
  HRESULT CreateOnServer(const VARIANT& itemData, IDispatch** item);
  // A text (flag 3) or an array of 1 to 4 VARIANTs {path, flag (3), description (""), subtype (0)};
  // more elements 5103 "Wrong number of array elements."; flags other than 1, 3 and 4, an empty
  // trimmed path and other types E_INVALIDARG.
  HRESULT ReadImmediateItem(const VARIANT& itemData, CBstr& path, LONG& flag, CBstr& description, LONG& subtype);
  // Event 4 "Attachment Added" (subtype 0) or 23 "Rich Content Added" (subtype 1) to the owner.
  HRESULT NotifyAttachmentAdded(LONG subtype);
  // "DeleteAttachment" of a row the factory created; the thread's error information is kept.
  HRESULT RemoveCreatedRow(LONG id);
  // The storage, one reference (null when there is none).
  CComPtr<IExtendedStorage> Storage();

  CBstr ownerTable_;
  CBstr ownerKey_;
  SHORT keptPath_ = 0;
  CBstr serverFolder_;
  CComPtr<IExtendedStorage> storage_;
  bool storageFailed_ = false;
};

namespace Global {

// The attachment factory maker (framework/entity_service_makers.h): a new factory bound to the
// owner, one reference for the caller.
HRESULT MakeAttachmentFactory(LONG ownerType, const CBstr& ownerKey, bool ownerVirtual, const CBstr& ownerTable,
                              const CRemApiLinkXPtr& link, bool folder, const CBstr& folderText, IDispatch** factory);

}  // namespace Global
