// The key-field stubs' version members with a version-control service from an extension object of
// their data object (the check's failure returned before anything is logged, its prefix handed to
// the version objects), and the services part a stub factory's extension gets for a new item.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/entity_service_makers.h"
#include "framework_extensions_doubles.h"
#include "instances/stub_rows.h"
#include "stub_entity_com_fixture.h"
#include "support/fake_object.h"
#include "support/marvalis/log_capture.h"
#include "support/string_text.h"

namespace stubtest {
namespace {

// The prefixes the version objects were asked for, in order; each maker answers E_ABORT.
std::vector<std::u16string> g_keys;
// Whether every maker got the stub's data object.
bool g_gotEntity = true;
// Null means that the entity is not compared. The pointer owns nothing and outlives a test, so
// SetUp clears it; a test that never sets it is then not measured against an object from an
// earlier one.
CKxBaseField* g_expectedEntity = nullptr;

// One function stands in for both makers, so g_keys holds their calls in a single sequence.
// E_ABORT appears in none of the scripted service answers, so a member that returns it must have
// got past the prefix check and reached a maker.
HRESULT RecordKey(const CRemApiLinkXPtr&, const ProjectDataRef&, const RefPtr<CKxBaseField>& entity,
                  const CBstr& prefix, IDispatch** object) {
  g_keys.push_back(kxtest::Text(prefix));
  // Only ever lowers the flag, so one wrong entity among several calls stays visible until a test
  // raises it again.
  if (g_expectedEntity && entity.Get() != g_expectedEntity) g_gotEntity = false;
  *object = nullptr;
  return E_ABORT;
}

// Looks for parts of method names. "get_VC" needs its own search because it does not contain
// "Version", while get_VersionNumber and get_VersionData are caught by the first one.
bool LogsVersionMembers(const std::vector<std::u16string>& methods) {
  for (const std::u16string& method : methods) {
    if (method.find(u"Version") != std::u16string::npos || method.find(u"get_VC") != std::u16string::npos) return true;
  }
  return false;
}

class StubVersionControlTest : public StubEntityComTest {
 protected:
  void SetUp() override {
    StubEntityComTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this one has to stop
    // by itself before it touches a fixture that is half set up.
    if (HasFatalFailure()) return;
    g_keys.clear();
    g_expectedEntity = nullptr;
    seams_.Install(&Global::SetVersionDataMaker, &RecordKey);
    seams_.Install(&Global::SetVersionControlMaker, &RecordKey);
  }
};

// Runs three version members against each scripted answer of the prefix service. A failure such as
// E_ACCESSDENIED must come back unchanged with no maker called and no version member logged. A
// success must go on to the makers, whose E_ABORT is then both returned and logged. S_FALSE
// without a text counts as success and reaches them as an empty prefix.
TEST_F(StubVersionControlTest, TheServicesFailureIsAnsweredUnloggedAndItsPrefixReachesTheVersionObjects) {
  const struct {
    const char* name;
    TextAnswer service;
    HRESULT expected;
    // Null and u"" mean different things: null expects no call at all, u"" expects calls that
    // carry an empty prefix.
    const char16_t* key;  // what the version objects are asked with; null: not asked
  } cases[] = {
      {"refused", {E_ACCESSDENIED, u"XX"}, E_ACCESSDENIED, nullptr},
      {"another failure", {E_FAIL, nullptr}, E_FAIL, nullptr},
      {"a prefix", {S_OK, u"RQ"}, E_ABORT, u"RQ"},
      {"an empty prefix", {S_OK, u""}, E_ABORT, u""},
      {"none at all", {S_FALSE, nullptr}, E_ABORT, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Also brings the call counters back to zero, which the exact count of three below needs in
    // each pass.
    ResetScript();
    Script().levels = kAllLevels | kVersionControl;
    Script().columnPrefix = c.service;
    g_keys.clear();
    KxSimpleKeyFieldStub& stub = Bound<KxSimpleKeyFieldStub, ExtensibleSimpleKeyFieldStubData>();
    // Can be set only after Bound, which creates the data object, and is renewed in each pass
    // because each pass has a new one.
    g_expectedEntity = stub.Data();
    g_gotEntity = true;
    CComPtr<IVersionedEntity> versioned;
    ASSERT_EQ(stub.GetUnknown()->QueryInterface(KxIidOf<IVersionedEntity>(), reinterpret_cast<void**>(&versioned)),
              S_OK);
    // Starts after the stub is bound and queried, so that only the log entries of the three member
    // calls are looked at.
    kxtest::LogCapture log;
    LONG number = -5;
    EXPECT_EQ(versioned->get_VersionNumber(&number), c.expected);
    CComPtr<IDispatch> object;
    EXPECT_EQ(versioned->get_VC(&object), c.expected);
    EXPECT_EQ(versioned->get_VersionData(&object), c.expected);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(Script().calls["GetColumnPrefix"], 3) << "asked by each member";
    if (c.key) {
      // Three equal entries, one per member: with the prefix "RQ" the list must be RQ, RQ, RQ, so
      // a missing or repeated call to a maker fails as well as a wrong prefix.
      EXPECT_EQ(g_keys, std::vector<std::u16string>(3, c.key)) << "VersionNumber, VC and VersionData";
      EXPECT_TRUE(g_gotEntity) << "the makers get the stub's data object";
      EXPECT_TRUE(LogsVersionMembers(log.Methods()));
    } else {
      EXPECT_TRUE(g_keys.empty());
      EXPECT_FALSE(LogsVersionMembers(log.Methods())) << "the check's failure is not logged";
    }
  }
}

TEST_F(StubVersionControlTest, EveryKeyFieldStubAsksTheServiceOfItsDataObject) {
  Script().levels = kAllLevels | kVersionControl;
  Script().columnPrefix = {S_OK, u"RQ"};
  // Borrowed pointers; the fixture keeps all four stubs alive until TearDown.
  std::vector<IUnknown*> stubs = {
      Bound<KxSimpleKeyFieldStub, ExtensibleSimpleKeyFieldStubData>().GetUnknown(),
      Bound<KxDependentFieldStub, ExtensibleDependentFieldStubData>().GetUnknown(),
      Bound<KxChildFieldStub, ExtensibleChildFieldStubData>().GetUnknown(),
      Bound<KxTreeFieldStub, ExtensibleTreeFieldStubData>().GetUnknown(),
  };
  for (IUnknown* stub : stubs) {
    CComPtr<IVersionedEntity> versioned;
    ASSERT_EQ(stub->QueryInterface(KxIidOf<IVersionedEntity>(), reinterpret_cast<void**>(&versioned)), S_OK);
    CComPtr<IDispatch> object;
    EXPECT_EQ(versioned->get_VersionData(&object), E_ABORT);
    VARIANT_BOOL viewOnly = VARIANT_FALSE;
    EXPECT_EQ(versioned->get_IsViewOnly(&viewOnly), S_OK);
    // Follows from the fixture's options, which set the session item VCS to Y.
    EXPECT_EQ(viewOnly, VARIANT_TRUE) << "the project is under version control";
  }
  // Four entries for eight member calls: get_VersionData adds one per stub and get_IsViewOnly adds
  // none, so that member answers without asking a maker.
  EXPECT_EQ(g_keys, std::vector<std::u16string>(4, u"RQ"));
}

// ---- a new item's services part ----

// A factory extension that records the services part its InitNewItem gets.
class RecordingFactoryExtension : public kxtest::FakeRoot, public KxNotImplemented<IFactoryExtension> {
 public:
  BEGIN_COM_MAP(RecordingFactoryExtension)
  COM_INTERFACE_ENTRY(IFactoryExtension)
  END_COM_MAP()
  HRESULT InitNewItem(IKxBaseFieldServices* entity, VARIANT itemData, IExtensionServiceProvider* services) override {
    ++calls;
    received = entity;
    keyType = itemData.vt;
    hadServices = services != nullptr;
    return S_OK;
  }

  int calls = 0;
  CComPtr<IKxBaseFieldServices> received;
  VARTYPE keyType = VT_EMPTY;
  bool hadServices = false;
};

// Registers the recording extension with a factory, then passes it one new data object of each
// class. The extension has to be registered before InitializeFactory, after which the test expects
// the factory to hold it as its factory extension.
TEST_F(StubEntityComTest, AStubFactorysInitNewItemHandsItsExtensionTheServicesPartOfEachExtensibleDataClass) {
  CComPtr<IUnknown> made = kxtest::MakeClassObject<KxSimpleKeyFactoryStub>();
  ASSERT_NE(made, nullptr);
  auto* factory = dynamic_cast<KxSimpleKeyFactoryStub*>(made.p);
  ASSERT_NE(factory, nullptr);
  ASSERT_EQ(factory->Init(kCode, u"BUG"), S_OK);
  CComPtr<RecordingFactoryExtension> extension = kxtest::MakeFake<RecordingFactoryExtension>();
  ASSERT_EQ(factory->RegisterExtensions({CComPtr<IUnknown>(static_cast<IFactoryExtension*>(extension.p))}), S_OK);
  // The result is dropped on purpose; the assertion that follows checks the effect the test
  // depends on.
  static_cast<void>(factory->InitializeFactory(0, _variant_t(), false, ServerLink()));
  ASSERT_EQ(factory->FactoryExtension(), static_cast<IFactoryExtension*>(extension.p));

  const struct {
    const char* name;
    // The lambdas below spell out their reference return type, since a deduced one would drop the
    // reference and return a copy of the data object.
    std::function<CKxBaseField&()> make;
  } classes[] = {
      {"generic", [this]() -> CKxBaseField& { return Make<ExtensibleFieldStubData>(); }},
      {"simple key", [this]() -> CKxBaseField& { return Make<ExtensibleSimpleKeyFieldStubData>(); }},
      {"dependent", [this]() -> CKxBaseField& { return Make<ExtensibleDependentFieldStubData>(); }},
      {"child", [this]() -> CKxBaseField& { return Make<ExtensibleChildFieldStubData>(); }},
      {"tree", [this]() -> CKxBaseField& { return Make<ExtensibleTreeFieldStubData>(); }},
      {"application entity", [this]() -> CKxBaseField& { return Make<ExtensibleApplicationEntityData>(); }},
      {"blueprint", [this]() -> CKxBaseField& { return Make<ExtensibleBlueprintEntityData>(); }},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(c.name);
    extension->calls = 0;
    // Drops the previous pass's pointer, so that a factory which skipped the extension could not
    // pass the comparison with a leftover value.
    extension->received.Release();
    CKxBaseField& data = c.make();
    CComPtr<IKxBaseFieldServices> services;
    ASSERT_EQ(data.GetEntityServices(&services), S_OK);
    // Without this, two null pointers would satisfy the comparison with what the extension
    // received.
    ASSERT_NE(services, nullptr);
    static_cast<void>(factory->InitNewItem(&data, _variant_t(static_cast<LONG>(12)), ServerLink()));
    EXPECT_EQ(extension->calls, 1);
    EXPECT_EQ(extension->received, services) << "the data object's services part";
    // The LONG 12 passed above makes a VT_I4 variant, so its type must arrive unchanged.
    EXPECT_EQ(extension->keyType, VT_I4);
    EXPECT_TRUE(extension->hadServices);
  }
  factory->RegisterExtensions({});
}

}  // namespace
}  // namespace stubtest
