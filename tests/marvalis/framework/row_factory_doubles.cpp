/*
 * Expands the interface forwarding of both factory doubles, each over its interface.
 */
#include "row_factory_doubles.h"

#include "framework_factories_forward.inl"
#include "framework_seams_forward.inl"

KX_FACTORY_FORWARDING(kxtest::CRowFactoryDouble, IBaseFactoryEx)
KX_FACTORY_FORWARDING(kxtest::CRowlessFactoryDouble, IBaseFactory)
