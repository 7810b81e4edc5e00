// The owner-bound factories' binding, owner context, server calls, fetch, deletion and items.
#include "framework/owner_bound_factory_part.h"

#include <memory>
#include <string_view>

#include "connection/event_refusal.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "framework/entity_data_creators.h"
#include "framework/kx_base_field.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"
#include "runtime/constants/module_values.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/small_records/object_type_info.h"
#include "runtime/strings/bstr_text.h"
#include "runtime/values/variant_chain.h"

// Reduces an owner key of either kind to a number; -1 stands for no id, and AddContext leaves out
// its optional id item for it.
LONG KxOwnerBoundFactoryPart::OwnerIdOf(const VARIANT& ownerKey) {
  const VARIANT& key = Global::CopyVariantChain(ownerKey);
  if (key.vt == VT_I4) return key.lVal;
  try {
    return CExtensibleID::ParseNumericId(CBstr(key));
  } catch (...) {
    return -1;  // a key without a text has no id
  }
}

HRESULT KxOwnerBoundFactoryPart::BindToOwner(LONG ownerType, const VARIANT& ownerKey, bool ownerVirtual,
                                             const CBstr& ownerTable, const CRemApiLinkXPtr& link) {
  {
    // Table and id change under one lock, so AddContext, which copies both under the same lock,
    // cannot pair the new table with the old id. The lock is released before the factory is
    // initialised.
    CBaseFactory::LockGuard lock(factory_);
    ownerTable_ = ownerTable;
    ownerId_ = OwnerIdOf(ownerKey);
  }
  // An owner type of 0 or more in the facts row wins over the caller's; a negative one lets the
  // caller's through.
  const LONG type = facts_.ownerType >= 0 ? facts_.ownerType : ownerType;
  return factory_.InitializeFactory(type, ownerKey, ownerVirtual, link);
}

LONG KxOwnerBoundFactoryPart::OwnerId() const {
  CBaseFactory::LockGuard lock(factory_);
  return ownerId_;
}

// Changes only the id sent in the context items; the owner key that AddContext reads for baseline
// and version stays with the factory.
void KxOwnerBoundFactoryPart::SetOwnerId(LONG id) {
  CBaseFactory::LockGuard lock(factory_);
  ownerId_ = id;
}

// Returns a copy made while the lock is held, so the caller may use it after another thread sets a
// new table.
CBstr KxOwnerBoundFactoryPart::OwnerTable() const {
  CBaseFactory::LockGuard lock(factory_);
  return ownerTable_;
}

void KxOwnerBoundFactoryPart::SetOwnerTable(const CBstr& table) {
  CBaseFactory::LockGuard lock(factory_);
  ownerTable_ = table;
}

// A type that is not found, or whose range is 0 or less, falls back to the module's general fetch
// range.
LONG KxOwnerBoundFactoryPart::FetchRange() const {
  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(facts_.fetchRangeTable);
  return type && type->fetchRange_ > 0 ? type->fetchRange_ : Global::GetModuleValues().fetchRange;
}

// Adds the owner items that the facts row lists for this use, in the row's order.
void KxOwnerBoundFactoryPart::AddContext(CFRec& request, KxOwnerFieldUse use) const {
  LONG ownerId = -1;
  CBstr ownerTable;
  CBstr ownerKey;
  {
    // The owner values are copied first so that the items are built, and the key parsed, without
    // holding the factory's lock.
    CBaseFactory::LockGuard lock(factory_);
    ownerId = ownerId_;
    ownerTable = ownerTable_;
    ownerKey = factory_.OwnerKey().id;
  }
  for (const KxOwnerContextField& field : facts_.context) {
    // The uses are bits, so one row entry can serve both the fetch and the deletion.
    if (!(field.uses & use)) continue;
    switch (field.value) {
      case KxOwnerValue::kOwnerId:
        // Sends -1 when there is no owner id, whereas the next case leaves the item out.
        request.AddLong(field.name, ownerId);
        break;
      case KxOwnerValue::kOwnerIdIfAny:
        if (ownerId != -1) request.AddLong(field.name, ownerId);
        break;
      case KxOwnerValue::kOwnerTable:
        request.AddItem(field.name, ownerTable.GetString() ? ownerTable.GetString() : u"");
        break;
      case KxOwnerValue::kOwnerTableIfAny:
        if (!ownerTable.IsEmpty()) request.AddItem(field.name, ownerTable.GetString());
        break;
      case KxOwnerValue::kFactoryTable:
        request.AddItem(field.name, factory_.TableName().GetString());
        break;
      case KxOwnerValue::kText:
        request.AddItem(field.name, field.text ? field.text : u"");
        break;
      case KxOwnerValue::kOwnerBaseline:
      case KxOwnerValue::kOwnerBaselineOrVersion: {
        // These two kinds ignore field.name and use fixed item names. A baselined key sends
        // BASELINE_ID for both; a versioned key sends VERSION_NUMBER only for
        // kOwnerBaselineOrVersion; any other key adds nothing.
        const std::unique_ptr<CExtensibleID> typed = CExtensibleID::Parse(ownerKey);
        if (const auto* baselined = dynamic_cast<const CBaselinedID*>(typed.get())) {
          request.AddLong(u"BASELINE_ID", baselined->GetBaseline());
        } else if (field.value == KxOwnerValue::kOwnerBaselineOrVersion) {
          if (const auto* versioned = dynamic_cast<const CVersionedID*>(typed.get()))
            request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
        }
        break;
      }
    }
  }
}

CBstr KxOwnerBoundFactoryPart::Call(const KxServerFunction& function, const CFRec& request) const {
  return Call(function, request.GetRecordString().GetString());
}

// Finds the first fixed text of that name, whatever use it is listed for. The pointer belongs to
// the facts row, so the caller must not free it; null means there is no such entry.
const WCHAR* KxOwnerBoundFactoryPart::ContextText(const WCHAR* name) const {
  for (const KxOwnerContextField& field : facts_.context)
    if (field.value == KxOwnerValue::kText && std::u16string_view(field.name) == name) return field.text;
  return nullptr;
}

CBstr KxOwnerBoundFactoryPart::Call(const KxServerFunction& function, const WCHAR* request) const {
  CComBSTR sent(request ? request : u"");
  CComBSTR answer;
  // A function with its own interface member is called directly; one without goes by name through
  // the generic record call. Only the reply text is returned, so a failed member call is raised
  // instead.
  if (function.member) {
    IKxServerApi4* api = factory_.Link().operator->();
    KxRaiseOnFailure((api->*function.member)(sent, &answer), api, IID_IKxServerApi);
  } else {
    Global::ServerCalls(factory_.Link()).GenericFRecCall(CComBSTR(function.name), sent, &answer);
  }
  return KxBstrText(answer);
}

// Builds the request, sends it and has the factory parse the reply. A filter callback takes the
// place of the factory's own BuildFetchRequest, and its result, with the grouping map it fills,
// tells the parser whether the reply is grouped.
HRESULT KxOwnerBoundFactoryPart::FetchList(CFactoryFetchContext& context, LONG limit, const FilterRequest& filter,
                                           const std::function<void(CFRec&)>& more) {
  return KxDataPartCall(factory_, [&]() -> HRESULT {
    CFRec request;
    CGroupingMap groupingMap;
    const bool grouping =
        filter ? filter(context.filter ? *context.filter : CBstr(), context.fieldNames ? *context.fieldNames : CBstr(),
                        limit, request, groupingMap)
               : factory_.BuildFetchRequest(context, limit, request, groupingMap);
    // The context follows the filter part, and more runs last, so it sees the finished request and
    // can still change it.
    AddContext(request, kKxFetchField);
    if (more) more(request);
    return factory_.ParseFetchReply(context, Call(facts_.fetch, request), grouping, groupingMap);
  });
}

HRESULT KxOwnerBoundFactoryPart::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  return KxDataPartCall(factory_, [&]() -> HRESULT {
    CFRec request;
    AddContext(request, kKxDeleteField);
    request.AddItem(u"IDS", ids.GetString());
    // The caller gets the whole reply in record, even when no deleted ids can be read from it.
    record = Call(facts_.remove, request);
    CFRec reply(record);
    // The deleted ids are those the server names, not those asked for: a request for "3,4"
    // answered with IDS "3" reports "3". Without a readable record or an IDS item the result is
    // empty.
    const WCHAR* deleted = reply.ReadRecord() == 1 ? reply.GetValue(u"IDS") : nullptr;
    deletedIds = CBstr(deleted ? deleted : u"");
    return S_OK;
  });
}

// Makes the data object for an item of this factory. entity is set only at the very end, so it
// keeps its old value on failure.
HRESULT KxOwnerBoundFactoryPart::CreateItemData(RefPtr<CKxBaseField>& entity) {
  const CObjectTypeInfo* type = factory_.TypeDescriptor();
  // A factory without a type descriptor of its own is looked up by its table name.
  if (!type) type = Global::GetObjectTypeManager().FindByTableName(factory_.TableName().GetString());
  if (!type) return E_UNEXPECTED;
  RefPtr<CKxBaseField> data;
  const HRESULT hr = Global::CreateEntityData(type, facts_.dataClass, data);
  // A creator that answers without an object made none: no empty holder goes on.
  if (hr == E_POINTER)
    return Global::MakeError(E_OUTOFMEMORY, u"The item's data object could not be made.", source_,
                             KxIidOf<IBaseFactory>());
  if (FAILED(hr)) return hr;
  // An object without a controlling unknown is refused here, since Item could not hand it out to a
  // client.
  if (data.IsNull() || !data->GetControllingUnknown())
    return Global::MakeError(E_NOTIMPL, facts_.noComObject, source_, KxIidOf<IBaseFactory>());
  entity = data;
  return S_OK;
}

// Makes a new item by asking Item for a null id, then offers it to the client's event, which may
// refuse it. The item is handed over only after consent.
HRESULT KxOwnerBoundFactoryPart::AddNewItem(IDispatch** item) {
  _variant_t none;
  none.vt = VT_NULL;
  CComPtr<IDispatch> made;
  const HRESULT hr = Item(none, &made);
  if (FAILED(hr)) return hr;
  // A plain VARIANT that borrows the pointer: made keeps the only reference held here, so offered
  // must not be cleared.
  VARIANT offered;
  offered.vt = VT_DISPATCH;
  offered.pdispVal = made;
  if (factory_.Link().Fire_OnAddingItem(CComBSTR(factory_.TableName().GetString()), offered) == VARIANT_FALSE) {
    CComPtr<IBaseField> entity;
    _variant_t id;
    // The new item is taken out of the factory's cache again, so a refused one is not found later.
    // If its id cannot be read this step is skipped, and the refusal is returned all the same.
    if (SUCCEEDED(made->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity))) && entity &&
        SUCCEEDED(entity->get_ID(id.GetAddress())))
      factory_.UncacheItem(id);
    return Global::EventRefusalError(source_, KxIidOf<IBaseFactory>());
  }
  *item = made.Detach();
  return hr;
}

// Gets the entity through the factory and returns its COM object.
HRESULT KxOwnerBoundFactoryPart::Item(const VARIANT& id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  RefPtr<CKxBaseField> entity;
  const HRESULT hr = factory_.GetItem(id, &entity);
  if (FAILED(hr)) return hr;
  IUnknown* object = entity.IsNull() ? nullptr : entity->GetControllingUnknown();
  if (!object) return E_UNEXPECTED;
  // The caller's reference comes from this query; entity holds the object until it is done.
  return object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
}
