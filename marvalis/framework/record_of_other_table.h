// Routing a server record by its table: entity classes that split a reply by table ask whether a
// record belongs to another table than the entity's.
#pragma once

class CFRec;
class CKxBaseField;

// True when the record holds TABLE_NAME and its value differs, without regard to case, from the
// entity's table name; false when the record has no TABLE_NAME.
bool IsRecordOfOtherTable(const CFRec& record, const CKxBaseField& entity);
