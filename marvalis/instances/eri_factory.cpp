// The factories of entity-related items: binding to the owner, the owner's fetch, AddItem with the
// owner's permission check, and the making and initialisation of new items.
#include "instances/eri_factory.h"

#include <memory>

#include "KxAPIOLELib_fwd.h"
#include "connection/event_refusal.h"
#include "connection/factory_getters.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "customization/permission_checks.h"
#include "framework/customization_access.h"
#include "framework/entity_data_creators.h"
#include "framework/factory_adding_scope.h"
#include "framework/factory_com_part.h"
#include "framework/kx_base_field.h"
#include "instances_entities.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "metadata/object_type_manager.h"
#include "runtime/constants/module_values.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/small_records/object_type_info.h"
#include "runtime/values/variant_chain.h"
#include "runtime/values/variant_vector.h"
#include "runtime_errors.h"

namespace {

constexpr LONG kUnexpected = 5000;           // KxOLE_UNEXPECTED
constexpr LONG kAssetRelationType = 64;      // whose fetch range limits the three factories' lists
constexpr UINT kNullArgumentsText = 615;     // "AddItem for this factory can take only null argumements."
constexpr UINT kEmptyParameterText = 236;    // "Unexpected empty parameter."
constexpr UINT kNoPermissionText = 362;      // "You do not have the required permissions to execute this action."
constexpr const WCHAR* kUserAssetsTable = u"USER_ASSETS";
constexpr const WCHAR* kUserAssetOwnerType = u"UAS_OWNER_TYPE";

bool IsEmptyData(const VARIANT& data) {
  if (data.vt == VT_EMPTY) return true;
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal && data.pvarVal->vt == VT_EMPTY;
}

LONG AssetFetchRange() {
  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTypeCode(kAssetRelationType);
  if (type && type->fetchRange_ > 0) return type->fetchRange_;
  return Global::GetModuleValues().fetchRange;
}

// The pair a new item is initialised with: a one-dimensional array of the owner id (VT_I4) and
// the owner table (VT_BSTR).
HRESULT MakePair(LONG ownerId, const CBstr& ownerTable, VARIANT& pair) {
  const _variant_t elements[2] = {_variant_t(ownerId), _variant_t(ownerTable.GetString() ? ownerTable.GetString() : u"")};
  return Global::MakeVariantVector(elements, 2, pair);
}

}  // namespace

HRESULT CERIFactoryPart::InitializeForOwner(LONG typeCode, const VARIANT& ownerKey, bool ownerVirtual,
                                            const CBstr& ownerTable, const CRemApiLinkXPtr& link) {
  {
    CBaseFactory::LockGuard lock(factory_);
    owner_.put_OwnerType(const_cast<BSTR>(ownerTable.GetString()));
    const VARIANT& key = Global::CopyVariantChain(ownerKey);
    LONG id = -1;
    if (key.vt == VT_I4) {
      id = key.lVal;
    } else {
      try {
        id = CExtensibleID::ParseNumericId(CBstr(key));
      } catch (...) {
        id = -1;  // a key without a text has no id
      }
    }
    owner_.put_OwnerId(id);
  }
  return factory_.InitializeFactory(typeCode, ownerKey, ownerVirtual, link);
}

HRESULT CERIFactoryPart::FetchList(CFactoryFetchContext& context) {
  try {
    CFRec request;
    CGroupingMap groupingMap;
    const bool grouping =
        factory_.BuildFilterRequest(context.filter ? *context.filter : CBstr(),
                                    context.fieldNames ? *context.fieldNames : CBstr(), AssetFetchRange(), request,
                                    groupingMap);
    request.AddItem(u"TABLE_NAME", factory_.TableName().GetString());
    LONG ownerId = -1;
    CComBSTR ownerTable;
    CBstr ownerKey;
    {
      CBaseFactory::LockGuard lock(factory_);
      owner_.get_OwnerId(&ownerId);
      owner_.get_OwnerType(&ownerTable);
      ownerKey = factory_.OwnerKey().id;
    }
    if (ownerId != -1) request.AddLong(u"OWNER_ID", ownerId);
    if (ownerTable.Length() > 0) request.AddItem(u"FATHER_ID_TYPE", ownerTable.View().data());
    const std::unique_ptr<CExtensibleID> typed = CExtensibleID::Parse(ownerKey);
    if (const auto* baselined = dynamic_cast<const CBaselinedID*>(typed.get())) {
      request.AddLong(u"BASELINE_ID", baselined->GetBaseline());
    } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(typed.get())) {
      request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
    }
    CComBSTR answer;
    Global::ServerCalls(factory_.Link())
        .GenericFRecCall(CComBSTR(u"GetSimpleKeyEntity"), CComBSTR(request.GetRecordString().GetString()), &answer);
    const CBstr reply(answer.View().data() ? answer.View().data() : u"", static_cast<int>(answer.Length()));
    return factory_.ParseFetchReply(context, reply, grouping, groupingMap);
  } catch (const _com_error& error) {
    return factory_.MakeKxErrorFromComError(error);
  } catch (...) {
    return factory_.MakeKxErrorCode(kUnexpected);
  }
}

HRESULT CERIFactoryPart::CreateItemData(RefPtr<CKxBaseField>& entity) {
  const CObjectTypeInfo* type = factory_.TypeDescriptor();
  if (!type) type = Global::GetObjectTypeManager().FindByTableName(factory_.TableName().GetString());
  if (!type) return E_UNEXPECTED;
  RefPtr<CKxBaseField> data;
  HRESULT hr = Global::CreateEntityData(type, dataClass_, data);
  // A creator that answers without an object made none: no empty holder goes on.
  if (hr == E_POINTER) return E_OUTOFMEMORY;
  if (FAILED(hr)) return hr;
  if (data.IsNull() || !data->GetControllingUnknown()) {
    CBstr text(dataClass_);
    text += u" comes without its entity object.";
    return Global::MakeError(E_NOTIMPL, text.GetString(), source_, KxIidOf<IBaseFactory>());
  }
  entity = data;
  return S_OK;
}

HRESULT CERIFactoryPart::InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  VARIANT pair;
  VariantInit(&pair);
  HRESULT hr = S_OK;
  {
    CBaseFactory::LockGuard lock(factory_);
    LONG ownerId = -1;
    CComBSTR ownerTable;
    owner_.get_OwnerId(&ownerId);
    owner_.get_OwnerType(&ownerTable);
    hr = MakePair(ownerId, CBstr(ownerTable.View().data() ? ownerTable.View().data() : u""), pair);
  }
  // Outside the factory's lock: an entity's lock is never taken under it.
  if (SUCCEEDED(hr)) hr = entity->InitNewItem(pair, link);
  VariantClear(&pair);
  return hr;
}

HRESULT CERIFactoryPart::Item(const VARIANT& id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  RefPtr<CKxBaseField> entity;
  HRESULT hr = factory_.GetItem(id, &entity);
  if (FAILED(hr)) return hr;
  IUnknown* object = entity.IsNull() ? nullptr : entity->GetControllingUnknown();
  if (!object) return E_UNEXPECTED;
  return object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
}

HRESULT CERIFactoryPart::PermissionTable(LONG ownerId, const CBstr& ownerTable, CBstr& table) {
  table = ownerTable;
  if (ownerTable.CompareNoCase(kUserAssetsTable) != 0) return S_OK;
  // The owner is itself a user asset (its table named in any case): the permission is that of
  // the table it belongs to.
  CComPtr<IDispatch> owner;
  HRESULT hr = LinkFactories::GetEntityByTypeName(&owner, factory_.Link(), kUserAssetsTable, ownerId);
  if (FAILED(hr)) return hr;
  if (!owner) return E_NOINTERFACE;
  CComPtr<IUserAsset> asset;
  hr = owner->QueryInterface(KxIidOf<IUserAsset>(), reinterpret_cast<void**>(&asset));
  if (FAILED(hr)) return hr;
  if (!asset) return E_NOINTERFACE;
  _variant_t value;
  hr = asset->get_Field(CComBSTR(kUserAssetOwnerType), value.GetAddress());
  if (FAILED(hr)) return hr;
  table = CBstr(value);
  return S_OK;
}

HRESULT CERIFactoryPart::CheckModifyPermission(const CBstr& table) {
  const ProjectDataRef project = factory_.ProjectData();
  CKxUserSession* session = factory_.Link().UserSession();
  if (project.IsNull() || !session) return factory_.MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  CComPtr<ICustomizationPermissionChecks> checks;
  HRESULT hr = Global::GetPermissionChecks(*project, factory_.Link(), checks);
  if (FAILED(hr)) return hr;
  if (!checks || !checks->HasModifyPermission(table.GetString() ? table.GetString() : u"", session->Group()))
    return Global::MakeKxError(FIELD_E_NO_PERMISSION, kNoPermissionText, source_, KxIidOf<IBaseFactory>());
  return S_OK;
}

HRESULT CERIFactoryPart::AddItem(VARIANT itemData, IDispatch** item) {
  return com_.Run("AddItem", [&]() -> HRESULT {
    if (!item) return E_POINTER;
    *item = nullptr;
    CFactoryAddingScope adding(factory_);
    HRESULT hr = factory_.CBaseFactory::BeforeAddItem();
    if (FAILED(hr)) return hr;
    if (IsEmptyData(itemData)) return E_INVALIDARG;
    if (itemData.vt != VT_NULL)
      return Global::MakeKxError(PARAM_E_INVALID, kNullArgumentsText, source_, KxIidOf<IBaseFactory>());

    LONG ownerId = -1;
    CComBSTR ownerText;
    owner_.get_OwnerId(&ownerId);
    owner_.get_OwnerType(&ownerText);
    const CBstr ownerTable(ownerText.View().data() ? ownerText.View().data() : u"");
    if (ownerTable.IsEmpty() || ownerId == -1)
      return Global::MakeKxError(E_INVALIDARG, kEmptyParameterText, source_, KxIidOf<IBaseFactory>());

    CBstr permissionTable;
    hr = PermissionTable(ownerId, ownerTable, permissionTable);
    if (FAILED(hr)) return hr;
    hr = CheckModifyPermission(permissionTable);
    if (FAILED(hr)) return hr;

    CComPtr<IDispatch> made;
    _variant_t none;
    none.vt = VT_NULL;
    hr = Item(none, &made);
    if (FAILED(hr)) return hr;
    VARIANT offered;
    offered.vt = VT_DISPATCH;
    offered.pdispVal = made;
    if (factory_.Link().Fire_OnAddingItem(CComBSTR(factory_.TableName().GetString()), offered) == VARIANT_FALSE) {
      // The refused item leaves the object cache too, so nothing keeps it.
      CComPtr<IBaseField> entity;
      _variant_t id;
      if (SUCCEEDED(made->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity))) &&
          SUCCEEDED(entity->get_ID(id.GetAddress())))
        factory_.UncacheItem(id);
      return Global::EventRefusalError(source_, KxIidOf<IBaseFactory>());
    }
    *item = made.Detach();
    return hr;
  });
}
