// The facts of a factory bound to one owner entity (the steps of a run, the links of an entity,
// the coverage of a requirement or a test, the asset items of an entity): its type code and table,
// the owner's type, the owner context its requests carry, its server functions and the data class
// of its items. One row per class (instances/factory_facts.txt), read by KxOwnerBoundFactoryPart.
#pragma once

#include <span>

#include "ferrant_api.h"

// Where a context field's value comes from.
enum class KxOwnerValue : unsigned char {
  kOwnerId,         // the owner's numeric id (-1 while bound to none)
  kOwnerIdIfAny,    // the owner's id, left out for -1
  kOwnerTable,      // the owner's table as bound
  kOwnerTableIfAny,  // the owner's table, left out when empty
  kFactoryTable,    // the factory's own table
  kText,            // the row's text
  kOwnerBaseline,   // BASELINE_ID of a baselined owner key (the field's name is not used)
  kOwnerBaselineOrVersion,  // BASELINE_ID or VERSION_NUMBER of a baselined or versioned owner key
};

// The requests a context field goes into.
enum KxOwnerFieldUse : unsigned char {
  kKxFetchField = 1,
  kKxDeleteField = 2,
};

struct KxOwnerContextField {
  const char16_t* name;
  KxOwnerValue value;
  unsigned char uses;
  const char16_t* text = nullptr;  // kText only
};

// A request-and-reply server function: a member of the server interface, or, without one, the
// generic record call by name.
struct KxServerFunction {
  const char16_t* name = nullptr;
  HRESULT (IKxServerApi4::*member)(BSTR, BSTR*) = nullptr;
};

struct KxOwnerBoundFacts {
  LONG typeCode;
  const char16_t* table;
  LONG ownerType;  // the owner's type code; -1: the one the binder gives
  // The table of the entity kind whose registered fetch range limits the list.
  const char16_t* fetchRangeTable;
  std::span<const KxOwnerContextField> context;
  KxServerFunction fetch;
  KxServerFunction remove;
  KxServerFunction add;  // none: AddItem makes new items only, without a server call
  // The data class registered for the type code, and the text of a data object that comes
  // without its COM object.
  const char16_t* dataClass;
  const char16_t* noComObject;
};

// The row of a class; specialised once per class in the table, before the class is defined.
template <class TFactory>
inline constexpr const KxOwnerBoundFacts* kKxOwnerBound = nullptr;
template <class TFactory>
inline constexpr bool kKxHasOwnerBoundRow = false;

// The class a skeleton (KxImplements_<Coclass><D>) is made for.
template <class TSkeleton>
struct KxSkeletonClass;
template <template <class> class TSkeleton, class D>
struct KxSkeletonClass<TSkeleton<D>> {
  using type = D;
};
