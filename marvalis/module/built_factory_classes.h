// The factory classes the library builds, as the module entry installs them into the link's
// creator registry on attach and removes them on detach (connection/factory_class_install.h).
#pragma once

#include <span>

#include "connection/factory_class_install.h"

namespace Global {

// Every built factory class, one entry each: written by the interface generator from the factory
// coclasses of the rows that name their factory_class(...) (BUILT_LIST of kx_marvalis_rows,
// idl/CMakeLists.txt, over marvalis/instances/). A factory class without a coclass there is not
// in the list, and its getter answers "<class> is not available.".
std::span<const KxBuiltFactoryClass> BuiltFactoryClasses();

}  // namespace Global
