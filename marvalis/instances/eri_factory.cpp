// The factories of entity-related items: AddItem with the owner's permission check and the
// initialisation of new items.
#include "instances/eri_factory.h"

#include "KxAPIOLELib_fwd.h"
#include "connection/event_refusal.h"
#include "connection/factory_getters.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "customization/permission_checks.h"
#include "framework/customization_access.h"
#include "framework/factory_adding_scope.h"
#include "framework/factory_com_part.h"
#include "framework/kx_base_field.h"
#include "instances_entities.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/string_ids.h"
#include "runtime/records/cfrec.h"
#include "runtime/values/variant_vector.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kNullArgumentsText = 615;     // "AddItem for this factory can take only null argumements."
constexpr UINT kEmptyParameterText = 236;    // "Unexpected empty parameter."
constexpr const WCHAR* kUserAssetsTable = u"USER_ASSETS";
constexpr const WCHAR* kUserAssetOwnerType = u"UAS_OWNER_TYPE";

bool IsEmptyData(const VARIANT& data) {
  if (data.vt == VT_EMPTY) return true;
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal && data.pvarVal->vt == VT_EMPTY;
}

// The pair a new item is initialised with: a one-dimensional array of the owner id (VT_I4) and
// the owner table (VT_BSTR).
HRESULT MakePair(LONG ownerId, const CBstr& ownerTable, VARIANT& pair) {
  const _variant_t elements[2] = {_variant_t(ownerId), _variant_t(ownerTable.GetString() ? ownerTable.GetString() : u"")};
  return Global::MakeVariantVector(elements, 2, pair);
}

}  // namespace

HRESULT CERIFactoryPart::InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  VARIANT pair;
  VariantInit(&pair);
  HRESULT hr = S_OK;
  {
    CBaseFactory::LockGuard lock(factory_);
    hr = MakePair(items_.OwnerId(), items_.OwnerTable(), pair);
  }
  // Outside the factory's lock: an entity's lock is never taken under it.
  if (SUCCEEDED(hr)) hr = entity->InitNewItem(pair, link);
  VariantClear(&pair);
  return hr;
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
    return Global::MakeKxError(FIELD_E_NO_PERMISSION, kNoPermissionString, items_.Source(), KxIidOf<IBaseFactory>());
  return S_OK;
}

HRESULT CERIFactoryPart::AddItem(VARIANT itemData, IDispatch** item) {
  return KxPartMethod(com_.Site(), "AddItem", [&]() -> HRESULT {
    if (!item) return E_POINTER;
    *item = nullptr;
    CFactoryAddingScope adding(factory_);
    HRESULT hr = factory_.CBaseFactory::BeforeAddItem();
    if (FAILED(hr)) return hr;
    if (IsEmptyData(itemData)) return E_INVALIDARG;
    if (itemData.vt != VT_NULL)
      return Global::MakeKxError(PARAM_E_INVALID, kNullArgumentsText, items_.Source(), KxIidOf<IBaseFactory>());

    const LONG ownerId = items_.OwnerId();
    const CBstr ownerTable = items_.OwnerTable();
    if (ownerTable.IsEmpty() || ownerId == -1)
      return Global::MakeKxError(E_INVALIDARG, kEmptyParameterText, items_.Source(), KxIidOf<IBaseFactory>());

    CBstr permissionTable;
    hr = PermissionTable(ownerId, ownerTable, permissionTable);
    if (FAILED(hr)) return hr;
    hr = CheckModifyPermission(permissionTable);
    if (FAILED(hr)) return hr;

    return items_.AddNewItem(item);
  });
}
