// The loader thread of a root in background mode, over the loopback test server with the answers
// held until a test lets them go: the two requests, the logged-in user asked for alone, the gates
// of "Lists" and "Users", the order of the two reads, a failing loader, and a root or project
// that goes while the loader still waits for its answer.
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "customization/section_cache_file.h"
#include "kx/clock.h"
#include "kx/test_clock_waiter.h"
#include "load_fixture.h"
#include "runtime/constants/module_values.h"
#include "section_doubles.h"
#include "support/host_file.h"
#include "support/marvalis/users_text.h"
#include "support/seam_guard.h"
#include "support/thread_waiting.h"

namespace custtest {
namespace {

typedef CustomizationSectionId Id;

// alice has a different e-mail in each table, first@ here and loader@ in kAllUsers, so an e-mail
// read back shows which of the two answers it came from. bob stands only in kAllUsers.
const std::vector<kxtest::UserRow> kLoggedIn = {{.name = u"alice", .group = u"1", .email = u"first@example.test"}};
const std::vector<kxtest::UserRow> kAllUsers = {{.name = u"alice", .group = u"1", .email = u"loader@example.test"},
                                                {.name = u"bob", .group = u"0"}};

// "GetProjectCustomizationData" of the first load and of the loader (its request holds "Lists"),
// each answered with its own answer once the test lets it go.
class HeldAnswers {
 public:
  // Runs on the server's side of the call: it marks the request as arrived, parks until the
  // matching go flag is set, then returns a copy of the answer. The flags are never cleared, so a
  // gate opened before the request comes, or a later request of the same kind, passes without
  // parking.
  kxtest::WireAnswer Answer(const kxtest::ServerCall& call) {
    // A call without arguments counts as the first load's.
    bool loader = false;
    if (!call.arguments.empty()) {
      for (const auto& item : kxtest::ReadFieldRecord(call.arguments[0].value)) loader = loader || item.first == "Lists";
    }
    std::unique_lock<std::mutex> lock(mutex_);
    (loader ? loaderArrived_ : firstArrived_) = true;
    changed_.notify_all();
    // The wait gives up the mutex while parked. Without that, a held first request would keep the
    // loader's from being marked as arrived, and no Set or Go could get in.
    changed_.wait(lock, [&] { return loader ? loaderGo_ : firstGo_; });
    // Read only after the gate opens, so an answer set while the request is parked still counts.
    return loader ? loaderAnswer_ : firstAnswer_;
  }
  void SetFirst(kxtest::WireAnswer answer) { Set(firstAnswer_, std::move(answer)); }
  void SetLoader(kxtest::WireAnswer answer) { Set(loaderAnswer_, std::move(answer)); }
  void LetFirstGo() { Go(firstGo_); }
  void LetLoaderGo() { Go(loaderGo_); }
  bool WaitForLoader() { return WaitFor(loaderArrived_); }
  bool WaitForFirst() { return WaitFor(firstArrived_); }

 private:
  void Set(kxtest::WireAnswer& slot, kxtest::WireAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    slot = std::move(answer);
  }
  void Go(bool& flag) {
    std::lock_guard<std::mutex> lock(mutex_);
    flag = true;
    // Parked requests and waiting tests share one condition variable with different conditions, so
    // all of them are woken; notifying a single one could pick a thread whose flag is still false.
    changed_.notify_all();
  }
  // Gives false when the flag is still unset after 20 seconds. The limit runs on real time, so it
  // also ends a wait while the test clock stands still.
  bool WaitFor(const bool& flag) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return flag; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool firstArrived_ = false, loaderArrived_ = false, firstGo_ = false, loaderGo_ = false;
  // A test that sets no answer of its own gets a record without any section.
  kxtest::WireAnswer firstAnswer_ = RecordAnswer({}), loaderAnswer_ = RecordAnswer({});
};

class LoaderTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before the link and the server are used.
    if (HasFatalFailure()) return;
    SetClientType(u"Tarnwell Client UI");
    Global::GetModuleValues().fileCache = 1;
    Server().SetCallHandler("GetProjectCustomizationData",
                            [this](const kxtest::ServerCall& call) { return held_.Answer(call); });
  }
  void TearDown() override {
    // Nothing stays parked on the server's side.
    held_.LetFirstGo();
    // Both gates open before the waits below: a test that stopped at a failed ASSERT may have left
    // either request parked, and those waits would then not end.
    held_.LetLoaderGo();
    // get() leaves the future invalid, and waiting on an invalid future is undefined, so only a
    // load whose result was not taken is waited for.
    if (load_.valid()) load_.wait();
    WaitForLoaderEnd();
    root_.Release();
    KxUninstallTestClock();
    CustomizationTest::TearDown();
  }

  // A root of the test's own whose first load runs on a thread of its own.
  void StartFirstLoad() {
    root_ = MakeRoot();
    // The lambda holds a reference of its own, so the root outlives the load even if the test
    // releases root_ meanwhile.
    load_ = std::async(std::launch::async, [root = root_] { return root->LoadFirst(); });
  }
  void WaitForLoaderEnd() {
    CKxUserSession* session = ServerLink().UserSession();
    // A link without a user session counts as having no loader.
    EXPECT_TRUE(kx::test::WaitUntil([&] { return !session || !session->HasLoaderThread(); }));
  }
  // For "Users" the path ends in UsersCust.frc, inside the project's folder below the client cache
  // folder.
  std::string CacheFile(const std::string& section) {
    std::u16string folder = kxtest::Text(CRemApiLinkXPtr::GetClientCacheFolder(ServerLink()));
    folder += u"\\" + kxtest::Text(ServerLink().UserSession()->ProjectFolderId());
    return KxHostPath(folder.c_str()) + "/" + section + "Cust.frc";
  }
  static std::string ItemOf(const kxtest::FieldItems& items, const std::string& name) {
    for (const auto& item : items) {
      if (item.first == name) return item.second;
    }
    return "<none>";
  }
  // True when the call has not returned within 100 ms. It needs a future from std::launch::async,
  // as a deferred one would never report a time-out here.
  template <class Call>
  static bool StillParked(std::future<Call>& call) {
    return call.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
  }
  // The e-mail of the root's logged-in user.
  std::u16string LoggedInEmail() {
    CComPtr<ICustomizationUser> user;
    if (root_->get_LoggedInUser(&user) != S_OK || !user) return u"<none>";
    kxtest::OutBstr email;
    EXPECT_EQ(user->get_Email(&email), S_OK);
    return email.Text();
  }

  HeldAnswers held_;
  CComPtr<CCustomization> root_;
  // Declared last and so destroyed first: the end of a std::async future waits for its thread,
  // which may still use held_ and the root.
  std::future<HRESULT> load_;
};

kxtest::WireAnswer UsersAnswer(const std::vector<kxtest::UserRow>& rows, const char16_t* digest,
                               kxtest::FieldItems more = {}) {
  // "Users" goes behind the items passed in, so one answer can carry several sections.
  more.push_back({"Users", KxToUtf8(kxtest::UsersSectionText(digest, rows))});
  return RecordAnswer(more);
}

TEST_F(LoaderTest, TheFirstLoadAsksForTheLoggedInUserAndTheLoaderForListsAndUsers) {
  held_.SetFirst(UsersAnswer(kLoggedIn, u"u-first", {{"Modules", SectionText(u"m-1")}}));
  held_.SetLoader(UsersAnswer(kAllUsers, u"u-2", {{"Lists", SectionText(u"l-2")}}));
  StartFirstLoad();
  held_.LetFirstGo();
  ASSERT_EQ(load_.get(), S_OK);
  // The first load returns without the loader's answer, so the loader's request must be seen to
  // arrive before two calls can be counted.
  ASSERT_TRUE(held_.WaitForLoader());

  const std::vector<kxtest::ServerCall> calls = Server().CallsOf("GetProjectCustomizationData");
  ASSERT_EQ(calls.size(), 2u);
  // The loader's request may reach the server before the caller's: tell them apart by content.
  kxtest::FieldItems first = RecordSent(Server(), "GetProjectCustomizationData", 0);
  kxtest::FieldItems second = RecordSent(Server(), "GetProjectCustomizationData", 1);
  // The loader's request names 2 sections and the first load's 17, so after the swap the longer
  // one is in first.
  if (Names(first).size() < Names(second).size()) std::swap(first, second);
  std::vector<std::string> foreground = Names(first);
  // 17 is the first 16 names of RequestSections() plus "Users", which comes last and is taken off
  // before the comparison.
  ASSERT_EQ(foreground.size(), 17u);
  EXPECT_EQ(foreground.back(), "Users");
  foreground.pop_back();
  EXPECT_EQ(foreground, std::vector<std::string>(RequestSections().begin(), RequestSections().begin() + 16));
  for (const auto& [name, value] : first) EXPECT_EQ(value, name == "Users" ? "LOAD_LOGGED_IN_USER" : "@$@") << name;
  EXPECT_EQ(Names(second), (std::vector<std::string>{"Lists", "Users"}));

  // The logged-in user comes from the first answer at once; the users file from the loader's.
  EXPECT_EQ(LoggedInEmail(), u"first@example.test");
  // The loader is still parked here. Caching the first answer's users would have left a file with
  // alice alone.
  EXPECT_FALSE(std::filesystem::exists(CacheFile("Users")));
  EXPECT_TRUE(std::filesystem::exists(CacheFile("Modules")));
  held_.LetLoaderGo();
  WaitForLoaderEnd();
  std::string text;
  ASSERT_TRUE(Global::DecodeSectionCache(kx::test::ReadHostFile(CacheFile("Users")), text));
  EXPECT_EQ(text, KxToUtf8(kxtest::UsersSectionText(u"u-2", kAllUsers)));
  EXPECT_EQ(LoggedInEmail(), u"first@example.test");
}

TEST_F(LoaderTest, ListsWaitsForTheLoadersAnswerAndTimesOutAfterTheLoadTimeout) {
  SectionDoubles doubles({Id::kLists});
  doubles.Script(Id::kLists).answers = {KxIidOf<ICustomizationLists>()};
  held_.SetLoader(RecordAnswer({{"Lists", "loader-lists"}}));
  StartFirstLoad();
  held_.LetFirstGo();
  ASSERT_EQ(load_.get(), S_OK);
  ASSERT_TRUE(held_.WaitForLoader());
  auto lists = std::async(std::launch::async, [&] {
    CComPtr<ICustomizationLists> got;
    const HRESULT hr = root_->get_Lists(&got);
    // What the loader read is there by the time the getter returns.
    const std::vector<SectionLoad> loads = doubles.Loads();
    // An empty list of loads becomes an empty text, which fails the comparison below instead of
    // calling back() on an empty vector.
    return std::make_pair(hr, loads.empty() ? std::u16string() : loads.back().text);
  });
  EXPECT_TRUE(StillParked(lists));
  held_.LetLoaderGo();
  EXPECT_EQ(lists.get(), std::make_pair(S_OK, std::u16string(u"loader-lists")));
}

TEST_F(LoaderTest, AParkedListsFailsAtTheLoadTimeoutNotBefore) {
  StartFirstLoad();
  held_.LetFirstGo();
  ASSERT_EQ(load_.get(), S_OK);
  ASSERT_TRUE(held_.WaitForLoader());
  // Installed only once the first load is over and the loader is parked, so the full 60000 ms of
  // the getter's wait are measured on this clock.
  KxInstallTestClock();
  auto lists = std::async(std::launch::async, [&] {
    CComPtr<ICustomizationLists> got;
    const HRESULT hr = root_->get_Lists(&got);
    // The description is taken on the getter's own thread, because COM keeps error information per
    // thread.
    return std::make_pair(hr, hr == S_OK ? std::u16string() : TakeErrorDescription());
  });
  // The getter parks for the load time-out (other threads of the process wait on the clock too).
  ASSERT_TRUE(KxWaitForTestClockWaiter(60000, 10000));
  // 59999 of the 60000 ms leave the getter parked; the one further millisecond below reaches the
  // time-out exactly.
  KxAdvanceTestClock(59999);
  EXPECT_TRUE(KxWaitForTestClockWaiter(60000, 10000)) << "the getter stopped waiting before the time-out";
  KxAdvanceTestClock(1);
  const bool ready = lists.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!ready) KxAdvanceTestClock(600000);  // never left parked
  ASSERT_TRUE(ready);
  const auto [hr, text] = lists.get();
  EXPECT_EQ(hr, static_cast<HRESULT>(0x800403EA));
  EXPECT_EQ(text, u"Asynchronous customization loading: customization in use semaphore timeout occurred.");
}

TEST_F(LoaderTest, IsChangedAndCommitListsReturnOnceTheLoadersAnswerIsRead) {
  KxInstallTestClock();  // standing still: nothing may wait for a time-out
  StartFirstLoad();
  held_.LetFirstGo();
  ASSERT_EQ(load_.get(), S_OK);
  ASSERT_TRUE(held_.WaitForLoader());
  // Neither this call nor the commit may finish before the loader's answer. As the clock never
  // advances, their return shows that the loader's end woke them and not a time-out.
  auto changed = std::async(std::launch::async, [&] {
    VARIANT_BOOL any = VARIANT_TRUE;
    return root_->get_IsChanged(&any);
  });
  auto commit = std::async(std::launch::async, [&] { return root_->CommitListsWithoutReload(); });
  EXPECT_TRUE(StillParked(changed));
  EXPECT_TRUE(StillParked(commit));
  held_.LetLoaderGo();
  EXPECT_EQ(changed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(commit.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(changed.get(), S_OK);
  EXPECT_EQ(commit.get(), S_OK);
}

TEST_F(LoaderTest, TheUsersWaitForTheGroupsOfTheFirstLoadAndTheListsDoNot) {
  SectionDoubles doubles({Id::kLists});
  doubles.Script(Id::kLists).answers = {KxIidOf<ICustomizationLists>()};
  held_.SetLoader(UsersAnswer(kAllUsers, u"u-2", {{"Lists", "loader-lists"}}));
  StartFirstLoad();
  ASSERT_TRUE(held_.WaitForFirst());
  ASSERT_TRUE(held_.WaitForLoader());
  // Only the loader's answer is let go. The first load stays parked, so the groups it brings are
  // not there yet.
  held_.LetLoaderGo();
  auto lists = std::async(std::launch::async, [&] {
    CComPtr<ICustomizationLists> got;
    return root_->get_Lists(&got);
  });
  auto users = std::async(std::launch::async, [&] {
    CComPtr<ICustomizationUsers> got;
    return root_->get_Users(&got);
  });
  EXPECT_EQ(lists.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(lists.get(), S_OK);
  EXPECT_TRUE(StillParked(users)) << "the users came before the groups";
  // With the first load's answer the groups arrive, and get_Users can return.
  held_.LetFirstGo();
  EXPECT_EQ(users.get(), S_OK);
  EXPECT_EQ(load_.get(), S_OK);
}

TEST_F(LoaderTest, AFailedFirstLoadLeavesTheLoaderNothingToWaitFor) {
  // The clock stands still, so a loader waiting for the groups of the failed load could not be
  // freed by a time-out.
  KxInstallTestClock();
  held_.SetFirst({.packets = {kxtest::ErrorAnswer(-5, "The server is busy.")}});
  held_.SetLoader(UsersAnswer(kAllUsers, u"u-2"));
  // Opened before the load starts, so the loader's request is answered without parking.
  held_.LetLoaderGo();
  StartFirstLoad();
  held_.LetFirstGo();
  EXPECT_TRUE(FAILED(load_.get()));
  CComPtr<ICustomizationUsers> users;
  EXPECT_EQ(root_->get_Users(&users), S_OK);
  CComPtr<ICustomizationUser> bob;
  EXPECT_EQ(users->get_User(kxtest::Bstr(u"bob"), &bob), S_OK);
  // bob is only in the loader's answer, so finding him shows that the users were read although the
  // first load failed.
  EXPECT_TRUE(bob);
}

TEST_F(LoaderTest, ALoaderFailureIsAnsweredByItsSectionsUntilALoadSucceeds) {
  SectionDoubles doubles({Id::kLists});
  doubles.Script(Id::kLists).answers = {KxIidOf<ICustomizationLists>()};
  held_.SetLoader({.packets = {kxtest::ErrorAnswer(-7, "The loader's request failed.")}});
  held_.LetLoaderGo();
  StartFirstLoad();
  held_.LetFirstGo();
  ASSERT_EQ(load_.get(), S_OK);
  // The failure must be recorded before the getters ask for it.
  WaitForLoaderEnd();
  CComPtr<ICustomizationLists> lists;
  const HRESULT listsFailure = root_->get_Lists(&lists);
  EXPECT_TRUE(FAILED(listsFailure));
  EXPECT_NE(TakeErrorDescription().find(u"The loader's request failed."), std::u16string::npos);
  CComPtr<ICustomizationUsers> users;
  // One request carried both sections, so its failure is answered by both getters with the same
  // code.
  EXPECT_EQ(root_->get_Users(&users), listsFailure);
  EXPECT_FALSE(lists);

  // Replaces the holding handler, so the reload is answered at once, with a "Lists" that differs
  // from the earlier answer.
  Server().SetCallHandler("GetProjectCustomizationData", [](const kxtest::ServerCall&) {
    return RecordAnswer({{"Lists", "reloaded-lists"}});
  });
  ASSERT_EQ(root_->Load(), S_OK);
  EXPECT_EQ(root_->get_Lists(&lists), S_OK);
  EXPECT_TRUE(lists);
  EXPECT_EQ(doubles.Loads().back().text, u"reloaded-lists");
}

TEST_F(LoaderTest, ARootReleasedWhileTheLoaderWaitsGoesCleanlyAfterIt) {
  SectionDoubles doubles({Id::kLists});
  doubles.Script(Id::kLists).answers = {KxIidOf<ICustomizationLists>()};
  held_.SetLoader(RecordAnswer({{"Lists", "late-lists"}}));
  StartFirstLoad();
  held_.LetFirstGo();
  ASSERT_EQ(load_.get(), S_OK);
  ASSERT_TRUE(held_.WaitForLoader());
  doubles.ForgetMade();
  root_.Release();  // the test's last reference: the loader holds its own
  held_.LetLoaderGo();
  WaitForLoaderEnd();
  // The one load is the late answer, read through the loader's own reference after the test gave
  // up its last one.
  EXPECT_EQ(doubles.Loads().size(), 1u);
}

TEST_F(LoaderTest, ReleaseSectionsReturnsOnceTheLoaderIsDoneAndTheGettersThenFail) {
  SectionDoubles doubles({Id::kLists});
  doubles.Script(Id::kLists).answers = {KxIidOf<ICustomizationLists>()};
  KxInstallTestClock();
  held_.SetLoader(RecordAnswer({{"Lists", "late-lists"}}));
  StartFirstLoad();
  held_.LetFirstGo();
  ASSERT_EQ(load_.get(), S_OK);
  ASSERT_TRUE(held_.WaitForLoader());
  // On a thread of its own, since it blocks until the loader is done and this thread has to open
  // the gate.
  auto release = std::async(std::launch::async, [&] { root_->ReleaseSections(); });
  EXPECT_TRUE(StillParked(release));
  held_.LetLoaderGo();
  EXPECT_EQ(release.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  CComPtr<ICustomizationLists> lists;
  EXPECT_EQ(root_->get_Lists(&lists), kNotInitialized);
}

TEST_F(LoaderTest, ReleaseSectionsPastTheTimeoutLetsALateAnswerChangeNothing) {
  SectionDoubles doubles({Id::kLists});
  doubles.Script(Id::kLists).answers = {KxIidOf<ICustomizationLists>()};
  KxInstallTestClock();
  held_.SetLoader(RecordAnswer({{"Lists", "late-lists"}}));
  StartFirstLoad();
  held_.LetFirstGo();
  ASSERT_EQ(load_.get(), S_OK);
  ASSERT_TRUE(held_.WaitForLoader());
  auto release = std::async(std::launch::async, [&] { root_->ReleaseSections(); });
  ASSERT_TRUE(KxWaitForTestClockWaiter(60000, 10000));
  // Ends the release's wait while the loader is still parked, so the answer let go below reaches a
  // root that is already released.
  KxAdvanceTestClock(60000);
  EXPECT_EQ(release.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Counted before the gate opens, so any section read from the late answer would raise the
  // number.
  const size_t loadsBefore = doubles.Loads().size();
  held_.LetLoaderGo();
  WaitForLoaderEnd();
  EXPECT_EQ(doubles.Loads().size(), loadsBefore) << "a released root reads no section";
}

TEST_F(LoaderTest, DisconnectingWaitsForTheLoaderWithoutATimeout) {
  KxInstallTestClock();
  StartFirstLoad();
  held_.LetFirstGo();
  ASSERT_EQ(load_.get(), S_OK);
  ASSERT_TRUE(held_.WaitForLoader());
  auto disconnect = std::async(std::launch::async, [&] { ServerLink().DisconnectProject(false); });
  // The clock is never advanced in this test, so only the loader's end can let the disconnect
  // return.
  EXPECT_TRUE(StillParked(disconnect));
  held_.LetLoaderGo();
  EXPECT_EQ(disconnect.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

// The project's root is loaded once: a second caller's link gets it while the loader still waits
// for its answer, without a request of its own.
TEST_F(LoaderTest, ASecondCallerGetsTheRootWhileTheLoaderReads) {
  kxtest::SeamGuard maker(&Global::SetCustomizationMaker, &Global::MakeCustomization);
  ProjectDataRef data;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
  // GetCustomization runs the first load on this thread, so its gate has to be open beforehand or
  // the call would park the test.
  held_.LetFirstGo();
  CComPtr<IProjectCustomization> first;
  ASSERT_EQ(data->GetCustomization(ServerLink(), &first), S_OK);
  ASSERT_TRUE(held_.WaitForLoader());

  CRemApiLinkXPtr second(ServerLink());
  auto again = std::async(std::launch::async, [&] {
    CComPtr<IProjectCustomization> root;
    const HRESULT hr = data->GetCustomization(second, &root);
    return std::make_pair(hr, root);
  });
  const bool ready = again.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!ready) held_.LetLoaderGo();  // the future's end must not wait on the parked loader
  ASSERT_TRUE(ready) << "the second caller waited for the loader";
  const auto [hr, root] = again.get();
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(root, first);
  // One request of the first load and one of the loader; the second caller added none.
  EXPECT_EQ(Server().CallCount("GetProjectCustomizationData"), 2u);
  held_.LetLoaderGo();
  WaitForLoaderEnd();
}

}  // namespace
}  // namespace custtest
