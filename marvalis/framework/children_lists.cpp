/*
 * Turns lists of parent entities into id texts, filter conditions and lookup maps. Joining and
 * indexing both walk the list with ForEachListItem and read each item through ListItemIdText,
 * whose failure the walk's callback hands back. The filter helper stands apart: it reads a field's
 * condition, combines it with the new one and stores the result.
 */
#include "framework/children_lists.h"

#include "kx/com/combstr.h"
#include "runtime/containers/list_items.h"

namespace Global {

HRESULT ListItemIdText(const VARIANT& item, CComPtr<IBaseField>& entity, CBstr& text) {
  // Set before the ID read, so a failing read leaves `entity` filled and `text` untouched.
  entity = ListItemAs<IBaseField>(item);
  if (!entity) return E_INVALIDARG;
  _variant_t id;
  const HRESULT hr = entity->get_ID(&id);
  if (FAILED(hr)) return hr;
  text = CBstr(static_cast<const VARIANT&>(id));
  return hr;
}

HRESULT JoinListIdsWithOr(IList* list, CBstr& text) {
  HRESULT hr = ForEachListItem(list, [&](const VARIANT& item) -> HRESULT {
    CComPtr<IBaseField> entity;
    CBstr id;
    const HRESULT read = ListItemIdText(item, entity, id);
    if (FAILED(read)) return read;
    text += id;
    text += u" Or ";
    return read;
  });
  // Drops the four characters of the last " Or ": "3 Or 7 Or " has length 10, and Left(6) leaves
  // "3 Or 7".
  if (SUCCEEDED(hr) && !text.IsEmpty()) text = text.Left(text.GetLength() - 4);
  return hr;
}

HRESULT AndFieldFilter(const CBstr& field, const CBstr& condition, IKxFilter* filter) {
  if (!filter) return E_INVALIDARG;
  CComBSTR current;
  HRESULT hr = filter->get_Filter(CComBSTR(field.GetString()), &current);
  if (FAILED(hr)) return hr;
  const BSTR currentText = current;
  CBstr combined;
  if (!currentText || !*currentText) {
    combined = condition;
  } else {
    // Both sides need their own parentheses, or an Or inside one would mix with the AND: "1 Or 2"
    // and "3 Or 7" give "(1 Or 2) AND (3 Or 7)".
    combined = u"(";
    combined += currentText;
    combined += u") AND (";
    combined += condition;
    combined += u")";
  }
  CComPtr<_IKxFilterInternal2> internal;
  if (FAILED(filter->QueryInterface(KxIidOf<_IKxFilterInternal2>(), reinterpret_cast<void**>(&internal))) ||
      !internal)
    return E_INVALIDARG;
  return internal->_put_Filter(CComBSTR(field.GetString()), CComBSTR(combined.GetString()));
}

HRESULT IndexListItemsById(IList* list, ParentIndexMap& index) {
  return ForEachListItem(list, [&](const VARIANT& item) -> HRESULT {
    CComPtr<IBaseField> entity;
    CBstr id;
    const HRESULT hr = ListItemIdText(item, entity, id);
    if (FAILED(hr)) return hr;
    index[id] = entity;
    return hr;
  });
}

}  // namespace Global
