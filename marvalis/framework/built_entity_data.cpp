#include "framework/built_entity_data.h"

#include "connection/factory_class_install.h"
#include "connection/factory_slot_table.h"

namespace {

// The type code an entry registers its creator for; -1 when it has none.
LONG TypeCodeOf(const KxBuiltEntityData& entry) {
  if (entry.typeCode >= 0) return entry.typeCode;
  const KxFactorySlotRow* row = Global::FactoryClassRow(entry.factoryClass);
  return row ? row->typeCode : -1;
}

}  // namespace

namespace Global {

HRESULT InstallEntityDataCreators(std::span<const KxBuiltEntityData> creators) {
  constexpr const WCHAR* kWhat = u"The entity data of the built factory class";
  for (const KxBuiltEntityData& entry : creators) {
    if (TypeCodeOf(entry) < 0) return RefuseBuiltEntry(kWhat, entry.factoryClass, u" has no type code.");
    if (!entry.creator) return RefuseBuiltEntry(kWhat, entry.factoryClass, u" has no creator.");
  }
  for (const KxBuiltEntityData& entry : creators) RegisterEntityDataCreator(TypeCodeOf(entry), entry.creator);
  return S_OK;
}

void RemoveEntityDataCreators(std::span<const KxBuiltEntityData> creators) {
  // A creator registered since (a domain folder's own, a test's) stays.
  for (const KxBuiltEntityData& entry : creators) {
    const LONG code = TypeCodeOf(entry);
    if (code >= 0) UnregisterEntityDataCreator(code, entry.creator);
  }
}

}  // namespace Global
