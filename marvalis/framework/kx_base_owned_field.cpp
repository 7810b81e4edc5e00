// The owned kind: a new entity's owner id, its owner key item, and the way to its owner entity.
#include "framework/kx_base_owned_field.h"

#include "framework_entities.h"
#include "framework_seams.h"
#include "metadata_field_objects.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/values/variant_chain.h"

// A false answer leaves ownerId untouched. A text that is an extensible id is parsed as one; other
// values go through the conversion to VT_I4, so the text "12" gives 12 and "abc" raises the error.
bool CKxBaseOwnedField::OwnerIdOf(const VARIANT& given, LONG& ownerId) {
  const VARIANT* value = &Global::CopyVariantChain(given);
  // A by-reference value is judged by the type it refers to, which is why the text below is
  // fetched through pbstrVal or bstrVal depending on the VT_BYREF bit.
  const VARTYPE type = value->vt & ~VT_BYREF;
  // VT_ERROR stands for an optional argument that was left out and so counts as no owner given.
  if (type == VT_EMPTY || type == VT_NULL || type == VT_ERROR) return false;
  if (type == VT_BSTR) {
    const BSTR text = value->vt & VT_BYREF ? *value->pbstrVal : value->bstrVal;
    const CBstr id(text ? text : u"");
    if (CExtensibleID::IsExtensibleIdText(id)) {
      ownerId = CExtensibleID::ParseNumericId(id);
      return true;
    }
  }
  _variant_t number;
  if (FAILED(VariantChangeType(&number, value, 0, VT_I4)))
    throw _com_error(Global::MakeError(E_INVALIDARG, u"The owner id handed to a new entity is not an id.",
                                       GUID_NULL, GUID_NULL));
  ownerId = number.lVal;
  return true;
}

HRESULT CKxBaseOwnedField::InitNewItem(const VARIANT& ownerId, const CRemApiLinkXPtr& link) {
  // Held across the base initialisation and the put, so that another thread taking the lock does
  // not see a new entity still lacking its owner id.
  LockGuard guard(*this);
  HRESULT hr = CKxBaseSimpleKeyField::InitNewItem(ownerId, link);
  if (FAILED(hr) || !IsVirtual()) return hr;
  try {
    LONG owner = 0;
    if (!OwnerIdOf(ownerId, owner)) return hr;
    const HRESULT put = PutFieldLong(OwnerIdFieldName(), owner, nullptr, link);
    // When the put succeeds, the code of the base initialisation is answered, not that of the put.
    return FAILED(put) ? put : hr;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseOwnedField::BuildOwnerKeyRecord(COwnerKeyRecord& ownerKey) {
  ownerKey.clear();
  // The first name is the field the value is read from, the second the item it is sent as:
  // _BeforePost_ of the simple-key kind posts an owner-id field holding 12 as OWNER_ID with 12.
  ownerKey.emplace_back(OwnerIdFieldName(), CBstr(u"OWNER_ID"));
  return S_OK;
}

// The value read is dropped; only the success or failure of the read matters to GetParentObject. A
// factory with no field list, or with no field besides the owner-id field, counts as success.
HRESULT CKxBaseOwnedField::ReadOwnerField(IBaseFactory* factory, IDispatch* owner) {
  CComPtr<IList> fields;
  HRESULT hr = factory->get_Fields(&fields);
  if (FAILED(hr) || !fields) return hr;
  LONG count = 0;
  hr = fields->get_Count(&count);
  if (FAILED(hr)) return hr;
  const CBstr ownerIdField = OwnerIdFieldName();
  // The list is counted from 1, so count itself is a valid index.
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    hr = fields->get_Item(i, &item);
    if (FAILED(hr)) return hr;
    CComPtr<IKxField> field;
    // An entry that is not an IKxField object is passed over rather than refused.
    if (item.vt != VT_DISPATCH || !item.pdispVal ||
        FAILED(item.pdispVal->QueryInterface(KxIidOf<IKxField>(), reinterpret_cast<void**>(&field))) || !field) {
      continue;
    }
    BSTR read = nullptr;
    hr = field->get_Name(&read);
    const CBstr name(read ? read : u"");
    // Freed ahead of the result check, so that the early return does not leak the name.
    SysFreeString(read);
    if (FAILED(hr)) return hr;
    if (name.CompareNoCase(ownerIdField) == 0) continue;
    CComPtr<IBaseField> entity;
    if (!owner) return E_POINTER;
    hr = owner->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity));
    if (FAILED(hr)) return hr;
    _variant_t value;
    CComBSTR column(name.GetString());
    return entity->get_Field(column, &value);
  }
  return S_OK;
}

HRESULT CKxBaseOwnedField::GetParentObject(IDispatch** parent, const CRemApiLinkXPtr& link) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  try {
    // An empty owner-id field (a new entity that was given no owner) means no owner too.
    BSTR text = nullptr;
    HRESULT hr = GetFieldString(OwnerIdFieldName(), &text, nullptr, link);
    const CBstr owner(text ? text : u"");
    SysFreeString(text);
    if (FAILED(hr)) return hr;
    if (owner.IsEmpty()) return S_FALSE;
    const _variant_t ownerText = static_cast<_variant_t>(owner);
    _variant_t number;
    hr = VariantChangeType(&number, &ownerText, 0, VT_I4);
    if (FAILED(hr)) return Global::MakeError(hr, u"The entity's owner id is not a number.", Type().clsid_, GUID_NULL);
    const LONG ownerId = number.lVal;
    // With the default root of 0, the ids 0 and -1 mean no owner, and 7 goes on to the factory.
    if (ownerId <= RootOwnerId()) return S_FALSE;
    _variant_t id;
    const CBstr ownerTable = OwnerTableName();
    if (!ownerTable.IsEmpty()) {
      CBstr key;
      {
        // The inner scope ends the lock as soon as the key is copied, ahead of the factory calls
        // below.
        LockGuard guard(*this);
        key = GetObjectKey();
      }
      // The id is made from this entity's own key, with the owner's number and table put in.
      id = static_cast<_variant_t>(CExtensibleID::ReplaceNumericId(key, ownerId, ownerTable));
    } else {
      id = _variant_t(static_cast<int>(ownerId));
    }
    CComPtr<IBaseFactory> factory;
    hr = GetOwnerFactory(&factory, link);
    if (FAILED(hr)) return hr;
    if (!factory) return Global::MakeError(E_POINTER, u"The entity's owner factory is missing.", Type().clsid_, GUID_NULL);
    hr = factory->get_Item(id, parent);
    if (FAILED(hr)) return hr;
    hr = ReadOwnerField(factory, *parent);
    // The factory's reference is given back here, so a failing call does not leave the caller an
    // object to release.
    if (FAILED(hr) && *parent) {
      (*parent)->Release();
      *parent = nullptr;
    }
    // Other success codes are turned into S_OK, because S_FALSE from this method means that there
    // is no owner.
    return FAILED(hr) ? hr : S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
