// A level that asks one part last: KxBlindLast<Level, Part, Withheld...> derives from Level and
// Part, and its map is Level's whole chain (kx/com/level_lists.h, KxChainMap) less the entries of
// the withheld interfaces, followed by one blind entry of Part. Every id the level leaves
// unanswered, the withheld ones included, is offered to Part after the level's own entries (a
// blind entry in a class's own map would be asked before them). For example the extension objects
// of an entity, which may answer IDispatch and must not take it from the entity:
//
//   template <class D>
//   class KxImplements_Stub
//       : public KxBlindLast<CKxSimpleKeyField<D, Data, IStub>, CEntityExtensionsAggregator, IStub>, ... {
//
// answers IStub only when an extension object does. The level registers nothing for late binding
// beyond Level's and answers ISupportErrorInfo as Level does.
#pragma once

#include <type_traits>

#include "kx/com/coclass.h"

// The error-information answer of the level below a KxBlindLast, whose map replaces the chain's.
template <class Level>
struct KxErrorInfoOfLevel {};

namespace kx_com_detail {

template <class Level>
struct ErrorInfoOf<KxErrorInfoOfLevel<Level>> {
  static constexpr KxErrorInfoMode kMode = KxErrorInfoMode::kOwn;
  static constexpr bool kEmpty = false;
  static bool Lists(REFIID iid) { return Level::KxSupportsErrorInfo(iid); }
};

template <class I, class... Withheld>
inline constexpr bool kWithheld = (false || ... || std::is_same_v<I, Withheld>);

// The entries of Map whose interface is none of Withheld (blind and chain entries stay).
template <class Map, class... Withheld>
struct WithoutWithheld;
template <class... E, class... Withheld>
struct WithoutWithheld<KxMapEntries<E...>, Withheld...>
    : JoinLists<KxMapEntries<>, std::conditional_t<kWithheld<typename EntryInterface<E>::type, Withheld...>,
                                                   KxMapEntries<>, KxMapEntries<E>>...> {};

template <class Level, class Part, class... Withheld>
struct BlindLastDescription {
  typedef typename JoinLists<typename WithoutWithheld<typename Level::KxChainMap, Withheld...>::type,
                             KxMapEntries<KxMapBlind<Part>>>::type Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoOfLevel<Level> ErrorInfo;
};

}  // namespace kx_com_detail

template <class Level, class Part, class... Withheld>
class KxBlindLast : public Level, public Part {
  typedef kx_com_detail::BlindLastDescription<Level, Part, Withheld...> KxBlindLastDescription;
  KX_COM_LEVEL_REPLACING(KxBlindLast, KxBlindLastDescription, Level)

 protected:
  using Level::Level;
};
