// The server link over the real transport: the session check, copies and assignment sharing the
// context, destruction order, a new context per KxapiInitEx, the server time on the test clock,
// the connection's events and transfer word, and the extension registry and provider.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "connection/extension_provider_maker.h"
#include "connection/kx_base.h"
#include "connection/link_connection.h"
#include "connection/project_extensions.h"
#include "ferrant_api.h"
#include "idlgen/not_implemented.h"
#include "idlgen/raising_call.h"
#include "kx/clock.h"
#include "kx/oledate.h"
#include "runtime/containers/factory_cache.h"
#include "server_link_test_support.h"
#include "support/com_text.h"
#include "support/error_codes.h"
#include "support/fake_object.h"
#include "support/seam_guard.h"

namespace {

using servertest::AddLoginInfo;
using servertest::AddSession;
using servertest::NewContextLink;
using servertest::Raised;

using kxtest::kNotConnected;

// The transport's reference count (read by one AddRef and Release).
ULONG References(IUnknown* object) {
  // Release returns what is left, which is the count from before the AddRef: 3 becomes 4 and 3 is
  // returned. The value is exact only while no other thread changes the count.
  object->AddRef();
  return object->Release();
}

std::u16string Description(const _com_error& error) {
  _bstr_t text = error.Description();
  // An error without text can hold a null string, so the length is checked before a std::u16string
  // is built from the pointer.
  return text.length() ? std::u16string(static_cast<const char16_t*>(text), text.length()) : std::u16string();
}

class ServerLinkTest : public kxtest::LoggedInServerLinkTest {};

TEST_F(ServerLinkTest, ACopyMadeBeforeLoginPassesOnceTheSharedContextHoldsASession) {
  CRemApiLinkXPtr link = NewContextLink(link_);
  // The copy is made while the context is still empty. It shares the context itself and not its
  // contents at that moment, so a login added through the first link later shows up here.
  CRemApiLinkXPtr copy(link);
  try {
    // The operator is called by name because only its session check is of interest; no method of
    // the server interface is called.
    copy.operator->();
    FAIL() << "the session check let a call through without a session";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), kNotConnected);
    EXPECT_EQ(Description(error), u"Project is not connected.");
  }
  AddLoginInfo(link, u"alice");
  EXPECT_EQ(Raised([&] { copy.operator->(); }), kNotConnected) << "a login info alone is no project";
  AddSession(link);
  // Login info and session are now both present in the shared context, so the check passes and the
  // bound transport comes back.
  EXPECT_EQ(copy.operator->(), Api());
  link.ReleaseUserSession();
}

TEST_F(ServerLinkTest, AnEmptyUserNameFailsTheCheckEvenWithASession) {
  CRemApiLinkXPtr link = NewContextLink(link_);
  // The check needs a user name as well as a session, so an empty name has to fail it even when
  // the session exists.
  AddLoginInfo(link, u"");
  AddSession(link);
  EXPECT_EQ(Raised([&] { link.operator->(); }), kNotConnected);
  link.ReleaseUserSession();
}

TEST_F(ServerLinkTest, WithoutTransportTheCheckComesFirstThenEPointer) {
  // A default link has neither context nor transport. The session check runs first and hides the
  // missing transport until it is switched off below.
  CRemApiLinkXPtr bare;
  EXPECT_EQ(Raised([&] { bare.operator->(); }), kNotConnected);
  bare.SetSkipSessionCheck(true);
  EXPECT_EQ(Raised([&] { bare.operator->(); }), E_POINTER);
  // A session but no transport: E_POINTER too.
  CRemApiLinkXPtr withSession(ServerLink());
  // The transport pointer belongs to each link object, unlike the shared context, so clearing it
  // here must leave the fixture's link usable.
  withSession.BindTransport(nullptr);
  EXPECT_EQ(Raised([&] { withSession.operator->(); }), E_POINTER);
  EXPECT_EQ(ServerLink().operator->(), Api()) << "the copy's transport change reached the original";
}

TEST_F(ServerLinkTest, TheSingleCallAccessorSkipsTheCheckAndLeavesTheSwitch) {
  CRemApiLinkXPtr link = NewContextLink(link_);
  EXPECT_EQ(link.ServerApiForOneCall(), Api());
  EXPECT_FALSE(link.SkipsSessionCheck());
  // The accessor did not turn the switch on, so an ordinary call on the same link is still
  // checked.
  EXPECT_EQ(Raised([&] { link.operator->(); }), kNotConnected);
  // Without a transport this accessor returns null where operator-> would raise, so its callers
  // have to test the result.
  EXPECT_EQ(CRemApiLinkXPtr().ServerApiForOneCall(), nullptr);
}

TEST_F(ServerLinkTest, KxapiInitExGivesANewContextAndEarlierCopiesKeepTheOldOne) {
  CRemApiLinkXPtr link = NewContextLink(link_);
  AddLoginInfo(link, u"alice");
  CRemApiLinkXPtr earlier(link);
  // The raw pointer stays valid after the link changes its context because the earlier copy still
  // holds a reference.
  CRemApiContext* old = link.Context();
  const ULONGLONG oldSerial = old->Serial();

  // KxapiInitEx asks the server for its settings, so the answer must be queued before the call.
  Server().Enqueue("GetServerSettings", kxtest::TextAnswer(kxtest::kSettingsAnswer));
  kxtest::OutBstr reply;
  link.KxapiInitEx(kxtest::Bstr(link_.InitRecord()), &reply, nullptr);
  EXPECT_EQ(reply.Utf8(), kxtest::kSettingsAnswer) << "the reply comes back unread";

  EXPECT_EQ(earlier.Context(), old);
  EXPECT_NE(link.Context(), old);
  EXPECT_NE(link.Context()->Serial(), oldSerial);
  EXPECT_EQ(link.LoginInfo(), nullptr) << "the new context is empty";
  EXPECT_NE(earlier.LoginInfo(), nullptr);
  // The 2 is made up of the earlier copy's reference and the one just added. A link that had kept
  // the old context would make it 3.
  EXPECT_EQ(old->AddRef(), 2u) << "only the earlier copy holds the old context";
  old->Release();
}

TEST_F(ServerLinkTest, AFailingKxapiInitExRaisesTheTransportsErrorWithItsInterface) {
  // This link starts without a context, so a context found after the failure shows that it is
  // created before the transport is called.
  CRemApiLinkXPtr link;
  link.BindTransport(Api());
  // No GetServerSettings answer is scripted: the server answers an error record.
  try {
    kxtest::OutBstr reply;
    link.KxapiInitEx(kxtest::Bstr(link_.InitRecord()), &reply, nullptr);
    FAIL() << "nothing raised";
  } catch (const KxInterfaceError& error) {
    EXPECT_TRUE(FAILED(error.Error()));
    EXPECT_EQ(error.InterfaceId(), IID_IKxServerApi);
  }
  EXPECT_NE(link.Context(), nullptr) << "the new context stays, as the transport failed only afterwards";
  CRemApiLinkXPtr bare;
  // Without a transport the call stops with E_POINTER, even though all its arguments are null too.
  EXPECT_EQ(Raised([&] { bare.KxapiInitEx(nullptr, nullptr, nullptr); }), E_POINTER);
}

TEST_F(ServerLinkTest, CopiesAndAssignmentCountTheTransportAndTheContext) {
  // The transport has other holders whose number does not matter here, so every check is made
  // relative to this starting count.
  const ULONG transportBefore = References(Api());
  CRemApiContext* context = ServerLink().Context();
  {
    CRemApiLinkXPtr copy(ServerLink());
    EXPECT_EQ(References(Api()), transportBefore + 1);
    EXPECT_EQ(copy.Context(), context);
    CRemApiLinkXPtr assigned;
    // The copy and the assigned link each hold one reference to the transport, which gives the
    // start count plus 2.
    assigned = copy;
    EXPECT_EQ(References(Api()), transportBefore + 2);
    // An assignment that released its old pointers without first securing the new ones could drop
    // the very object it is about to keep.
    assigned = assigned;
    EXPECT_EQ(References(Api()), transportBefore + 2) << "self-assignment changed the counts";
    EXPECT_EQ(assigned.Context(), context);
    // Assigning an empty link gives up both the transport and the context, while the other copy
    // keeps its own references.
    assigned = CRemApiLinkXPtr();
    EXPECT_EQ(assigned.Context(), nullptr);
    EXPECT_EQ(References(Api()), transportBefore + 1);
  }
  EXPECT_EQ(References(Api()), transportBefore);
  // Only the fixture's link is left, so its reference and this one make 2.
  EXPECT_EQ(context->AddRef(), 2u);
  context->Release();
}

TEST_F(ServerLinkTest, AssignmentRestoresBothSwitches) {
  struct Case {
    bool target;
    bool source;
  };
  // The mixed cases matter most: {false, true} catches a switch that is not copied, and {true,
  // false} one that can be turned on but not off again.
  for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    CRemApiLinkXPtr source(ServerLink());
    source.SetSkipSessionCheck(c.source);
    CRemApiLinkXPtr target;
    target.SetSkipSessionCheck(c.target);
    target = source;
    // The source must come out of the assignment unchanged, whatever the target held before.
    EXPECT_EQ(source.SkipsSessionCheck(), c.source);
    EXPECT_EQ(target.SkipsSessionCheck(), c.source) << "the switch is copied from the source";
  }
}

// Records the order in which a link's pieces go: the provider (its Release) and the context (its
// login info's deletion), each noting whether the transport is still held.
struct Order {
  std::vector<std::string> events;
  IUnknown* transport = nullptr;
  ULONG heldCount = 0;  // the transport's count while the link holds it
  // The count falls below heldCount as soon as the link gives up its transport. An equal count
  // therefore means that the transport has not been released yet.
  bool TransportHeld() const { return References(transport) == heldCount; }
};
// The destructors that report here take no arguments, so they reach the record through this
// pointer. Null turns recording off, which lets other tests use the same provider class.
Order* order = nullptr;

class RecordingProvider : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(RecordingProvider)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  void FinalRelease() {
    // Runs when the last reference to the provider goes, so the entry marks the moment the link
    // lets go of it.
    if (order) order->events.push_back(order->TransportHeld() ? "provider+transport" : "provider");
  }
};

// The counter runs on across tests, so a test compares it with the value it read at its start.
std::atomic<int> providersMade{0};
HRESULT MakeRecordingProvider(const CRemApiLinkXPtr&, IUnknown** provider) {
  ++providersMade;
  *provider = kxtest::Hand<IUnknown>(kxtest::MakeFake<RecordingProvider>());
  return S_OK;
}
// Fails without writing the out pointer, so a null result has to come from the link or from the
// caller's own start value.
HRESULT FailToMakeProvider(const CRemApiLinkXPtr&, IUnknown**) { return E_ACCESSDENIED; }

class RecordingLoginInfo : public CLoginInfo {
 public:
  RecordingLoginInfo() : CLoginInfo(u"", u"bob", u"", 0, 0, u"", u"", u"", u"") {}
  // The context owns its login info and deletes it, so this destructor shows when the context
  // itself goes. The override works because the base destructor is virtual.
  ~RecordingLoginInfo() override {
    if (order) order->events.push_back(order->TransportHeld() ? "context+transport" : "context");
  }
};

TEST_F(ServerLinkTest, DestructionReleasesTheProviderThenTheContextThenTheTransport) {
  kxtest::SeamGuard maker(&Global::SetExtensionServiceProviderMaker, &MakeRecordingProvider);
  Order recorded;
  recorded.transport = Api();
  {
    CRemApiLinkXPtr link = NewContextLink(link_);
    link.Context()->SetLoginInfo(new RecordingLoginInfo());
    IUnknown* provider = link.ExtensionServiceProvider();
    ASSERT_NE(provider, nullptr);
    provider->Release();  // the call's own reference; the link keeps its own
    // Measured while the link is alive, so its own reference to the transport is included.
    recorded.heldCount = References(Api());
    // Recording starts as the last step of the block, so that only the link's destruction is
    // noted.
    order = &recorded;
  }
  // The pointer is cleared before the local record goes out of scope; a provider released later
  // would otherwise write to a dead object.
  order = nullptr;
  // Both entries carry the transport mark, which proves that the transport is released last.
  EXPECT_EQ(recorded.events, (std::vector<std::string>{"provider+transport", "context+transport"}));
}

TEST_F(ServerLinkTest, TheProviderIsMadeOncePerLinkCopyAndSharedByLaterCopies) {
  {
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(ServerLink().GetExtensionServiceProvider(&none), E_NOTIMPL);
    EXPECT_EQ(ServerLink().ExtensionServiceProvider(), nullptr);
  }
  {
    // The failure is not remembered: the same link gets a provider at the end of this test, once a
    // working maker is installed.
    kxtest::SeamGuard failing(&Global::SetExtensionServiceProviderMaker, &FailToMakeProvider);
    IUnknown* provider = nullptr;
    EXPECT_EQ(ServerLink().GetExtensionServiceProvider(&provider), E_ACCESSDENIED);
    EXPECT_EQ(provider, nullptr);
  }
  kxtest::SeamGuard maker(&Global::SetExtensionServiceProviderMaker, &MakeRecordingProvider);
  const int before = providersMade.load();
  CRemApiLinkXPtr link(ServerLink());
  // The provider made during this failed call is kept by the link, so the valid calls below do not
  // raise the counter again.
  EXPECT_EQ(link.GetExtensionServiceProvider(nullptr), E_POINTER);
  EXPECT_EQ(providersMade.load(), before + 1) << "the provider is made before the out pointer is checked";
  CComPtr<IUnknown> first;
  CComPtr<IUnknown> second;
  ASSERT_EQ(link.GetExtensionServiceProvider(&first), S_OK);
  // This copy is made after the provider exists and takes it along.
  CRemApiLinkXPtr later(link);
  ASSERT_EQ(later.GetExtensionServiceProvider(&second), S_OK);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(providersMade.load(), before + 1);
  CComPtr<IUnknown> other;
  // The fixture's link was there before its copy got a provider. As each link keeps its own
  // pointer and not the shared context, it has to make another.
  ASSERT_EQ(ServerLink().GetExtensionServiceProvider(&other), S_OK);
  EXPECT_NE(other.get(), first.get()) << "an earlier copy makes its own";
}

TEST_F(ServerLinkTest, ACopyFailsWithErrorTextWhenNoProviderMakerIsInstalled) {
  IUnknown* provider = nullptr;
  ASSERT_EQ(ServerLink().GetExtensionServiceProvider(&provider), E_NOTIMPL);
  CComPtr<IErrorInfo> info;
  // The error text must be fetched right after the failing call, since the error object is kept
  // per thread and the next one replaces it.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR text = nullptr;
  info->GetDescription(&text);
  EXPECT_EQ(kxtest::TakeText(text), u"Extension service providers are not available.");
}

// The server time: the login info's server time plus the elapsed ticks, beyond 49.7 days too.
class ServerTimeTest : public ServerLinkTest {
 protected:
  void SetUp() override {
    ServerLinkTest::SetUp();
    // From here on the ticks move only when a test advances them, so the elapsed time is known
    // exactly.
    KxInstallTestClock();
  }
  void TearDown() override {
    KxUninstallTestClock();
    ServerLinkTest::TearDown();
  }
};

TEST_F(ServerTimeTest, ElapsedTicksAreAddedAsDays) {
  struct Case {
    ULONGLONG advance;
    DATE added;
  };
  const DATE at = 45123.25;
  // A DATE counts days, so 43200000 ms, or 12 hours, adds 0.5. Sixty days are 5184000000 ms, more
  // than a 32-bit tick count can hold (4294967295), and the ull suffix keeps the product itself
  // from overflowing an int.
  for (const Case& c : {Case{0, 0}, Case{43200000, 0.5}, Case{60ull * 86400000, 60.0}}) {
    // Each case needs new login info because elapsed time counts from its creation, while the test
    // clock keeps the advances of earlier cases.
    CRemApiLinkXPtr link = NewContextLink(link_);
    AddLoginInfo(link, u"alice", at);
    KxAdvanceTestClock(c.advance);
    DATE now = 0;
    ASSERT_EQ(link.GetServerTime(&now), S_OK);
    EXPECT_DOUBLE_EQ(now, at + c.added) << "after " << c.advance << " ms";
  }
}

TEST_F(ServerTimeTest, WithoutLoginInfoTheTimeIsNotConnectedAndTheDateStays) {
  CRemApiLinkXPtr link = NewContextLink(link_);
  // ServerTimeToLocal changes the date in place, so this start value shows whether a failing call
  // left it alone.
  DATE date = 40000.5;
  EXPECT_EQ(link.GetServerTime(&date), kNotConnected);
  EXPECT_EQ(link.ServerTimeToLocal(&date), kNotConnected);
  EXPECT_EQ(date, 40000.5);
  // A link without any context gives the same answer as one whose context lacks login info.
  EXPECT_EQ(CRemApiLinkXPtr().GetServerTime(&date), kNotConnected);
}

TEST_F(ServerTimeTest, ServerTimeToLocalAddsTheDifferenceOfTheTwoClocks) {
  // A fixed system time makes the test independent of the day on which it runs. The fields not set
  // below stay zero.
  SYSTEMTIME utc{};
  utc.wYear = 2026;
  utc.wMonth = 3;
  utc.wDay = 4;
  utc.wHour = 10;
  ASSERT_TRUE(KxSetTestClockSystemTime(&utc));
  SYSTEMTIME local{};
  // The local time is derived from the fixed UTC time, so the expected values hold in whatever
  // time zone the machine uses.
  GetLocalTime(&local);
  DATE localNow = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&local, &localNow));

  CRemApiLinkXPtr link = NewContextLink(link_);
  AddLoginInfo(link, u"alice", localNow - 1.25);  // the server is 1.25 days behind
  KxAdvanceTestClock(3600000);                   // both clocks move on alike
  DATE date = 40000.5;
  ASSERT_EQ(link.ServerTimeToLocal(&date), S_OK);
  // Local time is 1.25 days ahead of the server, and the hour added to both cancels out, so
  // 40000.5 becomes 40001.75. The tolerance of 1e-6 days is about 0.09 seconds and allows for
  // rounding in the conversions.
  EXPECT_NEAR(date, 40001.75, 1e-6);
}

// A connection that records what the link asks of it.
class RecordingConnection : public ILinkConnection {
 public:
  VARIANT_BOOL Fire_OnAddingItem(BSTR type, VARIANT) override {
    events.push_back("adding " + kxtest::Utf8(type));
    // The test chooses this answer, to see that the connection's decision reaches the caller.
    return verdict;
  }
  void Fire_OnAddItem(BSTR type, VARIANT) override { events.push_back("add " + kxtest::Utf8(type)); }
  void Fire_OnUpdateItem(BSTR type, VARIANT) override { events.push_back("update " + kxtest::Utf8(type)); }
  void SetTransferWord(LONG value) override { transferWords.push_back(value); }
  HRESULT ConnectionObject(IDispatch** connection) override {
    *connection = nullptr;
    return E_NOTIMPL;
  }


  // Starts as a refusal because a link without a connection consents by itself; only a refusal
  // proves that the connection was asked.
  VARIANT_BOOL verdict = VARIANT_FALSE;
  std::vector<std::string> events;
  std::vector<LONG> transferWords;
};

TEST_F(ServerLinkTest, ItemEventsGoToTheContextsConnection) {
  kxtest::Bstr type(u"BUG");
  VARIANT item;
  VariantInit(&item);
  EXPECT_EQ(ServerLink().Fire_OnAddingItem(type, item), VARIANT_TRUE) << "no connection: consent (-1)";
  ServerLink().Fire_OnAddItem(type, item);
  ServerLink().Fire_OnUpdateItem(type, item);

  // Declared before the links that use it, so it is destroyed after them and their pointer to it
  // stays valid.
  RecordingConnection connection;
  CRemApiLinkXPtr link = NewContextLink(link_, &connection);
  // The events are sent through the copy to show that the connection is found in the shared
  // context and not in the link it was given to.
  CRemApiLinkXPtr copy(link);
  EXPECT_EQ(copy.Fire_OnAddingItem(type, item), VARIANT_FALSE);
  connection.verdict = VARIANT_TRUE;
  EXPECT_EQ(copy.Fire_OnAddingItem(type, item), VARIANT_TRUE);
  copy.Fire_OnAddItem(type, item);
  copy.Fire_OnUpdateItem(type, item);
  // "adding BUG" appears twice because consent was asked for once with each verdict.
  EXPECT_EQ(connection.events, (std::vector<std::string>{"adding BUG", "adding BUG", "add BUG", "update BUG"}));
}

TEST_F(ServerLinkTest, AStreamDownloadClearsTheTransferWordBeforeAndAfterEvenWhenItFails) {
  RecordingConnection connection;
  CRemApiLinkXPtr link = NewContextLink(link_, &connection);
  // No answer is scripted: the server answers an error record and the call raises.
  kxtest::OutBstr reply;
  try {
    // The link has no session here, yet the call must reach the server, so this path does not go
    // through the session check.
    link.GenericStreamDownloadCall(kxtest::Bstr(u"GetSomeFile"), kxtest::Bstr(u""), kxtest::Bstr(u"C:\\tmp\\f.bin"),
                                   &reply);
    FAIL() << "nothing raised";
  } catch (const KxInterfaceError& error) {
    EXPECT_EQ(error.InterfaceId(), IID_IKxServerApi);
  }
  // One zero is written before the call and one after it. The second is there although the call
  // raised, so the reset also happens on the error path.
  EXPECT_EQ(connection.transferWords, (std::vector<LONG>{0, 0}));
  EXPECT_EQ(Server().CallCount("GetSomeFile"), 1u) << "the call reached the server without the session check";
  CRemApiLinkXPtr bare;
  EXPECT_EQ(Raised([&] { bare.GenericStreamDownloadCall(nullptr, nullptr, nullptr, nullptr); }), E_POINTER);
}

TEST_F(ServerLinkTest, TheRegistryIsHandedOutOnlyOnceLoaded) {
  EXPECT_EQ(ServerLink().GetExtensions(), nullptr);
  ServerLink().LoadExtensions();
  // Loading has created the registry but found nothing to load, so it can be reached through the
  // context while GetExtensions still withholds it.
  CProjectExtensions* registry = ServerLink().Context()->Extensions();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(ServerLink().GetExtensions(), nullptr) << "nothing was loaded, so nothing is claimed loaded";
  auto handler = kxtest::MakeFake<RecordingProvider>();
  registry->AddSystemFieldsExtension(handler.get(), {u"BUG", u"bug", u"TEST"});
  registry->SetLoaded(true);
  EXPECT_EQ(CRemApiLinkXPtr(ServerLink()).GetExtensions(), registry) << "copies share the registry";
  // A new load must empty this same registry object and not replace it, as the raw pointer is read
  // again below.
  ServerLink().LoadExtensions();
  EXPECT_EQ(ServerLink().GetExtensions(), nullptr) << "a new load starts empty";
  EXPECT_TRUE(registry->SystemFieldsExtensions().empty());
}

TEST(ProjectExtensionsTest, HandlersAreKeyedByTableNameWithoutRegardToCase) {
  CProjectExtensions registry;
  EXPECT_FALSE(registry.IsLoaded());
  auto first = kxtest::MakeFake<RecordingProvider>();
  auto second = kxtest::MakeFake<RecordingProvider>();
  // "BUG" and "bug" name the same table, so this extension may appear there only once.
  registry.AddSystemFieldsExtension(first.get(), {u"BUG", u"bug", u"TEST"});
  registry.AddSystemFieldsExtension(second.get(), {u"Bug"});
  auto bug = registry.SystemFieldsExtensionsOf(u"bUg");
  ASSERT_EQ(bug.size(), 2u) << "one table lists each extension once, in registration order";
  EXPECT_EQ(bug[0].get(), first.get());
  EXPECT_EQ(bug[1].get(), second.get());
  EXPECT_EQ(registry.SystemFieldsExtensionsOf(u"TEST").size(), 1u);
  EXPECT_TRUE(registry.SystemFieldsExtensionsOf(u"RUN").empty());
  // This list counts extensions and not table entries: the first is registered for two tables and
  // the second for one, but the total is 2.
  EXPECT_EQ(registry.SystemFieldsExtensions().size(), 2u);

  registry.AddProvider(u"Ext", nullptr, first.get());
  EXPECT_NE(registry.FindProvider(u"Ext"), nullptr);
  EXPECT_EQ(registry.FindProvider(u"EXT"), nullptr) << "provider names compare exactly";
  registry.SetLoaded(true);
  // Clearing has to reset the loaded flag, the providers and both views of the system field
  // extensions together; otherwise a registry could still look loaded while it is empty.
  registry.Clear();
  EXPECT_FALSE(registry.IsLoaded());
  EXPECT_EQ(registry.ProviderCount(), 0u);
  EXPECT_TRUE(registry.SystemFieldsExtensionsOf(u"BUG").empty());
  EXPECT_TRUE(registry.SystemFieldsExtensions().empty());
}

TEST_F(ServerLinkTest, TheReleasesEmptyTheContextOneByOne) {
  CRemApiLinkXPtr link = NewContextLink(link_);
  AddLoginInfo(link, u"alice");
  AddSession(link);
  link.Context()->FactoryCache();
  link.ReleaseFactoryCache();
  EXPECT_EQ(link.Context()->FactoryCacheIfAny(), nullptr);
  link.ReleaseUserSession();
  EXPECT_EQ(link.UserSession(), nullptr);
  // Releasing the session must leave the login info in place, as each release empties one part of
  // the context only.
  EXPECT_NE(link.LoginInfo(), nullptr);
  link.ReleaseLoginInfo();
  EXPECT_EQ(link.LoginInfo(), nullptr);
  // Repeated releases must do nothing, so callers need not keep track of what is already gone.
  link.ReleaseUserSession();  // nothing left: nothing happens
  link.ReleaseLoginInfo();
  link.ReleaseFactoryCache();
  // A link without any context has to accept a release as well.
  CRemApiLinkXPtr().ReleaseUserSession();
}

TEST_F(ServerLinkTest, TheEntityBaseCarriesItsOwnCopyOfTheLink) {
  CRemApiContext* context = ServerLink().Context();
  const ULONG transportBefore = References(Api());
  {
    CKxBase object;
    EXPECT_EQ(object.Link().Context(), nullptr);
    // Link() gives access to the object's own link, so this assignment stores a counted copy
    // inside it.
    object.Link() = ServerLink();
    EXPECT_EQ(object.Link().operator->(), Api());
    // The fixture's link, the object's link and this extra reference make 3. Once the object is
    // gone, the same probe gives 2.
    EXPECT_EQ(context->AddRef(), 3u);
    context->Release();
  }
  EXPECT_EQ(References(Api()), transportBefore);
  EXPECT_EQ(context->AddRef(), 2u);
  context->Release();
}

TEST_F(ServerLinkTest, LinkCopiesOnManyThreadsKeepTheContextCountExact) {
  CRemApiContext* context = ServerLink().Context();
  const ULONG transportBefore = References(Api());
  std::vector<std::thread> threads;
  // Eight threads with 5000 rounds and two links per round make 80000 pairs of taking and
  // releasing a reference on the same context. A count that is not changed atomically would most
  // likely end up wrong.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        CRemApiLinkXPtr copy(ServerLink());
        CRemApiLinkXPtr assigned;
        assigned = copy;
      }
    });
  }
  // All threads must have ended before the counts are read, and before the locals they capture by
  // reference go away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(context->AddRef(), 2u);
  context->Release();
  EXPECT_EQ(References(Api()), transportBefore);
}

TEST(RemApiContextTest, SerialsAreUniqueAndTheContextHoldsTheModule) {
  // Other objects may hold the module too, so the checks are relative to this count.
  const LONG locks = KxModuleLockCount();
  CRemApiContext* first = CRemApiContext::Create();
  CRemApiContext* second = CRemApiContext::Create();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->Serial(), first->Serial());
  // Each context takes one module lock for its lifetime, so two contexts add 2, and the count must
  // return to its start after both are released.
  EXPECT_EQ(KxModuleLockCount(), locks + 2);
  // The first context gets a cache and a registry, so that its release has something to clean up.
  // A part that held a reference back to the context would keep Release from returning 0.
  first->FactoryCache();
  first->EnsureExtensions().SetLoaded(true);
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(KxModuleLockCount(), locks);
}

}  // namespace
