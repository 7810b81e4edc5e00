// Factories of the entity kinds' test entities (kind_entities.h) on the child, tree and dependent
// levels, which add items with the owned factories' body and hand new items the owner's id, the
// dependent one with the owner check on removals; and a simple-key factory that adds items with
// the simple-key classes' body. Their descriptions come from their coclasses
// (idl/test/KxComposedLib.idl); each is made over the BUG table and takes a kind's table with
// SetFieldType. A test may make their data objects (makeItem), else the level makes a
// CTestSimpleKeyEntity.
#pragma once

#include <functional>

#include "composed_entities.h"
#include "framework/factory_com_levels.h"

namespace kxtest {
class CTestChildKindFactory;
class CTestTreeKindFactory;
class CTestDependentKindFactory;
class CTestSimpleKeyAddFactory;
}  // namespace kxtest

template <>
inline constexpr KxFactoryBodies kKxFactoryBodies<kxtest::CTestChildKindFactory>{KxAddItemBody::kOwned, true, false};
template <>
inline constexpr KxFactoryBodies kKxFactoryBodies<kxtest::CTestTreeKindFactory>{KxAddItemBody::kOwned, true, false};
template <>
inline constexpr KxFactoryBodies kKxFactoryBodies<kxtest::CTestDependentKindFactory>{KxAddItemBody::kOwned, true,
                                                                                     true};
template <>
inline constexpr KxFactoryBodies kKxFactoryBodies<kxtest::CTestSimpleKeyAddFactory>{KxAddItemBody::kSimpleKey, false,
                                                                                    false};

namespace kxtest {

// Makes the data object of a new item (its COM object holds it); null: the level's own.
typedef std::function<HRESULT(RefPtr<CKxBaseField>& entity)> KindItemMaker;

#define KXTEST_KIND_FACTORY(TFactory, Level, Coclass)                                     \
  typedef Level<CTestSimpleKeyEntity, SimpleKeyEntityData, class TFactory, IBaseFactoryEx> \
      TFactory##Level;                                                                    \
  class TFactory : public TFactory##Level, public CComCoClass<TFactory> {                 \
    KX_COCLASS_ON(TFactory, Coclass, TFactory##Level)                                     \
    TFactory() : TFactory##Level(2, u"BUG") {}                                            \
    HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override {                       \
      return makeItem ? makeItem(entity) : TFactory##Level::CreateItemData(entity);       \
    }                                                                                     \
    KindItemMaker makeItem;                                                               \
  };

KXTEST_KIND_FACTORY(CTestChildKindFactory, CKxBaseChildFactory, TestChildKindFactory)
KXTEST_KIND_FACTORY(CTestTreeKindFactory, CKxBaseTreeFactory, TestTreeKindFactory)
KXTEST_KIND_FACTORY(CTestDependentKindFactory, CKxBaseDependentFactory, TestDependentKindFactory)
KXTEST_KIND_FACTORY(CTestSimpleKeyAddFactory, CKxSimpleKeyFactory, TestSimpleKeyAddFactory)

#undef KXTEST_KIND_FACTORY

}  // namespace kxtest
