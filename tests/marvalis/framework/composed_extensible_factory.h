// An extensible factory class of the BUG table declared with the composition rules of the
// extensible factories (the stub map over the simple-key level), whose entities are the
// generic extensible test entity.
#pragma once

#include "composed_entities.h"
#include "framework/factory_com_levels.h"

namespace kxtest {

inline constexpr CLSID CLSID_TestExtensibleFactory = {0x5e0c7a10, 0x2b41, 0x4c7e, {0x9d, 0x31, 0x12, 0, 0, 0, 0, 4}};

struct KxClass_TestExtensibleFactory : TestClassDescription<&CLSID_TestExtensibleFactory> {
  static constexpr const char16_t* kName = u"TestExtensibleFactory";
  typedef KxMapEntries<> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

typedef KxFactoryStubTemplate<CKxSimpleKeyFactory<CTestExtensibleEntity, SimpleKeyEntityData,
                                                  class CTestExtensibleFactory, IBaseFactoryEx>>
    TestExtensibleFactoryLevel;

class CTestExtensibleFactory : public TestExtensibleFactoryLevel, public CComCoClass<CTestExtensibleFactory> {
  KX_COCLASS_ON(CTestExtensibleFactory, TestExtensibleFactory, TestExtensibleFactoryLevel)
  CTestExtensibleFactory() : TestExtensibleFactoryLevel(2, u"BUG") {}
};

}  // namespace kxtest
