#include "metadata/builtin_object_types.h"

#include "runtime/names/name_constants.h"

namespace Global {

std::span<const BuiltinObjectTypeRow> BuiltinObjectTypes() {
  // Local, so that it is made on first use: at namespace scope it would be made by the library's
  // dynamic initialisation, which the module entry (the registry's only reader) may precede.
  static const BuiltinObjectTypeRow rows[] = {
#include "metadata/builtin_object_types.inc"
  };
  return rows;
}

}  // namespace Global
