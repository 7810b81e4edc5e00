/*
 * Numbers the group names while walking the list and returns no record at all once an item fails.
 */
#include "customization/group_list_record.h"

#include "customization_sections.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "runtime/containers/list_items.h"
#include "runtime/records/cfrec.h"

namespace Global {

CBstr GroupListToRecord(IList* groups) {
  if (!groups) return CBstr();
  CFRec record;
  LONG position = 0;
  const HRESULT hr = ForEachListItem(groups, [&](const VARIANT& item) -> HRESULT {
    CComPtr<ICustomizationUsersGroup> group = ListItemAs<ICustomizationUsersGroup>(item);
    CComBSTR name;
    if (!group || FAILED(group->get_Name(&name))) return E_FAIL;
    record.AddItem(CBstr(static_cast<int>(++position)).GetString(), name ? static_cast<const WCHAR*>(name) : u"");
    return S_OK;
  });
  // A partly filled record is dropped, so a caller cannot mistake a shortened list for the whole
  // one.
  if (FAILED(hr)) return CBstr();
  return record.GetRecordString();
}

}  // namespace Global
