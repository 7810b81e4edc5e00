// The generic stub factory of each factory kind, generated from the stub rows of
// metadata/builtin_object_types.txt (their kind column): the class the link makes for an extension
// type of that kind.
#pragma once

#include "connection/kx_factory_class.h"
#include "kx/windows.h"

struct KxFactoryStubKind {
  LONG factoryKind;
  KxFactoryClass stubClass;
};

namespace Global {

// The stub class serving extension types of the kind; false for a kind no stub row names.
bool StubFactoryClassOfKind(LONG factoryKind, KxFactoryClass* stubClass);
// Every kind with its stub class, in kind order.
const KxFactoryStubKind* FactoryStubKinds(int* count);

}  // namespace Global
