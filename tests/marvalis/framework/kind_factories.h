// Factories of the entity kinds' test entities (kind_entities.h) on the child, tree and dependent
// levels, which add items with the owned factories' body and hand new items the owner's id, the
// dependent one with the owner check on removals; and a simple-key factory that adds items with
// the simple-key classes' body. Their descriptions come from their coclasses
// each is made over the BUG table and takes a kind's table with
// SetFieldType. A test may make their data objects (makeItem), else the level makes a
// CTestSimpleKeyEntity. They are made from their coclasses' skeletons
// (idl/test/framework_kind_factories.idl).
#pragma once

#include <functional>

#include "composed_entities.h"
#include "framework/factory_com_levels.h"
#include "framework_kind_factories_classes.h"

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

#define KXTEST_KIND_FACTORY(TFactory, Coclass)                                    \
  class TFactory : public KxImplements_##Coclass<TFactory> {                      \
    typedef KxImplements_##Coclass<TFactory> Skeleton;                            \
                                                                                  \
   public:                                                                        \
    TFactory() : Skeleton(2, u"BUG") {}                                           \
    HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override {               \
      return makeItem ? makeItem(entity) : Skeleton::CreateItemData(entity);      \
    }                                                                             \
    KindItemMaker makeItem;                                                       \
  };

KXTEST_KIND_FACTORY(CTestChildKindFactory, TestChildKindFactory)
KXTEST_KIND_FACTORY(CTestTreeKindFactory, TestTreeKindFactory)
KXTEST_KIND_FACTORY(CTestDependentKindFactory, TestDependentKindFactory)
KXTEST_KIND_FACTORY(CTestSimpleKeyAddFactory, TestSimpleKeyAddFactory)

#undef KXTEST_KIND_FACTORY

}  // namespace kxtest
