// The factory list benchmark's entity and factory classes, declared with the composition rules as
// the object model's simple-key classes are: an entity class on the simple-key level whose data
// object is the simple-key kind, and its factory on the simple-key factory level (table BUG). Their
// descriptions are generated from their coclasses (idl/test/KxComposedLib.idl).
#pragma once

#include "KxComposedLib.h"
#include "framework/entity_com_levels.h"
#include "framework/factory_com_levels.h"
#include "framework/kx_base_simple_key_field.h"

namespace factorybench {

class CBenchBug : public CKxSimpleKeyField<CBenchBug, CKxBaseSimpleKeyField, IBaseField>,
                  public CComCoClass<CBenchBug> {
  KX_COCLASS_ON(CBenchBug, BenchBug, CKxSimpleKeyField<CBenchBug, CKxBaseSimpleKeyField, IBaseField>)
};

typedef CKxSimpleKeyFactory<CBenchBug, CKxBaseSimpleKeyField, class CBenchBugFactory, IBaseFactoryEx> BenchFactoryLevel;

class CBenchBugFactory : public BenchFactoryLevel, public CComCoClass<CBenchBugFactory> {
  KX_COCLASS_ON(CBenchBugFactory, BenchBugFactory, BenchFactoryLevel)
  CBenchBugFactory() : BenchFactoryLevel(2, u"BUG") {}
};

}  // namespace factorybench
