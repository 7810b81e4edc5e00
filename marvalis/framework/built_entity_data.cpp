#include "framework/built_entity_data.h"

#include "connection/factory_slot_table.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/cbstr.h"

namespace Global {

namespace {

HRESULT Refused(const KxBuiltEntityData& entry, const WCHAR* problem) {
  const WCHAR* name = FactoryClassName(entry.factoryClass);
  CBstr text(u"The entity data of the built factory class ");
  text += name ? name : u"(no class)";
  text += problem;
  return MakeError(E_INVALIDARG, text.GetString(), GUID_NULL, GUID_NULL);
}

}  // namespace

HRESULT InstallEntityDataCreators(std::span<const KxBuiltEntityData> creators) {
  for (const KxBuiltEntityData& entry : creators) {
    if (!FactoryClassRow(entry.factoryClass)) return Refused(entry, u" has no type code.");
    if (!entry.creator) return Refused(entry, u" has no creator.");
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
