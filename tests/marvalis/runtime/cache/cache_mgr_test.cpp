// The cache manager object over a real cache folder: creation by the configuration, Run and its
// sweeping thread on the test clock with an injected disk size, the marker file rule, the
// machine-wide sweep lock held by another process, the singleton factory and a clean stop.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <string>
#include <thread>

#include "cache_tree_builder.h"
#include "kx/com/com_ptr.h"
#include "kx/errorinfo.h"
#include "kx/process_lock.h"
#include "runtime/constants/module_values.h"
#include "runtime/cache/cache_marker.h"
#include "runtime/cache/cache_mgr.h"
#include "runtime/cache/cache_settings.h"
#include "runtime/cache/cache_worker.h"
#include "runtime/system/cache_folder.h"
#include "runtime/system/disk_space.h"
#include "support/holder_process.h"
#include "support/seam_guard.h"
#include "support/thread_waiting.h"

namespace {

using namespace cache_test;
using kx::test::HolderProcess;
using kx::test::ThreadCount;
using kx::test::WaitUntil;

// The disk every folder lies on: tiny, so that a 50 MB limit becomes the disk's size and a few
// small files already need sweeping.
ULONGLONG g_diskTotal = 4096;

// Holds the sweeping thread inside its disk query (it holds the object's lock and the sweep lock
// there) until the test opens the gate.
struct DiskGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  bool entered = false;

  // Entry is reported before the wait, so WaitEntered can return while the caller is still held
  // here. With the gate open the predicate is true at once and the call passes straight through.
  void Pass() {
    std::unique_lock lock(mutex);
    entered = true;
    // One condition variable serves both directions, the entry and the opening, so all waiters are
    // woken and each checks its own flag.
    changed.notify_all();
    changed.wait(lock, [&] { return !closed; });
  }
  // Gives up with false after ten seconds, so that a sweep that does not start fails the test
  // instead of hanging it.
  bool WaitEntered() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; });
  }
  void Open() {
    std::lock_guard lock(mutex);
    closed = false;
    changed.notify_all();
  }
};
DiskGate g_gate;

BOOL FakeDisk(LPCWSTR, ULARGE_INTEGER* available, ULARGE_INTEGER* total, ULARGE_INTEGER* totalFree) {
  // The gate comes before any result is filled in, so the caller has no disk size until it is
  // opened.
  g_gate.Pass();
  available->QuadPart = 1ull << 40;  // room enough for the cache-folder rule
  total->QuadPart = g_diskTotal;
  // The caller may pass null for the total of free bytes.
  if (totalFree) totalFree->QuadPart = available->QuadPart;
  return TRUE;
}

// GetErrorInfo hands over the calling thread's error object and clears it. This therefore has to
// run on the thread that made the failing call, and a second call would find nothing.
std::u16string ErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::u16string description = text ? text : u"";
  SysFreeString(text);
  info->Release();
  return description;
}

class CacheMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallClockAtNow();
    seams_.Install(&Global::SetDiskFreeSpaceFunction, &FakeDisk);
    g_diskTotal = 4096;
    // The gate is a global and outlives the test, so both flags start afresh; a leftover entered
    // would let WaitEntered return before the sweep has begun.
    g_gate.closed = false;
    g_gate.entered = false;
    ModuleFolder() = u"C:\\Program Files\\Client";
    Configure({{u"Enable", u"1"}, {u"MaxSizeInMega", u"50"}});
    UseFolder(u"C:\\Cache", true);
  }
  void TearDown() override {
    // The gate is opened before the release. A test that stopped early with the gate closed would
    // leave the sweeping thread waiting in FakeDisk, and the release, which waits for that thread,
    // would not come back.
    g_gate.Open();
    manager_.Release();
    ModuleClientSettings().Section(CacheManager::kSection).clear();
    Global::SetCacheFolderSetting(CBstr());
  }

  // Replaces the whole section rather than adding to it, which also drops a last run time stored
  // by an earlier sweep.
  static void Configure(std::initializer_list<std::pair<const char16_t*, const char16_t*>> keys) {
    CIniFile::KeyMap& section = ModuleClientSettings().Section(CacheManager::kSection);
    section.clear();
    for (const auto& [key, value] : keys) section[CBstr(key)] = CBstr(value);
  }

  // Sets the cache folder setting and fills the folder: five tests (t5 the newest), an
  // attachment of ten days and one of yesterday. `marker`: the user has put the marker there.
  void UseFolder(const std::u16string& folder, bool marker) {
    folder_ = folder;
    Global::SetCacheFolderSetting(CBstr(folder.c_str()));
    // The second argument is the age in days: t1 gets 6 - 1 = 5 days and t5 gets 1.
    for (int i = 1; i <= 5; ++i) MakeItem(Test(i), 6 - i);
    MakeItem(folder + u"\\Srv\\Attach\\old", 10);
    MakeItem(folder + u"\\Srv\\Attach\\new", 1);
    if (marker) WriteFileOfSize(folder + u"\\" + CacheManager::kMarkerFileName, 0);
  }
  // The index becomes a single digit, so it has to stay between 0 and 9.
  std::u16string Test(int i) const { return folder_ + u"\\Srv\\Test\\t" + char16_t(u'0' + i); }

  // The new pointer is written straight into the raw member, past the smart pointer. manager_ has
  // to be empty here, or the old reference would be lost; tests that create repeatedly release it
  // first.
  HRESULT Create() { return CCacheMgr::CreateInstance(&manager_.p); }

  // Runs a sweep request to its end.
  HRESULT RunToEnd() {
    const HRESULT hr = manager_->Run();
    EXPECT_TRUE(WaitUntil([&] {
      // Starts as running, so that a call that fails to write its result is not taken for the end
      // of the sweep.
      LONG running = 1;
      EXPECT_EQ(manager_->IsRunning(&running), S_OK);
      return running == 0;
    }));
    return hr;
  }

  bool Untouched() const {
    for (int i = 1; i <= 5; ++i)
      if (!Exists(Test(i))) return false;
    return Exists(folder_ + u"\\Srv\\Attach\\old") && Exists(folder_ + u"\\Srv\\Attach\\new");
  }
  // The three oldest items, at 10, 5 and 4 days, are gone, and the four of 3 days or less remain,
  // whether they are tests or attachments.
  void ExpectSwept() const {
    EXPECT_FALSE(Exists(folder_ + u"\\Srv\\Attach\\old"));
    EXPECT_FALSE(Exists(Test(1)));
    EXPECT_FALSE(Exists(Test(2)));
    for (int i = 3; i <= 5; ++i) EXPECT_TRUE(Exists(Test(i))) << i;
    EXPECT_TRUE(Exists(folder_ + u"\\Srv\\Attach\\new"));
  }
  static std::u16string LastRunTime() {
    return ModuleClientSettings().GetValue(CacheManager::kSection, CacheManager::kLastRunTimeKey).GetString();
  }

  // Declared before seams_ and so destroyed after it. TearDown releases it explicitly, while the
  // fake disk is still installed.
  CComPtr<ICacheMgr> manager_;
  kxtest::SeamGuards seams_;
  std::u16string folder_;
};

TEST_F(CacheMgrTest, CreationNeedsTheSectionWithANonZeroEnable) {
  const struct {
    const char* name;
    bool section;
    const char16_t* enable;  // null: no Enable key
    HRESULT expected;
  } cases[] = {
      {"no section", false, nullptr, E_FAIL},
      {"no Enable", true, nullptr, E_FAIL},
      {"Enable=0", true, u"0", E_FAIL},
      {"Enable without digits", true, u"on", E_FAIL},
      {"Enable=1", true, u"1", S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleClientSettings().Section(CacheManager::kSection);
    if (!c.section) {
      // There is no way to remove a section: a fresh settings object stands in.
      ModuleClientSettings() = CIniFile();
    } else {
      // Leaves the section present but empty, which is a different case from having no section at
      // all.
      Configure({});
      if (c.enable) ModuleClientSettings().Section(CacheManager::kSection)[CBstr(u"Enable")] = CBstr(c.enable);
    }
    EXPECT_EQ(Create(), c.expected);
    EXPECT_EQ(manager_ != nullptr, SUCCEEDED(c.expected));
    if (FAILED(c.expected)) {
      // The error text has to name the configuration section, whichever of the causes made the
      // creation fail.
      EXPECT_NE(ErrorDescription().find(u"Kx-Cache-Manager"), std::u16string::npos);
    }
    // Empties the pointer for the next row, since Create overwrites it without releasing.
    manager_.Release();
  }
}

TEST_F(CacheMgrTest, RunSweepsThenWaitsForTheCleanupPeriod) {
  ASSERT_EQ(Create(), S_OK);
  // The current test is named by a file inside its folder, not by the folder itself.
  ASSERT_EQ(manager_->SetCurrentTest(CBstr((Test(5) + u"\\script.vbs").c_str())), S_OK);
  EXPECT_EQ(RunToEnd(), S_OK);
  ExpectSwept();
  EXPECT_EQ(LastRunTime(), KxFromUtf8(std::to_string(NowSeconds())));
  EXPECT_FALSE(KxProcessLock::IsTaken(CCacheWorker::kSweepLockName)) << "the sweep lock was not given back";

  EXPECT_EQ(manager_->Run(), S_FALSE) << "within the cleanup period";
  // Without a CleanupPeriod key the period is 3600 seconds. After 3599 the request is still
  // refused, and one more second makes it due.
  KxAdvanceTestClock(3599 * 1000ull);
  EXPECT_EQ(manager_->Run(), S_FALSE);
  KxAdvanceTestClock(1000);
  EXPECT_EQ(RunToEnd(), S_OK);
}

TEST_F(CacheMgrTest, RunDuringASweepWaitsForItAndIsRefused) {
  ASSERT_EQ(Create(), S_OK);
  // Closed before Run, or the sweep could be past its disk query before the test gets to hold it.
  g_gate.closed = true;
  EXPECT_EQ(manager_->Run(), S_OK);
  ASSERT_TRUE(g_gate.WaitEntered());
  // A start value that Run is not expected to return, so a call that did not happen cannot pass
  // for a refusal.
  HRESULT second = E_UNEXPECTED;
  // The second request needs its own thread: it waits for the lock that the held sweep owns, and
  // on this thread nobody would be left to open the gate.
  std::thread caller([&] { second = manager_->Run(); });
  // It does not matter whether the caller has reached the lock by now. If it arrives during the
  // sweep it waits, and if it arrives later the cleanup period has begun; both end in S_FALSE.
  g_gate.Open();
  caller.join();
  EXPECT_EQ(second, S_FALSE);
  EXPECT_TRUE(WaitUntil([&] {
    LONG running = 1;
    manager_->IsRunning(&running);
    return running == 0;
  }));
  ExpectSwept();
}

TEST_F(CacheMgrTest, SmallLimitSweepsNothingAndLeavesTheLockFree) {
  // 40 MB lies below the 50 MB from which sweeping is switched on.
  Configure({{u"Enable", u"1"}, {u"MaxSizeInMega", u"40"}});
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(RunToEnd(), S_OK);
  EXPECT_TRUE(Untouched());
  EXPECT_FALSE(KxProcessLock::IsTaken(CCacheWorker::kSweepLockName));
  EXPECT_EQ(LastRunTime(), u"") << "nothing was swept, so the next request may try again";
  EXPECT_EQ(RunToEnd(), S_OK);
}

TEST_F(CacheMgrTest, DefaultLimitOfASmallDiskSweepsNothing) {
  Configure({{u"Enable", u"1"}});
  g_diskTotal = 999ull * 1048576;  // 5 % in whole 100 MB steps: 45 MB
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(RunToEnd(), S_OK);
  EXPECT_TRUE(Untouched());
}

TEST_F(CacheMgrTest, FolderSetByHandWithoutTheMarkerIsLeftAlone) {
  // SetUp has put the marker into the folder; without it the same files stand for a folder the
  // module must not touch.
  ASSERT_TRUE(DeleteFileW((folder_ + u"\\" + CacheManager::kMarkerFileName).c_str()));
  ASSERT_EQ(Create(), S_OK);
  // Run still reports S_OK: it tells that the request was accepted, not that anything was swept.
  EXPECT_EQ(RunToEnd(), S_OK);
  EXPECT_TRUE(Untouched());
  EXPECT_FALSE(Exists(folder_ + u"\\" + CacheManager::kMarkerFileName)) << "the user's folder was marked";
}

TEST_F(CacheMgrTest, FolderTheModuleChoseGetsTheMarkerAndIsSwept) {
  const struct {
    const char* name;
    std::u16string setting;
  } cases[] = {
      {"CacheFolder default", std::u16string(Global::DefaultCacheFolder(CBstr(u"C:\\Program Files\\Client")))},
      {"rule's choice on a drive", u"c:\\kx_80\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The items have to lie in the real folder, so the setting is expanded first. UseFolder also
    // stores that expanded path as the setting, which is why the original spelling is put back
    // right after.
    UseFolder(std::u16string(Global::ExpandEnvironment(CBstr(c.setting.c_str())).GetString()), false);
    Global::SetCacheFolderSetting(CBstr(c.setting.c_str()));
    // The test clock is not advanced between the rows, so the time stored by the first sweep would
    // make the second request return S_FALSE.
    ModuleClientSettings().Section(CacheManager::kSection).erase(CBstr(CacheManager::kLastRunTimeKey));
    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(RunToEnd(), S_OK);
    EXPECT_TRUE(Exists(folder_ + u"\\" + CacheManager::kMarkerFileName));
    ExpectSwept();
    manager_.Release();
  }
}

TEST_F(CacheMgrTest, AnotherProcessSweepingKeepsThisOneOut) {
  HolderProcess other("_?ACVxpaz?_");
  ASSERT_TRUE(other.Started());
  // Waiting for the answer makes sure that the other process has the lock before this one asks for
  // it.
  ASSERT_EQ(other.Answer(), "held");
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(RunToEnd(), S_OK);
  EXPECT_TRUE(Untouched());
  EXPECT_EQ(LastRunTime(), u"");
  EXPECT_TRUE(KxProcessLock::IsTaken(CCacheWorker::kSweepLockName));

  EXPECT_EQ(other.Finish(), 0);  // the other sweep ends
  // No time has to pass before this request, because the sweep that was kept out stored no last
  // run time.
  EXPECT_EQ(RunToEnd(), S_OK);
  ExpectSwept();
}

TEST_F(CacheMgrTest, ThisProcessSweepingKeepsAnotherOneOut) {
  ASSERT_EQ(Create(), S_OK);
  g_gate.closed = true;
  EXPECT_EQ(manager_->Run(), S_OK);
  // Until the thread has reached the disk query the lock might still be free, and the other
  // process could get it.
  ASSERT_TRUE(g_gate.WaitEntered());  // the sweep has begun
  {
    HolderProcess other("_?ACVxpaz?_");
    ASSERT_TRUE(other.Started());
    EXPECT_EQ(other.Answer(), "busy");
    EXPECT_EQ(other.Finish(), 1);
  }
  g_gate.Open();
  // Waits for the lock itself to become free, so that the sweep does not reach into the next test.
  EXPECT_TRUE(WaitUntil([&] { return !KxProcessLock::IsTaken(CCacheWorker::kSweepLockName); }));
}

TEST_F(CacheMgrTest, MembersAndTheirArguments) {
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(manager_->SetFileTime(nullptr), E_NOTIMPL);
  EXPECT_EQ(manager_->SetFileTime(CBstr(u"C:\\x")), E_NOTIMPL);
  EXPECT_EQ(manager_->IsRunning(nullptr), E_POINTER);
  EXPECT_EQ(manager_->SetCurrentTest(nullptr), S_OK);
  EXPECT_EQ(manager_->SetUpdateRegistry(1), S_OK);
  // Any value but 0 would do: it shows that the call has written the result.
  LONG running = 7;
  EXPECT_EQ(manager_->IsRunning(&running), S_OK);
  EXPECT_EQ(running, 0);
}

TEST_F(CacheMgrTest, BlankSettingIsChosenAndStoredOnlyWithUpdatesAllowed) {
  // With a blank setting the rule picks "%TEMP%\Kx_80"; SetUpdateRegistry decides whether the
  // choice becomes the setting.
  const struct {
    LONG allowUpdate;
    std::u16string setting;
  } cases[] = {{0, u""}, {1, u"%TEMP%\\Kx_80"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.allowUpdate);
    Global::SetCacheFolderSetting(CBstr());
    ModuleClientSettings().Section(CacheManager::kSection).erase(CBstr(CacheManager::kLastRunTimeKey));
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(manager_->SetUpdateRegistry(c.allowUpdate), S_OK);
    EXPECT_EQ(RunToEnd(), S_OK);
    // The run succeeds in both rows; only the stored setting tells them apart, and without
    // permission it stays blank.
    EXPECT_EQ(std::u16string(Global::GetCacheFolderSetting().GetString()), c.setting);
    manager_.Release();
  }
}

// The manager answers its own interface and IDispatch only: no error-information support.
TEST_F(CacheMgrTest, InterfaceMapHasNoErrorInformationSupport) {
  ASSERT_EQ(Create(), S_OK);
  const KxComMapEntry* entries = CCacheMgr::_GetEntries();
  EXPECT_EQ(entries[0].iid, IID_ICacheMgr);
  EXPECT_EQ(entries[1].iid, IID_IDispatch);
  // An entry without a query function ends the table, so this proves that nothing follows the two
  // interfaces.
  EXPECT_EQ(entries[2].query, nullptr);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(manager_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  dispatch->Release();
  // Starts as a non-null value, because a refused QueryInterface has to set the result to null and
  // not merely leave it alone.
  void* support = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(manager_->QueryInterface(IID_ISupportErrorInfo, &support), E_NOINTERFACE);
  EXPECT_EQ(support, nullptr);
}

TEST_F(CacheMgrTest, ReleaseStopsTheThread) {
  // Taken before the creation, so that the manager's own thread is the difference of one.
  const size_t threads = ThreadCount();
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(ThreadCount(), threads + 1);
  EXPECT_EQ(RunToEnd(), S_OK);
  manager_.Release();
  // The routine has returned when the release comes back; the host thread ends right after.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threads; }));
}

// Runs without the fixture, so it has to switch the manager on itself and clear the shared section
// at the end.
TEST(CacheMgrFactory, EveryCreationGivesTheSameObject) {
  ModuleClientSettings().Section(CacheManager::kSection)[CBstr(u"Enable")] = CBstr(u"1");
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CCacheMgr::_ClassFactoryCreatorClass::CreateInstance(nullptr, KxIidOf<IClassFactory>(),
                                                                  reinterpret_cast<void**>(&factory)),
            S_OK);
  ICacheMgr* first = nullptr;
  ICacheMgr* second = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ICacheMgr, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ICacheMgr, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(first, second);
  // Equal pointers still carry one reference per creation, and both are owed back.
  first->Release();
  second->Release();
  factory->Release();
  ModuleClientSettings().Section(CacheManager::kSection).clear();
}

}  // namespace
