// The line of a generated class skeleton (KxImplements_<Coclass><C>, written by the interface
// generator for a coclass on a template level): the skeleton is the top level of class C's chain,
// described by the coclass, and C gets the class id, registration, creator and class factory.
//
//   template <class D>
//   class KxImplements_Bug : public CKxSimpleKeyField<D, CBugData, IBug>, public CComCoClass<D> {
//     KX_COCLASS_SKELETON(KxImplements_Bug, D, Bug, CKxSimpleKeyField<D, CBugData, IBug>)
//   };
//   class CBug : public KxImplements_Bug<CBug> { ... };   // the class: its own members only
//
// The coclass lists every interface its objects answer, its level's included; as with KX_COCLASS_ON
// (kx/com/level_lists.h) the skeleton keeps of its lists what the level does not answer or
// register, and the build fails naming an interface of the level that the coclass does not list.
// The map entries are reached from the skeleton: every part they name is a base of the level (a
// part that only C adds is not in the map), and C declares no KxHandEntries.
#pragma once

#include "kx/com/coclass.h"

#define KX_COCLASS_SKELETON(Skeleton, C, Coclass, ...) \
  KX_COCLASS_PARTS_(Skeleton, C, KxClass_##Coclass, KxMapEntries<>, __VA_ARGS__)
