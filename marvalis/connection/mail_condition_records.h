// The text of the project's mail conditions: one field record per condition ("MC_USER" the user,
// or "@" and the group; "MC_CONDITION" the rule; "Changed" "A" added, "Y" changed, "D" deleted in
// this session, absent when unchanged), and the save record built from it.
#pragma once

#include <vector>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace MailConditionRecords {

struct Item {
  CBstr name;
  CBstr value;
};
typedef std::vector<Item> Record;

// The records of the text, in order.
std::vector<Record> Read(const CBstr& text);
// The records as one text.
CBstr Write(const std::vector<Record>& records);

// The value of the record's first item of the name (any letter case); empty when absent.
CBstr ValueOf(const Record& record, const WCHAR* name);
// Sets the item (any letter case finds it) or appends it.
void SetValue(Record& record, const WCHAR* name, const CBstr& value);

// The key of a condition: the name for a user, "@" and the name for a group.
CBstr Key(const WCHAR* name, bool isUserCondition);
// The record's key equals `key` (any letter case).
bool HasKey(const Record& record, const CBstr& key);
// The record is marked deleted ("Changed" "D", any letter case).
bool IsDeleted(const Record& record);

// Sets the rule of every condition of the key (unless added, each becomes changed, a deleted one
// too) or appends an added condition.
void PutCondition(std::vector<Record>& records, const CBstr& key, const CBstr& rule);
// Marks every condition of the key deleted, or appends a deleted condition of the key.
void DeleteCondition(std::vector<Record>& records, const CBstr& key);

// "AddValue" (the added conditions), "Value" (the changed ones) and "DelValue" (the deleted ones),
// each present only when it has a condition; an empty record when nothing changed.
CBstr SaveRecord(const std::vector<Record>& records);

}  // namespace MailConditionRecords
