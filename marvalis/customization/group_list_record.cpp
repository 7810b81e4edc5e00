#include "customization/group_list_record.h"

#include "customization_sections.h"
#include "kx/com/comptr.h"
#include "runtime/records/cfrec.h"

namespace Global {

CBstr GroupListToRecord(IList* groups) {
  if (!groups) return CBstr();
  LONG count = 0;
  if (FAILED(groups->get_Count(&count))) return CBstr();
  CFRec record;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(groups->get_Item(i, &item))) return CBstr();
    CComPtr<ICustomizationUsersGroup> group;
    if ((item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal) {
      static_cast<void>(
          item.punkVal->QueryInterface(KxIidOf<ICustomizationUsersGroup>(), reinterpret_cast<void**>(&group)));
    }
    VariantClear(&item);
    BSTR name = nullptr;
    if (!group || FAILED(group->get_Name(&name))) return CBstr();
    CBstr position;
    position.Format(u"%ld", i);
    record.AddItem(position.GetString(), name ? name : u"");
    SysFreeString(name);
  }
  return record.GetRecordString();
}

}  // namespace Global
