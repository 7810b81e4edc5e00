// One class on each entity and factory level, made from its coclass's skeleton
// (idl/test/framework_levels.idl); the factories over the BUG table.
#pragma once

#include "framework_levels_classes.h"
#include "simple_key_entity.h"

namespace kxtest {

// Each class passes itself to its skeleton as the template argument and adds no members beyond a
// constructor, so whatever a test observes on it comes from the skeleton and its bases. The entity
// classes need no constructor, while each factory has one that hands its skeleton the fixed
// arguments. All of them can therefore be built without arguments, which creation through
// CComObject<T>::CreateInstance depends on.
class CLevelOwned : public KxImplements_LevelOwned<CLevelOwned> {};
class CLevelDependent : public KxImplements_LevelDependent<CLevelDependent> {};
class CLevelChild : public KxImplements_LevelChild<CLevelChild> {};
class CLevelTree : public KxImplements_LevelTree<CLevelTree> {};
class CLevelERI : public KxImplements_LevelERI<CLevelERI> {};
class CLevelExtensible : public KxImplements_LevelExtensible<CLevelExtensible> {};

class CLevelRootFactory : public KxImplements_LevelRootFactory<CLevelRootFactory> {
 public:
  // The base is named without its template argument through its injected class name, which works
  // because this class is not itself a template.
  CLevelRootFactory() : KxImplements_LevelRootFactory(2, u"BUG") {}
};
class CLevelExFactory : public KxImplements_LevelExFactory<CLevelExFactory> {
 public:
  CLevelExFactory() : KxImplements_LevelExFactory(2, u"BUG") {}
};
class CLevelOwnedFactory : public KxImplements_LevelOwnedFactory<CLevelOwnedFactory> {
 public:
  CLevelOwnedFactory() : KxImplements_LevelOwnedFactory(2, u"BUG") {}
};
class CLevelDependentFactory : public KxImplements_LevelDependentFactory<CLevelDependentFactory> {
 public:
  CLevelDependentFactory() : KxImplements_LevelDependentFactory(2, u"BUG") {}
};
class CLevelChildFactory : public KxImplements_LevelChildFactory<CLevelChildFactory> {
 public:
  CLevelChildFactory() : KxImplements_LevelChildFactory(2, u"BUG") {}
};
class CLevelTreeFactory : public KxImplements_LevelTreeFactory<CLevelTreeFactory> {
 public:
  CLevelTreeFactory() : KxImplements_LevelTreeFactory(2, u"BUG") {}
};
class CLevelStubFactory : public KxImplements_LevelStubFactory<CLevelStubFactory> {
 public:
  CLevelStubFactory() : KxImplements_LevelStubFactory(2, u"BUG") {}
};

}  // namespace kxtest
