// AddItem of the link factories: a new link object not yet on the server for a Null item data, or
// the links to the entities the item data names, created on the server in one "PostLink".
//
// The item data name the linked entities by an array (objects by their ID, other elements as
// 32-bit numbers), a defect object, a list of entities, or a text or number read as a decimal id.
// An id below 1 (an entity not yet stored, an element 0) or a text that is no number is refused
// with E_INVALIDARG before anything is sent: such a request would link a wrong entity or none.
// One id (number, text, defect) answers the new link and fires OnAddItem; an array or a list
// answers a list of the new links (their ids as the reply gives them, with their ratios).
//
// The factory's adding flag is set for the whole call and put back as it was on every way out
// (CFactoryAddingScope), so an AddItem that an OnAddingItem handler runs meanwhile does not leave
// it set for later items.
#include <vector>

#include "connection/event_refusal.h"
#include "defects_seams.h"
#include "framework/factory_adding_scope.h"
#include "framework/factory_com_part.h"
#include "framework/factory_list.h"
#include "framework_seams.h"
#include "instances/bug_link_factory.h"
#include "instances_rows_root_classes.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr LONG kInvalidParameter = 5100;  // KxOLE_INVALID_PARAM
constexpr LONG kLinkNotCreated = 1970;    // LINK_E_CREATE
constexpr LONG kItemNotAdded = 1421;      // ITEM_E_NO_ADD
constexpr LONG kObjectNotFound = 10750;   // KxAPI_OBJECT_NOT_EXISTS
constexpr LONG kUnexpected = 5000;        // KxOLE_UNEXPECTED
constexpr UINT kInvalidObjectText = 235;  // "Invalid object has been passed."
constexpr UINT kNotCreatedText = 218;     // "Server failed to create requested object"

HRESULT LinkError(LONG code, UINT text) {
  return Global::MakeKxError(code, text, CLSID_LinkFactory, KxIidOf<ILinkFactory>());
}

HRESULT InvalidId(const WCHAR* what) {
  return Global::MakeError(E_INVALIDARG, what, CLSID_LinkFactory, KxIidOf<ILinkFactory>());
}

// The id of an entity object, as a 32-bit number; 5100 for an object that is no entity.
HRESULT EntityId(IUnknown* object, LONG& id) {
  CComPtr<IBaseField> entity;
  if (!object || FAILED(object->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity))) || !entity)
    return LinkError(kInvalidParameter, kInvalidObjectText);
  _variant_t value;
  HRESULT hr = entity->get_ID(value.GetAddress());
  if (FAILED(hr)) return hr;
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) return InvalidId(u"An entity to link has no numeric id.");
  id = number.lVal;
  return S_OK;
}

// A decimal number and nothing else (optional sign, no blanks), within 32 bits.
bool ParseDecimal(const WCHAR* text, LONG& number) {
  if (!text) return false;
  const WCHAR* at = text;
  const bool negative = *at == u'-';
  if (*at == u'-' || *at == u'+') ++at;
  if (!*at) return false;
  long long value = 0;
  for (; *at; ++at) {
    if (*at < u'0' || *at > u'9') return false;
    value = value * 10 + (*at - u'0');
    if (value > 2147483648LL) return false;
  }
  if (negative) value = -value;
  if (value > 2147483647LL || value < -2147483648LL) return false;
  number = static_cast<LONG>(value);
  return true;
}

HRESULT IdsOfArray(SAFEARRAY* array, std::vector<LONG>& ids) {
  if (!array) return E_INVALIDARG;
  LONG lower = 0, upper = -1;
  HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
  if (FAILED(hr)) return hr;
  VARIANT* elements = nullptr;
  hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&elements));
  if (FAILED(hr)) return hr;
  for (LONG i = 0; SUCCEEDED(hr) && i <= upper - lower; ++i) {
    const VARIANT& element = elements[i];
    LONG id = 0;
    if ((element.vt == VT_DISPATCH || element.vt == VT_UNKNOWN) && element.punkVal) {
      hr = EntityId(element.punkVal, id);
    } else {
      _variant_t number;
      if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&element), 0, VT_I4)))
        hr = InvalidId(u"An element of the array is neither an entity nor a number.");
      else
        id = number.lVal;
    }
    if (SUCCEEDED(hr)) ids.push_back(id);
  }
  const HRESULT released = SafeArrayUnaccessData(array);
  return FAILED(hr) ? hr : released;
}

HRESULT IdsOfList(IList* list, std::vector<LONG>& ids) {
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG index = 1; index <= count; ++index) {
    _variant_t item;
    hr = list->get_Item(index, item.GetAddress());
    if (FAILED(hr)) return hr;
    const VARIANT& value = item.vt == (VT_BYREF | VT_VARIANT) && item.pvarVal ? *item.pvarVal : item;
    IUnknown* object = (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) ? value.punkVal : nullptr;
    LONG id = 0;
    hr = EntityId(object, id);
    if (FAILED(hr)) return hr;
    ids.push_back(id);
  }
  return S_OK;
}

}  // namespace

HRESULT CBugLinkFactoryPart::CollectIds(const VARIANT& data, std::vector<LONG>& ids, bool& several) {
  several = false;
  if ((data.vt & ~VT_BYREF) == (VT_ARRAY | VT_VARIANT)) {
    several = true;
    SAFEARRAY* array = (data.vt & VT_BYREF) ? (data.pparray ? *data.pparray : nullptr) : data.parray;
    return IdsOfArray(array, ids);
  }
  IUnknown* object = nullptr;
  if (data.vt == VT_DISPATCH || data.vt == VT_UNKNOWN) object = data.punkVal;
  if (data.vt == (VT_BYREF | VT_DISPATCH) || data.vt == (VT_BYREF | VT_UNKNOWN))
    object = data.ppunkVal ? *data.ppunkVal : nullptr;
  if ((data.vt & ~VT_BYREF) == VT_DISPATCH || (data.vt & ~VT_BYREF) == VT_UNKNOWN) {
    if (!object) return LinkError(kLinkNotCreated, kInvalidObjectText);
    CComPtr<IBug> bug;
    if (SUCCEEDED(object->QueryInterface(KxIidOf<IBug>(), reinterpret_cast<void**>(&bug))) && bug) {
      LONG id = 0;
      HRESULT hr = EntityId(bug, id);
      if (FAILED(hr)) return hr;
      ids.push_back(id);
      return S_OK;
    }
    CComPtr<IList> list;
    if (FAILED(object->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list))) || !list)
      return LinkError(kLinkNotCreated, kInvalidObjectText);
    several = true;
    return IdsOfList(list, ids);
  }
  _variant_t text;
  if (FAILED(VariantChangeType(&text, const_cast<VARIANT*>(&data), 0, VT_BSTR))) return E_FAIL;
  LONG id = 0;
  if (!ParseDecimal(text.bstrVal, id)) return InvalidId(u"The text to link is not a decimal id.");
  ids.push_back(id);
  return S_OK;
}

HRESULT CBugLinkFactoryPart::AddItem(VARIANT itemData, IDispatch** item) {
  return KxPartMethod(com_.Site(), "AddItem", [&]() -> HRESULT {
    if (!item) return E_POINTER;
    *item = nullptr;
    CFactoryAddingScope adding(factory_);
    HRESULT hr = factory_.BeforeAddItem();
    if (FAILED(hr)) return hr;
    const VARIANT& data = itemData.vt == (VT_BYREF | VT_VARIANT) && itemData.pvarVal ? *itemData.pvarVal : itemData;
    if (data.vt == VT_EMPTY) return E_INVALIDARG;
    CComBSTR table(factory_.TableName().GetString());

    if (data.vt == VT_NULL) {
      CComPtr<IDispatch> made;
      hr = links_.Item(data, &made);
      if (FAILED(hr)) return hr;
      CComPtr<IBaseField> entity;
      if (!made || FAILED(made->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity))))
        return LinkError(kInvalidParameter, kInvalidObjectText);
      VARIANT offered;
      offered.vt = VT_DISPATCH;
      offered.pdispVal = made;
      if (factory_.Link().Fire_OnAddingItem(table, offered) == VARIANT_FALSE) {
        // The refused link leaves the object cache too, so nothing keeps it.
        _variant_t id;
        if (SUCCEEDED(entity->get_ID(id.GetAddress()))) factory_.UncacheItem(id);
        return Global::EventRefusalError(CLSID_LinkFactory, KxIidOf<ILinkFactory>());
      }
      *item = made.Detach();
      return hr;
    }

    if (factory_.Link().Fire_OnAddingItem(table, itemData) == VARIANT_FALSE)
      return Global::EventRefusalError(CLSID_LinkFactory, KxIidOf<ILinkFactory>());
    std::vector<LONG> ids;
    bool several = false;
    try {
      hr = CollectIds(data, ids, several);
    } catch (const _com_error& error) {
      return Global::MakeKxError(error, CLSID_LinkFactory, KxIidOf<ILinkFactory>());
    }
    if (FAILED(hr)) return hr;
    for (LONG id : ids) {
      if (id < 1) return InvalidId(u"An entity to link has no stored id.");
    }
    return AddToServer(ids, several, item);
  });
}

HRESULT CBugLinkFactoryPart::AddToServer(const std::vector<LONG>& ids, bool several, IDispatch** item) {
  CBstr reply;
  try {
    CFRec request;
    for (LONG id : ids) AddNewLinkRecord(id, request);
    reply = links_.Call(links_.Facts().add, request.Buffer());
  } catch (const _com_error& error) {
    if ((error.Error() & 0xFFFF) == kObjectNotFound)
      return Global::MakeKxError(kObjectNotFound, u"The bug is not found.", CLSID_LinkFactory, KxIidOf<ILinkFactory>());
    return Global::MakeKxError(error, CLSID_LinkFactory, KxIidOf<ILinkFactory>());
  } catch (...) {
    return Global::MakeKxError(kUnexpected, CLSID_LinkFactory, KxIidOf<ILinkFactory>());
  }
  CComBSTR table(factory_.TableName().GetString());

  if (!several) {
    CFRec answer(reply);
    const WCHAR* created = answer.ReadRecord() == 1 ? answer.GetValue(u"ID") : nullptr;
    const LONG id = created ? answer.GetLongValue(u"ID") : 0;
    if (id == 0 || id == -1) return LinkError(kItemNotAdded, kNotCreatedText);
    VARIANT key;
    key.vt = VT_BSTR;
    key.bstrVal = SysAllocString(created);
    CComPtr<IDispatch> link;
    HRESULT hr = links_.Item(key, &link);
    VariantClear(&key);
    if (FAILED(hr)) return hr;
    VARIANT made;
    made.vt = VT_DISPATCH;
    made.pdispVal = link;
    factory_.Link().Fire_OnAddItem(table, made);
    *item = link.Detach();
    return hr;
  }

  CComPtr<CFactoryList<CLink>> list;
  HRESULT hr = KxCreate<CFactoryList<CLink>>(&list);
  if (FAILED(hr)) return hr;
  // The factory's own IBaseFactory (not counted): the list takes its own reference.
  IBaseFactory* source = nullptr;
  if (!reply.IsEmpty() &&
      SUCCEEDED(com_.Owner()->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&source))) && source)
    source->Release();
  FactoryListArguments arguments;
  arguments.link = &factory_.Link();
  arguments.tableName = factory_.TableName();
  arguments.filterText = CBaseFactory::kEmptyFilter;
  arguments.factory = source;
  arguments.serverBacked = source != nullptr;
  CComPtr<IList> made;
  hr = kx_factory_list_detail::Fill(*list, arguments, &made);
  if (FAILED(hr)) return hr;
  if (!reply.IsEmpty()) {
    hr = list->LoadFromReply(reply, kCreatedLinksReply);
    if (FAILED(hr)) return hr;
  }
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
}
