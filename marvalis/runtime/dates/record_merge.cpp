/*
 * Merges in two passes: the first takes over the first record's names and marks each match in the
 * second record as used, the second appends what is still unmarked.
 */
#include "runtime/dates/record_merge.h"

#include "kx/text.h"
#include "runtime/records/cfrec.h"

namespace Global {

namespace {

const WCHAR kTaken[] = u"$$$";

void ReadFirstRecord(CFRec& record, const WCHAR* text) {
  record.Open(text ? text : u"");
  // Any result but 1 leaves the record without attributes, so the merge loops add nothing from it.
  if (record.ReadRecord() != 1) record.ClearItemList();
}

const WCHAR* Value(const CFRec& record, int position) {
  const WCHAR* value = record.GetValuePos(position);
  return value ? value : u"";
}

}  // namespace

CBstr MergeRecordTexts(const WCHAR* first, const WCHAR* second) {
  CFRec a;
  CFRec b;
  ReadFirstRecord(a, first);
  ReadFirstRecord(b, second);
  CFRec result;
  for (int i = 0; i < a.GetNumberOfAttributes(); ++i) {
    const WCHAR* name = a.GetAttributeName(i);
    int match = b.GetAttributePosition(name);
    if (match >= 0) {
      // The value is copied before the next line overwrites it in the record it was read from.
      CBstr value(Value(b, match));
      b.SetValuePos(match, kTaken);
      result.SetValue(name, value.GetString());
    } else {
      result.SetValue(name, Value(a, i));
    }
  }
  for (int i = 0; i < b.GetNumberOfAttributes(); ++i) {
    if (wcscmp(Value(b, i), kTaken) == 0) continue;
    result.SetValue(b.GetAttributeName(i), Value(b, i));
  }
  return result.GetRecordString();
}

}  // namespace Global
