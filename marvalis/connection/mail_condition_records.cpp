/*
 * Turns the mail condition text into a list of records, edits that list, and turns it back into
 * text or into a save record. The functions keep no state: the caller reads, changes and writes
 * back. Each edit leaves its mark in the record's "Changed" item, which later decides the group
 * the record is saved in.
 */
#include "connection/mail_condition_records.h"

#include "runtime/records/cfrec.h"

namespace MailConditionRecords {
namespace {

constexpr const WCHAR* kUser = u"MC_USER";
constexpr const WCHAR* kCondition = u"MC_CONDITION";
constexpr const WCHAR* kChanged = u"Changed";

// The pointer goes into the vector, so it is valid only until an item is appended.
Item* Find(Record& record, const WCHAR* name) {
  for (Item& item : record)
    if (lstrcmpiW(item.name, name) == 0) return &item;
  return nullptr;
}

void AppendRecord(CFRec& out, const Record& record) {
  // Drops the items of the record written before, which would otherwise be repeated in this one.
  out.ClearItemList();
  for (const Item& item : record) out.AddItem(item.name, item.value);
  out.WriteRecord();
}

}  // namespace

std::vector<Record> Read(const CBstr& text) {
  std::vector<Record> records;
  CFRec in(text);
  while (in.ReadRecord() == 1) {
    Record record;
    // Copying by position keeps the item order and repeated names, so items not known here survive
    // a Read and Write.
    for (int i = 0; i < in.GetNumberOfAttributes(); ++i)
      record.push_back({CBstr(in.GetAttributeName(i)), CBstr(in.GetValuePos(i))});
    records.push_back(std::move(record));
  }
  return records;
}

CBstr Write(const std::vector<Record>& records) {
  CFRec out;
  for (const Record& record : records) AppendRecord(out, record);
  return CBstr(out.Buffer());
}

CBstr ValueOf(const Record& record, const WCHAR* name) {
  for (const Item& item : record)
    if (lstrcmpiW(item.name, name) == 0) return item.value;
  return CBstr();
}

void SetValue(Record& record, const WCHAR* name, const CBstr& value) {
  if (Item* item = Find(record, name)) {
    item->value = value;
    return;
  }
  record.push_back({CBstr(name), value});
}

CBstr Key(const WCHAR* name, bool isUserCondition) {
  // A null name counts as empty; the group "Sales" gives "@Sales", the user "Sales" stays "Sales".
  const CBstr plain(name ? name : u"");
  return isUserCondition ? plain : CBstr(u"@") + plain;
}

bool HasKey(const Record& record, const CBstr& key) { return lstrcmpiW(ValueOf(record, kUser), key) == 0; }

bool IsDeleted(const Record& record) { return lstrcmpiW(ValueOf(record, kChanged), u"D") == 0; }

void PutCondition(std::vector<Record>& records, const CBstr& key, const CBstr& rule) {
  bool matched = false;
  for (Record& record : records) {
    if (!HasKey(record, key)) continue;
    matched = true;
    SetValue(record, kCondition, rule);
    // An added condition keeps its "A" when edited again, so that SaveRecord still lists it as new
    // and not as changed.
    if (ValueOf(record, kChanged).Compare(u"A") != 0) SetValue(record, kChanged, CBstr(u"Y"));
  }
  if (!matched) records.push_back({{CBstr(kUser), key}, {CBstr(kCondition), rule}, {CBstr(kChanged), CBstr(u"A")}});
}

void DeleteCondition(std::vector<Record>& records, const CBstr& key) {
  bool matched = false;
  for (Record& record : records) {
    if (!HasKey(record, key)) continue;
    matched = true;
    // The record stays in the list, even one added in this session, because SaveRecord builds
    // "DelValue" from these marks.
    SetValue(record, kChanged, CBstr(u"D"));
  }
  if (!matched) records.push_back({{CBstr(kUser), key}, {CBstr(kChanged), CBstr(u"D")}});
}

CBstr SaveRecord(const std::vector<Record>& records) {
  CFRec added, changed, deleted;
  for (const Record& record : records) {
    const CBstr flag = ValueOf(record, kChanged);
    // Only the first character counts for a change, while "D" and "A" must be the whole flag.
    // Records with no flag join no group and are not saved.
    if (!flag.IsEmpty() && (flag[0] == u'Y' || flag[0] == u'y'))
      AppendRecord(changed, record);
    else if (flag.CompareNoCase(u"D") == 0)
      AppendRecord(deleted, record);
    else if (flag.CompareNoCase(u"A") == 0)
      AppendRecord(added, record);
  }
  CFRec save;
  const struct {
    const WCHAR* name;
    const CFRec* group;
  } groups[] = {{u"AddValue", &added}, {u"Value", &changed}, {u"DelValue", &deleted}};
  // A group that received no record has an empty buffer: with one "A" record and one unflagged
  // record, only "AddValue" is written.
  for (const auto& group : groups)
    if (group.group->Buffer()[0] != 0) save.AddItem(group.name, group.group->Buffer());
  return save.GetRecordString();
}

}  // namespace MailConditionRecords
