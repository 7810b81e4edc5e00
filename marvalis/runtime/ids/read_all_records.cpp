/*
 * Goes on while ReadRecord returns 1, so any other result ends the reading; an item without a
 * value is kept with an empty text.
 */
#include "runtime/ids/read_all_records.h"

void ReadAllRecords(CFRec& record, std::vector<CBstrPairList>& out) {
  while (record.ReadRecord() == 1) {
    CBstrPairList items;
    items.reserve(static_cast<size_t>(record.GetNumberOfAttributes()));
    for (int i = 0; i < record.GetNumberOfAttributes(); ++i) {
      const WCHAR* value = record.GetValuePos(i);
      items.emplace_back(record.GetAttributeName(i), value ? value : u"");
    }
    out.push_back(items);
  }
}
