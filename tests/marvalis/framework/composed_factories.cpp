/*
 * Defines the COM members of the four test factory classes by forwarding; the root one forwards
 * IBaseFactory, the others IBaseFactoryEx.
 */
#include "composed_factories.h"

#include "framework_factories_forward.inl"
#include "framework_seams_forward.inl"

KX_FACTORY_FORWARDING(kxtest::CTestRootFactory, IBaseFactory)
KX_FACTORY_FORWARDING(kxtest::CTestSimpleKeyFactory, IBaseFactoryEx)
KX_FACTORY_FORWARDING(kxtest::CTestStubFactory, IBaseFactoryEx)
KX_FACTORY_STUB_FORWARDING(kxtest::CTestStubFactory)
KX_FACTORY_FORWARDING(kxtest::CTestOwnerBoundFactory, IBaseFactoryEx)
