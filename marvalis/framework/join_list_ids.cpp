/*
 * Builds one comma-separated id text by walking a COM list, adding a comma after each id and
 * cutting the last comma at the end.
 */
#include "framework/join_list_ids.h"

#include "kx/comerror.h"
#include "kx/comutil.h"
#include "runtime/containers/list_items.h"
#include "runtime/errors/make_error.h"

namespace Global {

HRESULT JoinListIds(IList* list, CBstr& ids) {
  if (!list) return E_POINTER;
  try {
    LONG count = 0;
    HRESULT hr = list->get_Count(&count);
    if (FAILED(hr)) return hr;
    ids.Empty();
    // Item indexes are 1-based and run up to and including count.
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      hr = list->get_Item(i, &item);
      // The item read fails as a COM error that carries its HRESULT alone.
      if (FAILED(hr)) _com_issue_error(hr);
      CComPtr<IBaseField> entity = ListItemAs<IBaseField>(item);
      if (!entity) continue;
      _variant_t id;
      hr = entity->get_ID(&id);
      if (FAILED(hr)) return hr;
      const CBstr text(static_cast<const VARIANT&>(id));
      if (text.IsEmpty()) continue;
      ids += text;
      ids += u",";
    }
    // For ids 12, 57 and 300 the text is "12,57,300," with 10 characters; keeping 9 drops the last
    // comma. An empty text skips this.
    if (!ids.IsEmpty()) ids = ids.Left(ids.GetLength() - 1);
    return hr;
  } catch (const _com_error& error) {
    return MakeKxError(error, GUID_NULL, GUID_NULL);
  } catch (...) {
    return MakeKxError(5000, GUID_NULL, GUID_NULL);
  }
}

}  // namespace Global
