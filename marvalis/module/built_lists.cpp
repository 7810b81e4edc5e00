/*
 * Walks the lists from BuiltLists() and passes their factory classes and entity data creators to
 * the install or remove functions.
 */
#include "module/built_lists.h"

#include "kx/debugout.h"
#include "module/built_list.h"

namespace Global {

void InstallBuiltLists() {
  for (const KxBuiltList& list : BuiltLists()) {
    // Without factoryClasses the whole list is skipped, its entityData included; removal applies
    // the same test.
    if (!list.factoryClasses) continue;
    if (FAILED(InstallFactoryClasses(list.factoryClasses())))
      OutputDebugStringW(u"ModuleAttach: the built factory classes of a list do not match their rows.\r\n");
    if (FAILED(InstallEntityDataCreators(list.entityData())))
      OutputDebugStringW(u"ModuleAttach: the entity data of a list's built classes has no type code.\r\n");
  }
}

void RemoveBuiltLists() {
  for (const KxBuiltList& list : BuiltLists()) {
    if (!list.factoryClasses) continue;
    RemoveFactoryClasses(list.factoryClasses());
    RemoveEntityDataCreators(list.entityData());
  }
}

}  // namespace Global
