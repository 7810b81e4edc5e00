// Object wrappers and interface maps: identity, order and chaining, aggregation, creation
// failures, class factories, singletons and the module lock.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kx/com/comptr.h"
#include "kx/com/module.h"
#include "test_interfaces.h"

namespace {

// Defines small COM classes, each with its own interface map or creation behaviour, and drives
// them through creators, class factories and the module's object map. Each getter that is called
// writes a number of its own, so a value read through an interface shows which class answered,
// while pointer comparisons show which part of an object serves as its identity. Global counters
// record final releases, destroyed inner objects and creation attempts, and the tests share them
// and the one module. The fixture therefore notes the module's lock count before each test and
// expects the same count afterwards.
inline constexpr CLSID CLSID_KxTestThing = {0x6a1f1001, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x30, 0, 0, 0, 0, 1}};
inline constexpr CLSID CLSID_KxTestSolo = {0x6a1f1002, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x30, 0, 0, 0, 0, 2}};
inline constexpr CLSID CLSID_KxTestSingleton = {0x6a1f1003, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x30, 0, 0, 0, 0, 3}};
inline constexpr CLSID CLSID_KxTestBrokenSingleton = {0x6a1f1004, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x30, 0, 0, 0, 0, 4}};
inline constexpr CLSID CLSID_KxTestInner = {0x6a1f1005, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x30, 0, 0, 0, 0, 5}};

// The first three counters only grow, so a test saves the value it starts from and checks the
// difference.
int g_final_releases = 0;
int g_inner_destroyed = 0;
int g_broken_attempts = 0;
// S_FALSE makes the function entry of CThing pass the query on. A test that sets another value
// must put this one back, because other tests reach IKxTestB of CThing through the chain behind
// that entry.
HRESULT g_func_entry_answer = S_FALSE;
int g_func_entry_calls = 0;

// A base level with its own map, chained by the classes built on it.
class CBaseLevel : public IKxTestB, public IKxTestC, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CBaseLevel)
    COM_INTERFACE_ENTRY(IKxTestB)
    COM_INTERFACE_ENTRY(IKxTestC)
  END_COM_MAP()
  HRESULT GetB(LONG* v) override {
    *v = 2;
    return S_OK;
  }
  HRESULT GetC(LONG* v) override {
    *v = 3;
    return S_OK;
  }
};

// IKxTestB can be answered in two places here: the function entry is asked first, and the chained
// CBaseLevel only if that entry passes. IKxTestC comes from the chain alone.
class CThing : public IKxTestA, public CBaseLevel, public CComCoClass<CThing, &CLSID_KxTestThing> {
 public:
  BEGIN_COM_MAP(CThing)
    COM_INTERFACE_ENTRY(IKxTestA)
    COM_INTERFACE_ENTRY_FUNC(IID_IKxTestB, 7, AskTestFunc)
    COM_INTERFACE_ENTRY_CHAIN(CBaseLevel)
  END_COM_MAP()
  HRESULT GetA(LONG* v) override {
    *v = 1;
    return S_OK;
  }
  void FinalRelease() { ++g_final_releases; }
  // The 7 given in the map entry must arrive as dw. The out pointer is nulled whatever the answer,
  // so a failure returned from here leaves the caller with null.
  static HRESULT AskTestFunc(void*, REFIID, void** out, DWORD_PTR dw) {
    ++g_func_entry_calls;
    EXPECT_EQ(dw, 7u);
    *out = nullptr;
    return g_func_entry_answer;
  }
};

// Refuses IKxTestC ahead of the base level that would answer it.
class CHiding : public IKxTestA, public CBaseLevel {
 public:
  BEGIN_COM_MAP(CHiding)
    COM_INTERFACE_ENTRY(IKxTestA)
    COM_INTERFACE_ENTRY_NOINTERFACE(IKxTestC)
    COM_INTERFACE_ENTRY_CHAIN(CBaseLevel)
  END_COM_MAP()
  HRESULT GetA(LONG* v) override {
    *v = 10;
    return S_OK;
  }
};

// Its map starts with the chain: its identity is the base level's first interface.
class CChainFirst : public CBaseLevel, public IKxTestA {
 public:
  BEGIN_COM_MAP(CChainFirst)
    COM_INTERFACE_ENTRY_CHAIN(CBaseLevel)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  HRESULT GetA(LONG* v) override {
    *v = 11;
    return S_OK;
  }
};

class CSingleThreaded : public IKxTestA, public CComObjectRootEx<CComSingleThreadModel> {
 public:
  BEGIN_COM_MAP(CSingleThreaded)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  HRESULT GetA(LONG* v) override {
    *v = 12;
    return S_OK;
  }
};

// Aggregatable (the default of CComCoClass).
class CInner : public IKxTestB, public CComObjectRootEx<CComMultiThreadModel>, public CComCoClass<CInner, &CLSID_KxTestInner> {
 public:
  BEGIN_COM_MAP(CInner)
    COM_INTERFACE_ENTRY(IKxTestB)
  END_COM_MAP()
  ~CInner() { ++g_inner_destroyed; }
  HRESULT GetB(LONG* v) override {
    *v = 20;
    return S_OK;
  }
};

// Aggregates a CInner for IKxTestB, and blindly offers every other id to a second one.
class COuter : public IKxTestA, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // The order matters: the blind entry comes last because it takes any id. Both aggregated objects
  // are CInner and could answer IKxTestB, and the named entry ahead of the blind one settles that
  // inner_ does.
  BEGIN_COM_MAP(COuter)
    COM_INTERFACE_ENTRY(IKxTestA)
    COM_INTERFACE_ENTRY_AGGREGATE(IID_IKxTestB, inner_)
    COM_INTERFACE_ENTRY_AGGREGATE(IID_IKxTestC, absent_)
    COM_INTERFACE_ENTRY_AGGREGATE_BLIND(blind_)
  END_COM_MAP()
  DECLARE_PROTECT_FINAL_CONSTRUCT()

  HRESULT FinalConstruct() {
    // Passing the outer unknown makes the new object delegate to this one. An aggregated object
    // must be asked for IUnknown at creation, which yields its non-delegating unknown, the only
    // pointer that controls the inner object's own lifetime. The inner object may touch the outer
    // count meanwhile, hence the protection declared above.
    HRESULT hr = CInner::_CreatorClass::CreateInstance(GetUnknown(), IID_IUnknown, reinterpret_cast<void**>(&inner_));
    // Stopping here leaves blind_ null, which the check in FinalRelease allows for.
    if (FAILED(hr)) return hr;
    return CInner::_CreatorClass::CreateInstance(GetUnknown(), IID_IUnknown, reinterpret_cast<void**>(&blind_));
  }
  void FinalRelease() {
    // These are non-delegating unknowns, so the calls drop the inner objects' own counts and do
    // not touch the count of the outer object, which is already going away.
    if (inner_) inner_->Release();
    if (blind_) blind_->Release();
  }
  HRESULT GetA(LONG* v) override {
    *v = 21;
    return S_OK;
  }

  IUnknown* inner_ = nullptr;
  // Stays null throughout, so the IKxTestC entry has no object to ask.
  IUnknown* absent_ = nullptr;
  IUnknown* blind_ = nullptr;
};

class CSolo : public IKxTestA, public CComObjectRootEx<CComMultiThreadModel>, public CComCoClass<CSolo, &CLSID_KxTestSolo> {
 public:
  // Makes _CreatorClass answer CLASS_E_NOAGGREGATION when it is given an outer object.
  DECLARE_NOT_AGGREGATABLE(CSolo)
  BEGIN_COM_MAP(CSolo)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  HRESULT GetA(LONG* v) override {
    *v = 30;
    return S_OK;
  }
};

// The constructor succeeds and only FinalConstruct fails, so the creator has a complete object in
// hand that it must delete.
class CFailing : public IKxTestA, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CFailing)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  HRESULT FinalConstruct() { return E_ACCESSDENIED; }
  HRESULT GetA(LONG*) override { return E_UNEXPECTED; }
};

// Fails earlier than CFailing: the exception leaves the constructor, so there is never an object
// to call FinalConstruct on.
class CThrowing : public IKxTestA, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  CThrowing() { throw std::runtime_error("construction fails"); }
  BEGIN_COM_MAP(CThrowing)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  HRESULT GetA(LONG*) override { return E_UNEXPECTED; }
};

class CSingleton : public IKxTestA, public CComObjectRootEx<CComMultiThreadModel>, public CComCoClass<CSingleton, &CLSID_KxTestSingleton> {
 public:
  DECLARE_CLASSFACTORY_SINGLETON(CSingleton)
  BEGIN_COM_MAP(CSingleton)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  HRESULT GetA(LONG* v) override {
    *v = 40;
    return S_OK;
  }
};

class CBrokenSingleton : public IKxTestA,
                         public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CBrokenSingleton, &CLSID_KxTestBrokenSingleton> {
 public:
  DECLARE_CLASSFACTORY_SINGLETON(CBrokenSingleton)
  BEGIN_COM_MAP(CBrokenSingleton)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  HRESULT FinalConstruct() {
    // Counting the attempts lets a test tell a remembered failure from one that is produced again
    // on each call.
    ++g_broken_attempts;
    return E_FAIL;
  }
  HRESULT GetA(LONG*) override { return E_UNEXPECTED; }
};

// CInner has a CLSID but no entry here, so the module cannot supply a factory for it; the class
// factory test relies on that.
BEGIN_OBJECT_MAP(TestObjectMap)
  OBJECT_ENTRY(CLSID_KxTestThing, CThing)
  OBJECT_ENTRY(CLSID_KxTestSolo, CSolo)
  OBJECT_ENTRY(CLSID_KxTestSingleton, CSingleton)
  OBJECT_ENTRY(CLSID_KxTestBrokenSingleton, CBrokenSingleton)
END_OBJECT_MAP()

CAtlModule g_module(TestObjectMap);

// COM requires an object to answer IUnknown with the same pointer through whichever interface it
// is asked, so two results can be compared to decide whether two interfaces belong to one object.
template <class T>
CComPtr<IUnknown> Identity(T* p) {
  CComPtr<IUnknown> unk;
  EXPECT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  return unk;
}

// CreateInstance hands the object out with a count of 0, and the returned pointer takes the first
// reference. The checks are EXPECT because ASSERT needs a function returning void; after a failure
// the result is an empty pointer.
template <class T>
CComPtr<IKxTestA> NewObject() {
  CComObject<T>* raw = nullptr;
  EXPECT_EQ(CComObject<T>::CreateInstance(&raw), S_OK);
  return CComPtr<IKxTestA>(raw);
}

// Release returns the count that remains, so an object with one holder goes from 1 to 2 and back,
// and the result is 1. The caller must hold a reference: from a count of 0 the Release would
// destroy the object.
LONG CountOf(IUnknown* p) {
  p->AddRef();
  return static_cast<LONG>(p->Release());
}

class ComObjects : public testing::Test {
 protected:
  void SetUp() override {
    locks_ = g_module.GetLockCount();
    objects_ = KxLiveObjectCount();
  }
  // Runs after the locals of the test body are gone, so their locks must be released by now. The
  // factories the module keeps and the singleton kept by its factory outlive a test, and must not
  // show up in this count.
  void TearDown() override {
    EXPECT_EQ(g_module.GetLockCount(), locks_);
  }
  LONG locks_ = 0;
  LONG objects_ = 0;
};

TEST_F(ComObjects, IdentityIsTheFirstEntryThroughEveryInterface) {
  CComPtr<IKxTestA> a = NewObject<CThing>();
  CComPtr<IKxTestB> b = a.try_as<IKxTestB>();
  CComPtr<IKxTestC> c = a.try_as<IKxTestC>();
  ASSERT_TRUE(b && c);
  // CThing contains a separate IUnknown part for each of its three interfaces, so equal pointers
  // here mean that the map chose one of them, not that the addresses coincide anyway.
  CComPtr<IUnknown> ua = Identity(a.get()), ub = Identity(b.get()), uc = Identity(c.get());
  EXPECT_EQ(ua.get(), static_cast<IUnknown*>(a.get()));
  EXPECT_EQ(ua.get(), ub.get());
  EXPECT_EQ(ua.get(), uc.get());
  // The raw pointers b and c differ; the comparison has to go through the identity of each.
  EXPECT_TRUE(b.IsEqualObject(c));
  // Going round through the interfaces answers the same pointers.
  EXPECT_EQ(c.try_as<IKxTestA>().get(), a.get());
  EXPECT_EQ(a.try_as<IKxTestB>().get(), b.get());
}

TEST_F(ComObjects, ChainFirstTakesItsIdentityFromTheBaseMap) {
  CComObject<CChainFirst>* raw = nullptr;
  ASSERT_EQ(CComObject<CChainFirst>::CreateInstance(&raw), S_OK);
  CComPtr<IKxTestA> a(raw);
  CComPtr<IKxTestB> b = a.try_as<IKxTestB>();
  // IKxTestB is the first entry of the chained base map, so its part is the identity although the
  // query starts from IKxTestA.
  EXPECT_EQ(Identity(a.get()).get(), static_cast<IUnknown*>(b.get()));
  EXPECT_EQ(raw->GetUnknown(), static_cast<IUnknown*>(b.get()));
}

TEST_F(ComObjects, QueryInterfaceFailuresLeaveTheOutPointerNull) {
  CComPtr<IKxTestA> a = NewObject<CThing>();
  // A non-null start value shows that the failing call writes null itself; the address is never
  // dereferenced.
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(a->QueryInterface(IID_IKxTestMissing, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(a->QueryInterface(IID_IKxTestA, nullptr), E_POINTER);
}

TEST_F(ComObjects, OrderAndChainingDecideTheAnswer) {
  struct Case {
    HRESULT func_answer;
    HRESULT expected;
    LONG expected_b;
  } cases[] = {
      {S_FALSE, S_OK, 2},                   // the function entry goes on; the chain answers
      {E_ACCESSDENIED, E_ACCESSDENIED, 0},  // a failing entry ends the walk with its failure
  };
  // In the first case S_FALSE sends the query on to CBaseLevel, whose GetB writes 2. In the second
  // the walk ends at the function entry, b stays empty and the expected value 0 is never compared.
  for (const Case& c : cases) {
    g_func_entry_answer = c.func_answer;
    g_func_entry_calls = 0;
    CComPtr<IKxTestA> a = NewObject<CThing>();
    CComPtr<IKxTestB> b;
    EXPECT_EQ(a->QueryInterface(IID_IKxTestB, reinterpret_cast<void**>(&b)), c.expected);
    // Creating and holding the object asks nothing for IKxTestB, so the single call comes from the
    // query above.
    EXPECT_EQ(g_func_entry_calls, 1);
    if (b) {
      LONG v = 0;
      b->GetB(&v);
      EXPECT_EQ(v, c.expected_b);
    }
  }
  // Restores the default for the tests that run later in the same process.
  g_func_entry_answer = S_FALSE;

  CComPtr<IKxTestA> hiding = NewObject<CHiding>();
  EXPECT_FALSE(hiding.try_as<IKxTestC>());  // refused ahead of the base level
  EXPECT_TRUE(hiding.try_as<IKxTestB>());   // the rest of the base map still answers
}

TEST_F(ComObjects, LifetimeHoldsTheModuleLockAndRunsFinalReleaseOnce) {
  int releases = g_final_releases;
  {
    CComPtr<IKxTestA> a = NewObject<CThing>();
    EXPECT_EQ(g_module.GetLockCount(), locks_ + 1);
    EXPECT_EQ(KxLiveObjectCount(), objects_ + 1);
    EXPECT_EQ(CountOf(a), 1);
  }
  EXPECT_EQ(g_final_releases, releases + 1);
  EXPECT_EQ(KxLiveObjectCount(), objects_);

  // A double wrapper holds two module locks and still runs FinalRelease once.
  {
    CComObject<CComObject<CThing>>* twice = nullptr;
    ASSERT_EQ(CComObject<CComObject<CThing>>::CreateInstance(&twice), S_OK);
    CComPtr<IKxTestA> a(twice);
    // Each of the two wrapper layers takes a lock of its own, hence 2 for one object.
    EXPECT_EQ(g_module.GetLockCount(), locks_ + 2);
  }
  // One final release from the plain object and one from the double wrapper; a second run in the
  // inner layer would make it 3.
  EXPECT_EQ(g_final_releases, releases + 2);

  CComPtr<IKxTestA> single = NewObject<CSingleThreaded>();
  LONG v = 0;
  single->GetA(&v);
  EXPECT_EQ(v, 12);
}

TEST_F(ComObjects, FailedCreationDeletesTheObject) {
  CComObject<CFailing>* failing = reinterpret_cast<CComObject<CFailing>*>(0x1);
  EXPECT_EQ(CComObject<CFailing>::CreateInstance(&failing), E_ACCESSDENIED);
  EXPECT_EQ(failing, nullptr);
  CComObject<CThrowing>* throwing = reinterpret_cast<CComObject<CThrowing>*>(0x1);
  // The creator turns the exception into an HRESULT; it does not reach the caller.
  EXPECT_EQ(CComObject<CThrowing>::CreateInstance(&throwing), E_OUTOFMEMORY);
  EXPECT_EQ(throwing, nullptr);
  EXPECT_EQ(CComObject<CThing>::CreateInstance(nullptr), E_POINTER);
  void* out = reinterpret_cast<void*>(0x1);
  // This creator also queries for an interface, but the failure of FinalConstruct comes first and
  // is the one reported.
  EXPECT_EQ((CComCreator<CComObject<CFailing>>::CreateInstance(nullptr, IID_IKxTestA, &out)), E_ACCESSDENIED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(KxLiveObjectCount(), objects_);
}

TEST_F(ComObjects, AggregatedObjectDelegatesToTheOuterUnknown) {
  int inner_destroyed = g_inner_destroyed;
  {
    CComObject<COuter>* raw = nullptr;
    ASSERT_EQ(CComObject<COuter>::CreateInstance(&raw), S_OK);
    CComPtr<IKxTestA> outer(raw);
    CComPtr<IUnknown> outer_identity = Identity(outer.get());

    CComPtr<IKxTestB> b = outer.try_as<IKxTestB>();
    ASSERT_TRUE(b);
    LONG v = 0;
    b->GetB(&v);
    // 20 is the value of CInner, so the query went through the aggregate entry.
    EXPECT_EQ(v, 20);
    // The inner object's interfaces answer for the outer object: identity, other interfaces,
    // and reference counting.
    EXPECT_EQ(Identity(b.get()).get(), outer_identity.get());
    EXPECT_EQ(b.try_as<IKxTestA>().get(), outer.get());
    // The inner interface passes AddRef to the outer object, so a reference taken through b shows
    // in the outer count.
    LONG before = CountOf(outer);
    b->AddRef();
    EXPECT_EQ(CountOf(outer), before + 1);
    b->Release();

    // The inner (non-delegating) unknown is the aggregate's own.
    CComPtr<IUnknown> inner_identity;
    // Asking the non-delegating unknown for IUnknown must return itself; if it delegated, it would
    // return the outer identity and the outer object could no longer control the inner one.
    ASSERT_EQ(raw->inner_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&inner_identity)), S_OK);
    EXPECT_EQ(inner_identity.get(), raw->inner_);
    EXPECT_NE(inner_identity.get(), outer_identity.get());

    // An aggregate entry whose object is absent refuses; the blind entry answers the rest.
    EXPECT_FALSE(outer.try_as<IKxTestC>());
    // The blind entry does ask blind_, but a CInner knows only IKxTestB and refuses as well.
    EXPECT_FALSE(outer.try_as<IKxTestMissing>());
    // The outer object and its two CInner objects each hold one lock.
    EXPECT_EQ(g_module.GetLockCount(), locks_ + 3);
  }
  // Both inner objects are gone, which shows that FinalRelease let go of inner_ and blind_.
  EXPECT_EQ(g_inner_destroyed, inner_destroyed + 2);
  EXPECT_EQ(KxLiveObjectCount(), objects_);
}

TEST_F(ComObjects, AggregationRulesOfTheCreators) {
  CComObject<CThing>* outer_raw = nullptr;
  ASSERT_EQ(CComObject<CThing>::CreateInstance(&outer_raw), S_OK);
  CComPtr<IKxTestA> outer(outer_raw);
  void* out = reinterpret_cast<void*>(0x1);
  // IUnknown is the one interface that may be requested with an outer object, so the refusal is
  // due to the class and not to the requested id.
  EXPECT_EQ(CSolo::_CreatorClass::CreateInstance(outer.get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  // Aggregated, the inner object answers IUnknown with its own non-delegating unknown.
  CComPtr<IUnknown> inner;
  // Declared after outer, so inner is released first and never outlives the object it delegates
  // to.
  ASSERT_EQ(CInner::_CreatorClass::CreateInstance(outer.get(), IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  EXPECT_NE(inner.get(), Identity(outer.get()).get());
}

TEST_F(ComObjects, ClassFactoryCreatesAndRefusesAggregationButForIUnknown) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(g_module.GetClassObject(CLSID_KxTestThing, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IKxTestA> a;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IKxTestA, reinterpret_cast<void**>(&a)), S_OK);
  LONG v = 0;
  a->GetA(&v);
  EXPECT_EQ(v, 1);

  void* out = reinterpret_cast<void*>(0x1);
  // CThing itself can be aggregated; the call is refused because it combines an outer object with
  // an id other than IUnknown.
  EXPECT_EQ(factory->CreateInstance(a.get(), IID_IKxTestA, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IKxTestMissing, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IKxTestA, nullptr), E_POINTER);

  CComPtr<IClassFactory> solo;
  ASSERT_EQ(g_module.GetClassObject(CLSID_KxTestSolo, IID_IClassFactory, reinterpret_cast<void**>(&solo)), S_OK);
  // The id is acceptable this time, and it is CSolo that refuses.
  EXPECT_EQ(solo->CreateInstance(a.get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);

  // The factory is made once per entry.
  CComPtr<IClassFactory> again;
  ASSERT_EQ(g_module.GetClassObject(CLSID_KxTestThing, IID_IClassFactory, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(again.get(), factory.get());

  EXPECT_EQ(g_module.GetClassObject(CLSID_KxTestInner, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(ComObjects, SingletonFactoryAnswersTheSameObjectAndRefusesAggregation) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(g_module.GetClassObject(CLSID_KxTestSingleton, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IKxTestA> first, second;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IKxTestA, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IKxTestA, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(first.get(), second.get());
  void* out = reinterpret_cast<void*>(0x1);
  // Refused even for IUnknown: a shared object cannot belong to one caller's outer object.
  EXPECT_EQ(factory->CreateInstance(first.get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IKxTestA, nullptr), E_POINTER);

  // A failed first creation is the answer of every later call, without a second attempt.
  CComPtr<IClassFactory> broken;
  ASSERT_EQ(g_module.GetClassObject(CLSID_KxTestBrokenSingleton, IID_IClassFactory, reinterpret_cast<void**>(&broken)), S_OK);
  int attempts = g_broken_attempts;
  // Three calls must give the same error with one run of FinalConstruct, so the counter ends at
  // attempts + 1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(broken->CreateInstance(nullptr, IID_IKxTestA, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(g_broken_attempts, attempts + 1);  // only this test asks for the class
}

TEST_F(ComObjects, CanUnloadOnlyWhenNothingButKeptSingletonsLives) {
  // Depends on earlier tests having left no locks behind, which the fixture checks after each of
  // them.
  ASSERT_EQ(g_module.DllCanUnloadNow(), S_OK);
  {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(g_module.GetClassObject(CLSID_KxTestSingleton, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(g_module.DllCanUnloadNow(), S_FALSE);  // a client holds the factory
    CComPtr<IKxTestA> single;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IKxTestA, reinterpret_cast<void**>(&single)), S_OK);
    EXPECT_EQ(g_module.DllCanUnloadNow(), S_FALSE);
    single.Release();
    factory.Release();
  }
  // Only the factory keeps the singleton now.
  EXPECT_EQ(g_module.DllCanUnloadNow(), S_OK);

  {
    CComPtr<IKxTestA> other = NewObject<CSolo>();
    EXPECT_EQ(g_module.DllCanUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(g_module.DllCanUnloadNow(), S_OK);

  CComPtr<IClassFactory> factory;
  ASSERT_EQ(g_module.GetClassObject(CLSID_KxTestThing, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // The lock belongs to the module and not to this pointer, so it still prevents unloading after
  // the factory is released.
  factory->LockServer(TRUE);
  factory.Release();
  EXPECT_EQ(g_module.DllCanUnloadNow(), S_FALSE);
  // A newly obtained pointer can undo the lock. The variable was emptied by Release before its
  // address is passed again, so no reference is overwritten.
  ASSERT_EQ(g_module.GetClassObject(CLSID_KxTestThing, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  factory->LockServer(FALSE);
  factory.Release();
  EXPECT_EQ(g_module.DllCanUnloadNow(), S_OK);
}

}  // namespace
