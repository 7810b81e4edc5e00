/*
 * Builds the error for a factory class that has no row, naming the class, or "This factory class"
 * when FactoryClassName gives null.
 */
#include "connection/table_factory_creator.h"

#include "runtime/errors/make_error.h"
#include "runtime/strings/cbstr.h"

namespace Global {

HRESULT TableFactoryWithoutRow(KxFactoryClass factoryClass) {
  const WCHAR* name = FactoryClassName(factoryClass);
  CBstr text(name ? name : u"This factory class");
  text += u" has no row with a type code and table.";
  return MakeError(E_UNEXPECTED, text.GetString(), GUID_NULL, GUID_NULL);
}

}  // namespace Global
