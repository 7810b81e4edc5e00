#include "composed_entities.h"

#include "framework_entities_forward.inl"
#include "framework_seams_forward.inl"

KX_SIMPLE_KEY_FORWARDING(kxtest::CTestEntityWithExtensions<true>, IBaseFieldExMail)
KX_SIMPLE_KEY_FORWARDING(kxtest::CTestEntityWithExtensions<false>, IBaseFieldExMail)
KX_SIMPLE_KEY_FORWARDING(kxtest::CTestSelfAttachedEntity, IBaseFieldExMail)

namespace kxtest {

const CObjectTypeInfo& ExtensibleTestData::DefaultType() {
  static const CObjectTypeInfo type(120, u"TEST_EXTENSIBLE", u"", 30, 3, GUID_NULL, u"TX_ID", u"", 2, u"", false);
  return type;
}

}  // namespace kxtest
