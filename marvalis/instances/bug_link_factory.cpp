// The link factories' Owner, FullLinkage, full linkage in the list fetch, the requirements' link
// counts after a deletion, and the new links' records.
#include "instances/bug_link_factory.h"

#include "connection/factory_by_type_name.h"
#include "connection/project_data.h"
#include "connection/user_session.h"
#include "framework/entity_data_creators.h"
#include "framework/factory_com_part.h"
#include "framework/kx_base_field.h"
#include "framework_seams.h"
#include "instances/requirement_link_counts.h"
#include "instances_rows_root_classes.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"
#include "runtime/constants/module_values.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/small_records/object_type_info.h"
#include "runtime/values/variant_chain.h"
#include "runtime/values/variant_vector.h"

namespace {

// The pair a new link is initialised with: a one-dimensional array of two VARIANTs.
HRESULT MakePair(const CBstr& first, const CBstr& second, VARIANT& pair) {
  const _variant_t elements[2] = {_variant_t(first.GetString()), _variant_t(second.GetString())};
  return Global::MakeVariantVector(elements, 2, pair);
}

}  // namespace

// The owner is looked up at each call instead of being held: the table name picks a factory, and
// that factory's get_Item turns the numeric id into the entity. This part keeps no reference to
// it.
HRESULT CBugLinkFactoryPart::get_Owner(IDispatch** owner) {
  return KxPartMethod(com_.Site(), "get_Owner", [&]() -> HRESULT {
    if (!owner) return E_POINTER;
    *owner = nullptr;
    const CBstr table = links_.OwnerTable();
    const LONG id = links_.OwnerId();
    // An owner whose kind has no factory, or that cannot be found, leaves the slot empty.
    CComPtr<IDispatch> ownerFactory;
    if (FAILED(Global::GetFactoryByTypeName(factory_.Link(), table.GetString(), &ownerFactory)) || !ownerFactory)
      return S_OK;
    CComPtr<IBaseFactory> entities;
    if (FAILED(ownerFactory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&entities))) || !entities)
      return S_OK;
    // A VT_I4 VARIANT owns no memory, so it can be filled by hand and needs no VariantClear.
    VARIANT key;
    key.vt = VT_I4;
    key.lVal = id;
    CComPtr<IDispatch> found;
    // Detach hands the caller the reference that found holds; the caller must release it. A failed
    // lookup is not reported, and the slot keeps the null set above.
    if (SUCCEEDED(entities->get_Item(key, &found))) *owner = found.Detach();
    return S_OK;
  });
}

HRESULT CBugLinkFactoryPart::get_FullLinkage(VARIANT_BOOL* value) {
  return KxPartMethod(com_.Site(), "get_FullLinkage", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    CBaseFactory::LockGuard lock(factory_);
    *value = fullLinkage_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CBugLinkFactoryPart::put_FullLinkage(VARIANT_BOOL value) {
  return KxPartMethod(com_.Site(), "put_FullLinkage", [&]() -> HRESULT {
    CBaseFactory::LockGuard lock(factory_);
    // A caller that passes 1 for true turns the option off, since 1 does not equal VARIANT_TRUE.
    fullLinkage_ = value == VARIANT_TRUE;
    return S_OK;
  });
}

void CBugLinkFactoryPart::AddFullLinkage(CFRec& request) const {
  // For another owner table the flag stays stored and readable, but it adds nothing to the
  // request.
  if (fullLinkage_ && links_.OwnerTable().CompareNoCase(u"REQ") == 0) request.AddItem(u"FULL_LINKAGE", u"Y");
}

CBstr CBugLinkFactoryPart::TargetType() const {
  const WCHAR* target = links_.ContextText(u"TARGET_TYPE");
  // A row without TARGET_TYPE yields an empty text, so no null pointer reaches CBstr.
  return CBstr(target ? target : u"");
}

HRESULT CBugLinkFactoryPart::AfterDeleteItems(const CBstr& record) {
  return KxDataPartCall(factory_, [&]() -> HRESULT {
    CFRec reply(record);
    // A reply without a record, or without MORE_INFO in its first one, has no counts to pass on,
    // and the deletion still succeeds.
    if (reply.ReadRecord() != 1) return S_OK;
    const WCHAR* moreInfo = reply.GetValue(u"MORE_INFO");
    if (!moreInfo || !*moreInfo) return S_OK;
    CKxUserSession* session = factory_.Link().UserSession();
    // Checked once there are counts to announce, so a deletion with nothing to announce does not
    // fail for lack of a session.
    if (!session) return factory_.MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    const ProjectDataRef project = factory_.ProjectData();
    if (project.IsNull()) return factory_.MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    const LONG result = Global::NotifyRequirementLinkCounts(moreInfo, session->DomainName(), session->ProjectName(),
                                                            *project, factory_.Link());
    // A requirement that is not cached (answer 1) is no failure of the removal.
    return result < 0 ? result : S_OK;
  });
}

HRESULT CBugLinkFactoryPart::InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  CBstr ownerKey;
  {
    // The inner block ends the lock before entity->InitNewItem runs. Holding it longer could
    // deadlock with a thread that has locked an entity and waits for the factory.
    CBaseFactory::LockGuard lock(factory_);
    ownerKey = factory_.OwnerKey().id;
  }
  const CBstr target = TargetType();
  VARIANT pair;
  // Starting as VT_EMPTY keeps the one VariantClear below valid even when MakePair fails without
  // storing an array.
  VariantInit(&pair);
  HRESULT hr = MakePair(ownerKey, target, pair);
  if (SUCCEEDED(hr)) hr = entity->InitNewItem(pair, link);
  VariantClear(&pair);
  return hr;
}

void CBugLinkFactoryPart::AddNewLinkRecord(LONG linkedId, CFRec& request) const {
  const LONG ownerId = links_.OwnerId();
  const CBstr ownerTable = links_.OwnerTable();
  const bool ownerIsBug = ownerTable.CompareNoCase(u"BUG") == 0;
  // With a BUG owner 12 and linked id 30 this is true, giving LN_ENTITY_ID 30 and LN_BUG_ID 12.
  // With owner 30 and linked id 12 it is false and gives the same two values, so a link between
  // two defects is written alike from either end. A REQ owner 12 linked to 30 keeps its order: 12,
  // then 30.
  const bool swapped = ownerIsBug && linkedId > ownerId;
  CFRec link;
  link.AddLong(u"LN_ENTITY_ID", swapped ? linkedId : ownerId);
  link.AddLong(u"LN_BUG_ID", swapped ? ownerId : linkedId);
  link.AddItem(u"LN_ENTITY_TYPE", ownerTable.GetString());
  // The link record is nested: its whole text becomes the single value NEW_VALUES of the outer
  // record.
  request.AddItem(u"NEW_VALUES", link.GetRecordString().GetString());
  // Closing the record here lets a caller repeat the call on one request and get a separate record
  // for each linked id.
  request.WriteRecord();
}
