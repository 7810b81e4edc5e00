// A class on a template level whose description lists the level's interfaces too: the class keeps
// of its map and late-bound list what the level does not answer or register, in its own order
// (kx/com/level_lists.h), and the check accepts only a description that lists the level's.
#include <gtest/gtest.h>

#include <vector>

#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "idlgen/not_implemented.h"
#include "test_interfaces.h"

namespace level_lists_test {

inline constexpr IID IID_ILateOne = {0x6a1f0300, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x50, 0, 0, 0, 0, 1}};
inline constexpr IID IID_ILateTwo = {0x6a1f0301, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x50, 0, 0, 0, 0, 2}};
struct ILateOne : public IDispatch {};
struct ILateTwo : public IDispatch {};
struct IInternalOnly : public IUnknown {
  static constexpr bool kKxOutsideTypeLibrary = true;
};

}  // namespace level_lists_test
KX_DECLARE_IID(level_lists_test::ILateOne, level_lists_test::IID_ILateOne)
KX_DECLARE_IID(level_lists_test::ILateTwo, level_lists_test::IID_ILateTwo)

namespace level_lists_test {

using kx_com_detail::ListsChain;
using kx_com_detail::OwnLateBound;
using kx_com_detail::OwnMap;

// ---- the lists, as types ----

typedef KxMapEntries<KxMapEntry<IKxTestA>, KxMapDispatch<>, KxMapRefused<IKxTestC>, KxMapEntry<IInternalOnly>,
                     KxMapBlind<IKxTestMissing>>
    FakeChainMap;
typedef KxLateBound<ILateOne> FakeChainLateBound;

// Entries the chain answers go, in any position; a refusal stays, also of an interface the chain
// answers; entries of other interfaces keep their order; a refusal in the chain answers nothing.
static_assert(std::is_same_v<OwnMap<KxMapEntries<KxMapEntry<IKxTestB>, KxMapVia<IKxTestA, IKxTestB>,
                                                 KxMapRefused<IKxTestA>, KxMapEntry<IKxTestC>, KxMapDispatch<ILateTwo>,
                                                 KxMapAggregate<IKxTestMissing, IKxTestB>>,
                                    FakeChainMap>::type,
                             KxMapEntries<KxMapEntry<IKxTestB>, KxMapRefused<IKxTestA>, KxMapEntry<IKxTestC>,
                                          KxMapAggregate<IKxTestMissing, IKxTestB>>>);
static_assert(std::is_same_v<OwnMap<KxMapEntries<>, FakeChainMap>::type, KxMapEntries<>>);
// A class's blind entry stays where it is, although the chain has a blind entry of its own.
static_assert(std::is_same_v<OwnMap<KxMapEntries<KxMapEntry<IKxTestB>, KxMapBlind<IKxTestC>, KxMapEntry<IKxTestA>,
                                                 KxMapRefused<IKxTestC>>,
                                    FakeChainMap>::type,
                             KxMapEntries<KxMapEntry<IKxTestB>, KxMapBlind<IKxTestC>, KxMapRefused<IKxTestC>>>);
static_assert(std::is_same_v<OwnLateBound<KxLateBound<ILateTwo, ILateOne>, FakeChainLateBound>::type,
                             KxLateBound<ILateTwo>>);
static_assert(std::is_same_v<OwnLateBound<KxLateBound<ILateOne>, KxLateBound<>>::type, KxLateBound<ILateOne>>);

// What a description must list of the chain: the answered interfaces (a refusal and an interface
// outside the type library need no line), the registered ones late-bound.
struct ListsAll {
  typedef KxMapEntries<KxMapEntry<IKxTestA>, KxMapDispatch<>> Map;
  typedef KxLateBound<ILateOne> LateBound;
};
static_assert(ListsChain<ListsAll, ListsAll::Map, FakeChainMap, FakeChainLateBound>::value);

// ---- a class on a fake chain ----

template <class I>
using FakePart = KxNotImplemented<IDispatch, I>;

class FakeRouter : public FakePart<IDispatch> {
 public:
  typedef FakeRouter KxPrimaryDispatchPart;
  void AddInterface(IDispatch* entry) { registered.push_back(entry); }
  std::vector<IDispatch*> registered;
};

struct FakeLowerDescription {
  typedef KxMapEntries<KxMapEntry<IKxTestA>, KxMapDispatch<>> Map;
  typedef KxLateBound<ILateOne> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

template <class T>
class CFakeLower : public FakeRouter,
                   public IKxTestA,
                   public FakePart<ILateOne>,
                   public CComObjectRootEx<CComSingleThreadModel> {
  KX_COM_LEVEL(CFakeLower, FakeLowerDescription)
  HRESULT GetA(LONG* v) override { return *v = 1, S_OK; }
};

struct FakeUpperDescription {
  typedef KxMapEntries<KxMapEntry<IKxTestB>> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

// Its map replaces the lower level's, whose registrations stay.
template <class T>
class CFakeReplacing : public CFakeLower<T>, public IKxTestB {
  KX_COM_LEVEL_REPLACING(CFakeReplacing, FakeUpperDescription, CFakeLower<T>)
  HRESULT GetB(LONG* v) override { return *v = 2, S_OK; }
};

inline constexpr CLSID CLSID_FakeListing = {0x6a1f0400, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x50, 0, 0, 0, 0, 3}};
// As the generator writes a coclass that lists its level's interfaces among its own.
struct KxClass_FakeListing {
  static constexpr const char16_t* kName = u"FakeListing";
  static constexpr const CLSID* kClsid = &CLSID_FakeListing;
  static const CLSID& Clsid() { return CLSID_FakeListing; }
  static const IID& DefaultInterface() { return IID_ILateTwo; }
  static constexpr const char16_t* kProgId = nullptr;
  static const KxClassRegistration* Registration() { return nullptr; }
  static constexpr bool kCreatable = false;
  static constexpr bool kAggregatable = false;
  typedef KxMapEntries<KxMapEntry<IKxTestB>, KxMapEntry<ILateTwo>, KxMapEntry<IKxTestC>> Map;
  typedef KxLateBound<ILateOne, ILateTwo> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

class CFakeListing : public CFakeReplacing<CFakeListing>,
                     public FakePart<ILateTwo>,
                     public IKxTestC,
                     public CComCoClass<CFakeListing> {
  KX_COCLASS_ON(CFakeListing, FakeListing, CFakeReplacing<CFakeListing>)
  HRESULT GetC(LONG* v) override { return *v = 3, S_OK; }
};

static_assert(std::is_same_v<CFakeListing::KxOwnDescription::Map, KxMapEntries<KxMapEntry<ILateTwo>, KxMapEntry<IKxTestC>>>);
static_assert(std::is_same_v<CFakeListing::KxOwnDescription::LateBound, KxLateBound<ILateTwo>>);
// The replacing level answers only its own map but registers what the level below it registers.
static_assert(std::is_same_v<CFakeReplacing<CFakeListing>::KxChainMap, FakeUpperDescription::Map>);
static_assert(std::is_same_v<CFakeReplacing<CFakeListing>::KxChainLateBound, KxLateBound<ILateOne>>);

TEST(LevelLists, ClassOnALevelAnswersItsOwnEntriesThenTheLevelsAndRegistersEachOnce) {
  CComObject<CFakeListing>* made = nullptr;
  ASSERT_EQ(CComObject<CFakeListing>::CreateInstance(&made), S_OK);
  CComPtr<IUnknown> hold(made->GetUnknown());
  // Own entries (less the level's IKxTestB), the chain entry, the end.
  const KxComMapEntry* entries = CFakeListing::_GetEntries();
  EXPECT_EQ(entries[0].iid, IID_ILateTwo);
  EXPECT_EQ(entries[1].iid, IID_IKxTestC);
  EXPECT_TRUE(entries[2].any);
  EXPECT_EQ(entries[3].query, nullptr);
  // The identity is the first own entry's part; IKxTestB comes from the level.
  EXPECT_EQ(hold.p, static_cast<IUnknown*>(static_cast<ILateTwo*>(made)));
  CComPtr<IKxTestB> b;
  ASSERT_EQ(hold->QueryInterface(IID_IKxTestB, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(b.p, static_cast<IKxTestB*>(made));
  CComPtr<IKxTestA> a;  // the replaced level's map is not asked
  EXPECT_EQ(hold->QueryInterface(IID_IKxTestA, reinterpret_cast<void**>(&a)), E_NOINTERFACE);
  // ILateOne registered once, by its level, before the class's ILateTwo.
  const std::vector<IDispatch*> expected = {static_cast<IDispatch*>(static_cast<ILateOne*>(made)),
                                            static_cast<IDispatch*>(static_cast<ILateTwo*>(made))};
  EXPECT_EQ(made->registered, expected);
}

}  // namespace level_lists_test
