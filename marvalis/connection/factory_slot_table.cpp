/*
 * Holds two constant row tables filled from generated includes, one for the classes with a cache
 * slot and one for the others, and answers lookups by scanning them from the front. The searches
 * by class that cover both tables try the slot rows first. Callers get pointers into static
 * storage, which stay valid and must not be freed.
 */
#include "connection/factory_slot_table.h"

namespace {

// The slot classes in slot order, and the other classes: generated from the factory-class columns
// of metadata/builtin_object_types.txt.
constexpr KxFactorySlotRow kRows[] = {
#include "connection/factory_slot_rows.inc"
};

constexpr KxFactorySlotRow kOtherClasses[] = {
#include "connection/factory_unslotted_classes.inc"
};

}  // namespace

namespace Global {

const KxFactorySlotRow* FactorySlotRow(KxFactoryClass factoryClass) {
  for (const KxFactorySlotRow& row : kRows)
    if (row.factoryClass == factoryClass) return &row;
  return nullptr;
}

const KxFactorySlotRow* FactorySlotRowByTypeCode(LONG typeCode) {
  // A row may carry a code without serving it; such a row is passed over.
  for (const KxFactorySlotRow& row : kRows)
    if (row.byTypeCode && row.typeCode == typeCode) return &row;
  return nullptr;
}

const WCHAR* FactoryClassName(KxFactoryClass factoryClass) {
  if (const KxFactorySlotRow* row = FactorySlotRow(factoryClass)) return row->className;
  for (const KxFactorySlotRow& other : kOtherClasses)
    if (other.factoryClass == factoryClass) return other.className;
  return nullptr;
}

const KxFactorySlotRow* FactoryClassRow(KxFactoryClass factoryClass) {
  if (const KxFactorySlotRow* row = FactorySlotRow(factoryClass)) return row;
  // A row without table is a class without a type, so it gives null here although FactoryClassName
  // still names it.
  for (const KxFactorySlotRow& other : kOtherClasses)
    if (other.factoryClass == factoryClass && other.tableName) return &other;
  return nullptr;
}

const KxFactorySlotRow* FactorySlotRows(int* count) {
  if (count) *count = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
  return kRows;
}

}  // namespace Global
