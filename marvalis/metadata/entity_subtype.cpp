/*
 * Answers for one subtype in two ways: id, name and attribute values are forwarded to the
 * customization subtype on each call, while the field members work from a list and a name map
 * built once. Init binds the view and must come first. EnsureLoaded runs Load, which filters the
 * entity kind's field list by each field's property and the subtype's columns, and then publishes
 * both results together. After ReleaseSubtype the forwarding members fail, but a field list that
 * is already loaded goes on answering.
 */
#include "metadata/entity_subtype.h"

#include "connection/factory_by_type_name.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/field_object.h"
#include "metadata_field_objects.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime/helpers/out_params.h"

namespace {

typedef std::lock_guard<std::mutex> Guard;

// Takes the length from the BSTR itself, so embedded null characters are kept and take part in
// name comparison. A null BSTR gives an empty string.
std::u16string TextOf(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

// An item of a list as the interface asked for; E_FAIL when it holds no such object.
template <class I>
HRESULT ItemAs(IList* list, LONG index, CComPtr<I>& object) {
  // Emptied first so that QueryInterface does not write over a reference still held.
  object = nullptr;
  _variant_t item;
  HRESULT hr = list->get_Item(index, &item);
  if (FAILED(hr)) return hr;
  // This pointer is borrowed from item, which holds the reference until the function returns. A
  // variant of another type yields null and ends as E_FAIL.
  IUnknown* unknown = item.vt == VT_DISPATCH ? item.pdispVal : item.vt == VT_UNKNOWN ? item.punkVal : nullptr;
  if (!unknown || FAILED(unknown->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&object))) || !object) {
    object = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace

HRESULT CEntitySubtype::Init(const CRemApiLinkXPtr& link, const CBstr& entityName, IUnknown* subtype) {
  if (!subtype) return E_POINTER;
  CComPtr<ICustomizationSubtype> customization;
  HRESULT hr = subtype->QueryInterface(KxIidOf<ICustomizationSubtype>(), reinterpret_cast<void**>(&customization));
  if (FAILED(hr)) return hr;
  if (!customization) return E_POINTER;
  // Written outside the lock, and Load reads it without the lock too, so Init must finish before
  // other threads can reach the view.
  link_ = link;
  Guard guard(lock_);
  entityName_ = entityName;
  subtype_ = customization;
  return S_OK;
}

// Returns a counted copy, which keeps the subtype alive through the caller's use of it even if
// ReleaseSubtype runs meanwhile.
CComPtr<ICustomizationSubtype> CEntitySubtype::Subtype() {
  Guard guard(lock_);
  return subtype_;
}

HRESULT CEntitySubtype::RequireSubtype(CComPtr<ICustomizationSubtype>& subtype) {
  subtype = Subtype();
  if (!subtype) return KxMethodError(E_FAIL, u"The entity subtype is not bound to a customization subtype.");
  return S_OK;
}

HRESULT CEntitySubtype::get_ID(BSTR* id) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!id) return E_POINTER;
    *id = nullptr;
    CComPtr<ICustomizationSubtype> subtype;
    HRESULT hr = RequireSubtype(subtype);
    return FAILED(hr) ? hr : subtype->get_ID(id);
  });
}

HRESULT CEntitySubtype::get_Name(BSTR* name) {
  return KxMethod(this, "get_Name", [&]() -> HRESULT {
    if (!name) return E_POINTER;
    *name = nullptr;
    CComPtr<ICustomizationSubtype> subtype;
    HRESULT hr = RequireSubtype(subtype);
    return FAILED(hr) ? hr : subtype->get_Name(name);
  });
}

HRESULT CEntitySubtype::GetAttributeValue(BSTR attributeId, BSTR* value) {
  return KxMethod(this, "GetAttributeValue", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = nullptr;
    CComPtr<ICustomizationSubtype> subtype;
    HRESULT hr = RequireSubtype(subtype);
    return FAILED(hr) ? hr : subtype->GetAttributeValue(attributeId, value);
  });
}

HRESULT CEntitySubtype::GetAttributeValueByName(BSTR attributeName, BSTR* value) {
  return KxMethod(this, "GetAttributeValueByName", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = nullptr;
    CComPtr<ICustomizationSubtype> subtype;
    HRESULT hr = RequireSubtype(subtype);
    return FAILED(hr) ? hr : subtype->GetAttributeValueByName(attributeName, value);
  });
}

HRESULT CEntitySubtype::get_Fields(IList** fields) {
  return KxMethod(this, "get_Fields", [&]() -> HRESULT {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    HRESULT hr = EnsureLoaded();
    if (FAILED(hr)) return hr;
    Guard guard(lock_);
    // Once set, fields_ is not cleared again, so it is still there after the lock is retaken.
    // Callers share this one list object; it is not copied for them.
    return fields_.CopyTo(fields);
  });
}

HRESULT CEntitySubtype::GetField(BSTR fieldName, IDispatch** field) {
  return KxMethod(this, "GetField", [&]() -> HRESULT {
    if (!field) return E_POINTER;
    *field = nullptr;
    HRESULT hr = EnsureLoaded();
    if (FAILED(hr)) return hr;
    {
      Guard guard(lock_);
      auto found = byName_.find(TextOf(fieldName));
      if (found != byName_.end()) return found->second.CopyTo(field);
    }
    return Global::MakeKxError(KxOLE_INVALID_PARAM, u"The specified field does not exist.", GetObjectCLSID(),
                               KxIidOf<IEntitySubtype>());
  });
}

HRESULT CEntitySubtype::IsFieldRelevantToSubtype(BSTR fieldName, VARIANT_BOOL* relevant) {
  return KxMethod(this, "IsFieldRelevantToSubtype", [&]() -> HRESULT {
    if (!relevant) return E_POINTER;
    *relevant = VARIANT_FALSE;
    HRESULT hr = EnsureLoaded();
    if (FAILED(hr)) return hr;
    Guard guard(lock_);
    *relevant = byName_.count(TextOf(fieldName)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CEntitySubtype::ReleaseSubtype() {
  CComPtr<ICustomizationSubtype> dropped;
  {
    Guard guard(lock_);
    // Moves the reference without changing its count. dropped is declared outside the guard's
    // block, so its destructor runs after the unlock; a release that called back into this object
    // would otherwise meet a mutex its own thread holds.
    dropped.Attach(subtype_.Detach());
  }
  // Released outside the lock: it may be the subtype's last reference.
  return S_OK;
}

// Load runs between two locked sections because it calls into other objects, and the mutex is not
// recursive.
HRESULT CEntitySubtype::EnsureLoaded() {
  {
    Guard guard(lock_);
    if (fields_) return S_OK;
  }
  CComPtr<IList> fields;
  FieldMap byName;
  HRESULT hr = Load(fields, byName);
  if (FAILED(hr)) return hr;
  Guard guard(lock_);
  // Tested again because another thread may have finished loading meanwhile; this thread's result
  // is then discarded. List and map are replaced under the same lock, so they describe the same
  // field objects.
  if (!fields_) {
    fields_ = fields;
    byName_.swap(byName);
  }
  return S_OK;
}

HRESULT CEntitySubtype::SubtypeColumns(ICustomizationSubtype* subtype, std::map<std::u16string, bool>& columns) {
  CComPtr<IList> typedFields;
  HRESULT hr = subtype->get_Fields(&typedFields);
  if (FAILED(hr)) return hr;
  if (!typedFields) return E_FAIL;
  LONG count = 0;
  hr = typedFields->get_Count(&count);
  if (FAILED(hr)) return hr;
  // List positions start at 1: a count of 3 reads items 1, 2 and 3.
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ICustomizationTypedField> typedField;
    hr = ItemAs(typedFields, i, typedField);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> field;
    hr = typedField->get_Field(&field);
    if (FAILED(hr)) return hr;
    if (!field) return E_FAIL;
    // The customization field is reached by its member name, as the fields section publishes it.
    try {
      _variant_t column = KxDispatchCall(field, u"ColumnName", DISPATCH_PROPERTYGET);
      if (column.vt != VT_BSTR) return E_FAIL;
      // The map serves as a set, since only the presence of a key is tested later. A column listed
      // twice leaves one entry.
      columns[TextOf(column.bstrVal)] = true;
    } catch (const _com_error& error) {
      // An exception carrying a success code must not be returned as it is, or the half-filled
      // column set would pass for complete.
      return FAILED(error.Error()) ? error.Error() : E_FAIL;
    }
  }
  return S_OK;
}

HRESULT CEntitySubtype::Load(CComPtr<IList>& fields, FieldMap& byName) {
  // Fetched once, so a ReleaseSubtype during the load does not affect it.
  CComPtr<ICustomizationSubtype> subtype = Subtype();
  CBstr entityName;
  {
    Guard guard(lock_);
    entityName = entityName_;
  }
  CComPtr<IDispatch> factoryObject;
  HRESULT hr = Global::GetFactoryByTypeName(link_, entityName.GetString() ? entityName.GetString() : u"", &factoryObject);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> factory;
  if (!factoryObject || FAILED(factoryObject->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory))) ||
      !factory) {
    return KxMethodError(E_FAIL, u"The factory of the entity kind answers no field list.");
  }
  CComPtr<IList> kindFields;
  hr = factory->get_Fields(&kindFields);
  if (FAILED(hr)) return hr;
  if (!kindFields) return E_FAIL;

  std::map<std::u16string, bool> columns;
  // Tested only after the factory's field list is in hand, so a factory failure is reported ahead
  // of a missing subtype.
  if (!subtype) return KxMethodError(E_FAIL, u"The entity subtype is not bound to a customization subtype.");
  hr = SubtypeColumns(subtype, columns);
  if (FAILED(hr)) return hr;

  // Built in a local and passed out only at the end. byName may be part filled when a later step
  // fails, which does no harm because EnsureLoaded then throws its map away.
  CComPtr<IList> made;
  hr = Global::CreatePlainList(&made);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  hr = kindFields->get_Count(&count);
  if (FAILED(hr)) return E_FAIL;
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IKxField> kindField;
    if (FAILED(ItemAs(kindFields, i, kindField))) return E_FAIL;
    CComBSTR nameText;
    hr = kindField->get_Name(&nameText);
    if (FAILED(hr)) return hr;
    const std::u16string name = TextOf(nameText);
    CComPtr<IDispatch> propertyObject;
    CComPtr<IFieldProperty6> property;
    VARIANT_BOOL crossSubtype = VARIANT_FALSE;
    if (FAILED(kindField->get_Property(&propertyObject)) || !propertyObject ||
        FAILED(propertyObject->QueryInterface(KxIidOf<IFieldProperty6>(), reinterpret_cast<void**>(&property))) ||
        !property || FAILED(property->get_IsCrossSubtype(&crossSubtype))) {
      return E_FAIL;
    }
    // With columns holding only "A", a field "A" is kept, a field "B" is skipped, and a
    // cross-subtype field "C" is kept although no column names it. The field's name is compared
    // with the column name, letter case included.
    if (crossSubtype == VARIANT_FALSE && !columns.count(name)) continue;
    LONG type = 0;
    if (FAILED(kindField->get_Type(&type))) return E_FAIL;
    CComPtr<IKxField> field;
    // A new field object is made from the name and type, so the one in the kind's own list is not
    // handed out.
    if (FAILED(Global::CreateFieldObject(nullptr, link_, name.c_str(), type, false, &field)) || !field) return E_FAIL;
    CComPtr<IDispatch> object;
    if (FAILED(field->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&object)))) return E_FAIL;
    _variant_t item(static_cast<IDispatch*>(object));
    if (FAILED(made->Add(item))) return E_FAIL;
    // The map gets the same object as the list. If two fields share a name, the list holds both
    // and the map the later one.
    byName[name] = object;
  }
  fields = made;
  return S_OK;
}

namespace Global {

HRESULT MakeEntitySubtype(const CRemApiLinkXPtr& link, const CBstr& entityName, ICustomizationSubtype* subtype,
                          IDispatch** view) {
  if (!view) return E_POINTER;
  *view = nullptr;
  if (!subtype) return E_POINTER;
  return KxCreate<CEntitySubtype, IEntitySubtype>(view, link, entityName, subtype);
}

}  // namespace Global
