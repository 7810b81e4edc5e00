// Classes made from their descriptions answer QueryInterface, late binding,
// InterfaceSupportsErrorInfo and registration from them: a creatable class with two dual
// interfaces (one reached late-bound only) checked against its generated description, and a
// class on a two-level template chain whose levels each add entries, registrations and lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/registry_text.h"
#include "described_classes.h"
#include "kx/com/comptr.h"
#include "kx/com/module.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/guid.h"
#include "kx/module_self.h"
#include "kx/registry.h"

namespace {

using kxtest::GuidText;
using kxtest::RegistryKeyExists;
using kxtest::RegistryText;

using namespace kxtest_described;

// The interface ids of a description's type lists, in their order.
template <class List>
struct Iids;
template <class... I>
struct Iids<KxLateBound<I...>> {
  static std::vector<IID> Get() { return {KxIidOf<I>()...}; }
};
template <KxErrorInfoMode M, class... I>
struct Iids<KxErrorInfoList<M, I...>> {
  static std::vector<IID> Get() { return {KxIidOf<I>()...}; }
};

// The interface ids of a map's plain entries, in map order (a chain entry ends the list).
template <class C>
std::vector<IID> MapIids() {
  std::vector<IID> out;
  for (const KxComMapEntry* e = C::_GetEntries(); e->query; ++e) {
    if (e->any) break;
    out.push_back(e->iid);
  }
  return out;
}

template <class C>
CComPtr<IUnknown> Make() {
  CComPtr<IUnknown> object;
  EXPECT_EQ(C::_CreatorClass::CreateInstance(nullptr, KxIidOf<IUnknown>(), reinterpret_cast<void**>(&object)), S_OK);
  return object;
}

HRESULT Ask(IUnknown* object, REFIID iid) {
  CComPtr<IUnknown> out;
  return object->QueryInterface(iid, reinterpret_cast<void**>(&out));
}

DISPID IdOf(IDispatch* dispatch, const char16_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  return dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id) == S_OK ? id : DISPID_UNKNOWN;
}

HRESULT ErrorInfoFor(IUnknown* object, REFIID iid) {
  CComPtr<ISupportErrorInfo> support;
  EXPECT_EQ(object->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&support)), S_OK);
  return support ? support->InterfaceSupportsErrorInfo(iid) : E_NOINTERFACE;
}

// Every interface of the object gives the same IUnknown.
void ExpectOneIdentity(IUnknown* object, const std::vector<IID>& iids) {
  CComPtr<IUnknown> identity;
  ASSERT_EQ(object->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity.p, object);
  for (const IID& iid : iids) {
    CComPtr<IUnknown> part;
    ASSERT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&part)), S_OK);
    CComPtr<IUnknown> again;
    ASSERT_EQ(part->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again.p, identity.p);
  }
}

typedef KxClass_DescribedShape Shape;

TEST(DescribedClass, QueryInterfaceAnswersTheMapOfItsDescription) {
  // IShape2, IShape (through IShape2), IDispatch (the XMultiDualImpl part), ISupportErrorInfo;
  // IPaint is registered for late binding only.
  const std::vector<IID> map = {IID_IShape2, IID_IShape, IID_IDispatch, IID_ISupportErrorInfo};
  EXPECT_EQ(MapIids<CDescribedShape>(), map);
  CComPtr<IUnknown> object = Make<CDescribedShape>();
  ASSERT_TRUE(object);
  for (const IID& iid : map) EXPECT_EQ(Ask(object, iid), S_OK);
  EXPECT_EQ(Ask(object, IID_IPaint), E_NOINTERFACE);
  ExpectOneIdentity(object, map);
}

TEST(DescribedClass, LateBindingFollowsTheRegistrationOrderOfItsDescription) {
  const std::vector<IID> registered = Iids<Shape::LateBound>::Get();
  ASSERT_EQ(registered, (std::vector<IID>{IID_IShape2, IID_IPaint}));
  CComPtr<IUnknown> object = Make<CDescribedShape>();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // Each member resolves through the first registered interface that knows it: the index of that
  // interface in the description's list is the DISPID's high word.
  struct Case {
    const char16_t* name;
    size_t index;
    const KxDispTable* table;
  } cases[] = {
      {u"Name", 0, &KxDispTableOf<IShape2>()},   // both know it: IShape2 is registered first
      {u"area", 0, &KxDispTableOf<IShape2>()},   // from IShape2's base IShape
      {u"Grow", 0, &KxDispTableOf<IShape2>()},
      {u"Paint", 1, &KxDispTableOf<IPaint>()},   // IPaint: reached late-bound only
  };
  for (const Case& c : cases) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    DISPID own = DISPID_UNKNOWN;
    ASSERT_EQ(KxGetIDsOfNamesFromTable(*c.table, names, 1, &own), S_OK);
    EXPECT_EQ(IdOf(dispatch, c.name), static_cast<DISPID>(c.index * 0x10000 + own)) << std::string(c.name, c.name + 4);
  }
  EXPECT_EQ(IdOf(dispatch, u"Secret"), DISPID_UNKNOWN);
  const _variant_t painted = KxDispatchCall(dispatch, u"Paint", DISPATCH_METHOD, {_variant_t(u"red")});
  EXPECT_EQ(std::u16string(painted.bstrVal), u"red");
  const _variant_t area = KxDispatchCall(dispatch, u"Area", DISPATCH_METHOD, {_variant_t(u"cm"), _variant_t(7L)});
  EXPECT_EQ(area.lVal, 14);
}

TEST(DescribedClass, ErrorInformationIsSupportedForItsDescribedListOnly) {
  CComPtr<IUnknown> object = Make<CDescribedShape>();
  const std::vector<IID> listed = Iids<Shape::ErrorInfo>::Get();
  ASSERT_EQ(listed, (std::vector<IID>{IID_IShape2, IID_IShape}));
  for (const IID& iid : listed) EXPECT_EQ(ErrorInfoFor(object, iid), S_OK);
  for (const IID& iid : {IID_IPaint, IID_IDispatch, IID_ISupportErrorInfo, GUID_NULL})
    EXPECT_EQ(ErrorInfoFor(object, iid), S_FALSE);
}

TEST(DescribedClass, AggregationFollowsTheDescription) {
  static_assert(Shape::kAggregatable && !KxClass_ChainedPart::kAggregatable);
  CComPtr<IUnknown> outer = Make<CChainedOwnList>();
  CComPtr<IUnknown> inner;
  EXPECT_EQ(CDescribedShape::_CreatorClass::CreateInstance(outer, KxIidOf<IUnknown>(), reinterpret_cast<void**>(&inner)),
            S_OK);
  IUnknown* refused = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(CChainedPart::_CreatorClass::CreateInstance(outer, KxIidOf<IUnknown>(), reinterpret_cast<void**>(&refused)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused, nullptr);
}

BEGIN_OBJECT_MAP(kDescribedMap)
  KX_OBJECT_ENTRY(CDescribedShape)
END_OBJECT_MAP()

TEST(DescribedClass, RegistrationWritesTheDescribedEntriesForTheMachineAndForTheUser) {
  const KxClassRegistration& reg = *Shape::Registration();
  EXPECT_EQ(std::u16string(Shape::kProgId), reg.progId);
  EXPECT_EQ(kDescribedMap[0].pclsid, &CLSID_DescribedShape);
  char16_t path[1024] = {};
  ASSERT_GT(GetModuleFileNameW(KxThisModule(), path, 1024), 0u);
  struct Where {
    bool perUser;
    HKEY root;
    const char16_t* prefix;
  } places[] = {{false, HKEY_LOCAL_MACHINE, u"Software\\Classes\\"}, {true, HKEY_CURRENT_USER, u"Software\\Classes\\"}};
  for (const Where& where : places) {
    SCOPED_TRACE(where.perUser ? "per user" : "machine");
    ASSERT_EQ(KxRegisterObjectMap(kDescribedMap, KxThisModule(), &LIBID_KxDescribedLib, where.perUser), S_OK);
    const std::u16string key = std::u16string(where.prefix) + u"CLSID\\" + GuidText(Shape::Clsid());
    const std::u16string progId = std::u16string(where.prefix) + reg.progId;
    const std::u16string viProgId = std::u16string(where.prefix) + reg.versionIndependentProgId;
    EXPECT_EQ(RegistryText(where.root, key), reg.description);
    EXPECT_EQ(RegistryText(where.root, key + u"\\ProgID"), reg.progId);
    EXPECT_EQ(RegistryText(where.root, key + u"\\VersionIndependentProgID"), reg.versionIndependentProgId);
    EXPECT_EQ(RegistryText(where.root, key + u"\\InprocServer32"), path);
    EXPECT_EQ(RegistryText(where.root, key + u"\\InprocServer32", u"ThreadingModel"), reg.threadingModel);
    EXPECT_EQ(RegistryText(where.root, key + u"\\TypeLib"), GuidText(LIBID_KxDescribedLib));
    EXPECT_EQ(RegistryKeyExists(where.root, key + u"\\Programmable"), reg.programmable);
    EXPECT_EQ(RegistryText(where.root, progId), reg.description);
    EXPECT_EQ(RegistryText(where.root, progId + u"\\CLSID"), GuidText(Shape::Clsid()));
    EXPECT_EQ(RegistryText(where.root, viProgId + u"\\CLSID"), GuidText(Shape::Clsid()));
    EXPECT_EQ(RegistryText(where.root, viProgId + u"\\CurVer"), reg.progId);
    // The other place stays empty.
    const HKEY other = where.perUser ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    EXPECT_FALSE(RegistryKeyExists(other, u"Software\\Classes\\CLSID\\" + GuidText(Shape::Clsid())));
    ASSERT_EQ(KxUnregisterObjectMap(kDescribedMap, &LIBID_KxDescribedLib, where.perUser), S_OK);
    EXPECT_FALSE(RegistryKeyExists(where.root, key));
    EXPECT_FALSE(RegistryKeyExists(where.root, viProgId));
  }
}

TEST(DescribedClass, ANoncreatableClassIsNotRegistered) {
  static_assert(!KxClass_ChainedPart::kCreatable);
  EXPECT_EQ(KxClass_ChainedPart::Registration(), nullptr);
  EXPECT_EQ(KxClass_ChainedPart::kProgId, nullptr);
  EXPECT_EQ(CChainedPart::KxRegistration(), nullptr);
  EXPECT_EQ(CChainedPart::GetObjectCLSID(), CLSID_ChainedPart);
}

// The two-level chain: root level (IRootPart, IDispatch, _IRootInternal; registers IRootPart;
// lists IRootPart), middle level (IMiddlePart), and the class (IOwnPart, IFurtherPart,
// ISupportErrorInfo, a refusal of _IRootInternal; registers IOwnPart and IFurtherPart; lists
// IOwnPart).
TEST(DescribedChain, QueryInterfaceAsksTheClassEntriesFirstThenTheLevelsBelow) {
  EXPECT_EQ(MapIids<CChainedPart>(),
            (std::vector<IID>{IID_IOwnPart, IID_IFurtherPart, IID_ISupportErrorInfo, IID__IRootInternal}));
  EXPECT_EQ(MapIids<CMiddleLevel<CChainedPart>>(), (std::vector<IID>{IID_IMiddlePart}));
  EXPECT_EQ(MapIids<CRootLevel<CChainedPart>>(), (std::vector<IID>{IID_IRootPart, IID_IDispatch, IID__IRootInternal}));
  CComPtr<IUnknown> object = Make<CChainedPart>();
  ASSERT_TRUE(object);
  // The class's identity is its own first entry, not the root level's.
  CComPtr<IOwnPart> own;
  CComPtr<IRootPart> root;
  ASSERT_EQ(object->QueryInterface(IID_IOwnPart, reinterpret_cast<void**>(&own)), S_OK);
  ASSERT_EQ(object->QueryInterface(IID_IRootPart, reinterpret_cast<void**>(&root)), S_OK);
  EXPECT_EQ(object.p, static_cast<IUnknown*>(own.p));
  EXPECT_NE(object.p, static_cast<IUnknown*>(root.p));
  const std::vector<IID> answered = {IID_IOwnPart, IID_IFurtherPart, IID_ISupportErrorInfo,
                                     IID_IMiddlePart, IID_IRootPart, IID_IDispatch};
  for (const IID& iid : answered) EXPECT_EQ(Ask(object, iid), S_OK);
  // The class's refusal comes before the root level's entry; a class without it gets the root's.
  EXPECT_EQ(Ask(object, IID__IRootInternal), E_NOINTERFACE);
  CComPtr<IUnknown> other = Make<CChainedOwnList>();
  CComPtr<_IRootInternal> internal;
  ASSERT_EQ(other->QueryInterface(IID__IRootInternal, reinterpret_cast<void**>(&internal)), S_OK);
  LONG secret = 0;
  EXPECT_EQ(internal->Secret(&secret), S_OK);
  EXPECT_EQ(secret, 42);
  ExpectOneIdentity(object, answered);
  ExpectOneIdentity(other, {IID_IFurtherPart, IID_IMiddlePart, IID_IRootPart, IID_IDispatch, IID__IRootInternal});
}

TEST(DescribedChain, LateBoundNamesFollowTheLevelsThenTheClassFurtherInterfaces) {
  CComPtr<IUnknown> object = Make<CChainedPart>();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // Registration order: root level, middle level, the class's own list.
  struct Case {
    const char16_t* name;
    DISPID id;
    LONG value;
  } cases[] = {
      {u"Name", 1, 0},            // every part knows it: the root level registered first
      {u"Root", 0x00002, 1},      // index 0
      {u"Middle", 0x10002, 2},    // index 1
      {u"Own", 0x20002, 3},       // index 2
      {u"Further", 0x30001, 4},   // index 3
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IdOf(dispatch, c.name), c.id);
    if (!c.value) continue;
    const _variant_t result = KxDispatchCall(dispatch, c.name, DISPATCH_METHOD, {});
    EXPECT_EQ(result.lVal, c.value);
  }
  const _variant_t name = KxDispatchCall(dispatch, u"Name", DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(std::u16string(name.bstrVal), u"chained");
}

TEST(DescribedChain, ErrorInformationIsTheUnionOfTheLevelsUnlessTheClassListIsItsOwn) {
  struct Case {
    IID iid;
    HRESULT chained;   // the class adds IOwnPart to the levels' lists
    HRESULT ownList;   // the class's complete list of its own: IFurtherPart
  } cases[] = {
      {IID_IOwnPart, S_OK, S_FALSE},      {IID_IMiddlePart, S_OK, S_FALSE}, {IID_IRootPart, S_OK, S_FALSE},
      {IID_IFurtherPart, S_FALSE, S_OK},  {IID_IDispatch, S_FALSE, S_FALSE}, {IID__IRootInternal, S_FALSE, S_FALSE},
  };
  CComPtr<IUnknown> chained = Make<CChainedPart>();
  CComPtr<IUnknown> ownList = Make<CChainedOwnList>();
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorInfoFor(chained, c.iid), c.chained);
    EXPECT_EQ(ErrorInfoFor(ownList, c.iid), c.ownList);
  }
}

}  // namespace
