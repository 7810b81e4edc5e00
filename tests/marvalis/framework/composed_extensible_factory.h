// An extensible factory class of the BUG table declared with the composition rules of the
// extensible factories (the stub map over the simple-key level), whose entities are the
// generic extensible test entity over extensible data objects; made from its coclass's skeleton
// (idl/test/framework_composed_extensible_factory.idl).
#pragma once

#include "composed_entities.h"
#include "framework/factory_com_levels.h"
#include "framework_composed_extensible_factory_classes.h"

namespace kxtest {

class CTestExtensibleFactory : public KxImplements_TestExtensibleFactory<CTestExtensibleFactory> {
 public:
  CTestExtensibleFactory() : KxImplements_TestExtensibleFactory(2, u"BUG") {}
};

}  // namespace kxtest
