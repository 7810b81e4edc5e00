// The factory service the extension service provider hands to client extensions: new factories
// bound to the service's link, the factory of an extension type chosen by the kind it declares,
// and the folder-owned factories of ICITFactoryService given their owner.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "connection/extension_provider_maker.h"
#include "connection/factory_creators.h"
#include "connection/user_session.h"
#include "framework/base_factory.h"
#include "framework/factory_service.h"
#include "idlgen/not_implemented.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/extension_service_provider.h"
#include "metadata/object_type_manager.h"
#include "support/com_text.h"
#include "support/error_codes.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "support/logged_in_server_link.h"
#include "support/seam_guard.h"

namespace {

using kxtest::kNotConnected;
// The extension type of kind k is registered under this code plus k, so 9300 to 9305 are in use.
constexpr LONG kFirstTypeCode = 9300;

_variant_t Id(LONG id) { return _variant_t(id); }

// The class id of the test's extension type of a factory kind.
CLSID KindClsid(LONG kind) {
  // The class ids differ only in the last byte, which carries the kind: kind 3 ends in 03. A kind
  // therefore has to fit into one byte.
  CLSID clsid = {0x5C6A1E20, 0x73B4, 0x4D2F, {0x9E, 0x41, 0x0B, 0x6D, 0x2A, 0x11, 0x90, 0x00}};
  clsid.Data4[7] = static_cast<unsigned char>(kind);
  return clsid;
}

// The text is allocated by COM and has to be freed with CoTaskMemFree, so it is copied first; a
// null text becomes an empty string.
std::u16string ClsidText(REFCLSID clsid) {
  LPOLESTR text = nullptr;
  EXPECT_EQ(StringFromCLSID(clsid, &text), S_OK);
  std::u16string result(text ? text : u"");
  CoTaskMemFree(text);
  return result;
}

// A factory the registry's creators or the makers hand out: records how it was made and bound.
class FakeFactory : public kxtest::FakeRoot,
                    public KxNotImplemented<IDispatch>,
                    public IKxFactoryLinkBinding,
                    public IKxBaseFactoryServicesEmptyImpl {
 public:
  // Both ways of binding can be queried: IKxFactoryLinkBinding for a factory without owner and
  // IKxBaseFactoryServices for one with an owner. Each has its own counter, so a test can tell
  // which was used.
  BEGIN_COM_MAP(FakeFactory)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IKxFactoryLinkBinding)
    COM_INTERFACE_ENTRY(IKxBaseFactoryServices)
  END_COM_MAP()

  HRESULT BindToLink(const CRemApiLinkXPtr& link) override {
    // Keeps the project name as proof of the link that was given; a link without a session leaves
    // it empty.
    boundProject = link.UserSession() ? std::u16string(link.UserSession()->ProjectName().GetString()) : u"";
    // Counted even when bindResult is a failure, so the counter says that binding was tried, not
    // that it worked.
    ++rootBindings;
    return bindResult;
  }
  // Keeps the pointer as given, so tests can check that it is the very entry of the type manager
  // and not an equal one.
  HRESULT SetFieldType(const CObjectTypeInfo* given) override {
    type = given;
    return S_OK;
  }
  // The parameter type is the owner's type and hides the member of that name, which holds the
  // factory's own type; it goes to ownerType, and the member stays as it is.
  HRESULT InitializeFactory(LONG type, const VARIANT& id, bool isVirtual, const CRemApiLinkXPtr& link) override {
    boundProject = link.UserSession() ? std::u16string(link.UserSession()->ProjectName().GetString()) : u"";
    ownerType = type;
    ownerId = id;
    ownerVirtual = isVirtual;
    ++ownerBindings;
    return bindResult;
  }


  int madeAs = -1;  // the factory class, or -1 for a maker's factory
  const CObjectTypeInfo* type = nullptr;
  HRESULT bindResult = S_OK;
  int rootBindings = 0;
  int ownerBindings = 0;
  std::u16string boundProject;
  LONG ownerType = 0;
  _variant_t ownerId;
  bool ownerVirtual = false;
};

// Holds a reference to every fake handed out, so its records can still be read after the caller
// has released the factory, and an empty list shows that none was made.
std::vector<CComPtr<FakeFactory>> g_made;
// Copied into each fake when it is made, so a test has to set it before the request; fakes made
// earlier keep their result.
HRESULT g_bindResult = S_OK;

HRESULT Hand(int madeAs, IDispatch** factory) {
  // The fields are set while the fake is being made, so they are in place before the service sees
  // the factory and binds it.
  CComPtr<FakeFactory> made = kxtest::MakeFake<FakeFactory>([&](FakeFactory& f) {
    f.madeAs = madeAs;
    f.bindResult = g_bindResult;
  });
  // The copy adds the reference kept by g_made; the move in the next step then passes the
  // remaining one to the caller.
  g_made.push_back(made);
  *factory = kxtest::Hand<IDispatch>(std::move(made));
  return S_OK;
}

template <KxFactoryClass C>
HRESULT CreateOfClass(IDispatch** factory) {
  // A creator receives nothing but the out pointer, so the class is fixed as a template argument
  // and each class gets a function of its own.
  return Hand(static_cast<int>(C), factory);
}

// A maker's factory has no factory class, hence -1, which none of the registry's creators should
// record.
HRESULT MakeUnbound(IDispatch** factory) { return Hand(-1, factory); }

// A factory object that cannot be given an owner.
HRESULT MakeOwnerless(IDispatch** factory) {
  *factory = kxtest::Hand<IDispatch>(kxtest::MakeFake<kxtest::FakeOuter>());
  // This object is not added to g_made, so MadeOf() would not find it; it serves only the refusal
  // of a factory that lacks the owner interface.
  return S_OK;
}

// Runs in parallel with kCreators: entry i there makes the class of entry i here. SetUp walks both
// with the size of this array, so a class added here needs its creator at the same position.
constexpr KxFactoryClass kCreatedClasses[] = {KxFactoryClass::kGenericStub,       KxFactoryClass::kSimpleKeyStub,
                                              KxFactoryClass::kDependentStub,     KxFactoryClass::kChildStub,
                                              KxFactoryClass::kTreeStub,          KxFactoryClass::kApplicationEntity,
                                              KxFactoryClass::kChangeEntity};
constexpr Global::FactoryCreator kCreators[] = {
    &CreateOfClass<KxFactoryClass::kGenericStub>,   &CreateOfClass<KxFactoryClass::kSimpleKeyStub>,
    &CreateOfClass<KxFactoryClass::kDependentStub>, &CreateOfClass<KxFactoryClass::kChildStub>,
    &CreateOfClass<KxFactoryClass::kTreeStub>,      &CreateOfClass<KxFactoryClass::kApplicationEntity>,
    &CreateOfClass<KxFactoryClass::kChangeEntity>};

// Fixture with a real service and fake factories: the type manager and the creators are prepared
// first, then the base class logs in, and Service() fetches the service through the link as an
// extension would.
class FactoryServiceTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    Global::CreateObjectTypeManager();
    // Kind 2 is registered as well, although no factory is made for it, so that its refusal can be
    // told from that of an unknown class id.
    for (LONG kind = 0; kind <= 5; ++kind) {
      // The kind becomes a single digit, which works up to 9: kind 4 gives EXT_KIND_4.
      const std::u16string table = u"EXT_KIND_" + std::u16string(1, static_cast<char16_t>(u'0' + kind));
      Global::GetObjectTypeManager().Register(kFirstTypeCode + kind, table.c_str(), u"", 30, 0, KindClsid(kind),
                                              u"", u"", u"", false, kind);
    }
    for (size_t i = 0; i < std::size(kCreatedClasses); ++i)
      seams_.Install(&Global::RegisterFactoryCreator, kCreatedClasses[i], kCreators[i]);
    // The provider maker and the service maker are the real ones; only the factories behind them
    // are fakes.
    seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
    seams_.Install(&Global::SetFactoryServiceMaker, &Global::CreateFactoryService);
    // Both optional makers start out empty, so each test begins with these factories unavailable
    // and sets a maker itself where it needs one.
    seams_.Install(&Global::SetReqCoverageFactoryMaker, nullptr);
    seams_.Install(&Global::SetApplicationImpactFactoryMaker, nullptr);
    g_made.clear();
    g_bindResult = S_OK;
    // Logging in comes last, when types, creators and makers are all in place for the link.
    kxtest::LoggedInServerLinkTest::SetUp();
  }
  void TearDown() override {
    // The link goes first, then the fakes, then the installed creators and makers, and the type
    // manager last, so nothing is taken away while the link is still up.
    kxtest::LoggedInServerLinkTest::TearDown();
    g_made.clear();
    seams_.Restore();
    Global::DestroyObjectTypeManager();
  }

  // The service as an extension gets it: from the link's extension service provider.
  CComPtr<IFactoryService1> Service() {
    // Each step runs only if the one before gave an object, so a failure ends in a null result and
    // not in a crash; the callers assert on it.
    CComPtr<IUnknown> provider;
    EXPECT_EQ(ServerLink().GetExtensionServiceProvider(&provider), S_OK);
    CComPtr<IExtensionServiceProvider> services;
    if (provider)
      provider->QueryInterface(KxIidOf<IExtensionServiceProvider>(), reinterpret_cast<void**>(&services));
    CComPtr<IFactoryService> service;
    if (services) {
      EXPECT_EQ(services->get_FactoryService(&service), S_OK);
    }
    CComPtr<IFactoryService1> latest;
    if (service) service->QueryInterface(KxIidOf<IFactoryService1>(), reinterpret_cast<void**>(&latest));
    EXPECT_NE(latest, nullptr);
    return latest;
  }

  // The folder interface is asked of the same service object, not obtained from the provider
  // separately.
  CComPtr<ICITFactoryService> FolderFactories() {
    CComPtr<IFactoryService1> service = Service();
    CComPtr<ICITFactoryService> folders;
    if (service) {
      EXPECT_EQ(service->QueryInterface(KxIidOf<ICITFactoryService>(), reinterpret_cast<void**>(&folders)), S_OK);
    }
    return folders;
  }

  // The fake behind a factory handed out.
  static FakeFactory* MadeOf(IDispatch* factory) {
    // Compares the pointers of the IDispatch base, which is the one Hand() gives out. Null, or a
    // factory that Hand() did not make, finds nothing.
    for (auto& made : g_made)
      if (static_cast<IDispatch*>(made.p) == factory) return made.p;
    return nullptr;
  }

 private:
  kxtest::SeamGuards seams_;  // also undoes what a test installs over these
};

// Kinds 0 and 1 share the generic stub, while 3, 4 and 5 each have their own class. Kind 2 is left
// to the test of the refusals.
TEST_F(FactoryServiceTest, TheFactoryOfAClassIdIsChosenByTheKindOfItsType) {
  CComPtr<IFactoryService1> service = Service();
  ASSERT_NE(service, nullptr);
  struct Case {
    LONG kind;
    KxFactoryClass expected;
  };
  const Case cases[] = {{0, KxFactoryClass::kGenericStub},
                        {1, KxFactoryClass::kGenericStub},
                        {3, KxFactoryClass::kDependentStub},
                        {4, KxFactoryClass::kChildStub},
                        {5, KxFactoryClass::kTreeStub}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByClsid(KindClsid(c.kind));
    ASSERT_NE(type, nullptr);
    CComPtr<IDispatch> factory;
    ASSERT_EQ(service->CreateFactoryByClsid(kxtest::Bstr(ClsidText(KindClsid(c.kind))), &factory), S_OK);
    FakeFactory* made = MadeOf(factory);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->madeAs, static_cast<int>(c.expected));
    // The same pointer is expected, so the factory received the registered type itself.
    EXPECT_EQ(made->type, type);
    EXPECT_EQ(made->rootBindings, 1);
    EXPECT_EQ(made->boundProject, u"Demo");
  }
}

TEST_F(FactoryServiceTest, ClassIdsWithoutAFactoryHereAreRefused) {
  CComPtr<IFactoryService1> service = Service();
  ASSERT_NE(service, nullptr);
  CLSID unknown = KindClsid(0);
  // Flips the lowest bit of the first part, 0x5C6A1E20 to 0x5C6A1E21, which gives a well-formed
  // class id that no type has.
  unknown.Data1 ^= 1;
  struct Case {
    const char* name;
    std::u16string clsid;
    HRESULT expected;
    const char16_t* text;
  };
  // The first two share E_NOTIMPL, so only the description separates a known type of an
  // unsupported kind from an unknown class. The third is the name of a registered table, which is
  // not accepted in place of a class id.
  const Case cases[] = {
      {"kind 2", ClsidText(KindClsid(2)), E_NOTIMPL, u"The factory of this kind of entity is not available."},
      {"a class id without type", ClsidText(unknown), E_NOTIMPL, u"The factory of this entity class is not available."},
      {"no class id", u"EXT_KIND_0", E_INVALIDARG, u"The text is not a class id."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with a value that is not null, so the check below proves that a refusal clears the
    // out pointer. It is a raw pointer because a CComPtr would try to release the made-up address.
    IDispatch* factory = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(service->CreateFactoryByClsid(kxtest::Bstr(c.clsid), &factory), c.expected);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.text);
  }
  EXPECT_TRUE(g_made.empty()) << "no factory is made for a refused class id";
  EXPECT_EQ(service->CreateFactoryByClsid(kxtest::Bstr(ClsidText(KindClsid(0))), nullptr), E_POINTER);
}

TEST_F(FactoryServiceTest, EveryRequestMakesANewFactoryBoundToTheLink) {
  CComPtr<IFactoryService1> service = Service();
  ASSERT_NE(service, nullptr);
  // The class id of kind 0, whose type gets the generic stub.
  const kxtest::Bstr generic(ClsidText(KindClsid(0)));
  CComPtr<IDispatch> first;
  CComPtr<IDispatch> second;
  ASSERT_EQ(service->CreateGenericFactory(generic, &first), S_OK);
  ASSERT_EQ(service->CreateGenericFactory(generic, &second), S_OK);
  EXPECT_NE(first, second);
  for (IDispatch* factory : {first.p, second.p}) {
    FakeFactory* made = MadeOf(factory);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->madeAs, static_cast<int>(KxFactoryClass::kGenericStub));
    EXPECT_EQ(made->type, Global::GetObjectTypeManager().FindByClsid(KindClsid(0)));
    EXPECT_EQ(made->rootBindings, 1);
  }

  CComPtr<IDispatch> coverage;
  // The maker is still empty from SetUp. The refusal leaves coverage null, so it can be passed
  // again below.
  EXPECT_EQ(service->CreateReqCoverageFactory(&coverage), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The requirement coverage factory is not available.");
  // Set after the service was made and still used by it, so the service has to look up the maker
  // at each request.
  Global::SetReqCoverageFactoryMaker(&MakeUnbound);
  ASSERT_EQ(service->CreateReqCoverageFactory(&coverage), S_OK);
  FakeFactory* made = MadeOf(coverage);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->rootBindings, 1);
  EXPECT_EQ(made->boundProject, u"Demo");
}

TEST_F(FactoryServiceTest, AFactoryWhoseBindingFailsIsNotHandedOut) {
  CComPtr<IFactoryService1> service = Service();
  ASSERT_NE(service, nullptr);
  // The fakes made from here on fail to bind. The first two requests fail in BindToLink, the
  // folder request in InitializeFactory; all must pass on the code and hand out nothing.
  g_bindResult = E_ACCESSDENIED;
  IDispatch* factory = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(service->CreateGenericFactory(kxtest::Bstr(ClsidText(KindClsid(1))), &factory), E_ACCESSDENIED);
  EXPECT_EQ(factory, nullptr);
  factory = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(service->CreateFactoryByClsid(kxtest::Bstr(ClsidText(KindClsid(4))), &factory), E_ACCESSDENIED);
  EXPECT_EQ(factory, nullptr);
  CComPtr<ICITFactoryService> folders = FolderFactories();
  ASSERT_NE(folders, nullptr);
  // Reset before each request, since the one before has left it null and would hide a missing
  // write.
  factory = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(folders->CreateChangeEntityFactory(45, Id(3), 0, &factory), E_ACCESSDENIED);
  EXPECT_EQ(factory, nullptr);
}

TEST_F(FactoryServiceTest, FolderFactoriesAreGivenTheFolderAsOwner) {
  CComPtr<ICITFactoryService> folders = FolderFactories();
  ASSERT_NE(folders, nullptr);
  // Application impacts have no creator class and come from this maker, which is why their case
  // expects -1 as madeAs.
  Global::SetApplicationImpactFactoryMaker(&MakeUnbound);
  struct Case {
    const char* name;
    std::function<HRESULT(IDispatch**)> call;
    int madeAs;
    LONG ownerType;
    LONG ownerId;
    bool ownerVirtual;
  };
  // The number after the owner's id is the virtual flag: 1 in the second case must arrive as true,
  // 0 in the others as false. The id -2 checks that a negative owner id is passed on unchanged.
  const Case cases[] = {
      {"application entities",
       [&](IDispatch** out) { return folders->CreateApplicationEntityFactory(42, Id(7), 0, out); },
       static_cast<int>(KxFactoryClass::kApplicationEntity), 42, 7, false},
      {"change entities",
       [&](IDispatch** out) { return folders->CreateChangeEntityFactory(45, Id(-2), 1, out); },
       static_cast<int>(KxFactoryClass::kChangeEntity), 45, -2, true},
      {"application impacts",
       [&](IDispatch** out) { return folders->CreateApplicationImpactFactory(42, Id(9), 0, out); }, -1, 42, 9,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDispatch> factory;
    ASSERT_EQ(c.call(&factory), S_OK);
    FakeFactory* made = MadeOf(factory);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->madeAs, c.madeAs);
    // One owner binding and no root binding: InitializeFactory passes the link along with the
    // owner, so a call to BindToLink as well would be one too many.
    EXPECT_EQ(made->ownerBindings, 1);
    EXPECT_EQ(made->rootBindings, 0);
    EXPECT_EQ(made->ownerType, c.ownerType);
    // The type is checked along with lVal, which has a meaning only for a VT_I4.
    EXPECT_EQ(made->ownerId.vt, VT_I4);
    EXPECT_EQ(made->ownerId.lVal, c.ownerId);
    EXPECT_EQ(made->ownerVirtual, c.ownerVirtual);
    EXPECT_EQ(made->boundProject, u"Demo");
  }
}

TEST_F(FactoryServiceTest, FolderFactoriesThatCannotBeMadeOrOwnedAreRefused) {
  CComPtr<ICITFactoryService> folders = FolderFactories();
  ASSERT_NE(folders, nullptr);
  IDispatch* factory = reinterpret_cast<IDispatch*>(0x1);
  // Refused because SetUp left this maker empty.
  EXPECT_EQ(folders->CreateApplicationImpactFactory(42, Id(9), 0, &factory), E_NOTIMPL);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The application impact factory is not available.");

  // Registering null takes the creator away for this test; the seam guards put back the earlier
  // state in TearDown.
  Global::RegisterFactoryCreator(KxFactoryClass::kApplicationEntity, nullptr);
  factory = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(folders->CreateApplicationEntityFactory(42, Id(7), 0, &factory), E_NOTIMPL);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"CApplicationEntityFactory is not available.");

  // Here a factory is made, but it has no interface to take an owner, so it must be dropped and
  // not handed out without one.
  Global::SetApplicationImpactFactoryMaker(&MakeOwnerless);
  factory = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(folders->CreateApplicationImpactFactory(42, Id(9), 0, &factory), E_NOINTERFACE);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The factory cannot be given an owner.");
  EXPECT_EQ(folders->CreateChangeEntityFactory(45, Id(3), 0, nullptr), E_POINTER);
}

// Extensions written in a script reach IFactoryService1 by name; the folder interface is for
// the object model's own callers.
TEST_F(FactoryServiceTest, TheServiceAnswersLateBoundCalls) {
  CComPtr<IFactoryService1> service = Service();
  ASSERT_NE(service, nullptr);
  // The name is written in lower case on purpose: late-bound names are matched without regard to
  // case.
  const _variant_t made = KxDispatchCall(service, u"createfactorybyclsid", DISPATCH_METHOD,
                                         {_variant_t(ClsidText(KindClsid(5)).c_str())});
  ASSERT_EQ(made.vt, VT_DISPATCH);
  FakeFactory* factory = MadeOf(made.pdispVal);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->madeAs, static_cast<int>(KxFactoryClass::kTreeStub));
  // Starts as S_OK, so the test also fails if the call does not throw.
  HRESULT refused = S_OK;
  try {
    // A late-bound call reports a failed HRESULT as a _com_error, from which the code of the
    // direct call is read back.
    KxDispatchCall(service, u"CreateGenericFactory", DISPATCH_METHOD, {_variant_t(u"not a class id")});
  } catch (const _com_error& error) {
    refused = error.Error();
  }
  EXPECT_EQ(refused, E_INVALIDARG);
}

TEST_F(FactoryServiceTest, WithoutAConnectedProjectNoFactoryIsMade) {
  CComPtr<IFactoryService> made;
  // An empty link is enough to make the service; the missing connection is reported only when a
  // factory is requested.
  ASSERT_EQ(Global::CreateFactoryService(CRemApiLinkXPtr(), &made), S_OK);
  CComPtr<IFactoryService1> service;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IFactoryService1>(), reinterpret_cast<void**>(&service)), S_OK);
  CComPtr<ICITFactoryService> folders;
  ASSERT_EQ(made->QueryInterface(KxIidOf<ICITFactoryService>(), reinterpret_cast<void**>(&folders)), S_OK);
  // With a maker in place, the coverage request can fail only for want of a connection, not
  // because the factory is unavailable.
  Global::SetReqCoverageFactoryMaker(&MakeUnbound);
  CComPtr<IDispatch> factory;
  EXPECT_EQ(service->CreateGenericFactory(kxtest::Bstr(ClsidText(KindClsid(0))), &factory), kNotConnected);
  EXPECT_EQ(service->CreateFactoryByClsid(kxtest::Bstr(ClsidText(KindClsid(3))), &factory), kNotConnected);
  EXPECT_EQ(service->CreateReqCoverageFactory(&factory), kNotConnected);
  EXPECT_EQ(folders->CreateApplicationEntityFactory(42, Id(7), 0, &factory), kNotConnected);
  EXPECT_EQ(factory, nullptr);
  // The connection is checked before a creator or maker is called, so nothing was made and then
  // thrown away.
  EXPECT_TRUE(g_made.empty());
}

}  // namespace
