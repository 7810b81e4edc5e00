// CAttachmentFactory: its binding to the owner, lists, new items, the list fetch, deletion and the
// owner's events. The storage is in attachment_factory_storage.cpp.
#include "defects/attachments/attachment_factory.h"

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "defects/attachments/storage_server_path.h"
#include "framework/factory_adding_scope.h"
#include "framework/factory_entity_items.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// Events 5 and 18 go out from here through NotifyOwner, while 9 and 19 come in through OnNotify.
constexpr LONG kAttachmentsEmptied = 5;
constexpr LONG kFactoryOwnerStored = 9;
constexpr LONG kFactoryMayChangeAttachments = 18;
constexpr LONG kOwnerDataChanged = 19;
constexpr UINT kFactoryNoPermissionText = 362;  // "You do not have the required permissions to execute this action."

// The owner's ordinary attachments, always read anew.
constexpr WCHAR kOrdinaryAttachments[] =
    u"[force_refresh][Filter]{\nTableName:CROS_REF,\nColumnName:CR_REF_SUBTYPE,\nLogicalFilter:0,\nNO_CASE:\n}";

// The VARIANT a by-reference VARIANT points at; the value itself otherwise.
const VARIANT& Given(const VARIANT& data) {
  // One level of indirection is followed. A by-reference VARIANT with a null pointer comes back
  // unchanged, and AddItem recognises it by its type and refuses it.
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

}  // namespace

// ---- binding ----

HRESULT CAttachmentFactory::Initialize(LONG ownerType, const CBstr& ownerKey, bool ownerVirtual,
                                       const CBstr& ownerTable, const CRemApiLinkXPtr& link, bool keptPath,
                                       const CBstr& checkoutFolder) {
  // BuildServerFolder takes this lock again while it is held here, so the lock has to be
  // re-entrant.
  LockGuard guard(*this);
  // The owner's table and key are stored before the binding runs and stay stored if it fails.
  // BuildServerFolder below parses ownerKey_, so the key must be in place by then.
  ownerTable_ = ownerTable;
  ownerKey_ = ownerKey;
  // The flag is kept in the VARIANT_BOOL form, -1 for true and 0 for false, not as 1.
  keptPath_ = keptPath ? -1 : 0;
  const HRESULT hr = InitializeFactory(ownerType, _variant_t(ownerKey.GetString()), ownerVirtual, link);
  if (FAILED(hr)) return hr;
  if (!checkoutFolder.IsEmpty()) {
    // A check-out folder "C:\Work" gives "C:\Work\_AttachRep", and the owner's key then plays no
    // part in the folder.
    serverFolder_ = checkoutFolder;
    serverFolder_ += u"\\_AttachRep";
  } else {
    serverFolder_ = BuildServerFolder();
  }
  return hr;
}

CBstr CAttachmentFactory::BuildServerFolder() {
  LockGuard guard(*this);
  // Without project data the root is empty, and the result is just the "\attach" or
  // "\baseline\baselines_<n>" part.
  CBstr folder = ProjectData().IsNull() ? CBstr() : ProjectData()->GetDirectoryPath(0);
  folder += u"\\";
  const std::unique_ptr<CExtensibleID> owner = CExtensibleID::Parse(ownerKey_);
  // The cast also yields null when the key did not parse, so such a key takes the plain "attach"
  // branch. With root "D:\Rep" and baseline 12 the folder is "D:\Rep\baseline\baselines_12".
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(owner.get())) {
    folder += u"baseline\\baselines_";
    folder += CBstr(static_cast<int>(baselined->GetBaseline()));
  } else {
    folder += u"attach";
  }
  return folder;
}

HRESULT CAttachmentFactory::FactoryProperties(BSTR* OwnerType, VARIANT* OwnerKey) {
  // Both outputs are cleared before the boundary is entered, so a caller who passed one null
  // pointer and gets E_POINTER still finds the other output in a defined state.
  if (OwnerType) *OwnerType = nullptr;
  if (OwnerKey) VariantInit(OwnerKey);
  return KxPartMethod(KxImpl().Site(), "FactoryProperties", [&]() -> HRESULT {
    if (!OwnerType || !OwnerKey) return E_POINTER;
    LockGuard guard(*this);
    *OwnerType = ownerTable_.AllocSysString();
    OwnerKey->vt = VT_BSTR;
    // Both strings are fresh allocations that the caller must free, so later changes to the
    // owner's key do not reach them.
    OwnerKey->bstrVal = ownerKey_.AllocSysString();
    return S_OK;
  });
}

// ---- the owner ----

LONG CAttachmentFactory::CanChangeAttachments() {
  // The field name is looked up under the lock, and the inner block ends before the owner is
  // asked. Callers must not hold the factory's lock either, or the owner would be asked under it
  // after all. An unknown table leaves the name empty and the owner is still asked.
  CBstr field;
  {
    LockGuard guard(*this);
    if (const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(ownerTable_.GetString()))
      field = type->attachmentFieldName_;
  }
  LONG event = kFactoryMayChangeAttachments;
  const LONG answer = NotifyOwner(&event, field);
  // Callers test for a negative value: an answer of 0 or 7 becomes 1, while -3 is passed on as -3.
  return answer < 0 ? answer : 1;
}

LONG CAttachmentFactory::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) {
  if (payload.event == kFactoryOwnerStored) {
    {
      // The key is replaced before the generic handling, which therefore already finds the new
      // one, and the lock is left before that call.
      LockGuard guard(*this);
      ownerKey_ = payload.text;
    }
    return CBaseFactory::OnNotify(payload, link);
  }
  if (payload.event != kOwnerDataChanged) return CBaseFactory::OnNotify(payload, link);
  LockGuard guard(*this);
  try {
    // A text that is no record leaves the folder and the kept-path flag alone, but the cached
    // lists are dropped all the same.
    if (CFRec::IsRecordText(payload.text.GetString()) && !payload.text.IsEmpty()) {
      CFRec record(payload.text);
      const WCHAR* checkout = record.ReadRecord() == 1 ? record.GetValue(u"CROS_REF_CKOUT_PATH") : nullptr;
      // A missing or empty value, or a record that cannot be read, counts as not checked out, so
      // the flag is cleared and the folder returns to the repository's "\attach".
      if (checkout && *checkout) {
        keptPath_ = -1;
        serverFolder_ = checkout;
        serverFolder_ += u"\\_AttachRep";
      } else {
        keptPath_ = 0;
        serverFolder_ = ProjectData().IsNull() ? CBstr() : ProjectData()->GetDirectoryPath(0);
        serverFolder_ += u"\\attach";
      }
      // An existing storage has to follow the new folder, or its transfers would keep using the
      // old one. Paths that differ in case alone count as equal, and a storage that cannot tell
      // its path is left as it is.
      if (storage_) {
        CComBSTR current;
        if (SUCCEEDED(storage_->get_ServerPath(&current)) && serverFolder_.CompareNoCase(KxBstrText(current)) != 0)
          Global::PutAttachmentServerPath(*storage_, serverFolder_, Link());
      }
    }
    return RemoveCachedLists(CBstr(kEmptyFilter));
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// ---- lists and items ----

HRESULT CAttachmentFactory::NewList(BSTR filter, IList** list) {
  // The factory part's NewList keeps the log record; this boundary only guards the text.
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    // A null filter is treated as the empty one and so lists the ordinary attachments.
    const CBstr given(filter ? filter : u"");
    // The whole text must equal "[Filter]". A longer text such as "[Filter]{...}" does not match
    // and is passed on unchanged.
    const bool ordinary = given.IsEmpty() || given.CompareNoCase(u"[Filter]") == 0;
    CComBSTR text(ordinary ? kOrdinaryAttachments : given.GetString());
    return KxImpl().NewList(text, list);
  });
}

HRESULT CAttachmentFactory::AddItem(VARIANT itemData, IDispatch** item) {
  return KxPartMethod(KxImpl().Site(), "AddItem", [&]() -> HRESULT {
    if (!item) return E_POINTER;
    *item = nullptr;
    const VARIANT& given = Given(itemData);
    // The second type is what Given returns for a by-reference VARIANT without a target. Both
    // cases are refused before the owner is asked, so a bad argument raises no event.
    if (given.vt == VT_EMPTY || given.vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
    if (CanChangeAttachments() < 0) return MakeKxErrorId(FIELD_E_NO_PERMISSION, kFactoryNoPermissionText);
    // The caller's own VARIANT is passed on, not the unwrapped one: CreateOnServer shows it to the
    // event as it came and unwraps it again when reading it.
    if (given.vt != VT_NULL) return CreateOnServer(itemData, item);
    HRESULT hr = BeforeAddItem();
    if (FAILED(hr)) return hr;
    // The scope object must outlive the offer, so it is a named local that lasts until the lambda
    // returns.
    CFactoryAddingScope adding(*this);
    return KxImpl().OfferNewItem(item);
  });
}

HRESULT CAttachmentFactory::get_Item(const VARIANT& id, IDispatch** item) { return KxFactoryItemDispatch(*this, id, item); }

HRESULT CAttachmentFactory::CreateItemData(RefPtr<CKxBaseField>& entity) {
  return KxCreateFactoryEntity<CAttachment, CKxBaseAttachment>(*this, entity);
}

HRESULT CAttachmentFactory::InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  // A storage that cannot be made leaves the attachments without one; only their transfers need it.
  static_cast<void>(EnsureFactoryStorage(false, CBstr()));
  CComPtr<IExtendedStorage> storage = Storage();
  CBstr key;
  CBstr table;
  {
    // The key and table are copied under the lock, and the entity is called after it is left,
    // which keeps the order of entity lock before factory lock.
    LockGuard guard(*this);
    key = ownerKey_;
    table = ownerTable_;
  }
  SAFEARRAY* parts = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  if (!parts) return E_OUTOFMEMORY;
  _variant_t values[3] = {_variant_t(key.GetString()), _variant_t(table.GetString()), _variant_t()};
  // The true argument adds a reference for the VARIANT, so its release does not take the one the
  // local pointer holds. Without a storage the third element stays VT_EMPTY.
  if (storage) values[2] = _variant_t(static_cast<IUnknown*>(storage.p), true);
  HRESULT hr = S_OK;
  // SafeArrayPutElement stores a copy of each VARIANT, so the array and the local values are
  // released independently. The first failure ends the loop and the entity is not called.
  for (LONG index = 0; index < 3 && SUCCEEDED(hr); ++index) hr = SafeArrayPutElement(parts, &index, &values[index]);
  VARIANT data;
  // This is a plain VARIANT that borrows the array. A _variant_t would destroy the array a second
  // time after SafeArrayDestroy.
  data.vt = VT_ARRAY | VT_VARIANT;
  data.parray = parts;
  if (SUCCEEDED(hr)) hr = entity->InitNewItem(data, link);
  // This releases the three elements too, so the entity must have copied whatever it keeps.
  SafeArrayDestroy(parts);
  return hr;
}

HRESULT CAttachmentFactory::FillKxFields() {
  LockGuard guard(*this);
  HRESULT hr = CBaseFactory::FillKxFields();
  if (FAILED(hr)) return hr;
  // A missing first field set is no error; the three extra names are then simply not added.
  if (fieldSets_[0].IsNull()) return hr;
  for (const WCHAR* name : {u"ATT_VCS_INFO", u"CROS_REF_CKOUT_PATH", u"CR_VC_VERSION_NUMBER"})
    fieldSets_[0]->Insert(CBstr(name));
  fieldSets_[0]->MarkFilled();
  return hr;
}

HRESULT CAttachmentFactory::FetchList(CFactoryFetchContext& context) {
  LockGuard guard(*this);
  // The parsed id must live until the fetch is over, because both typed pointers below point into
  // it and the request lambda reads them. For a plain key both are null, and just TABLE and KEY
  // are added.
  const std::unique_ptr<CExtensibleID> owner = CExtensibleID::Parse(ownerKey_);
  const auto* versioned = dynamic_cast<const CVersionedID*>(owner.get());
  const auto* baselined = dynamic_cast<const CBaselinedID*>(owner.get());
  const CBstr table = ownerTable_;
  const LONG key = CExtensibleID::ParseNumericId(ownerKey_);
  return FetchFilteredList(context, [&](CFRec& request) {
    request.AddItem(u"TABLE", table.GetString());
    request.AddLong(u"KEY", key);
    CComBSTR answer;
    if (versioned) {
      request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
      Global::ServerCalls(Link()).GenericFRecCall(CComBSTR(u"GetHistAttachmentValue"),
                                                  CComBSTR(request.GetRecordString().GetString()), &answer);
    } else {
      if (baselined) request.AddLong(u"BASELINE_ID", baselined->GetBaseline());
      Global::ServerCalls(Link()).GetAttachmentValue(CComBSTR(request.GetRecordString().GetString()), &answer);
    }
    return KxBstrText(answer);
  });
}

// ---- deletion ----

HRESULT CAttachmentFactory::VerifyRemoveItem(IBaseField* entity, const CBstr& table, const CBstr& user) {
  // The owner is asked first, so its refusal is reported without the generic check running.
  if (CanChangeAttachments() < 0) return MakeKxErrorId(FIELD_E_NO_PERMISSION, kFactoryNoPermissionText);
  return CBaseFactory::VerifyRemoveItem(entity, table, user);
}

HRESULT CAttachmentFactory::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  LockGuard guard(*this);
  try {
    CFRec request;
    request.AddItem(u"IDS", ids.GetString());
    request.AddItem(u"TABLE", ownerTable_.GetString());
    request.AddLong(u"KEY", CExtensibleID::ParseNumericId(ownerKey_));
    CComBSTR answer;
    Global::ServerCalls(Link()).DeleteAttachment(CComBSTR(request.GetRecordString().GetString()), &answer);
    // The reply, not the request, decides what counts as deleted. When the server call throws,
    // both outputs keep what the caller put in them.
    record = KxBstrText(answer);
    deletedIds = DeletedIdsOf(record);
    return S_OK;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
}

HRESULT CAttachmentFactory::AfterDeleteItems(const CBstr&, const CBstr&, const CBstr& record) {
  try {
    CFRec reply(record);
    // An unreadable reply or one without EMPTY means that attachments remain. The first letter
    // alone is tested, so "Y" and "yes" notify the owner and "N" does not.
    if (reply.ReadRecord() != 1) return S_OK;
    const WCHAR* empty = reply.GetValue(u"EMPTY");
    if (!empty || (*empty != u'Y' && *empty != u'y')) return S_OK;
    // The server has deleted already: the owner's answer changes nothing.
    LONG event = kAttachmentsEmptied;
    CBstr text(u"0");
    static_cast<void>(NotifyOwner(&event, text));
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

namespace Global {

HRESULT MakeAttachmentFactory(LONG ownerType, const CBstr& ownerKey, bool ownerVirtual, const CBstr& ownerTable,
                              const CRemApiLinkXPtr& link, bool folder, const CBstr& folderText, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<CAttachmentFactory> made;
  // The smart pointer holds the new factory during the binding, so an early return releases it and
  // the caller is left with null.
  HRESULT hr = KxCreate<CAttachmentFactory>(&made);
  if (FAILED(hr)) return hr;
  // The table name is needed before the binding and is set just when creation has not already
  // supplied one.
  if (made->TableName().IsEmpty()) static_cast<void>(made->Init(0, u"CROS_REF"));
  hr = made->Initialize(ownerType, ownerKey, ownerVirtual, ownerTable, link, folder, folderText);
  if (FAILED(hr)) return hr;
  // The query adds the caller's reference and the local pointer then drops its own, which leaves
  // exactly one.
  return made->GetUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
}

}  // namespace Global
