// A class description on a template level: what the level chain answers and registers, and the
// class's own lists without it (kx/com/coclass.h, KX_COCLASS_ON).
//
// A coclass lists every interface its objects answer, those of its level included. Along a chain
// each level carries KxChainMap (the entries answered from it down) and KxChainLateBound (the
// interfaces registered from it down); a class on the level keeps of its description
//   Map        the entries whose interface the chain does not answer (refusals always), in order;
//   LateBound  the interfaces the chain does not register, in order;
// and the build fails, naming the interface, where the chain answers or registers one that the
// coclass does not list (mapped, refused by the class, or late-bound respectively). An interface
// declared in C++ only, outside every type library, says so and needs no line:
//   struct IInternal : public IUnknown { static constexpr bool kKxOutsideTypeLibrary = true; ... };
#pragma once

#include <type_traits>

#include "kx/com/class_description.h"

namespace kx_com_detail {

// The interface an entry answers; void for a blind entry.
template <class Entry>
struct EntryInterface;
template <class I>
struct EntryInterface<KxMapEntry<I>> {
  typedef I type;
};
template <class I, class Part>
struct EntryInterface<KxMapVia<I, Part>> {
  typedef I type;
};
template <class... Single>
struct EntryInterface<KxMapDispatch<Single...>> {
  typedef IDispatch type;
};
template <class I>
struct EntryInterface<KxMapRefused<I>> {
  typedef I type;
};
template <class I, class Part>
struct EntryInterface<KxMapAggregate<I, Part>> {
  typedef I type;
};
template <class Part>
struct EntryInterface<KxMapBlind<Part>> {
  typedef void type;
};

template <class I>
concept OutsideTypeLibrary = requires { I::kKxOutsideTypeLibrary; };

template <class Entry>
inline constexpr bool kRefusal = false;
template <class I>
inline constexpr bool kRefusal<KxMapRefused<I>> = true;

// Whether a chain answers I: one of its entries names I and does not refuse it.
template <class I, class Map>
struct MapAnswers;
template <class I, class... E>
struct MapAnswers<I, KxMapEntries<E...>>
    : std::bool_constant<(false || ... || (!kRefusal<E> && std::is_same_v<I, typename EntryInterface<E>::type>))> {};

// Whether a class's entries name I (answered, routed or refused).
template <class I, class Map>
struct MapNames;
template <class I, class... E>
struct MapNames<I, KxMapEntries<E...>>
    : std::bool_constant<(false || ... || std::is_same_v<I, typename EntryInterface<E>::type>)> {};

template <class I, class List>
struct LateBoundHas;
template <class I, class... L>
struct LateBoundHas<I, KxLateBound<L...>> : std::bool_constant<(false || ... || std::is_same_v<I, L>)> {};

template <class... Lists>
struct JoinLists;
template <template <class...> class List, class... A>
struct JoinLists<List<A...>> {
  typedef List<A...> type;
};
template <template <class...> class List, class... A, class... B, class... Rest>
struct JoinLists<List<A...>, List<B...>, Rest...> : JoinLists<List<A..., B...>, Rest...> {};

// A level's lists joined with those of the level below it (void: none).
template <class Own, class Below>
struct AlongMap : JoinLists<Own, typename Below::KxChainMap> {};
template <class Own>
struct AlongMap<Own, void> {
  typedef Own type;
};
template <class Own, class Below>
struct AlongLateBound : JoinLists<typename Below::KxChainLateBound, Own> {};
template <class Own>
struct AlongLateBound<Own, void> {
  typedef Own type;
};

// The class's entries the chain does not answer (a refusal stays: it overrides the chain; so does
// a blind entry, which names no interface, whatever blind entries the chain has).
template <class Entry, class ChainMap>
inline constexpr bool kLeftToChain = !kRefusal<Entry> && !std::is_void_v<typename EntryInterface<Entry>::type> &&
                                     MapAnswers<typename EntryInterface<Entry>::type, ChainMap>::value;
template <class Map, class ChainMap>
struct OwnMap;
template <class... E, class ChainMap>
struct OwnMap<KxMapEntries<E...>, ChainMap>
    : JoinLists<KxMapEntries<>, std::conditional_t<kLeftToChain<E, ChainMap>, KxMapEntries<>, KxMapEntries<E>>...> {};

template <class LateBound, class ChainLateBound>
struct OwnLateBound;
template <class... I, class ChainLateBound>
struct OwnLateBound<KxLateBound<I...>, ChainLateBound>
    : JoinLists<KxLateBound<>,
                std::conditional_t<LateBoundHas<I, ChainLateBound>::value, KxLateBound<>, KxLateBound<I>>...> {};

// The description of a class on Level: the generated one with its lists less the level's.
template <class Description, class Level>
struct OnLevel : Description {
  typedef typename OwnMap<typename Description::Map, typename Level::KxChainMap>::type Map;
  typedef typename OwnLateBound<typename Description::LateBound, typename Level::KxChainLateBound>::type LateBound;
};
template <class Description>
struct OnLevel<Description, void> : Description {};

// One interface the level answers (Listed: the coclass lists it); the failing instantiation names
// the coclass and the interface.
template <class Coclass, class Interface, bool Listed>
struct LevelInterfaceListed {
  static_assert(Listed,
                "the class's level answers this interface but its coclass does not list it: a coclass "
                "on a level lists every interface its objects answer, the level's included");
  static constexpr bool value = Listed;
};
template <class Coclass, class Interface, bool Listed>
struct LevelLateBoundListed {
  static_assert(Listed,
                "the class's level registers this interface for late binding but its coclass does not "
                "list it late_bound: a coclass on a level lists every interface its objects answer");
  static constexpr bool value = Listed;
};

template <class Description, class Named, class ChainMap, class ChainLateBound>
struct ListsChain;
template <class Description, class Named, class... E, class... L>
struct ListsChain<Description, Named, KxMapEntries<E...>, KxLateBound<L...>> {
  template <class Entry>
  static constexpr bool Listed() {
    typedef typename EntryInterface<Entry>::type I;
    if constexpr (std::is_void_v<I> || kRefusal<Entry> || OutsideTypeLibrary<I>) {
      return true;
    } else {
      return LevelInterfaceListed<Description, I, MapNames<I, Named>::value>::value;
    }
  }
  static constexpr bool value =
      (true && ... && Listed<E>()) &&
      (true && ... && LevelLateBoundListed<Description, L, LateBoundHas<L, typename Description::LateBound>::value>::value);
};

// Whether Description (with the class's hand entries Hand) lists every interface of Level.
template <class Description, class Hand, class Level>
constexpr bool ListsLevel() {
  if constexpr (std::is_void_v<Level>) {
    return true;
  } else {
    typedef typename JoinLists<typename Description::Map, Hand>::type Named;
    return ListsChain<Description, Named, typename Level::KxChainMap, typename Level::KxChainLateBound>::value;
  }
}

}  // namespace kx_com_detail
