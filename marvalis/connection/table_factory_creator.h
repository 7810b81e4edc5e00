// The creator of a factory class that reads its type code and table from the class's row of the
// factory classes (factory_slot_table.h), so that the class's constructor repeats neither.
//
// T states its class once, `static constexpr KxFactoryClass kFactoryClass` (a class made from its
// coclass's skeleton gets it from the coclass's factory_class(...)), and is a factory level
// class (framework/factory_com_levels.h): default-constructible, with Init(LONG typeCode,
// const WCHAR* table), which KxCreate runs before the object is handed out. Only a class with a
// type has a row (Global::FactoryClassRow: the slot classes and the favorite classes); a creator
// of any other class answers E_UNEXPECTED naming it, unless T is bound by the field type the link
// gives it (`static constexpr bool kBoundByFieldType = true`, the generic stub factories): such a
// class is made as constructed, with no table and type code 0.
// KxBuiltTableFactory<T>(class) is its entry in a module's list of built classes
// (factory_class_install.h).
#pragma once

#include "connection/factory_class_install.h"
#include "connection/factory_slot_table.h"
#include "kx/com/object.h"
#include "runtime/com/x_multi_dual_impl.h"

namespace Global {
// E_UNEXPECTED "<class> has no row with a type code and table."
[[nodiscard]] HRESULT TableFactoryWithoutRow(KxFactoryClass factoryClass);
}  // namespace Global

template <class T>
HRESULT KxTableFactoryCreator(IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if constexpr (requires { requires T::kBoundByFieldType; }) return KxCreate<T, XMultiDualImpl>(factory);
  const KxFactorySlotRow* row = Global::FactoryClassRow(T::kFactoryClass);
  if (!row) return Global::TableFactoryWithoutRow(T::kFactoryClass);
  return KxCreate<T, XMultiDualImpl>(factory, row->typeCode, row->tableName);
}

// The entry of T in a list of built factory classes, installed as `listed` (the class of T's row,
// as the list's writer found it); refused on installation unless T states the same class.
template <class T>
constexpr KxBuiltFactoryClass KxBuiltTableFactory(KxFactoryClass listed) {
  return {listed, &KxTableFactoryCreator<T>, T::kFactoryClass};
}
