#include "module/built_factory_classes.h"

namespace Global {

// The interface generator is to write this list from the factory coclasses the idl declares (one
// KxBuiltTableFactory entry per class, connection/table_factory_creator.h). No factory class of
// the library is built yet, so it is empty and every factory getter answers "<class> is not
// available.".
std::span<const KxBuiltFactoryClass> BuiltFactoryClasses() { return {}; }

}  // namespace Global
