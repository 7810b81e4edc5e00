// CKxBaseLink: the entities at the link's ends, as its owner sees them, and the defect end of a new link.
#include "connection/factory_by_type_name.h"
#include "defects/link.h"
#include "defects_seams.h"
#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kInvalidObjectText = 235;  // "Invalid object has been passed."
constexpr UINT kLinkEndsReadOnlyText = 367;  // "Can't modify read-only property."

}  // namespace

// Serves both ends and the owner: the type name picks the factory and the id picks the item in it.
HRESULT CKxBaseLink::EntityOf(const CBstr& typeName, const CBstr& id, IDispatch** entity, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  CComPtr<IDispatch> factory;
  HRESULT hr = Global::GetFactoryByTypeName(link, typeName.GetString(), &factory);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> entities;
  // A null factory, or one that is no IBaseFactory, is reported as an invalid object, whereas a
  // failed factory lookup keeps its own error.
  if (!factory || FAILED(factory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&entities))))
    return MakeKxErrorId(KxOLE_INVALID_PARAM, kInvalidObjectText);
  VARIANT key;
  key.vt = VT_I4;
  // The id text becomes a number, "12" giving 12; an empty or non-numeric text gives 0, and
  // get_Item decides what that answers.
  key.lVal = static_cast<LONG>(_wtol(id.GetString()));
  return entities->get_Item(key, entity);
}

// When the type cannot be read the id is not tried, so `entityId` stays as it was passed.
HRESULT CKxBaseLink::ReadEntityEnd(CBstr& entityType, CBstr& entityId, IDispatch* item, const CRemApiLinkXPtr& link) {
  BSTR typeText = nullptr;
  HRESULT hr = GetFieldString(u"LN_ENTITY_TYPE", &typeText, item, link);
  entityType = CBstr(typeText, false);
  if (FAILED(hr)) return hr;
  BSTR idText = nullptr;
  hr = GetFieldString(u"LN_ENTITY_ID", &idText, item, link);
  entityId = CBstr(idText, false);
  return hr;
}

HRESULT CKxBaseLink::GetSourceEntity(IDispatch** entity, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  try {
    // The numeric owner id is turned into text only because EntityOf takes text and converts it
    // back.
    return EntityOf(OwnerType(), CBstr(static_cast<int>(OwnerId())), entity, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseLink::GetTargetEntity(IDispatch** entity, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  try {
    CBstr entityType, entityId;
    HRESULT hr = ReadEntityEnd(entityType, entityId, item, link);
    if (FAILED(hr)) return hr;
    const bool defectOwner = OwnerType().CompareNoCase(u"BUG") == 0;
    // Type and number must both match. For owner BUG 5, an entity end BUG 9 is the target; an
    // entity end BUG 5 is the owner itself, so LN_BUG_ID is followed instead; REQ 5 shares only
    // the number and is the target. A new link of a defect starts in the second case, since
    // InitNewItem stores the owner as its entity end.
    const bool endIsOwner =
        entityType.CompareNoCase(u"BUG") == 0 && _wtol(entityId.GetString()) == static_cast<long>(OwnerId());
    if (defectOwner && !endIsOwner) return EntityOf(entityType, entityId, entity, link);
    BSTR bugText = nullptr;
    hr = GetFieldString(u"LN_BUG_ID", &bugText, item, link);
    const CBstr bugId(bugText, false);
    if (FAILED(hr)) return hr;
    return EntityOf(CBstr(u"BUG"), bugId, entity, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseLink::PutTargetEntity(IDispatch* target, IDispatch* item, const CRemApiLinkXPtr& link) {
  // A stored link's ends are the server's; telling the caller its change was made would be false.
  if (!IsVirtual()) return MakeKxErrorId(FIELD_E_NO_EDIT, kLinkEndsReadOnlyText);
  CComPtr<IBug> defect;
  // The extra test of `defect` covers a QueryInterface that succeeds but hands back null.
  if (!target || FAILED(target->QueryInterface(KxIidOf<IBug>(), reinterpret_cast<void**>(&defect))) || !defect)
    return MakeKxErrorId(KxOLE_INVALID_PARAM, kInvalidObjectText);
  _variant_t id;
  HRESULT hr = defect->get_ID(id.GetAddress());
  if (FAILED(hr)) return hr;
  // Passes the BG_ check of put_Field, as the name starts with LN_.
  return put_Field(u"LN_BUG_ID", id, item, link);
}

// Follows the entity end whoever the owner is, without GetTargetEntity's comparison. On a new link
// this is the owner itself as long as the defaults from InitNewItem stand.
HRESULT CKxBaseLink::GetLinkedByEntity(IDispatch** entity, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  try {
    CBstr entityType, entityId;
    HRESULT hr = ReadEntityEnd(entityType, entityId, item, link);
    if (FAILED(hr)) return hr;
    return EntityOf(entityType, entityId, entity, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
