// The entity types the object model knows from the start, as data (builtin_object_types.txt,
// turned into rows at build time). Only the object-type registry reads them.
#pragma once

#include <span>

#include "kx/guid.h"
#include "kx/types.h"
#include "runtime/constants/module_values.h"

struct BuiltinObjectTypeRow {
  LONG code;
  const WCHAR* table;
  const WCHAR* attachmentColumn;  // null: none
  const WCHAR* idColumn;
  const WCHAR* versionStampColumn;  // null: none
  const WCHAR* subtypeColumn;       // null: none
  bool hasSubtypes;
  LONG factoryKind;
  bool ownerCheck;  // factory kind 3 only
  // The configuration key whose built-in default is the type's fetch range.
  LONG Global::ModuleValues::* fetchRange;
  CLSID clsid;
  const WCHAR* coclass;  // the coclass's name, for messages
};

namespace Global {
// Every row, in the data file's order (made on first call).
std::span<const BuiltinObjectTypeRow> BuiltinObjectTypes();
}  // namespace Global
