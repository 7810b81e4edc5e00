// The factory classes a module builds, installed into the creator registry (factory_getters.h) as a
// list: the module entry installs its list on attach and removes it on detach, a test its own.
#pragma once

#include <span>

#include "connection/factory_getters.h"

// One built factory class: the class the creator is installed as, the creator, and the class the
// creator states it makes (for KxTableFactoryCreator<T>, T::kFactoryClass; KxBuiltTableFactory
// below). An entry whose two classes differ would hand out one class's object as another's.
struct KxBuiltFactoryClass {
  KxFactoryClass factoryClass;
  Global::FactoryCreator creator;
  KxFactoryClass creatorClass;
};

namespace Global {

// Installs every creator of the list, replacing the ones registered before. A list with an entry
// whose classes differ, without creator or of a value that names no class is refused whole:
// E_INVALIDARG with a text naming the entry, and nothing installed.
[[nodiscard]] HRESULT InstallFactoryClasses(std::span<const KxBuiltFactoryClass> classes);
// Removes the list's creators where they are still the registered ones.
void RemoveFactoryClasses(std::span<const KxBuiltFactoryClass> classes);

// The refusal of a list's entry: E_INVALIDARG with "<what> <class name><problem>" (the class
// "(no class)" when the value names none), for the installers of the lists of built classes.
[[nodiscard]] HRESULT RefuseBuiltEntry(const WCHAR* what, KxFactoryClass factoryClass, const WCHAR* problem);

}  // namespace Global
