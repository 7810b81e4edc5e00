/*
 * Expands the forwarding macro once for each of the four test factories, with IBaseFactoryEx as
 * the interface each time.
 */
#include "kind_factories.h"

#include "framework_factories_forward.inl"
#include "framework_seams_forward.inl"

KX_FACTORY_FORWARDING(kxtest::CTestChildKindFactory, IBaseFactoryEx)
KX_FACTORY_FORWARDING(kxtest::CTestTreeKindFactory, IBaseFactoryEx)
KX_FACTORY_FORWARDING(kxtest::CTestDependentKindFactory, IBaseFactoryEx)
KX_FACTORY_FORWARDING(kxtest::CTestSimpleKeyAddFactory, IBaseFactoryEx)
