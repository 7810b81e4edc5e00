// The factory classes of the rows of instances/, as the module's loop installs them into the link's
// creator registry on attach and removes them on detach (module/built_lists.h); each domain folder
// that takes rows has a list of its own beside it.
#pragma once

#include <span>

#include "connection/factory_class_install.h"

namespace Global {

// Every built factory class, one entry each: written by the interface generator from the factory
// coclasses of the rows that name their factory_class(...) (BUILT_LIST of kx_marvalis_rows,
// idl/CMakeLists.txt, over marvalis/instances/). A factory class without a coclass in any list is not
// in the list, and its getter answers "<class> is not available.".
std::span<const KxBuiltFactoryClass> BuiltFactoryClasses();

}  // namespace Global
