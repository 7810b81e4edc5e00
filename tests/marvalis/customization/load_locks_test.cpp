// The load locks of a customization root: which locks each mode makes, the section mutexes and the
// load semaphore across threads, their time-out on the test clock and their errors.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "customization/load_locks.h"
#include "customization_test_text.h"
#include "kx/clock.h"
#include "support/error_codes.h"

namespace {

using customization_test::TakeErrorDescription;

// The same text is expected from a timed-out section gate and from a timed-out load semaphore,
// although it names only the semaphore.
const char16_t kTimeoutText[] = u"Asynchronous customization loading: customization in use semaphore timeout occurred.";
const char16_t kReleaseText[] = u"ReleaseSemaphore failed.";

// Each test gets locks of its own that are not created yet, so a test first calls Create or
// MakeBackground to choose the mode.
class LoadLocksTest : public ::testing::Test {
 protected:
  // The test clock is installed by a free function and would outlive the fixture, leaving the next
  // test on a clock that nobody advances. The check is needed because many tests never install it
  // and one uninstalls it itself.
  void TearDown() override {
    if (KxTestClockInstalled()) KxUninstallTestClock();
  }
  // Only Lists and Users are background sections here, so Groups stands for a section without a
  // gate. The 60000 ms equal the default time-out of the helper below; change both together.
  void MakeBackground() {
    ASSERT_EQ(locks_.Create(CustomizationLoadMode::kBackground, 60000, {CBstr(u"Lists"), CBstr(u"Users")}), S_OK);
  }
  // Runs the call on another thread while this one watches the test clock: advances it by the
  // time-out once the call waits on it, and answers what the call gave.
  template <class Call>
  HRESULT OnAnotherThreadPastTheTimeout(Call call, DWORD timeout = 60000) {
    // The clock has to be in place before the other thread starts, or the call could begin its
    // wait on real time and the advances below would not end it.
    KxInstallTestClock();
    auto result = std::async(std::launch::async, [&]() {
      HRESULT hr = call();
      // COM keeps error information per thread, so the description is taken on the thread that
      // made the call. S_FALSE also goes this way; only S_OK skips it.
      std::u16string text = hr == S_OK ? u"" : TakeErrorDescription();
      return std::make_pair(hr, text);
    });
    // Without this the clock could be advanced before the call has begun to wait. Its time-out
    // would then count from the later time, and the advances would no longer reach it.
    EXPECT_TRUE(KxWaitForTestClockWaiters(1, 10000));
    // For 60000 the clock stops at 59999 first, where the call must still be waiting, and the last
    // millisecond then has to end it. This catches a wait that is too short as well as one that is
    // too long.
    KxAdvanceTestClock(timeout - 1);
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "the wait ended before its time-out";
    KxAdvanceTestClock(1);
    auto [hr, text] = result.get();
    otherThreadText_ = text;
    return hr;
  }

  CCustomizationLoadLocks locks_;
  std::u16string otherThreadText_;
};

TEST_F(LoadLocksTest, SynchronousModeHasNothingToWaitFor) {
  // No section is named, so every section is without a mutex and each call answers S_FALSE. That
  // is a success code: SUCCEEDED cannot tell it from a lock that was really taken.
  ASSERT_EQ(locks_.Create(CustomizationLoadMode::kSynchronous, 60000, {}), S_OK);
  EXPECT_EQ(locks_.Mode(), CustomizationLoadMode::kSynchronous);
  for (const char16_t* section : {u"Lists", u"Users", u"Groups"}) {
    EXPECT_FALSE(locks_.HasSectionMutex(section));
    EXPECT_EQ(locks_.WaitSection(section), S_FALSE);
    EXPECT_EQ(locks_.ReleaseSectionMutex(section), S_FALSE);
  }
  // Taken twice without a release: the semaphore is never waited on in this mode.
  EXPECT_EQ(locks_.WaitLoadSemaphore(), S_FALSE);
  EXPECT_EQ(locks_.WaitLoadSemaphore(), S_FALSE);
  EXPECT_EQ(locks_.ReleaseLoadSemaphore(), S_FALSE);
}

TEST_F(LoadLocksTest, BackgroundModeHasAMutexPerBackgroundSectionFoundInAnyLetterCase) {
  MakeBackground();
  EXPECT_EQ(locks_.Mode(), CustomizationLoadMode::kBackground);
  EXPECT_TRUE(locks_.HasSectionMutex(u"lists"));
  EXPECT_TRUE(locks_.HasSectionMutex(u"USERS"));
  EXPECT_FALSE(locks_.HasSectionMutex(u"Groups"));
  // Newly made gates are open: the wait succeeds although nothing has opened them. They block only
  // after LockBackgroundSections(true).
  EXPECT_EQ(locks_.WaitSection(u"LISTS"), S_OK);
  EXPECT_EQ(locks_.ReleaseSectionMutex(u"Lists"), S_OK);
  EXPECT_EQ(locks_.WaitSection(u"Groups"), S_FALSE);
}

TEST_F(LoadLocksTest, AClosedGateTimesOutAfterTheLoadTimeout) {
  MakeBackground();
  // True closes the gates of all background sections and false opens them again, which is why
  // Users is also tried at the end.
  locks_.LockBackgroundSections(true);
  EXPECT_EQ(OnAnotherThreadPastTheTimeout([&] { return locks_.WaitSection(u"Lists"); }), kxtest::kGenError);
  EXPECT_EQ(otherThreadText_, kTimeoutText);
  locks_.LockBackgroundSections(false);
  EXPECT_EQ(locks_.WaitSection(u"Lists"), S_OK);
  EXPECT_EQ(locks_.WaitSection(u"Users"), S_OK);
}

TEST_F(LoadLocksTest, AnotherThreadOpensWhatThisOneClosedAndAnOpenGateStaysOpen) {
  MakeBackground();
  locks_.LockBackgroundSections(true);
  // The hold refers to the locks as they are now, and it lets a thread open gates without going
  // through locks_.
  const CCustomizationLoadLocks::Hold hold = locks_.CurrentHold();
  auto lists = std::async(std::launch::async, [&] { return locks_.WaitSection(u"Lists"); });
  // No test clock is installed yet, so these 50 ms are real time, far below the 60000 ms time-out.
  // A wait still pending shows the gate is closed.
  EXPECT_EQ(lists.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // The opening thread is not the one that closed the gate, so a gate cannot be a mutex that only
  // its owner may release. The name is matched without regard to case here too.
  std::thread([&] { hold.OpenGate(u"LISTS"); }).join();
  EXPECT_EQ(lists.get(), S_OK);
  // "Releasing" gives nothing back: the gate stays open for every later caller.
  EXPECT_EQ(locks_.ReleaseSectionMutex(u"Lists"), S_OK);
  EXPECT_EQ(locks_.WaitSection(u"Lists"), S_OK);
  EXPECT_EQ(locks_.WaitSection(u"Lists"), S_OK);
  // The other gate is still closed.
  EXPECT_EQ(OnAnotherThreadPastTheTimeout([&] { return locks_.WaitSection(u"Users"); }), kxtest::kGenError);
}

TEST_F(LoadLocksTest, AHoldOpensTheGatesOfItsLocksAfterADrop) {
  MakeBackground();
  locks_.LockBackgroundSections(true);
  // Taken through locks_ but given back through the hold further down, since after the drop locks_
  // no longer reaches this semaphore.
  ASSERT_EQ(locks_.WaitLoadSemaphore(), S_OK);
  const CCustomizationLoadLocks::Hold hold = locks_.CurrentHold();
  // A waiter that came before the drop waits on the dropped gate.
  auto users = std::async(std::launch::async, [&] { return locks_.WaitSection(u"Users"); });
  // This also gives the waiter time to reach the gate; one that came after the drop would get
  // S_FALSE instead of S_OK.
  EXPECT_EQ(users.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // The drop comes before the opening on purpose: the hold must still reach gates that locks_ has
  // let go, or a waiter would sit there until its time-out.
  locks_.Drop();
  hold.OpenGates();
  EXPECT_EQ(users.get(), S_OK);
  EXPECT_EQ(hold.ReleaseLoadSemaphore(), S_OK);
  EXPECT_EQ(hold.ReleaseLoadSemaphore(), kxtest::kGenError) << "given back once";
  EXPECT_EQ(locks_.WaitSection(u"Users"), S_FALSE) << "nothing is waited on after the drop";
}

TEST_F(LoadLocksTest, TheLoadSemaphoreLetsOneLoadRunAtATime) {
  MakeBackground();
  ASSERT_EQ(locks_.WaitLoadSemaphore(), S_OK);
  // The wait that timed out took nothing, so the release below gives back the one taken by this
  // thread.
  EXPECT_EQ(OnAnotherThreadPastTheTimeout([&] { return locks_.WaitLoadSemaphore(); }), kxtest::kGenError);
  EXPECT_EQ(otherThreadText_, kTimeoutText);
  EXPECT_EQ(locks_.ReleaseLoadSemaphore(), S_OK);
  // Given back once: a second release would let two loads run beside each other.
  EXPECT_EQ(locks_.ReleaseLoadSemaphore(), kxtest::kGenError);
  EXPECT_EQ(TakeErrorDescription(), kReleaseText);
  // The refused release did no harm: another thread can take the semaphore at once. The test clock
  // is still installed and stands still, so a wait that blocked here would never end.
  auto next = std::async(std::launch::async, [&] { return locks_.WaitLoadSemaphore(); });
  EXPECT_EQ(next.get(), S_OK);
  EXPECT_EQ(locks_.ReleaseLoadSemaphore(), S_OK);
}

TEST_F(LoadLocksTest, AWaitOfItsOwnTimeoutEndsThen) {
  MakeBackground();
  ASSERT_EQ(locks_.WaitLoadSemaphore(), S_OK);
  // The hold's own 1000 ms replace the 60000 ms the locks were created with. The helper gets the
  // same number and expects the wait to be pending at 999 and over at 1000.
  CLoadSemaphoreHold hold(locks_, 1000);
  EXPECT_EQ(OnAnotherThreadPastTheTimeout([&] { return hold.Wait(); }, 1000), kxtest::kGenError);
  // What was not taken is not given back.
  EXPECT_EQ(hold.Release(), S_FALSE);
  EXPECT_EQ(locks_.ReleaseLoadSemaphore(), S_OK);
}

TEST_F(LoadLocksTest, HoldsGiveBackWhatTheyTookWhenTheScopeEnds) {
  MakeBackground();
  {
    // Constructing a hold takes nothing; only Wait does. The destructors at the end of this block
    // give back what was taken, without a call to Release.
    CSectionHold lists(locks_, u"Lists");
    CLoadSemaphoreHold load(locks_);
    ASSERT_EQ(lists.Wait(), S_OK);
    ASSERT_EQ(load.Wait(), S_OK);
  }
  // Another thread asks, so nothing depends on the thread that took the locks. A semaphore left
  // taken would show as a failed wait after the full time-out in real time.
  auto other = std::async(std::launch::async, [&] {
    HRESULT lists = locks_.WaitSection(u"Lists");
    HRESULT load = locks_.WaitLoadSemaphore();
    if (lists == S_OK) locks_.ReleaseSectionMutex(u"Lists");
    if (load == S_OK) locks_.ReleaseLoadSemaphore();
    return std::make_pair(lists, load);
  });
  EXPECT_EQ(other.get(), std::make_pair(S_OK, S_OK));
}

TEST_F(LoadLocksTest, TheGroupsReadSignalStaysSetOnceSet) {
  MakeBackground();
  // WaitGroupsRead answers a bool, so the call maps it to an HRESULT for the helper. False here
  // means that the time-out passed.
  EXPECT_EQ(OnAnotherThreadPastTheTimeout([&] { return locks_.WaitGroupsRead() ? S_OK : E_FAIL; }), E_FAIL);
  KxUninstallTestClock();
  locks_.SetGroupsRead();
  // The second wait shows that the first one did not reset the signal, so any number of callers
  // can pass.
  EXPECT_TRUE(locks_.WaitGroupsRead());
  EXPECT_TRUE(locks_.WaitGroupsRead());
}

TEST_F(LoadLocksTest, AfterTheDropNothingIsWaitedOn) {
  MakeBackground();
  ASSERT_EQ(locks_.WaitSection(u"Lists"), S_OK);
  locks_.Drop();
  auto other = std::async(std::launch::async, [&] { return locks_.WaitSection(u"Lists"); });
  EXPECT_EQ(other.get(), S_FALSE);
  EXPECT_EQ(locks_.WaitLoadSemaphore(), S_FALSE);
  // False is also the answer after a drop, so a caller cannot tell from it alone whether the wait
  // timed out or the locks are gone.
  EXPECT_FALSE(locks_.WaitGroupsRead());
}

}  // namespace
