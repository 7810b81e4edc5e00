#include "composed_entities.h"

#include "framework_entities_forward.inl"
#include "framework_seams_forward.inl"

KX_SIMPLE_KEY_FORWARDING(kxtest::CTestSimpleKeyEntity, IBaseFieldExMail)
KX_SIMPLE_KEY_FORWARDING(kxtest::CTestChildEntity, IBaseFieldExMail)
KX_OWNED_FORWARDING(kxtest::CTestChildEntity)
KX_CHILD_FORWARDING(kxtest::CTestChildEntity)
KX_EXTENSIBLE_STUB_FORWARDING(kxtest::CTestExtensibleEntity)
