// The server link's factory getters over the logged-in link, with test factory classes registered
// for the classes each test needs: the cache per context, the lookups by type code, table name and
// class id, the records of one creation, the field type of a stub, a failed binding, an exception
// while a factory is made, a cache emptied while a factory is made, racing threads, the tree
// managers, the favorite factories and entities by type.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "connection/factory_by_type_name.h"
#include "connection/factory_creators.h"
#include "connection/factory_getters.h"
#include "connection/object_type_lookup.h"
#include "connection/remapi_context.h"
#include "connection/tree_manager_seam.h"
#include "factory_doubles.h"
#include "support/seam_guard.h"
#include "support/marvalis/tree_manager_double.h"
#include "metadata/object_type_manager.h"
#include "metadata/object_type_registry_lookup.h"
#include "support/error_text.h"
#include "support/logged_in_server_link.h"
#include "support/marvalis/log_capture.h"

namespace {

using kxtest::FactoryDouble;
using kxtest::FactoryDoubles;

constexpr CLSID kSimpleKeyClsid = {0x6a1d0c3e, 0x1b2a, 0x4f10, {0x8e, 0x11, 0, 0, 0, 0, 0x50, 0x01}};
constexpr CLSID kTreeClsid = {0x6a1d0c3e, 0x1b2a, 0x4f10, {0x8e, 0x11, 0, 0, 0, 0, 0x50, 0x03}};
constexpr CLSID kDependentClsid = {0x6a1d0c3e, 0x1b2a, 0x4f10, {0x8e, 0x11, 0, 0, 0, 0, 0x50, 0x04}};
// Left out of RegisterExtensionTypes, so a lookup by this id finds no type.
constexpr CLSID kUnknownClsid = {0x6a1d0c3e, 0x1b2a, 0x4f10, {0x8e, 0x11, 0, 0, 0, 0, 0x50, 0x09}};

// Three extension types, entered once per process.
void RegisterExtensionTypes() {
  // SetUp comes here before each test of the process; the flag lets only the first call enter the
  // types.
  static std::once_flag once;
  std::call_once(once, [] {
    CObjectTypeManager& registry = Global::GetObjectTypeManager();
    // The last argument is the factory kind that picks the stub class: 2 gives code 5001 the
    // simple-key stub, 5 gives 5003 the tree stub and 3 gives 120 the dependent stub. Changing one
    // changes the class the tests below must expect.
    registry.Register(5001, u"EXT_SIMPLE", u"", 30, 3, kSimpleKeyClsid, u"ES_ID", u"", u"", false, 2);
    registry.Register(5003, u"EXT_TREE", u"", 30, 3, kTreeClsid, u"ET_ID", u"", u"", false, 5);
    registry.Register(120, u"EXT_DEPENDENT_ROWS", u"", 30, 3, kDependentClsid, u"ED_ID", u"", u"", false, 3);
  });
}

// Tests also count on what is missing here. The requirement factory (type code 7) and the test-lab
// folder factory get no double, and their "is not available" texts are expected below; adding them
// to this list would break those tests.
const std::vector<KxFactoryClass> kDoubled = {
    KxFactoryClass::kBug,           KxFactoryClass::kResult,        KxFactoryClass::kTestFolder,
    KxFactoryClass::kGenericStub,   KxFactoryClass::kSimpleKeyStub, KxFactoryClass::kDependentStub,
    KxFactoryClass::kChildStub,     KxFactoryClass::kTreeStub,      KxFactoryClass::kFavoriteFolder,
    KxFactoryClass::kFavorite};

// Googletest builds a new fixture object for each test, so doubles_ registers its creators, with
// counts back at zero and no step raising, before SetUp logs in. The guards restore the earlier
// creators and lookup only after TearDown, when the members are destroyed.
class FactoryGettersTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    // The type manager comes first because RegisterExtensionTypes enters its types through it, and
    // the lookup seam is in place before the base class logs in.
    Global::CreateObjectTypeManager();
    RegisterExtensionTypes();
    seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
    kxtest::LoggedInServerLinkTest::SetUp();
  }
  void TearDown() override {
    // FactoryDouble::alive is not reset between tests. A double still cached here would be counted
    // by the next test, and several tests compare that count with a fixed number, so the cache is
    // emptied while the link still exists.
    ServerLink().ReleaseFactoryCache();
    kxtest::LoggedInServerLinkTest::TearDown();
  }

  // A failed request is reported but does not stop the test, so the result can be null and callers
  // that use it assert it first. The error description is taken only on failure, since googletest
  // does not evaluate the streamed text of a check that holds.
  CComPtr<IDispatch> Factory(KxFactoryClass factoryClass) {
    CComPtr<IDispatch> factory;
    EXPECT_EQ(LinkFactories::GetFactory(factoryClass, ServerLink(), &factory), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    return factory;
  }
  // With a failing expected code the returned pointer shows what the getter left in the out
  // parameter, which the callers check to be null.
  CComPtr<IDispatch> ByCode(LONG code, HRESULT expected = S_OK) {
    CComPtr<IDispatch> factory;
    EXPECT_EQ(LinkFactories::GetFactoryByTypeCode(code, ServerLink(), &factory), expected) << "code " << code;
    return factory;
  }

  FactoryDoubles doubles_{kDoubled};
  kxtest::SeamGuards seams_;
};

TEST_F(FactoryGettersTest, ASlotClassIsMadeOnceBoundAndKeptUntilTheCacheIsReleased) {
  CComPtr<IDispatch> first = Factory(KxFactoryClass::kBug);
  CComPtr<IDispatch> second = Factory(KxFactoryClass::kBug);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(FactoryDoubles::Made(KxFactoryClass::kBug), 1);
  EXPECT_TRUE(FactoryDoubles::Of(first)->bound);

  // first and second still hold the old double. It therefore cannot be destroyed and its address
  // reused, so comparing the third pointer with it compares two living objects.
  ServerLink().ReleaseFactoryCache();
  CComPtr<IDispatch> third = Factory(KxFactoryClass::kBug);
  EXPECT_NE(third.get(), first.get()) << "a released cache hands out a new factory";
  EXPECT_EQ(FactoryDoubles::Made(KxFactoryClass::kBug), 2);
}

TEST_F(FactoryGettersTest, TypeCodesReachTheirSlotClassOrTheStubOfTheirFactoryKind) {
  const struct {
    LONG code;
    KxFactoryClass expected;
    LONG fieldTypeCode;  // 0: no field type
  } cases[] = {
      {2, KxFactoryClass::kBug, 0},
      {76, KxFactoryClass::kResult, 0},  // no connection property exposes it
      {5001, KxFactoryClass::kSimpleKeyStub, 5001},
      {5003, KxFactoryClass::kTreeStub, 5003},
  };
  for (const auto& c : cases) {
    CComPtr<IDispatch> factory = ByCode(c.code);
    ASSERT_TRUE(factory) << "code " << c.code;
    FactoryDouble* made = FactoryDoubles::Of(factory);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->factoryClass, c.expected) << "code " << c.code;
    // A slot class is given no field type, so its base part keeps the type code 0 it was made
    // with; a stub reports the code of its type, here 5001 or 5003.
    EXPECT_EQ(made->base.EntityType(), c.fieldTypeCode) << "code " << c.code;
    EXPECT_TRUE(made->bound);
    EXPECT_EQ(ByCode(c.code).get(), factory.get()) << "code " << c.code << " is served by one object";
  }
  // The lookups by code and by class must end in the same cache entry, otherwise one link would
  // hold two bug factories.
  EXPECT_EQ(ByCode(2).get(), Factory(KxFactoryClass::kBug).get());
  EXPECT_EQ(ByCode(76).get(), Factory(KxFactoryClass::kResult).get());
  CComPtr<IDispatch> byClsid;
  // A stub is shared between its class id and its type code as well. All requests for 5001 in this
  // test together made one double, which the count below confirms.
  ASSERT_EQ(LinkFactories::GetGenericFactory(ServerLink(), kSimpleKeyClsid, &byClsid), S_OK);
  EXPECT_EQ(byClsid.get(), ByCode(5001).get());
  EXPECT_EQ(FactoryDoubles::Made(KxFactoryClass::kSimpleKeyStub), 1);
}

TEST_F(FactoryGettersTest, CodesWithoutFactoryAnswerNotImplemented) {
  const struct {
    LONG code;
    const char16_t* text;
  } cases[] = {
      {9999, u"The factory of entity type 9999 is not available."},  // no slot, no descriptor
      {15, u"The factory of this entity class is not available."},   // built-in type without slot by code
      {7, u"CReqFactory is not available."},                          // a slot class not registered
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ByCode(c.code, E_NOTIMPL));
    // The three rows share the code E_NOTIMPL, so only the text shows which stage refused: no type
    // at all, a type that has no slot by code, or a slot class without a creator.
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.text) << "code " << c.code;
  }
  CComPtr<IDispatch> factory;
  EXPECT_EQ(LinkFactories::GetGenericFactory(ServerLink(), kUnknownClsid, &factory), E_NOTIMPL);
  EXPECT_EQ(LinkFactories::GetFactoryByTypeCode(2, ServerLink(), nullptr), E_POINTER);
  // kFavorite does have a creator here, being listed in kDoubled. The refusal thus comes from its
  // missing cache slot and not from a missing registration.
  EXPECT_EQ(LinkFactories::GetFactory(KxFactoryClass::kFavorite, ServerLink(), &factory), E_INVALIDARG)
      << "a class without slot is never cached";
}

TEST_F(FactoryGettersTest, TableNamesGoThroughTheirTypeCode) {
  CComPtr<IDispatch> factory;
  ASSERT_EQ(LinkFactories::GetFactoryByTypeName(&factory, ServerLink(), u"BUG"), S_OK);
  // The same pointer shows that the name led to the existing cache entry and did not make a second
  // factory.
  EXPECT_EQ(factory.get(), Factory(KxFactoryClass::kBug).get());
  CComPtr<IDispatch> extension;
  ASSERT_EQ(LinkFactories::GetFactoryByTypeName(&extension, ServerLink(), u"EXT_TREE"), S_OK);
  EXPECT_EQ(extension.get(), ByCode(5003).get());
  CComPtr<IDispatch> none;
  EXPECT_EQ(LinkFactories::GetFactoryByTypeName(&none, ServerLink(), u"NO_SUCH_TABLE"), E_NOTIMPL);
  EXPECT_FALSE(none);
  EXPECT_TRUE(LinkFactories::IsKnownEntityType(u"BUG"));
  EXPECT_TRUE(LinkFactories::IsKnownEntityType(u"EXT_SIMPLE"));
  EXPECT_FALSE(LinkFactories::IsKnownEntityType(u"NO_SUCH_TABLE"));
  EXPECT_FALSE(LinkFactories::IsKnownEntityType(nullptr));

  // The seam of the layers below reaches the same getter once it is installed.
  kxtest::SeamGuard getter(&Global::SetFactoryByTypeNameGetter, &LinkFactories::FactoryByTypeName);
  CComPtr<IDispatch> throughSeam;
  // The argument order differs from the getter's own: link, name, then result. The seam must still
  // reach the object that is already cached.
  EXPECT_EQ(Global::GetFactoryByTypeName(ServerLink(), u"BUG", &throughSeam), S_OK);
  EXPECT_EQ(throughSeam.get(), factory.get());
}

// A factory whose binding failed is not kept: each request tries again and answers the binding's
// error.
TEST_F(FactoryGettersTest, AFactoryThatCouldNotBeBoundIsNotKept) {
  // From here on the double's project lookup fails, so creation succeeds and binding does not. The
  // expected 0x800403FD carries 1021 in its low word (0x3FD), the error for missing project data.
  ServerLink().DisconnectProject(false);
  for (int attempt = 0; attempt < 2; ++attempt) {
    CComPtr<IDispatch> factory;
    EXPECT_EQ(LinkFactories::GetFactory(KxFactoryClass::kBug, ServerLink(), &factory), KX_HR(0x800403FD));
    EXPECT_FALSE(factory);
    EXPECT_EQ(ServerLink().Context()->CachedFactory(0).get(), nullptr) << "attempt " << attempt;
  }
  // One creation per attempt. A count of 1 would mean that the second request had been answered
  // from a cache holding an unbound factory.
  EXPECT_EQ(FactoryDoubles::Made(KxFactoryClass::kBug), 2);
  EXPECT_EQ(FactoryDouble::alive.load(), 0) << "the unbound factories were released";
}

// The records of the link's methods that one request wrote, in order.
std::vector<std::u16string> LinkMethods(kxtest::LogCapture& log) {
  std::vector<std::u16string> methods;
  // Records with another prefix are dropped, so the exact comparisons below do not depend on what
  // other classes write during a request.
  for (std::u16string& method : log.Methods())
    if (method.starts_with(u"CRemApiLinkXPtr::")) methods.push_back(std::move(method));
  return methods;
}

// Appends the parts in the order given. For a slot class kGetterStart, kCreation and kBinding make
// 1 + 3 + 6 = 10 records; for a stub kCreation, kFieldType and kBinding make 3 + 2 + 6 = 11.
std::vector<std::u16string> Joined(std::initializer_list<std::vector<std::u16string>> parts) {
  std::vector<std::u16string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::vector<std::u16string> kGetterStart = {
    u"CRemApiLinkXPtr::_GetFactory(T** ppFactory, IDispatch** ppvObject) start"};
const std::vector<std::u16string> kCreation = {
    u"CRemApiLinkXPtr::_GetFactory(T** ppFactory, IDispatch** ppvObject, const CFieldType* pFieldType) start",
    u"CRemApiLinkXPtr::_GetFactory T::CreateInstance OK", u"CRemApiLinkXPtr::_GetFactory QueryInterface OK"};
const std::vector<std::u16string> kFieldType = {
    u"CRemApiLinkXPtr::_GetFactory spFactory->SetFieldType(pFieldType) start",
    u"CRemApiLinkXPtr::_GetFactory spFactory->SetFieldType(pFieldType) end"};
// The records of a binding that succeeds. The lock is reported before the project is found and the
// unlock after the factory is initialized, so a change that moves the initialization out of the
// lock has to change this list too.
const std::vector<std::u16string> kBinding = {
    u"CRemApiLinkXPtr::SetProjectData start",
    u"CRemApiLinkXPtr::SetProjectData ProjectMap_CS.Lock()",
    u"CRemApiLinkXPtr::SetProjectData iter != ProjectMap.end()",
    u"CRemApiLinkXPtr::SetProjectData pFactory->InitializeFactoryEx(pData) start",
    u"CRemApiLinkXPtr::SetProjectData pFactory->InitializeFactoryEx(pData) end",
    u"CRemApiLinkXPtr::SetProjectData ProjectMap_CS.Unlock()"};

std::string Lines(const std::vector<std::u16string>& methods) {
  std::string text;
  for (const std::u16string& method : methods) text += KxToUtf8(method) + "\n";
  return text;
}

// The same texts for every class (the letter T as written); a stub is given its field type
// between the query and the binding, and has no getter record of its own.
TEST_F(FactoryGettersTest, OneCreationLogsTheGetterTheCreatorAndTheBindingInOrder) {
  // The rows must name different classes, because they share one cache. A second row for a class
  // that is already cached would be served from there and write none of the expected records. The
  // lambdas capture nothing, which lets them convert to the plain function pointer.
  const struct {
    const char* name;
    HRESULT (*request)(const CRemApiLinkXPtr&, IDispatch**);
    std::vector<std::u16string> expected;
    const CObjectTypeInfo* fieldType;
    bool cached;  // a second request hands out the same object and writes nothing
  } cases[] = {
      {"a slot class",
       [](const CRemApiLinkXPtr& link, IDispatch** out) {
         return LinkFactories::GetFactory(KxFactoryClass::kBug, link, out);
       },
       Joined({kGetterStart, kCreation, kBinding}), nullptr, true},
      {"a slot class reached by its type code",
       [](const CRemApiLinkXPtr& link, IDispatch** out) { return LinkFactories::GetFactoryByTypeCode(76, link, out); },
       Joined({kGetterStart, kCreation, kBinding}), nullptr, true},
      {"the stub of an extension type",
       [](const CRemApiLinkXPtr& link, IDispatch** out) {
         return LinkFactories::GetFactoryByTypeCode(5001, link, out);
       },
       Joined({kCreation, kFieldType, kBinding}), Global::FindObjectTypeByCode(5001), true},
      {"a favorite folder factory", &LinkFactories::GetFavoriteFolderFactory,
       Joined({{u"CRemApiLinkXPtr::GetFavoriteFolderFactory begin"},
               kGetterStart,
               kCreation,
               kBinding,
               {u"CRemApiLinkXPtr::GetFavoriteFolderFactory end"}}),
       nullptr, false},
  };
  for (const auto& c : cases) {
    kxtest::LogCapture log;
    CComPtr<IDispatch> factory;
    ASSERT_EQ(c.request(ServerLink(), &factory), S_OK) << c.name;
    const std::vector<std::u16string> methods = LinkMethods(log);
    EXPECT_EQ(methods, c.expected) << c.name << ", written:\n" << Lines(methods);
    FactoryDouble* made = FactoryDoubles::Of(factory);
    ASSERT_NE(made, nullptr) << c.name;
    // The double notes its base part's type at the start of BindToLink. A field type given after
    // the binding would leave null here for the stub row, although the finished factory would look
    // right.
    EXPECT_EQ(made->typeAtBinding, c.fieldType) << c.name << ": the field type is given before the binding";

    kxtest::LogCapture again;
    CComPtr<IDispatch> second;
    ASSERT_EQ(c.request(ServerLink(), &second), S_OK) << c.name;
    // factory is still held, so equal addresses mean the same object. The favorite folder row must
    // differ, since its getter makes a new factory for each call.
    EXPECT_EQ(second.get() == factory.get(), c.cached) << c.name;
    // A cache hit leaves no record at all, not even the getter's start line, while a request that
    // is not cached writes its whole sequence again.
    EXPECT_EQ(LinkMethods(again), c.cached ? std::vector<std::u16string>{} : c.expected) << c.name << ", again";
  }
}

// A stub is made as the stub classes are (no table, type code 0) and takes descriptor, type code
// and table together from its type before it is bound; without a type it keeps none.
TEST_F(FactoryGettersTest, ADependentStubTakesTheTableAndCodeOfItsFieldType) {
  const CObjectTypeInfo* type = Global::FindObjectTypeByCode(120);
  ASSERT_NE(type, nullptr);
  CComPtr<IDispatch> factory = ByCode(120);
  FactoryDouble* made = FactoryDoubles::Of(factory);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->factoryClass, KxFactoryClass::kDependentStub);
  EXPECT_EQ(made->base.EntityType(), 120);
  EXPECT_EQ(kxtest::Text(made->base.TableName()), u"EXT_DEPENDENT_ROWS");
  EXPECT_EQ(made->base.TypeDescriptor(), type);
  // The member starts at -1 and an untyped base part reports 0, so 120 proves both that the
  // binding came and that the type was there before it.
  EXPECT_EQ(made->typeCodeAtBinding, 120);
  EXPECT_TRUE(made->bound);

  CComPtr<IDispatch> plain;
  // Goes past the link getters straight to the creator, so this double gets neither a type nor a
  // binding and shows the state a stub starts from.
  ASSERT_EQ(Global::CreateFactoryOfClass(KxFactoryClass::kDependentStub, nullptr, &plain), S_OK);
  FactoryDouble* untyped = FactoryDoubles::Of(plain);
  ASSERT_NE(untyped, nullptr);
  EXPECT_EQ(untyped->base.EntityType(), 0);
  EXPECT_TRUE(untyped->base.TableName().IsEmpty());
  EXPECT_EQ(untyped->base.TypeDescriptor(), nullptr);

  // Only a factory with the link binding can be given a type.
  CComPtr<kxtest::FakeOuter> other = kxtest::MakeFake<kxtest::FakeOuter>();
  EXPECT_EQ(Global::SetFactoryFieldType(static_cast<IDispatch*>(other.get()), type), E_NOINTERFACE);
  EXPECT_EQ(Global::SetFactoryFieldType(plain, nullptr), E_POINTER);
}

// An exception while a factory is made, given its type or bound is caught and logged; the answer
// is E_UNEXPECTED, the factory is released and nothing is kept, so the next request makes one.
TEST_F(FactoryGettersTest, AStepThatRaisesAnswersUnexpectedAndKeepsNothing) {
  using Step = FactoryDoubles::Step;
  // Code 2 takes the path of a slot class and 5003 that of a stub. The field-type step is paired
  // only with 5003: a slot class skips that step, so with code 2 nothing would raise and the
  // request would succeed.
  const struct {
    Step step;
    LONG code;  // the request: by type code
    const char16_t* text;
  } cases[] = {
      {Step::kBinding, 2, u"The factory could not be bound to the project."},
      {Step::kBinding, 5003, u"The factory could not be bound to the project."},
      {Step::kFieldType, 5003, u"The factory could not be given its field type."},
      {Step::kCreation, 2, u"The factory could not be created."},
  };
  for (const auto& c : cases) {
    const std::string name = "step " + std::to_string(static_cast<int>(c.step)) + ", code " + std::to_string(c.code);
    FactoryDoubles::Raise(c.step);
    kxtest::LogCapture log;
    CComPtr<IDispatch> factory;
    EXPECT_EQ(LinkFactories::GetFactoryByTypeCode(c.code, ServerLink(), &factory), E_UNEXPECTED) << name;
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.text) << name;
    EXPECT_FALSE(factory) << name;
    const std::vector<std::u16string> methods = LinkMethods(log);
    ASSERT_FALSE(methods.empty()) << name;
    // The caught exception must be the last thing the link writes; any later record would mean
    // that the request went on after the failure.
    EXPECT_EQ(methods.back(), u"CRemApiLinkXPtr::_GetFactory UNHANDLED EXCEPTION CAUGHT") << name << ":\n"
                                                                                          << Lines(methods);
    // Both caches are checked for each row, the slots and the generic entries by class id,
    // whichever of the two the request would have filled.
    EXPECT_EQ(ServerLink().Context()->CachedFactory(0).get(), nullptr) << name;
    EXPECT_EQ(ServerLink().Context()->CachedGenericFactory(kTreeClsid).get(), nullptr) << name;
    EXPECT_EQ(FactoryDouble::alive.load(), 0) << name << ": the factory was released";

    FactoryDoubles::Raise(Step::kNone);
    EXPECT_TRUE(ByCode(c.code)) << name << ": the next request makes one";
    // Without this the rows would disturb each other. The tree stub made at the end of the second
    // row would stay cached, and the third row would get it with S_OK without reaching the step
    // that should raise.
    ServerLink().ReleaseFactoryCache();
  }
}

// The cache's own operations: the first factory stored wins; one made before the cache was
// emptied is handed back but not kept.
TEST_F(FactoryGettersTest, TheCacheKeepsTheFirstFactoryAndNothingMadeForAnEmptiedCache) {
  // Works on the context directly with doubles that were never bound, since keeping a factory
  // needs only its pointer, a slot number or class id, and a generation.
  CRemApiContext* context = ServerLink().Context();
  CComPtr<FactoryDouble> a = kxtest::MakeFake<FactoryDouble>();
  CComPtr<FactoryDouble> b = kxtest::MakeFake<FactoryDouble>();
  IDispatch* first = static_cast<IDispatch*>(a.get());
  IDispatch* second = static_cast<IDispatch*>(b.get());
  // The generation stands for the state of the cache when the making of a factory began. It is
  // passed back on keeping, so a factory whose making overlapped a release can be told from a
  // current one.
  const ULONGLONG generation = context->FactoryCacheGeneration();
  EXPECT_EQ(context->KeepFactory(66, first, generation).get(), first);
  EXPECT_EQ(context->KeepFactory(66, second, generation).get(), first) << "the loser gets the winner";
  EXPECT_EQ(context->KeepGenericFactory(kTreeClsid, second, generation).get(), second);
  EXPECT_EQ(context->KeepGenericFactory(kTreeClsid, first, generation).get(), second);
  EXPECT_EQ(context->CachedGenericFactory(kTreeClsid).get(), second);

  // Emptying the cache makes the generation read above outdated. The calls below pass it on
  // purpose: the caller still gets its own factory back, but both caches stay empty.
  ServerLink().ReleaseFactoryCache();
  EXPECT_EQ(context->KeepFactory(66, second, generation).get(), second);
  EXPECT_EQ(context->CachedFactory(66).get(), nullptr) << "made before the cache was emptied: not kept";
  EXPECT_EQ(context->KeepGenericFactory(kTreeClsid, first, generation).get(), first);
  EXPECT_EQ(context->CachedGenericFactory(kTreeClsid).get(), nullptr);
  // The generation is current here, so the missing slot alone keeps the factory out of the cache;
  // the caller gets its pointer back all the same.
  EXPECT_EQ(context->KeepFactory(80, first, context->FactoryCacheGeneration()).get(), first) << "no slot 80";
}

TEST_F(FactoryGettersTest, ThreadsAskingAtOnceAllGetOneFactory) {
  constexpr int kThreads = 8;
  // Each thread uses its own copy of the link, while all copies lead to the same cache.
  std::vector<CRemApiLinkXPtr> links(kThreads, ServerLink());
  std::vector<CComPtr<IDispatch>> slotted(kThreads), generic(kThreads);
  // Two results per thread, at i * 2 and i * 2 + 1: thread 3 writes elements 6 and 7. No element
  // is shared and no vector grows while the threads run, so they need no lock. The E_FAIL preset
  // exposes an element that was not written.
  std::vector<HRESULT> results(kThreads * 2, E_FAIL);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      results[i * 2] = LinkFactories::GetFactory(KxFactoryClass::kBug, links[i], &slotted[i]);
      results[i * 2 + 1] = LinkFactories::GetFactoryByTypeCode(5001, links[i], &generic[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i * 2], S_OK);
    EXPECT_EQ(results[i * 2 + 1], S_OK);
    EXPECT_EQ(slotted[i].get(), slotted[0].get()) << "thread " << i;
    EXPECT_EQ(generic[i].get(), generic[0].get()) << "thread " << i;
  }
  // The test's own references go first, so that the count below sees only what the cache holds:
  // one bug factory and one simple-key stub. Doubles that lost the race must be gone by then. Made
  // is not checked, because a losing thread may have made one.
  links.clear();
  slotted.clear();
  generic.clear();
  EXPECT_EQ(FactoryDouble::alive.load(), 2) << "only the two kept factories remain";
}

struct TestSetManagerCall {
  CRemApiContext* context = nullptr;
  IDispatch* folderFactory = nullptr;
  int calls = 0;
};
// The seam takes a plain function, which cannot carry state, so the maker reports through this
// global. It holds bare pointers without a reference and must be reset before use.
TestSetManagerCall g_testSetCall;

HRESULT RecordingTestSetManagerMaker(const CRemApiLinkXPtr& link, IDispatch* folderFactory, IDispatch** manager) {
  g_testSetCall.context = link.Context();
  g_testSetCall.folderFactory = folderFactory;
  ++g_testSetCall.calls;
  *manager = kxtest::Hand<IDispatch>(kxtest::MakeFake<kxtest::FakeOuter>());
  return S_OK;
}

// The test-plan tree manager comes from the one tree-manager seam: its "not available" error while
// no maker is installed (although the test-folder factory class is registered), else the object of
// the manager the maker made; without user session 1021 before the maker is asked.
TEST_F(FactoryGettersTest, TheTreeManagerIsTheSeamsManagerObject) {
  // Installs no maker for this test and puts the earlier one back when the guard leaves scope.
  kxtest::SeamGuard none(&Global::SetTreeManagerMaker, nullptr);
  CComPtr<IDispatch> manager;
  EXPECT_EQ(LinkFactories::GetTreeManager(ServerLink(), &manager), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The test-plan tree manager is not available.");
  EXPECT_FALSE(manager);

  tm_double::Install();
  tm_double::tree.handOutObjects = true;
  ASSERT_EQ(LinkFactories::GetTreeManager(ServerLink(), &manager), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(manager.get(), tm_double::ObjectOf(0));

  // The failure stays set to the end of the test, which the last request relies on.
  tm_double::tree.managerFailure = KX_HR(0x800403EA);
  CComPtr<IDispatch> failed;
  EXPECT_EQ(LinkFactories::GetTreeManager(ServerLink(), &failed), KX_HR(0x800403EA)) << "the maker's answer";
  EXPECT_FALSE(failed);

  CRemApiLinkXPtr noSession;
  CComPtr<IDispatch> refused;
  // The maker would still answer 0x800403EA (1002). Getting 0x800403FD (1021) instead shows that
  // the missing session is noticed before the maker is asked.
  EXPECT_EQ(LinkFactories::GetTreeManager(noSession, &refused), KX_HR(0x800403FD));
  tm_double::Uninstall();
}

// The test-lab tree manager: "not available" first while no maker is installed; with one, the
// failure of its folder factory (no class registered) before the maker is asked.
TEST_F(FactoryGettersTest, TheTestSetTreeManagerNamesTheMissingManagerFirst) {
  kxtest::SeamGuard none(&Global::SetTestSetTreeManagerMaker, nullptr);
  CComPtr<IDispatch> testSet;
  EXPECT_EQ(LinkFactories::GetTestSetTreeManager(ServerLink(), &testSet), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The test-lab tree manager is not available.");

  // Replaces the empty maker set by the first guard. The guards are undone in reverse order, so
  // this one goes back to no maker and the other to what was there before the test.
  kxtest::SeamGuard recording(&Global::SetTestSetTreeManagerMaker, &RecordingTestSetManagerMaker);
  g_testSetCall = {};
  // The code equals that of the first request, so only the text tells a missing manager from a
  // missing folder factory. The zero call count proves that the folder factory is made first.
  EXPECT_EQ(LinkFactories::GetTestSetTreeManager(ServerLink(), &testSet), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"CTestLabFolderFactory is not available.");
  EXPECT_EQ(g_testSetCall.calls, 0);
}

TEST_F(FactoryGettersTest, FavoriteFactoriesAreNewOnEveryCall) {
  const struct {
    HRESULT (*getter)(const CRemApiLinkXPtr&, IDispatch**);
    KxFactoryClass factoryClass;
  } cases[] = {{&LinkFactories::GetFavoriteFolderFactory, KxFactoryClass::kFavoriteFolder},
               {&LinkFactories::GetFavoriteFactory, KxFactoryClass::kFavorite}};
  for (const auto& c : cases) {
    CComPtr<IDispatch> first, second;
    ASSERT_EQ(c.getter(ServerLink(), &first), S_OK);
    ASSERT_EQ(c.getter(ServerLink(), &second), S_OK);
    // Both factories are held at once, so different addresses do mean two objects, and the count
    // of 2 rules out a further hidden creation.
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(FactoryDoubles::Of(first)->bound);
    EXPECT_EQ(FactoryDoubles::Of(first)->factoryClass, c.factoryClass);
    EXPECT_EQ(FactoryDoubles::Made(c.factoryClass), 2);
  }
  EXPECT_EQ(LinkFactories::GetFavoriteFolderFactory(ServerLink(), nullptr), E_POINTER);
}

TEST_F(FactoryGettersTest, EntitiesByTypeNeedAFactoryThatHandsOutItems) {
  CComPtr<IDispatch> entity;
  EXPECT_EQ(LinkFactories::GetEntityByTypeCode(&entity, ServerLink(), 9999, 1), E_NOTIMPL);
  // Type 2 does get its factory, unlike 9999. The request fails one step later, because the
  // double's COM map lists only IDispatch and the link binding.
  EXPECT_EQ(LinkFactories::GetEntityByTypeCode(&entity, ServerLink(), 2, 1), E_NOINTERFACE)
      << "the test factory has no IBaseFactory";
  EXPECT_EQ(LinkFactories::GetEntityByTypeName(&entity, ServerLink(), u"NO_SUCH_TABLE", 1), E_NOTIMPL);
  EXPECT_EQ(LinkFactories::GetEntityByTypeName(nullptr, ServerLink(), u"BUG", 1), E_POINTER);
  // One pointer served the three failing requests, so this shows that none of them left an object
  // in it.
  EXPECT_FALSE(entity);
}

}  // namespace
