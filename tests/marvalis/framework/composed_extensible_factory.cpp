/*
 * Defines the extensible test factory's IBaseFactoryEx and stub members by forwarding.
 */
#include "composed_extensible_factory.h"

#include "framework_factories_forward.inl"
#include "framework_seams_forward.inl"

KX_FACTORY_FORWARDING(kxtest::CTestExtensibleFactory, IBaseFactoryEx)
KX_FACTORY_STUB_FORWARDING(kxtest::CTestExtensibleFactory)
