// CSystemFields: a client's value made ready to be stored as a field's text. Objects of entity
// reference fields become their ids, names of by-code reference fields their codes, and subject
// nodes their node ids; every other value stays as it is for the caller to write as text.
#include "framework_seams.h"
#include "kx/variant.h"
#include "metadata/object_type_manager.h"
#include "metadata/system_fields.h"
#include "metadata/system_fields_lookups.h"
#include "metadata/system_fields_text.h"
#include "metadata_system_fields.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/lockable.h"

namespace {

// The id of an entity (its ID) or of a tree node (its NodeID); false for an object with neither.
bool ObjectId(IDispatch* object, VARIANT& id) {
  // Emptied before anything can fail, because callers clear the id even after a false result.
  VariantInit(&id);
  CComPtr<IBaseField> entity;
  // An object that is an entity is never tried as a tree node, even when reading its ID fails.
  if (SUCCEEDED(object->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity))) && entity)
    return SUCCEEDED(entity->get_ID(&id));
  CComPtr<ISysTreeNode> node;
  if (SUCCEEDED(object->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&node))) && node) {
    LONG nodeId = 0;
    if (FAILED(node->get_NodeID(&nodeId))) return false;
    id.vt = VT_I4;
    id.lVal = nodeId;
    return true;
  }
  return false;
}

HRESULT NotAnEntity(CBase& errors) {
  return errors.MakeError(E_INVALIDARG, CBstr(u"The value of a reference field must be an entity with an id."),
                          GUID_NULL, GUID_NULL);
}

// The ids of a list's entities joined with ";" in list order.
HRESULT ListIds(CBase& errors, IDispatch* object, CBstr& text) {
  CComPtr<IList> list;
  if (FAILED(object->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list))) || !list)
    return NotAnEntity(errors);
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  CBstrList ids;
  // List items are counted from 1. An empty list skips the loop and gives an empty text.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    hr = list->get_Item(i, &item);
    if (FAILED(hr)) return hr;
    VARIANT id;
    VariantInit(&id);
    const bool found = item.vt == VT_DISPATCH && item.pdispVal && ObjectId(item.pdispVal, id);
    VariantClear(&item);
    // One item without a usable id fails the whole list, and the caller's text is written only
    // after the last item. The invariant locale keeps the stored digits independent of the user's
    // settings.
    if (!found || FAILED(VariantChangeTypeEx(&id, &id, LOCALE_INVARIANT, 0, VT_BSTR))) {
      VariantClear(&id);
      return NotAnEntity(errors);
    }
    ids.push_back(CBstr(id.bstrVal));
    VariantClear(&id);
  }
  text = JoinFieldNames(ids);
  return S_OK;
}

}  // namespace

HRESULT CSystemFields::NormalizeFieldValue(CBase& errors, const CBstr& field, VARIANT* value,
                                           const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  return KxHelperMethod([&]() -> HRESULT {
    // Resolved first, since the tests below compare vt for equality and a by-reference object or
    // text would match none of them.
    if (value->vt & VT_BYREF) {
      VARIANT direct;
      VariantInit(&direct);
      if (FAILED(VariantCopyInd(&direct, value)))
        return errors.MakeError(E_INVALIDARG, CBstr(u"The value refers to nothing that can be read."), GUID_NULL,
                                GUID_NULL);
      // Clearing a by-reference VARIANT frees nothing it points to; the copy then passes to the
      // caller's value, so direct is not cleared.
      VariantClear(value);
      *value = direct;
    }

    LONG dataType = -1;
    // An unknown type is no error here: -1 matches none of the type tests below, so the value is
    // left for the caller to write.
    if (FAILED(GetFieldDataType(field, &dataType))) dataType = -1;
    CBstr table;
    // A multi-value reference is kept as a text of ids and a single one as a number, so the data
    // type must fit before the field counts as a reference.
    const bool many = IsMultiValueField(field);
    const bool reference =
        GetReferenceTable(field, table) &&
        (many ? dataType == KxOLE_STRING : dataType == KxOLE_LONG || dataType == KxOLE_REQUIREMENT_TYPE_ID);
    // A table with an entity type takes objects and stores ids; a reference table without one
    // takes names and stores codes.
    const CObjectTypeInfo* type = reference ? Global::GetObjectTypeManager().FindByTableName(table) : nullptr;

    if (reference && type && value->vt == VT_DISPATCH) {
      if (!value->pdispVal) {
        // A null object empties the reference instead of failing.
        SetVariantText(*value, CBstr());
        return S_OK;
      }
      if (many) {
        CBstr ids;
        HRESULT hr = ListIds(errors, value->pdispVal, ids);
        if (FAILED(hr)) return hr;
        SetVariantText(*value, ids);
        return S_OK;
      }
      VARIANT id;
      if (!ObjectId(value->pdispVal, id)) {
        VariantClear(&id);
        return NotAnEntity(errors);
      }
      // The old object is released only once its id is in hand, so a failure above leaves the
      // value as it was.
      VariantClear(value);
      *value = id;
      return S_OK;
    }

    LONG number = 0;
    // A text such as "12" or "-3" is taken as a code already and is not looked up; "High" is.
    if (reference && !type && value->vt == VT_BSTR && !ReadWholeNumber(CBstr(value->bstrVal), number)) {
      const CBstr text(value->bstrVal);
      const bool requirementType = lstrcmpiW(GetFieldProperty(field, u"SF_EDIT_STYLE"), u"ReqTypeCombo") == 0;
      LONG code = 0;
      // Starting from failure sends a missing project down the same error path as an unknown name.
      // S_FALSE from the lookup also counts as not found.
      HRESULT hr = E_FAIL;
      if (!projectData_.IsNull()) {
        hr = FieldLookups::ValueToCode(projectData_, table, GetFieldProperty(field, u"SF_REFERENCE_NAME_COLUMN"),
                                       *value, link, code);
      }
      if (hr != S_OK) {
        return requirementType ? errors.MakeFormatKxErrorId(KxOLE_INVALID_PARAM, 380, text, CBstr())
                               : errors.MakeKxErrorId(KxOLE_INTERNAL, 443);
      }
      VariantClear(value);
      value->vt = VT_I4;
      value->lVal = code;
      return S_OK;
    }

    // A subject node given as an object is stored by its id.
    if (dataType == KxOLE_SUBJECT_TREENODE && value->vt == VT_DISPATCH && value->pdispVal) {
      VARIANT id;
      // The id is brought to VT_I4 in place, so a subject node is stored as a 32-bit number
      // whichever interface supplied it.
      if (!ObjectId(value->pdispVal, id) || FAILED(VariantChangeType(&id, &id, 0, VT_I4))) {
        VariantClear(&id);
        return NotAnEntity(errors);
      }
      VariantClear(value);
      *value = id;
    }
    return S_OK;
  });
}
