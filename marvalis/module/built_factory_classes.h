// The factory classes the library builds, as the module entry installs them into the link's
// creator registry on attach and removes them on detach (connection/factory_class_install.h).
#pragma once

#include <span>

#include "connection/factory_class_install.h"

namespace Global {

// Every built factory class, one entry each.
std::span<const KxBuiltFactoryClass> BuiltFactoryClasses();

}  // namespace Global
