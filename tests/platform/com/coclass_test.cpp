// The class templates that turn a description into a COM class (kx/com/coclass.h), with
// descriptions written by hand and a primary dispatch part that records its registrations: the
// registration order along a chain, hand-written entries, "every id" error information, the
// IDispatch of a class without a router, and the object-map row.
#include <gtest/gtest.h>

#include <vector>

#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/module.h"
#include "idlgen/not_implemented.h"
#include "test_interfaces.h"

// Dual interfaces declared by hand; their IDispatch members are never called here.
#define KX_TEST_DUAL(Name, a, b)                                                               \
  inline constexpr IID IID_##Name = {0x6a1f0100 + a, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x30, 0, 0, 0, 0, b}}; \
  struct Name : public IDispatch {                                                             \
    virtual HRESULT Get##Name(LONG* value) = 0;                                                \
  };                                                                                           \
  KX_DECLARE_IID(Name, IID_##Name)
KX_TEST_DUAL(IPartA, 1, 1)
KX_TEST_DUAL(IPartB, 2, 2)
KX_TEST_DUAL(IPartC, 3, 3)
KX_TEST_DUAL(IPartD, 4, 4)

namespace {

// A dual part none of whose IDispatch members is called.
template <class I>
using DualPart = KxNotImplemented<IDispatch, I>;

// A primary dispatch part that only records what the levels register, in order.
class RecordingDispatch : public DualPart<IDispatch> {
 public:
  typedef RecordingDispatch KxPrimaryDispatchPart;
  void AddInterface(IDispatch* entry) { registered.push_back(entry); }
  std::vector<IDispatch*> registered;
};

struct RootDescription {
  typedef KxMapEntries<KxMapEntry<IPartA>, KxMapDispatch<>, KxMapEntry<IKxTestB>> Map;
  typedef KxLateBound<IPartA> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds, IPartA> ErrorInfo;
};

template <class T>
class CRoot : public RecordingDispatch,
              public DualPart<IPartA>,
              public IKxTestB,
              public CComObjectRootEx<CComSingleThreadModel> {
  KX_COM_LEVEL(CRoot, RootDescription)
  HRESULT GetIPartA(LONG* v) override { return *v = 1, S_OK; }
  HRESULT GetB(LONG* v) override { return *v = 2, S_OK; }
};

struct UpperDescription {
  typedef KxMapEntries<KxMapEntry<IPartB>> Map;
  typedef KxLateBound<IPartB> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds, IPartB> ErrorInfo;
};

template <class T>
class CUpper : public CRoot<T>, public DualPart<IPartB> {
  KX_COM_LEVEL_ON(CUpper, UpperDescription, CRoot<T>)
  HRESULT GetIPartB(LONG* v) override { return *v = 3, S_OK; }
};

inline constexpr CLSID CLSID_OnChain = {0x6a1f0200, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x40, 0, 0, 0, 0, 1}};
struct KxClass_OnChain {
  static constexpr const char16_t* kName = u"OnChain";
  static constexpr const CLSID* kClsid = &CLSID_OnChain;
  static const CLSID& Clsid() { return CLSID_OnChain; }
  static const IID& DefaultInterface() { return IID_IPartC; }
  static constexpr const char16_t* kProgId = u"KxTest.OnChain.1";
  static constexpr KxClassRegistration kRegistration = {u"OnChain Class", u"KxTest.OnChain.1", nullptr, nullptr, false};
  static const KxClassRegistration* Registration() { return &kRegistration; }
  static constexpr bool kCreatable = true;
  static constexpr bool kAggregatable = false;
  // The levels' interfaces listed too (IKxTestB is named by the class's hand entries).
  typedef KxMapEntries<KxMapEntry<IPartC>, KxMapEntry<ISupportErrorInfo>, KxMapEntry<IPartA>, KxMapDispatch<>,
                       KxMapEntry<IPartB>>
      Map;
  typedef KxLateBound<IPartC, IPartD, IPartA, IPartB> LateBound;  // IPartD: late-bound only
  typedef KxErrorInfoList<KxErrorInfoMode::kAll> ErrorInfo;
};

class COnChain : public CUpper<COnChain>,
                 public DualPart<IPartC>,
                 public DualPart<IPartD>,
                 public KxSupportErrorInfoOf<COnChain>,
                 public CComCoClass<COnChain> {
  KX_COCLASS_ON(COnChain, OnChain, CUpper<COnChain>)
  // The root level answers IKxTestB; this class refuses it by hand.
  typedef KxMapEntries<KxMapRefused<IKxTestB>> KxHandEntries;
  HRESULT GetIPartC(LONG* v) override { return *v = 4, S_OK; }
  HRESULT GetIPartD(LONG* v) override { return *v = 5, S_OK; }
};

// One dual interface and no router: IDispatch is that interface's part.
inline constexpr CLSID CLSID_Single = {0x6a1f0200, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x40, 0, 0, 0, 0, 2}};
struct KxClass_Single {
  static constexpr const char16_t* kName = u"Single";
  static constexpr const CLSID* kClsid = &CLSID_Single;
  static const CLSID& Clsid() { return CLSID_Single; }
  static const IID& DefaultInterface() { return IID_IPartA; }
  static constexpr const char16_t* kProgId = nullptr;
  static const KxClassRegistration* Registration() { return nullptr; }
  static constexpr bool kCreatable = true;
  static constexpr bool kAggregatable = true;
  typedef KxMapEntries<KxMapDispatch<IPartA>, KxMapEntry<IPartA>> Map;
  typedef KxLateBound<IPartA> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

class CSingle : public DualPart<IPartA>, public CComObjectRootEx<CComSingleThreadModel>, public CComCoClass<CSingle> {
  KX_COCLASS(CSingle, Single)
  HRESULT GetIPartA(LONG* v) override { return *v = 6, S_OK; }
};

BEGIN_OBJECT_MAP(kMap)
  KX_OBJECT_ENTRY(COnChain)
  KX_OBJECT_ENTRY(CSingle)
END_OBJECT_MAP()

template <class C>
CComPtr<IUnknown> Make() {
  CComPtr<IUnknown> object;
  EXPECT_EQ(C::_CreatorClass::CreateInstance(nullptr, KxIidOf<IUnknown>(), reinterpret_cast<void**>(&object)), S_OK);
  return object;
}

TEST(Coclass, EachLevelRegistersAfterTheLevelBelowAndTheClassLast) {
  CComObject<COnChain>* made = nullptr;
  ASSERT_EQ(CComObject<COnChain>::CreateInstance(&made), S_OK);
  CComPtr<IUnknown> hold(made->GetUnknown());
  const std::vector<IDispatch*> expected = {
      static_cast<IDispatch*>(static_cast<IPartA*>(made)), static_cast<IDispatch*>(static_cast<IPartB*>(made)),
      static_cast<IDispatch*>(static_cast<IPartC*>(made)), static_cast<IDispatch*>(static_cast<IPartD*>(made))};
  EXPECT_EQ(made->registered, expected);
}

TEST(Coclass, OwnEntriesThenHandEntriesThenTheLevelsBelow) {
  CComPtr<IUnknown> object = Make<COnChain>();
  struct Case {
    IID iid;
    HRESULT answer;
  } cases[] = {
      {IID_IPartC, S_OK},     {IID_ISupportErrorInfo, S_OK}, {IID_IPartB, S_OK},
      {IID_IPartA, S_OK},     {IID_IDispatch, S_OK},         {IID_IKxTestB, E_NOINTERFACE},  // refused by hand
      {IID_IPartD, E_NOINTERFACE},                                                           // late-bound only
  };
  for (const Case& c : cases) {
    CComPtr<IUnknown> out;
    EXPECT_EQ(object->QueryInterface(c.iid, reinterpret_cast<void**>(&out)), c.answer);
    if (c.answer != S_OK) continue;
    CComPtr<IUnknown> identity;
    ASSERT_EQ(out->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.p, object.p);
  }
  // The level alone still answers what the class refuses.
  EXPECT_EQ(CRoot<COnChain>::_GetEntries()[2].iid, IID_IKxTestB);
}

TEST(Coclass, EveryIdCarriesErrorInformationWhenTheClassSaysSo) {
  CComPtr<IUnknown> object = Make<COnChain>();
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(object->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&support)), S_OK);
  for (const IID& iid : {IID_IPartA, IID_IKxTestMissing, GUID_NULL}) EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_OK);
  // The levels alone answer their union.
  EXPECT_TRUE(CUpper<COnChain>::KxSupportsErrorInfo(IID_IPartA));
  EXPECT_TRUE(CUpper<COnChain>::KxSupportsErrorInfo(IID_IPartB));
  EXPECT_FALSE(CUpper<COnChain>::KxSupportsErrorInfo(IID_IPartC));
}

TEST(Coclass, WithoutARouterIDispatchIsTheSingleLateBoundPart) {
  CComObject<CSingle>* made = nullptr;
  ASSERT_EQ(CComObject<CSingle>::CreateInstance(&made), S_OK);
  CComPtr<IUnknown> hold(made->GetUnknown());
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(hold->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  EXPECT_EQ(dispatch.p, static_cast<IDispatch*>(static_cast<IPartA*>(made)));
  EXPECT_EQ(hold.p, static_cast<IUnknown*>(dispatch.p));  // the first entry is the identity
}

TEST(Coclass, ObjectMapRowComesFromTheDescription) {
  EXPECT_EQ(kMap[0].pclsid, &CLSID_OnChain);
  EXPECT_EQ(kMap[0].pfnGetRegistration(), &KxClass_OnChain::kRegistration);
  EXPECT_EQ(kMap[1].pclsid, &CLSID_Single);
  EXPECT_EQ(kMap[1].pfnGetRegistration(), nullptr);
  EXPECT_EQ(COnChain::GetObjectCLSID(), CLSID_OnChain);
  // Aggregation: refused by OnChain's description, allowed by Single's.
  CComPtr<IUnknown> outer = Make<CSingle>();
  void* inner = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(kMap[0].pfnCreateInstance(outer.p, KxIidOf<IUnknown>(), &inner), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(inner, nullptr);
  ASSERT_EQ(kMap[1].pfnCreateInstance(outer.p, KxIidOf<IUnknown>(), &inner), S_OK);
  static_cast<IUnknown*>(inner)->Release();
  void* plain = nullptr;
  ASSERT_EQ(kMap[0].pfnCreateInstance(nullptr, IID_IPartC, &plain), S_OK);
  static_cast<IUnknown*>(plain)->Release();
}

// An object that answers IKxTestA and IKxTestC: the aggregated object and the extension below.
class CInner : public IKxTestA, public IKxTestC, public CComObjectRootEx<CComSingleThreadModel> {
 public:
  BEGIN_COM_MAP(CInner)
    COM_INTERFACE_ENTRY(IKxTestA)
    COM_INTERFACE_ENTRY(IKxTestC)
  END_COM_MAP()
  HRESULT GetA(LONG* v) override { return *v = 7, S_OK; }
  HRESULT GetC(LONG* v) override { return *v = 8, S_OK; }
};

// Holds the aggregated object once it is made (as FinalConstruct would).
class AggregatePart {
 public:
  IUnknown* KxAggregated(const IKxTestA*) { return inner; }
  CComPtr<IUnknown> inner;
};

// Asks its objects in order: the blind last entry of an extensible class.
class BlindPart {
 public:
  HRESULT KxBlindQuery(REFIID iid, void** out) {
    for (IUnknown* object : objects)
      if (SUCCEEDED(object->QueryInterface(iid, out))) return S_OK;
    *out = nullptr;
    return S_FALSE;
  }
  std::vector<CComPtr<IUnknown>> objects;
};

struct AggregatingDescription {
  typedef KxMapEntries<KxMapEntry<IPartA>, KxMapAggregate<IKxTestA, AggregatePart>, KxMapBlind<BlindPart>> Map;
  typedef KxLateBound<IPartA> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

template <class T>
class CAggregating : public DualPart<IPartA>,
                     public AggregatePart,
                     public BlindPart,
                     public CComObjectRootEx<CComSingleThreadModel> {
  KX_COM_LEVEL(CAggregating, AggregatingDescription)
  HRESULT GetIPartA(LONG* v) override { return *v = 9, S_OK; }
};

class CAggregatingObject : public CAggregating<CAggregatingObject> {};

CComPtr<IUnknown> MakeInner() {
  CComObject<CInner>* inner = nullptr;
  EXPECT_EQ(CComObject<CInner>::CreateInstance(&inner), S_OK);
  return CComPtr<IUnknown>(inner->GetUnknown());
}

TEST(Coclass, AggregateAndBlindEntriesAnswerThroughTheirParts) {
  CComObject<CAggregatingObject>* made = nullptr;
  ASSERT_EQ(CComObject<CAggregatingObject>::CreateInstance(&made), S_OK);
  CComPtr<IUnknown> hold(made->GetUnknown());
  auto ask = [&](const IID& iid) {
    CComPtr<IUnknown> out;
    HRESULT hr = hold->QueryInterface(iid, reinterpret_cast<void**>(&out));
    EXPECT_EQ(SUCCEEDED(hr), out != nullptr);
    return hr;
  };
  // Nothing aggregated, no extension: both entries pass the request on, and it ends unanswered.
  EXPECT_EQ(ask(IID_IKxTestA), E_NOINTERFACE);
  EXPECT_EQ(ask(IID_IKxTestC), E_NOINTERFACE);
  made->inner = MakeInner();
  made->objects.push_back(MakeInner());
  CComPtr<IKxTestA> a;
  ASSERT_EQ(hold->QueryInterface(IID_IKxTestA, reinterpret_cast<void**>(&a)), S_OK);
  EXPECT_TRUE(a.IsEqualObject(made->inner));
  // The aggregate entry answers its one id only; the blind entry answers any id an object has.
  CComPtr<IKxTestC> c;
  ASSERT_EQ(hold->QueryInterface(IID_IKxTestC, reinterpret_cast<void**>(&c)), S_OK);
  EXPECT_TRUE(c.IsEqualObject(made->objects[0]));
  EXPECT_EQ(ask(IID_IKxTestMissing), E_NOINTERFACE);
  EXPECT_EQ(ask(IID_IPartA), S_OK);
}

}  // namespace
