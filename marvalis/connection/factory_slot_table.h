// The slot table of the link's factory cache, generated from the factory-class columns of
// metadata/builtin_object_types.txt: per factory class with a cache slot, its class name, table,
// entity type code, the connection property that hands it out and whether GetFactoryByTypeCode
// reaches it by that code. Slot 10 has no class. The classes without a slot have their type's
// table and code where they have a type.
#pragma once

#include "connection/factory_getters.h"

struct KxFactorySlotRow {
  KxFactoryClass factoryClass;  // its value is the slot
  const WCHAR* className;       // "CBugFactory"
  const WCHAR* tableName;       // "BUG"
  LONG typeCode;                // 2
  const WCHAR* property;        // "BugFactory"; null when no connection property exposes it
  bool byTypeCode;              // GetFactoryByTypeCode serves typeCode with this class
};

namespace Global {

// The row of a slot class; null for a class without a slot (and for slot 10).
const KxFactorySlotRow* FactorySlotRow(KxFactoryClass factoryClass);
// The row whose class GetFactoryByTypeCode serves the code with; null when none.
const KxFactorySlotRow* FactorySlotRowByTypeCode(LONG typeCode);
// The class name of any factory class ("CBugFactory", "GenericKxBaseFactoryEXStub",
// "CFavoriteFolderFactory"); null for a value that names none.
const WCHAR* FactoryClassName(KxFactoryClass factoryClass);
// The table and type code of any class with a type: its slot row, or for a class without a slot
// (the favorite classes) a row without property; null for a class without a type (the stubs).
const KxFactorySlotRow* FactoryClassRow(KxFactoryClass factoryClass);
// Every row in slot order.
const KxFactorySlotRow* FactorySlotRows(int* count);

}  // namespace Global
