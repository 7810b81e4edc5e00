#include "framework/built_entity_data.h"

#include "connection/factory_class_install.h"
#include "connection/factory_slot_table.h"

namespace Global {

HRESULT InstallEntityDataCreators(std::span<const KxBuiltEntityData> creators) {
  constexpr const WCHAR* kWhat = u"The entity data of the built factory class";
  for (const KxBuiltEntityData& entry : creators) {
    if (!FactoryClassRow(entry.factoryClass)) return RefuseBuiltEntry(kWhat, entry.factoryClass, u" has no type code.");
    if (!entry.creator) return RefuseBuiltEntry(kWhat, entry.factoryClass, u" has no creator.");
  }
  for (const KxBuiltEntityData& entry : creators)
    RegisterEntityDataCreator(FactoryClassRow(entry.factoryClass)->typeCode, entry.creator);
  return S_OK;
}

void RemoveEntityDataCreators(std::span<const KxBuiltEntityData> creators) {
  // A creator registered since (a domain folder's own, a test's) stays.
  for (const KxBuiltEntityData& entry : creators) {
    if (const KxFactorySlotRow* row = FactoryClassRow(entry.factoryClass))
      UnregisterEntityDataCreator(row->typeCode, entry.creator);
  }
}

}  // namespace Global
