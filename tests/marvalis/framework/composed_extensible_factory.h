// An extensible factory class of the BUG table declared with the composition rules of the
// extensible factories (the stub map over the simple-key level), whose entities are the
// generic extensible test entity over extensible data objects.
#pragma once

#include "composed_entities.h"
#include "framework/factory_com_levels.h"

namespace kxtest {

typedef KxFactoryStubTemplate<CKxSimpleKeyFactory<CTestExtensibleEntity, ExtensibleTestDataObject,
                                                  class CTestExtensibleFactory, IBaseFactoryEx>>
    TestExtensibleFactoryLevel;

class CTestExtensibleFactory : public TestExtensibleFactoryLevel, public CComCoClass<CTestExtensibleFactory> {
  KX_COCLASS_ON(CTestExtensibleFactory, TestExtensibleFactory, TestExtensibleFactoryLevel)
  CTestExtensibleFactory() : TestExtensibleFactoryLevel(2, u"BUG") {}
};

}  // namespace kxtest
