/*
 * Maps a factory kind to its stub class by scanning a generated constant table, where the first
 * row of the kind decides.
 */
#include "connection/factory_stub_kinds.h"

namespace {

constexpr KxFactoryStubKind kKinds[] = {
#include "connection/factory_stub_kinds.inc"
};

}  // namespace

namespace Global {

bool StubFactoryClassOfKind(LONG factoryKind, KxFactoryClass* stubClass) {
  for (const KxFactoryStubKind& row : kKinds) {
    if (row.factoryKind != factoryKind) continue;
    // A null out just asks whether the kind is known; on a miss the out keeps its value.
    if (stubClass) *stubClass = row.stubClass;
    return true;
  }
  return false;
}

const KxFactoryStubKind* FactoryStubKinds(int* count) {
  if (count) *count = static_cast<int>(sizeof(kKinds) / sizeof(kKinds[0]));
  return kKinds;
}

}  // namespace Global
