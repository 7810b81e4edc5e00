// Which shared body a factory class takes for the members whose body differs between classes of
// one level. The value is the class's: kKxFactoryBodies<C> is specialised once per class in the
// table of the object model's classes (instances/factory_member_table.h) or beside a test class,
// before the class is defined; a class without an entry takes the defaults. The root level hands
// the value to the factory's CBaseFactory part when the factory is made.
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
};

template <class TFactory>
inline constexpr KxFactoryBodies kKxFactoryBodies{};

// One class's entry, at namespace scope of the global namespace (the class is declared here):
//   KX_FACTORY_BODIES(CMilestoneFactory, KxAddItemBody::kOwned, true, true)
//   KX_FACTORY_BODIES(CBaselineFactory, KxAddItemBody::kOwned, false, false, u"LIBRARIES")
#define KX_FACTORY_BODIES(TFactory, ...) \
  class TFactory;                        \
  template <>                            \
  inline constexpr KxFactoryBodies kKxFactoryBodies<TFactory>{__VA_ARGS__};
