// One factory class of a list of built classes (the module's Global::BuiltFactoryClasses or a test
// library's) made by the creator of its entry, as the link makes it: with the type code and table
// of its row, not bound yet.
#pragma once

#include <span>

#include "connection/factory_class_install.h"
#include "kx/com/comptr.h"

namespace kxtest {

// The factory's identity; null when the list has no entry for the class or its creator fails.
inline CComPtr<IUnknown> MakeListedFactory(std::span<const KxBuiltFactoryClass> list, KxFactoryClass factoryClass) {
  for (const KxBuiltFactoryClass& entry : list) {
    if (entry.factoryClass != factoryClass) continue;
    CComPtr<IDispatch> made;
    CComPtr<IUnknown> identity;
    if (FAILED(entry.creator(&made)) || !made) return nullptr;
    if (FAILED(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)))) return nullptr;
    return identity;
  }
  return nullptr;
}

}  // namespace kxtest
