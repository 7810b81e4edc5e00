// The entity data creators of a list of built classes: an entity coclass that names its data class
// (data_class(...)) beside a factory coclass with its factory_class(...) gets an entry, written by
// the interface generator with the list of built factory classes, so that the data objects of the
// factory's type code are made by that class wherever they are made by code (CreateEntityData),
// with no registration written by hand. The module entry installs every list on attach and removes
// it on detach (module/built_lists.h).
#pragma once

#include <span>

#include "connection/factory_getters.h"
#include "framework/entity_data_creators.h"

// The creator of a factory class's entity data, registered for the type code of the class's row;
// an entry with a type code of its own (an entity whose factory makes its items through the
// creator of its type, framework/bound_entity_data.h) is registered for that code instead.
struct KxBuiltEntityData {
  KxFactoryClass factoryClass;
  Global::EntityDataCreator creator;
  LONG typeCode = -1;
};

namespace Global {

// Registers each entry's creator for its own type code, else for the type code of its class's row
// (FactoryClassRow), replacing the one registered before. A list with an entry of a class without a type code or
// without creator is refused whole: E_INVALIDARG with a text naming the entry, nothing registered.
[[nodiscard]] HRESULT InstallEntityDataCreators(std::span<const KxBuiltEntityData> creators);
// Removes the list's creators where they are still the registered ones.
void RemoveEntityDataCreators(std::span<const KxBuiltEntityData> creators);

}  // namespace Global
