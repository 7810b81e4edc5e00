// The project map across threads: a lookup made under a project data's lock never waits for a
// disconnection that needs that lock, and project-data references taken, handed over and dropped
// on many threads while connections come and go delete each project data exactly once.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "project_data_fixture.h"

namespace pd_test {
namespace {

using namespace std::chrono_literals;

class ProjectMapThreadTest : public ProjectDataTest {};

// Spins (yielding) until the condition holds. On the test's own thread a condition that does not
// come true in time means the workers are stuck on a lock; they cannot be joined, so the program
// stops there.
template <class Condition>
void AwaitOrStop(Condition condition, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << what << " did not complete: a lock-order deadlock";
      std::_Exit(1);
    }
    std::this_thread::yield();
  }
}

template <class Condition>
void Await(Condition condition) {
  while (!condition()) std::this_thread::yield();
}

TEST_F(ProjectMapThreadTest, LookupUnderAProjectDataLockCompletesWhileTheProjectIsLeft) {
  constexpr int kRounds = 3000;
  std::atomic<int> ready{-1};        // the round whose entry the test made
  std::atomic<int> locked{-1};       // the holder holds that round's project data lock
  std::atomic<int> leaving{-1};      // the leaver holds ProjectMap_CS and goes into the leave step
  std::atomic<int> holderDone{-1};
  std::atomic<int> leaverDone{-1};
  std::atomic<CProjectData*> current{nullptr};
  std::atomic<int> foundRounds{0};

  std::thread holder([&] {
    for (int i = 0; i < kRounds; ++i) {
      Await([&] { return ready == i; });
      CProjectData* data = current;
      data->Lock();
      locked = i;
      Await([&] { return leaving == i; });
      // The leaver holds ProjectMap_CS and is on its way into (or waiting in) the shutdown, which
      // needs the lock held here: the lookup must need neither.
      ProjectDataRef again;
      if (CProjectData::FindByKey(kKey, again) == S_OK && again.Get() == data) ++foundRounds;
      again = ProjectDataRef();
      data->Unlock();
      holderDone = i;
    }
  });
  std::thread leaver([&] {
    for (int i = 0; i < kRounds; ++i) {
      Await([&] { return locked == i; });
      EnterCriticalSection(&ProjectMap_CS);
      leaving = i;
      Global::LeaveProjectMap(kKey, 0);
      LeaveCriticalSection(&ProjectMap_CS);
      leaverDone = i;
    }
  });

  for (int i = 0; i < kRounds; ++i) {
    ProjectDataRef entry = Enter(kKey);
    ASSERT_FALSE(entry.IsNull());
    CComPtr<IProjectSystemFields> fields;
    ASSERT_EQ(entry->SystemFields(link_, &fields), S_OK);  // the shutdown takes the data's lock for them
    current = entry.Get();
    ready = i;
    AwaitOrStop([&] { return holderDone == i && leaverDone == i; }, "FindByKey under the project data's lock");
    // The entry was still in the map when looked up: the shutdown cannot end while the lock is
    // held. Now it is gone.
    ASSERT_EQ(foundRounds, i + 1);
    ProjectDataRef gone;
    ASSERT_EQ(CProjectData::FindByKey(kKey, gone), KX_HR(0x80041392u));
  }
  holder.join();
  leaver.join();
  EXPECT_EQ(pd_doubles::systemFieldsAlive, 0);
}

TEST_F(ProjectMapThreadTest, ReferencesOnEightThreadsAcrossEnterAndLeaveDeleteEachProjectDataOnce) {
  constexpr int kCycles = 2000;
  constexpr int kReaders = 8;
  const LONG liveBefore = CProjectData::LiveCount();
  const int customizationsBefore = pd_doubles::customizationsMade;

  std::atomic<bool> done{false};
  std::atomic<long> lookups{0};
  std::mutex handOverLock;
  std::vector<ProjectDataRef> handedOver;  // references passed from one reader to another

  auto reader = [&](int self) {
    ProjectDataRef kept;
    unsigned step = static_cast<unsigned>(self);
    while (!done) {
      ProjectDataRef found;
      if (CProjectData::FindByKey(kKey, found) == S_OK) {
        ++lookups;
        // Use the project data through the reference: it must be alive.
        EXPECT_EQ(found->Settings().SubjectId(), 7);
        found->SetKeyMapping(CBstr(u"K"), CBstr(u"V"));
        step = step * 1103515245u + 12345u;
        switch ((step >> 16) % 4) {
          case 0:
            kept = found;  // kept across cycles, dropped later on this thread
            break;
          case 1: {
            std::lock_guard<std::mutex> guard(handOverLock);
            handedOver.push_back(found);
            break;
          }
          case 2: {
            ProjectDataRef taken;
            {
              std::lock_guard<std::mutex> guard(handOverLock);
              if (!handedOver.empty()) {
                taken = handedOver.back();
                handedOver.pop_back();
              }
            }
            break;  // the reference another thread took is dropped here
          }
          default:
            break;
        }
      } else {
        kept = ProjectDataRef();
      }
      std::this_thread::yield();  // leave the connecting thread its turns
    }
    kept = ProjectDataRef();
  };

  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) readers.emplace_back(reader, t);
  const std::u16string session = kx::test::WriteWithCFRec({{u"SubjectId", u"7"}});
  int created = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    ProjectDataRef entry;
    ASSERT_EQ(Global::EnterProjectMap(kKey, CBstr(session.c_str()), false, &entry), S_OK);
    EnterCriticalSection(&ProjectMap_CS);
    if (entry->ConnectionCount() == 1) ++created;
    LeaveCriticalSection(&ProjectMap_CS);
    CComPtr<IProjectCustomization> root;
    ASSERT_EQ(entry->GetCustomization(link_, &root), S_OK);
    root.Release();
    ASSERT_EQ(Global::EnterProjectMap(kKey, CBstr(session.c_str()), false, nullptr), S_OK);
    entry = ProjectDataRef();
    if (cycle % 2) std::this_thread::yield();
    ASSERT_TRUE(Leave(kKey));
    ASSERT_TRUE(Leave(kKey));
  }
  done = true;
  for (std::thread& t : readers) t.join();
  handedOver.clear();

  EXPECT_EQ(created, kCycles);
  EXPECT_GT(lookups.load(), 0);
  EXPECT_TRUE(ProjectMap->empty());
  // Every project data made was deleted, and its root released by that deletion alone.
  EXPECT_EQ(CProjectData::LiveCount(), liveBefore);
  EXPECT_EQ(pd_doubles::customizationsMade - customizationsBefore, kCycles);
  EXPECT_EQ(pd_doubles::customizationsAlive, 0);
}

}  // namespace
}  // namespace pd_test
