// The server link and the project map: binding a new factory to the connected project, and the
// project disconnection (the wait for the loader thread, the server call, the clean-up that
// always runs, the error raised last).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "connection/extension_provider_maker.h"
#include "connection/factory_binding.h"
#include "connection/project_data.h"
#include "connection/project_extensions.h"
#include "connection/project_map_steps.h"
#include "ferrant_api.h"
#include "idlgen/not_implemented.h"
#include "idlgen/raising_call.h"
#include "kx/clock.h"
#include "kx/handle.h"
#include "kx/sync.h"
#include "kx/test_clock_waiter.h"
#include "runtime/containers/factory_cache.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "server_link_test_support.h"
#include "support/error_codes.h"
#include "support/fake_object.h"
#include "support/marvalis/log_capture.h"
#include "support/seam_guard.h"
#include "support/string_text.h"

namespace {

using servertest::AddLoginInfo;
using servertest::AddSession;
using servertest::NewContextLink;
using servertest::Raised;

using kxtest::kNotConnected;
using kxtest::LogCapture;
// The map lookups in these tests answer with this code when no entry exists for the key. A link
// without a session gets kNotConnected instead.
constexpr HRESULT kInvalidProjectData = static_cast<HRESULT>(0x80041392);

// The fixture's own link is already logged in and counted once in the project map when a test
// starts, so one more connection brings the count to 2.
class ProjectLinkTest : public kxtest::LoggedInServerLinkTest {
 protected:
  // A second connection of the fixture's project: its own context, counted in the map.
  CRemApiLinkXPtr SecondConnection() {
    // The new context keeps this connection's login and session apart from the fixture's. The two
    // meet only in the map, through the same project key.
    CRemApiLinkXPtr link = NewContextLink(link_);
    AddLoginInfo(link, u"bob");
    CKxUserSession* session = AddSession(link);
    // A session alone does not enter its project in the map, so this step is what raises the
    // connection count. EXPECT is used because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(Global::EnterProjectMap(session->ProjectKey(), u"", false), S_OK);
    return link;
  }
  CBstr Key() const { return CBstr(serverLink_.ProjectKey().c_str()); }
};

// A factory that accepts the link binding and keeps what it was given.
class BindableFactory : public kxtest::FakeRoot, public KxNotImplemented<IDispatch>, public IKxFactoryLinkBinding {
 public:
  BEGIN_COM_MAP(BindableFactory)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IKxFactoryLinkBinding)
  END_COM_MAP()
  HRESULT BindToLink(const CRemApiLinkXPtr& given) override {
    link = given;
    // The lookup runs inside the binding call, so S_OK here also shows that a factory can search
    // the map while SetProjectData is between its lock and unlock records.
    foundData = CProjectData::FindForLink(link, data);
    return answer;
  }
  // The binding alone is under test here.
  HRESULT SetFieldType(const CObjectTypeInfo*) override { return E_NOTIMPL; }

  // The test sets this result to see whether the link passes it on unchanged.
  HRESULT answer = S_OK;
  CRemApiLinkXPtr link;
  // Starts as a failure so that a binding that did not run cannot pass for a successful lookup.
  HRESULT foundData = E_UNEXPECTED;
  ProjectDataRef data;
};

// The binding interface is missing from this COM map, so a query for it fails with E_NOINTERFACE.
// The class also serves as a plain object where a test needs some provider.
class PlainFactory : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(PlainFactory)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
};

TEST_F(ProjectLinkTest, ANewFactoryIsBoundThroughItsLinkBindingUnderTheProjectMapLock) {
  auto factory = kxtest::MakeFake<BindableFactory>();
  // S_FALSE is a success code other than S_OK, so a link that merely reported success would be
  // noticed.
  factory->answer = S_FALSE;
  LogCapture log;
  EXPECT_EQ(ServerLink().SetProjectData(factory.get()), S_FALSE) << "the binding's result is returned";
  EXPECT_EQ(factory->link.Context(), ServerLink().Context());
  EXPECT_EQ(factory->foundData, S_OK);
  ProjectDataRef expected;
  ASSERT_EQ(CProjectData::FindByKey(Key(), expected), S_OK);
  EXPECT_EQ(factory->data.Get(), expected.Get());

  const std::u16string text = log.Text();
  size_t at = 0;
  // Each search starts where the previous record was found, so a record written too early counts
  // as missing. This checks the order lock, lookup, binding, unlock.
  for (const char16_t* record :
       {u"CRemApiLinkXPtr::SetProjectData start", u"CRemApiLinkXPtr::SetProjectData ProjectMap_CS.Lock()",
        u"CRemApiLinkXPtr::SetProjectData iter != ProjectMap.end()",
        u"CRemApiLinkXPtr::SetProjectData pFactory->InitializeFactoryEx(pData) start",
        u"CRemApiLinkXPtr::SetProjectData pFactory->InitializeFactoryEx(pData) end",
        u"CRemApiLinkXPtr::SetProjectData ProjectMap_CS.Unlock()"}) {
    size_t found = text.find(record, at);
    EXPECT_NE(found, std::u16string::npos) << KxToUtf8(std::u16string(record)) << " missing or out of order";
    // After a miss the position stays where it was, so the remaining records are still checked
    // against the last one found.
    if (found != std::u16string::npos) at = found;
  }
}

TEST_F(ProjectLinkTest, AFactoryIsNotBoundWithoutSessionOrProjectEntry) {
  auto factory = kxtest::MakeFake<BindableFactory>();
  {
    LogCapture log;
    // This link has a context but no session, so the call ends before any project key could be
    // looked up.
    CRemApiLinkXPtr noSession = NewContextLink(link_);
    EXPECT_EQ(noSession.SetProjectData(factory.get()), kNotConnected);
    EXPECT_NE(log.Text().find(u"CRemApiLinkXPtr::SetProjectData UserSession() == NULL"), std::u16string::npos);
  }
  {
    LogCapture log;
    // This link has a session, but its project was not entered in the map. Both cases return the
    // same code, so the log text is what tells the two branches apart.
    CRemApiLinkXPtr elsewhere = NewContextLink(link_);
    AddLoginInfo(elsewhere, u"bob");
    kxtest::ServerLinkOptions other;
    other.project = u"NotEntered";
    AddSession(elsewhere, u"1", other);
    EXPECT_EQ(elsewhere.SetProjectData(factory.get()), kNotConnected);
    EXPECT_NE(log.Text().find(u"CRemApiLinkXPtr::SetProjectData hr = MakeKxError(KxOLE_DBNOTCONNECTED)"),
              std::u16string::npos);
    elsewhere.ReleaseUserSession();
  }
  EXPECT_EQ(factory->link.Context(), nullptr) << "the factory was bound all the same";
}

TEST_F(ProjectLinkTest, AFactoryWithoutTheBindingGetsAClearError) {
  auto factory = kxtest::MakeFake<PlainFactory>();
  EXPECT_EQ(ServerLink().SetProjectData(factory.get()), E_NOINTERFACE);
  CComPtr<IErrorInfo> info;
  // GetErrorInfo takes the thread's current error object and clears it, so it has to be read
  // before another call can replace it.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR text = nullptr;
  info->GetDescription(&text);
  EXPECT_EQ(kxtest::TakeText(text), u"The factory cannot be bound to the server link.");
  EXPECT_EQ(ServerLink().SetProjectData(nullptr), E_POINTER);
}

TEST_F(ProjectLinkTest, FindForLinkUsesTheSessionsProjectKey) {
  ProjectDataRef data;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
  ProjectDataRef byKey;
  ASSERT_EQ(CProjectData::FindByKey(Key(), byKey), S_OK);
  EXPECT_EQ(data.Get(), byKey.Get());
  EXPECT_EQ(CProjectData::FindForLink(NewContextLink(link_), data), kNotConnected);
  CRemApiLinkXPtr elsewhere = NewContextLink(link_);
  AddLoginInfo(elsewhere, u"bob");
  kxtest::ServerLinkOptions other;
  // Only the domain differs from the default options, so the failed lookup shows that the domain
  // is part of the project key.
  other.domain = u"OTHER";
  AddSession(elsewhere, u"1", other);
  EXPECT_EQ(CProjectData::FindForLink(elsewhere, data), kInvalidProjectData);
  elsewhere.ReleaseUserSession();
}

TEST_F(ProjectLinkTest, TheFirstDisconnectionKeepsTheSharedDataTheLastShutsItDownAndErasesIt) {
  CRemApiLinkXPtr second = SecondConnection();
  // This reference keeps the data object alive after its map entry is erased, which lets the last
  // checks look at it.
  ProjectDataRef data;
  ASSERT_EQ(CProjectData::FindByKey(Key(), data), S_OK);
  EXPECT_EQ(data->ConnectionCount(), 2);
  // The mapping serves as a probe: it reads "34" while the data is in use and "-1" once Shutdown
  // has emptied it.
  data->SetKeyMapping(u"12", u"34");

  Server().Enqueue("DisconnectProject", kxtest::EmptyAnswer());
  // FactoryCache makes the cache on first use, whereas FactoryCacheIfAny only looks. Without this
  // call the later null check would prove nothing.
  ServerLink().Context()->FactoryCache();
  ServerLink().DisconnectProject(true);
  EXPECT_EQ(Server().CallCount("DisconnectProject"), 1u);
  EXPECT_EQ(ServerLink().Context()->FactoryCacheIfAny(), nullptr) << "the factory cache goes";
  ProjectDataRef still;
  ASSERT_EQ(CProjectData::FindByKey(Key(), still), S_OK);
  EXPECT_EQ(still.Get(), data.Get());
  // The count goes from 2 to 1 here, so the entry must stay. The second disconnection takes it to
  // 0 and removes the entry.
  EXPECT_EQ(data->ConnectionCount(), 1);
  EXPECT_EQ(data->GetKeyMapping(u"12"), CBstr(u"34")) << "the data was shut down while in use";
  // The session is released only after the disconnection, which needs it for the server call and
  // the project key.
  ServerLink().ReleaseUserSession();

  Server().Enqueue("DisconnectProject", kxtest::EmptyAnswer());
  second.DisconnectProject(true);
  EXPECT_EQ(Server().CallCount("DisconnectProject"), 2u);
  EXPECT_EQ(CProjectData::FindByKey(Key(), still), kInvalidProjectData);
  EXPECT_EQ(data->GetKeyMapping(u"12"), CBstr(u"-1")) << "the entry went without Shutdown";
  second.ReleaseUserSession();
}

TEST_F(ProjectLinkTest, AServerFailureIsRaisedAfterTheCleanUp) {
  // No DisconnectProject answer: the server answers an error record.
  ServerLink().Context()->EnsureExtensions().SetLoaded(true);
  try {
    ServerLink().DisconnectProject(true);
    FAIL() << "nothing raised";
  } catch (const KxInterfaceError& error) {
    EXPECT_EQ(error.InterfaceId(), IID_IKxServerApi);
  }
  ProjectDataRef data;
  // The fixture's link was the project's only connection, so its entry must go even though the
  // server call failed.
  EXPECT_EQ(CProjectData::FindByKey(Key(), data), kInvalidProjectData) << "the clean-up did not run";
  EXPECT_EQ(ServerLink().GetExtensions(), nullptr);
  ServerLink().ReleaseUserSession();
}

// Stands in for the installed provider maker. The reference stored in the out pointer belongs to
// the caller.
HRESULT MakeProvider(const CRemApiLinkXPtr&, IUnknown** provider) {
  *provider = kxtest::Hand<IUnknown>(kxtest::MakeFake<PlainFactory>());
  return S_OK;
}

TEST_F(ProjectLinkTest, WithoutSessionTheCleanUpRunsThenNotConnectedIsRaised) {
  CRemApiLinkXPtr link = NewContextLink(link_);
  link.Context()->FactoryCache();
  link.Context()->EnsureExtensions().SetLoaded(true);
  CComPtr<IUnknown> provider;
  {
    // The maker is needed only while the provider is created. The link keeps the result after the
    // guard has ended.
    kxtest::SeamGuard providers(&Global::SetExtensionServiceProviderMaker, &MakeProvider);
    ASSERT_EQ(link.GetExtensionServiceProvider(&provider), S_OK);
  }
  // AddRef returns the count including the new reference. If the test and the link are the only
  // holders, this gives 3, and the same probe gives 2 once the link has let go.
  const ULONG providerHeld = provider.get()->AddRef();
  provider.get()->Release();

  const size_t calls = Server().CallCount("DisconnectProject");
  EXPECT_EQ(Raised([&] { link.DisconnectProject(false); }), kNotConnected);
  EXPECT_EQ(Server().CallCount("DisconnectProject"), calls);
  EXPECT_EQ(link.Context()->FactoryCacheIfAny(), nullptr);
  EXPECT_EQ(link.GetExtensions(), nullptr);
  EXPECT_EQ(provider.get()->AddRef(), providerHeld - 1) << "the link still holds its provider";
  provider.get()->Release();
  ProjectDataRef data;
  // The fixture's link is still connected to this project, so a clean-up on a link without a
  // session must not touch the entry.
  EXPECT_EQ(CProjectData::FindByKey(Key(), data), S_OK) << "another connection's project was left";
}

// The wait for the project's loader thread runs on the test clock.
class LoaderWaitTest : public ProjectLinkTest {
 protected:
  // The login of the base fixture runs before the test clock is installed, and TearDown removes
  // that clock before the base cleans up, so neither can hang on a clock that nobody advances.
  void SetUp() override {
    ProjectLinkTest::SetUp();
    KxInstallTestClock();
  }
  void TearDown() override {
    KxUninstallTestClock();
    ProjectLinkTest::TearDown();
  }
};

TEST_F(LoaderWaitTest, ALoaderThatNeverEndsDelaysTheDisconnectionByExactly20000ms) {
  // An event can stand in for a thread handle because both are waited on alike: unsignalled means
  // still running. The test does not close it, as the session takes it over.
  HANDLE loader = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // never signalled
  ASSERT_NE(loader, nullptr);
  CKxUserSession* session = ServerLink().UserSession();
  session->SetLoaderThread(loader);

  const ULONGLONG start = GetTickCount64();
  std::atomic<bool> done{false};
  ULONGLONG ended = 0;
  // The disconnection blocks until the test clock moves, and this thread has to move it, so the
  // call needs a thread of its own.
  std::thread disconnecting([&] {
    ServerLink().DisconnectProject(false);
    // A plain variable is enough, as it is read only after join.
    ended = GetTickCount64();
    done = true;
  });
  // Threads of the transport may wait on the test clock too: the disconnection's wait is the one
  // of 20000 ms.
  if (!KxWaitForTestClockWaiter(20000, 10000)) {
    ADD_FAILURE() << "the disconnection did not wait for the loader";
    // A wait that starts late may still be released by this step. The join is needed in any case,
    // because destroying a joinable std::thread ends the process.
    KxAdvanceTestClock(20000);
    disconnecting.join();
    return;
  }
  ProjectDataRef data;
  EXPECT_EQ(CProjectData::FindByKey(Key(), data), S_OK) << "the map was left before the wait ended";
  // One millisecond short of the limit, the wait must still be pending. The single step below
  // completes the 20000 ms.
  KxAdvanceTestClock(19999);
  EXPECT_TRUE(KxWaitForTestClockWaiter(20000, 10000)) << "the wait ended early";
  EXPECT_FALSE(done.load()) << "the wait ended early";
  KxAdvanceTestClock(1);
  disconnecting.join();
  EXPECT_EQ(ended - start, 20000u);
  EXPECT_FALSE(session->HasLoaderThread()) << "the handle was not taken from the session";
  EXPECT_EQ(CProjectData::FindByKey(Key(), data), kInvalidProjectData);
  // The loader's own clean-up, ending later, finds nothing to close.
  EXPECT_EQ(session->TakeLoaderThread(), nullptr);
  session->CloseLoaderThread();
  ServerLink().ReleaseUserSession();
}

TEST_F(LoaderWaitTest, ALoaderThatHasEndedCostsNoWait) {
  // The third argument makes the event signalled from the start, like the handle of a thread that
  // has ended.
  HANDLE loader = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // already signalled
  ASSERT_NE(loader, nullptr);
  ServerLink().UserSession()->SetLoaderThread(loader);
  const ULONGLONG start = GetTickCount64();
  // Nothing advances the clock in this test, so a disconnection that really waited would not
  // return.
  ServerLink().DisconnectProject(false);
  EXPECT_EQ(GetTickCount64(), start);
  EXPECT_FALSE(ServerLink().UserSession()->HasLoaderThread());
  ServerLink().ReleaseUserSession();
}

}  // namespace
