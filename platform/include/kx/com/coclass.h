// A COM class made from its description (kx/com/class_description.h): the class writes its parts
// as bases and one line; the line gives the interface map, the late-bound registrations, the
// error-information answer, the registration entries and what the object-map row needs.
//
//   class CThing : public IDispatchImpl<IThing>,
//                  public KxSupportErrorInfoOf<CThing>,     // answers from the description
//                  public CComObjectRootEx<CComMultiThreadModel>,
//                  public CComCoClass<CThing> {
//     KX_COCLASS(CThing, Thing)                             // KxClass_Thing, generated
//     ...
//   };
//   BEGIN_OBJECT_MAP(ObjectMap)
//     KX_OBJECT_ENTRY(CThing)
//   END_OBJECT_MAP()
//
// A class on a template level names the level: KX_COCLASS_ON(CThing, Thing, CLevel<CThing, IThing>).
// Its coclass lists every interface its objects answer, the level's included; the class keeps of
// its description what the level does not answer or register, and the build fails where the level
// answers or registers an interface the coclass does not list (kx/com/level_lists.h).
// A level describes itself by hand (a struct with Map, LateBound and ErrorInfo) and writes
// KX_COM_LEVEL(CLevel, Description) at the root of a chain or KX_COM_LEVEL_ON(CLevel, Description,
// Lower) above another level; KX_COM_LEVEL_REPLACING(CLevel, Description, Lower) replaces the maps
// of the levels below with its own while they still register their late-bound interfaces. Along a
// chain:
//   QueryInterface       the class's own entries first, then the level below (a chain entry);
//   late binding         each level registers its LateBound list with the primary dispatch part
//                        after the level below it (a registrar member constructed after the
//                        level's bases), the class's own list last;
//   error information    the union of the lists; a complete list of its own (kOwn) ends the walk,
//                        kAll answers S_OK for every id.
// The primary dispatch part is the base that names itself KxPrimaryDispatchPart and has
// AddInterface(IDispatch*) (XMultiDualImpl); a class without one has at most one late-bound
// interface, whose IDispatchImpl answers IDispatch.
//
// Where a map must differ from what the idl can say, the class declares the further entries
//   typedef KxMapEntries<KxMapRefused<IOther>> KxHandEntries;   // after its own, before the chain
// (classes only; a level writes every entry into its own description).
#pragma once

#include <type_traits>

#include "kx/com/class_description.h"
#include "kx/com/class_factory.h"
#include "kx/com/interface_map.h"
#include "kx/com/level_lists.h"
#include "kx/com/object.h"
#include "kx/dispatch/dispatch_impl.h"

namespace kx_com_detail {

template <class T>
concept HasPrimaryDispatch = requires { typename T::KxPrimaryDispatchPart; };

template <class Self, class Entry>
struct DescribedEntry;

template <class Self, class I, class Part>
struct DescribedEntry<Self, KxMapVia<I, Part>> {
  static KxComMapEntry Make() {
    return {false, KxIidOf<I>(),
            [](void* self, REFIID iid, void** out) -> HRESULT {
              return AnswerInterface(static_cast<I*>(static_cast<Part*>(static_cast<Self*>(self))), iid, out);
            },
            [](void* self) -> IUnknown* {
              return static_cast<IUnknown*>(static_cast<I*>(static_cast<Part*>(static_cast<Self*>(self))));
            }};
  }
};

template <class Self, class I>
struct DescribedEntry<Self, KxMapEntry<I>> : DescribedEntry<Self, KxMapVia<I, I>> {};

template <class Self, class... Single>
struct DescribedEntry<Self, KxMapDispatch<Single...>> {
  static KxComMapEntry Make() {
    if constexpr (HasPrimaryDispatch<Self>) {
      return DescribedEntry<Self, KxMapVia<IDispatch, typename Self::KxPrimaryDispatchPart>>::Make();
    } else {
      static_assert(sizeof...(Single) == 1,
                    "IDispatch needs a primary dispatch part (XMultiDualImpl) or a single late-bound interface");
      return DescribedEntry<Self, KxMapVia<IDispatch, Single...>>::Make();
    }
  }
};

template <class Self, class I>
struct DescribedEntry<Self, KxMapRefused<I>> {
  static KxComMapEntry Make() {
    return {false, KxIidOf<I>(), [](void*, REFIID, void**) -> HRESULT { return E_NOINTERFACE; }, nullptr};
  }
};

template <class Self, class I, class Part>
struct DescribedEntry<Self, KxMapAggregate<I, Part>> {
  static KxComMapEntry Make() {
    return {false, KxIidOf<I>(),
            [](void* self, REFIID iid, void** out) -> HRESULT {
              Part* part = static_cast<Self*>(self);
              return Delegate(part->KxAggregated(static_cast<const I*>(nullptr)), iid, out);
            },
            nullptr};
  }
};

template <class Self, class Part>
struct DescribedEntry<Self, KxMapBlind<Part>> {
  static KxComMapEntry Make() {
    return {true, GUID_NULL,
            [](void* self, REFIID iid, void** out) -> HRESULT {
              Part* part = static_cast<Self*>(self);
              return part->KxBlindQuery(iid, out);
            },
            nullptr};
  }
};

// The map of the level below, asked at the end of the class's own entries.
template <class Self, class Lower>
KxComMapEntry ChainEntry() {
  return {true, GUID_NULL,
          [](void* self, REFIID iid, void** out) -> HRESULT {
            Lower* lower = static_cast<Self*>(self);
            return WalkMap(static_cast<void*>(lower), Lower::_GetEntries(), iid, out);
          },
          [](void* self) -> IUnknown* {
            Lower* lower = static_cast<Self*>(self);
            return lower->Lower::_KxIdentity();
          }};
}

template <class T, class = void>
struct HandEntries {
  typedef KxMapEntries<> type;
};
template <class T>
struct HandEntries<T, std::void_t<typename T::KxHandEntries>> {
  typedef typename T::KxHandEntries type;
};

template <class Self, class Own, class Hand, class Lower>
struct DescribedMap;

template <class Self, class... Own, class... Hand, class Lower>
struct DescribedMap<Self, KxMapEntries<Own...>, KxMapEntries<Hand...>, Lower> {
  static const KxComMapEntry* Get() {
    if constexpr (std::is_void_v<Lower>) {
      static const KxComMapEntry entries[] = {DescribedEntry<Self, Own>::Make()...,
                                              DescribedEntry<Self, Hand>::Make()...,
                                              KxComMapEntry{false, GUID_NULL, nullptr, nullptr}};
      return entries;
    } else {
      static const KxComMapEntry entries[] = {DescribedEntry<Self, Own>::Make()...,
                                              DescribedEntry<Self, Hand>::Make()..., ChainEntry<Self, Lower>(),
                                              KxComMapEntry{false, GUID_NULL, nullptr, nullptr}};
      return entries;
    }
  }
};

// A member of every described class and level: its constructor runs after the bases (and with
// them the levels below) and registers the level's late-bound interfaces.
template <class Self, class List>
class LateBoundRegistrar;

// Registers the part answering I: as its IDispatchImpl<I> where the class has one and the primary
// part takes it (the part then brings its dispatch table), else as an IDispatch.
template <class I, class Self, class Primary>
void RegisterLateBound(Self* self, Primary* primary) {
  if constexpr (std::is_base_of_v<IDispatchImpl<I>, Self> &&
                requires(IDispatchImpl<I>* part) { primary->AddInterface(part); }) {
    primary->AddInterface(static_cast<IDispatchImpl<I>*>(self));
  } else {
    primary->AddInterface(static_cast<IDispatch*>(static_cast<I*>(self)));
  }
}

template <class Self, class... I>
class LateBoundRegistrar<Self, KxLateBound<I...>> {
 public:
  explicit LateBoundRegistrar(Self* self) {
    if constexpr (sizeof...(I) > 0 && HasPrimaryDispatch<Self>) {
      auto* primary = static_cast<typename Self::KxPrimaryDispatchPart*>(self);
      (RegisterLateBound<I>(self, primary), ...);
    } else {
      static_assert(sizeof...(I) <= 1,
                    "several late-bound interfaces need a primary dispatch part (XMultiDualImpl)");
      (void)self;
    }
  }
};

template <class List>
struct ErrorInfoOf;

template <KxErrorInfoMode Mode, class... I>
struct ErrorInfoOf<KxErrorInfoList<Mode, I...>> {
  static constexpr KxErrorInfoMode kMode = Mode;
  static constexpr bool kEmpty = Mode == KxErrorInfoMode::kAdds && sizeof...(I) == 0;
  static bool Lists(REFIID iid) { return (false || ... || (iid == KxIidOf<I>())); }
};

template <class Description, class Lower>
bool SupportsErrorInfo(REFIID iid) {
  typedef ErrorInfoOf<typename Description::ErrorInfo> List;
  if (List::kMode == KxErrorInfoMode::kAll || List::Lists(iid)) return true;
  if constexpr (std::is_void_v<Lower>) {
    return false;
  } else {
    return List::kMode == KxErrorInfoMode::kAdds && Lower::KxSupportsErrorInfo(iid);
  }
}

template <class T, bool Aggregatable>
struct CreatorOf {
  typedef CComCreator2<CComCreator<CComObject<T>>, CComCreator<CComAggObject<T>>> type;
};
template <class T>
struct CreatorOf<T, false> {
  typedef CComCreator2<CComCreator<CComObject<T>>, CComFailCreator<CLASS_E_NOAGGREGATION>> type;
};

// The class factory of a described class: one shared instance for a singleton description (a
// hand-written description without kSingleton is an ordinary class).
template <class D>
constexpr bool IsSingleton() {
  if constexpr (requires { D::kSingleton; })
    return D::kSingleton;
  else
    return false;
}
template <class T, bool Singleton>
struct FactoryOf {
  typedef CComCreator<CComObjectCached<CComClassFactory>> type;
};
template <class T>
struct FactoryOf<T, true> {
  typedef CComCreator<CComObjectCached<CComClassFactorySingleton<T>>> type;
};

template <class C>
constexpr const CLSID* ObjectMapClsid() {
  static_assert(C::KxDescription::kCreatable, "a noncreatable class has no object-map row");
  return C::KxDescription::kClsid;
}

}  // namespace kx_com_detail

// The ISupportErrorInfo part of class T: S_OK for the interfaces its description and levels list.
template <class T>
class KxSupportErrorInfoOf : public ISupportErrorInfo {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return T::KxSupportsErrorInfo(iid) ? S_OK : S_FALSE; }
};

// The parts every described class and level shares: map, error-information answer, registrar.
#define KX_DESCRIBED_COM_PARTS_(Self, Description, ...)                                                    \
 public:                                                                                                  \
  typedef Self _ComMapClass;                                                                              \
  typedef __VA_ARGS__ KxLowerLevel;                                                                       \
  typedef typename kx_com_detail::AlongMap<typename Description::Map, KxLowerLevel>::type KxChainMap;     \
  static bool KxSupportsErrorInfo(REFIID iid_) {                                                          \
    return kx_com_detail::SupportsErrorInfo<Description, KxLowerLevel>(iid_);                             \
  }                                                                                                       \
  static const KxComMapEntry* _GetEntries() {                                                             \
    return kx_com_detail::DescribedMap<Self, typename Description::Map,                                   \
                                       typename kx_com_detail::HandEntries<Self>::type, KxLowerLevel>::Get(); \
  }                                                                                                       \
  HRESULT _InternalQueryInterface(REFIID iid_, void** out_) {                                             \
    return kx_com_detail::QueryMap(static_cast<void*>(this), _GetEntries(), iid_, out_);                  \
  }                                                                                                       \
  IUnknown* _KxIdentity() {                                                                               \
    return _GetEntries()[0].identity ? _GetEntries()[0].identity(static_cast<void*>(this)) : nullptr;     \
  }                                                                                                       \
  IUnknown* GetUnknown() { return _KxIdentity(); }                                                        \
  virtual ULONG AddRef() = 0;                                                                             \
  virtual ULONG Release() = 0;                                                                            \
  virtual HRESULT QueryInterface(REFIID, void**) = 0;                                                     \
                                                                                                          \
 private:                                                                                                 \
  [[no_unique_address]] kx_com_detail::LateBoundRegistrar<Self, typename Description::LateBound>          \
      kx_late_bound_{this};                                                                               \
                                                                                                          \
 public:

// Class C made from the generated description of coclass Coclass (KxClass_<Coclass>): besides
// the shared parts, its class id, registration, aggregation rule, class factory (ordinary or
// singleton) and `KxDescription`.
#define KX_COCLASS(C, Coclass) KX_COCLASS_DESCRIBED_(C, KxClass_##Coclass, void)
// The same for a class on a template level (the last argument, which may hold commas).
#define KX_COCLASS_ON(C, Coclass, ...) KX_COCLASS_DESCRIBED_(C, KxClass_##Coclass, __VA_ARGS__)

#define KX_COCLASS_DESCRIBED_(C, Description, ...) \
  KX_COCLASS_PARTS_(C, C, Description, typename kx_com_detail::HandEntries<C>::type, __VA_ARGS__)

// What a described class gets: Self is the top level of class C's chain (C itself, or the
// generated skeleton C derives from, kx/com/coclass_skeleton.h), Hand the entries C adds by hand.
#define KX_COCLASS_PARTS_(Self, C, Description, Hand, ...)                                               \
 public:                                                                                                \
  typedef Description KxDescription;                                                                    \
  typedef kx_com_detail::OnLevel<Description, __VA_ARGS__> KxOwnDescription;                            \
  static const CLSID& GetObjectCLSID() {                                                                \
    static_assert(kx_com_detail::ErrorInfoOf<typename KxDescription::ErrorInfo>::kEmpty ||              \
                      std::is_base_of_v<ISupportErrorInfo, C>,                                          \
                  "an error-information list needs an ISupportErrorInfo part (KxSupportErrorInfoOf)");  \
    static_assert(kx_com_detail::ListsLevel<KxDescription, Hand, __VA_ARGS__>());                       \
    return KxDescription::Clsid();                                                                      \
  }                                                                                                     \
  static const KxClassRegistration* KxRegistration() { return KxDescription::Registration(); }          \
  typedef typename kx_com_detail::CreatorOf<C, KxDescription::kAggregatable>::type _CreatorClass;       \
  typedef typename kx_com_detail::FactoryOf<C, kx_com_detail::IsSingleton<KxDescription>()>::type        \
      _ClassFactoryCreatorClass;                                                                        \
  KX_DESCRIBED_COM_PARTS_(Self, KxOwnDescription, __VA_ARGS__)

// A template level described by hand: the root of a chain, or a level on `Lower`, or a level
// whose map replaces those of the levels below while they still register their interfaces.
#define KX_COM_LEVEL(Level, Description) \
  KX_DESCRIBED_COM_PARTS_(Level, Description, void) KX_CHAIN_LATE_BOUND_(Description, void)
#define KX_COM_LEVEL_ON(Level, Description, ...) \
  KX_DESCRIBED_COM_PARTS_(Level, Description, __VA_ARGS__) KX_CHAIN_LATE_BOUND_(Description, __VA_ARGS__)
#define KX_COM_LEVEL_REPLACING(Level, Description, ...) \
  KX_DESCRIBED_COM_PARTS_(Level, Description, void) KX_CHAIN_LATE_BOUND_(Description, __VA_ARGS__)
// The interfaces registered for late binding from a level down (its lower levels' first).
#define KX_CHAIN_LATE_BOUND_(Description, ...) \
  typedef typename kx_com_detail::AlongLateBound<typename Description::LateBound, __VA_ARGS__>::type KxChainLateBound;

// The object-map row of a described, creatable class: class id, factory, creator, registration.
#define KX_OBJECT_ENTRY(C)                                                                             \
  {kx_com_detail::ObjectMapClsid<C>(), &C::_ClassFactoryCreatorClass::CreateInstance,                  \
   &C::_CreatorClass::CreateInstance, &C::KxRegistration},
