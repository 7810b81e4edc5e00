// CChangeFactory (coclass ChangeFactory), the connection's factory of change sets, and
// CChangeEntryFactory (coclass ChangeEntryFactory), the factory of one change set's file entries
// (a new one for every request of IChange.ChangeEntryFactory), both on the root level (their rows
// in idl/marvalis/defects_rows.idl). The change factory's table and type code come from its row of
// the factory classes; the entry factory, which the link does not make by class, is constructed
// with its row's (CHANGE_ENTRY, 16).
//
// Both take one body (KxChangeFactoryBase): AddItem makes only new items (Null item data; anything
// else E_INVALIDARG); the list sends the filter text unchanged as IDS ("[BUGLINKS]<id>" for a
// defect's change sets, an id list of CH_BUG_LINKS), the entry factory its change set's id as
// OWNER_ID, and FIELDS with LIMIT (the CHANGE_ENTRY type's fetch range) when fields are asked;
// "DeleteChange" and "DeleteChangeEntry" delete. The change factory adds CH_BUG_LINKS to its first
// field set and, after a deletion, tells each defect the server names (DATA records' BUGLINKS)
// event 2 with an empty text.
//
// Locks: the entry factory's owner change id is written and read under the factory's lock, and
// handed to a new entry after the lock was left (an entity's lock is never taken under its
// factory's).
#pragma once

#include "defects/change.h"
#include "defects/change_entry.h"
#include "framework/factory_com_levels.h"
#include "instances/factory_facts.h"  // the entry factory's table and type code, before its class
#include "metadata/object_type_manager.h"

class CFRec;

namespace Global {

// The bodies the two factories share, on their data and COM parts.
// AddItem: E_POINTER; the cached lists dropped; VT_NULL (also by reference): a new item offered to
// OnAddingItem (a refusal: 1800); any other item data: E_INVALIDARG.
HRESULT AddNewChangeItem(CBaseFactory& factory, CFactoryComPart& com, const VARIANT& itemData, IDispatch** item);
// The list: IDS = the filter text, `owner` (OWNER_ID) when not null, FIELDS and LIMIT when there
// are field names; `send` sends the request text and answers the reply, read as the list reply.
HRESULT FetchChangeList(CBaseFactory& factory, CFactoryFetchContext& context, const CBstr* owner,
                        CBstr (*send)(const CRemApiLinkXPtr& link, const CBstr& request));
// The deletion: {IDS} and CHANGE_ID = `owner` when not null, sent with `send`; the reply's IDS are
// the deleted ids. A non-COM failure: 5000.
HRESULT DeleteChangeItems(CBaseFactory& factory, const CBstr& ids, const CBstr* owner, CBstr& deletedIds,
                          CBstr& record, CBstr (*send)(const CRemApiLinkXPtr& link, const CBstr& request));

}  // namespace Global

template <class TSkeleton, class TItem, class TData>
class KxChangeFactoryBase : public TSkeleton {
 public:
  HRESULT AddItem(VARIANT itemData, IDispatch** item) override {
    return Global::AddNewChangeItem(*this, this->KxImpl(), itemData, item);
  }
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    RefPtr<CKxBaseField> entity;
    const HRESULT hr = this->GetItem(id, &entity);
    if (FAILED(hr)) return hr;
    IUnknown* owner = entity.IsNull() ? nullptr : entity->GetControllingUnknown();
    if (!owner) return E_UNEXPECTED;
    return owner->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
  }
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override {
    const CObjectTypeInfo* type = this->TypeDescriptor();
    if (!type) type = Global::GetObjectTypeManager().FindByTableName(this->TableName().GetString());
    return KxCreateEntity<TItem, TData>(type, this->Link(), entity);
  }
};

class CChangeFactory : public KxChangeFactoryBase<KxImplements_ChangeFactory<CChangeFactory>, CChange, CKxBaseChange> {
 public:
  // The generic sets, then CH_BUG_LINKS in the first.
  HRESULT FillKxFields() override;
  HRESULT FetchList(CFactoryFetchContext& context) override;
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override;
  // Each DATA record's BUGLINKS: event 2 with an empty text to each defect named. The server has
  // deleted already: S_OK whatever the defects answer.
  HRESULT AfterDeleteItems(const CBstr& ids, const CBstr& deletedIds, const CBstr& record) override;
};

class CChangeEntryFactory
    : public KxChangeFactoryBase<KxImplements_ChangeEntryFactory<CChangeEntryFactory>, CChangeEntry,
                                 CKxBaseChangeEntry> {
 public:
  // Keeps the change set's id (under the factory's lock), then the factory's initialisation with
  // the owner kind 16, that id as a text key, the virtual flag and the link.
  HRESULT BindToChange(const CBstr& changeId, bool changeVirtual, const CRemApiLinkXPtr& link);
  // The entry gets the owner change id (a text) in place of the item data.
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) override;
  HRESULT FetchList(CFactoryFetchContext& context) override;
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override;

  CBstr OwnerChangeId();

 private:
  CBstr ownerChangeId_;
};
