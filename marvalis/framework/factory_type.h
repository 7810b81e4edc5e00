// The type code and table a factory class is constructed with. A class the link makes by its
// class value gets them from its creator (connection/table_factory_creator.h); one it does not
// make so (a factory reached through another object) has kKxFactoryType<C> specialised from its
// row of the object types in the header generated from the object model's factory facts
// (instances/factory_facts.h), before the class is defined. A class without an entry is
// constructed with type code 0 and no table.
#pragma once

#include "kx/types.h"

struct KxFactoryType {
  LONG typeCode = 0;
  const char16_t* table = u"";
};

template <class TFactory>
inline constexpr KxFactoryType kKxFactoryType{};
