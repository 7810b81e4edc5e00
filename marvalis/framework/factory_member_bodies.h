// Which shared body a factory class takes for the members whose body differs between classes of
// one level, and its parent-key column. The value is the class's: kKxFactoryBodies<C> is
// specialised once per class in the header generated from the object model's factory facts
// (marvalis/instances/factory_facts.txt) or beside a test class, before the class is defined; a
// class without an entry takes the defaults. The root level hands the value to the factory's
// CBaseFactory part when the factory is made.
#pragma once

enum class KxAddItemBody : unsigned char {
  // A new entity of a null item data; E_NOTIMPL for other item data (CFactoryComPart::AddItem).
  kNewEntity,
  // The owned factories': a new item needs an owner; other item data add nothing.
  kOwned,
  // The simple-key classes': the cached lists dropped first; other item data add nothing.
  kSimpleKey,
};

struct KxFactoryBodies {
  KxAddItemBody addItem = KxAddItemBody::kNewEntity;
  // InitNewItem hands a new data object the owner's numeric id (VT_I4, -1 without owner) instead
  // of the item key.
  bool ownerIdToNewItems = false;
  // RemoveItem asks CheckOwnerTypePermission before anything else (the dependent factories).
  bool ownerCheckedRemoval = false;
  // The table of the entity kind whose registered fetch range limits the factory's text search;
  // null: the factory's own table.
  const char16_t* searchKindTable = nullptr;
  // The column of the table that holds a child's parent id, by which the children lists of several
  // parents group; a class that names one binds its child factories to their owner through its own
  // InitializeFactory. Null: none (children lists fail, child factories are not made).
  const char16_t* parentKey = nullptr;
};

template <class TFactory>
inline constexpr KxFactoryBodies kKxFactoryBodies{};


// One test class's entry, at namespace scope of the global namespace (the class is declared here):
//   KX_FACTORY_BODIES(CTestChildStub, KxAddItemBody::kNewEntity, true, false)
//   KX_FACTORY_BODIES(CTestTreeFactory, KxAddItemBody::kOwned, true, false, nullptr, u"BG_PARENT_ID")
#define KX_FACTORY_BODIES(TFactory, ...) \
  class TFactory;                        \
  template <>                            \
  inline constexpr KxFactoryBodies kKxFactoryBodies<TFactory>{__VA_ARGS__};
