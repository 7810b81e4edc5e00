// An entity released on one thread while deliveries to it run on another: its last release takes
// it out of the subscriptions before any part of it goes, so no delivery reaches freed memory
// (run under the sanitizers) and none reaches it once the release has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "entity_post_fixture.h"

namespace {

using posttest::EntityPostTest;

class NotifyThreadsTest : public EntityPostTest {};

TEST_F(NotifyThreadsTest, AnEntityReleasedWhileADeliveryRunsIsNotCalledAfterwards) {
  const CBstr record(kxtest::WriteFieldRecord({{"BG_SUMMARY", "delivered"}}).c_str());
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    auto& entity = Stored(100 + round, {{u"BG_SUMMARY", u"s"}});
    const CBstr key = entity.GetObjectKey();
    ASSERT_EQ(entity.SubscribeTo(2, key, -1, CBstr()), S_OK);

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::atomic<int> afterRelease{0};
    std::atomic<bool> released{false};
    std::thread deliverer([&] {
      CRemApiLinkXPtr link(ServerLink());
      while (!stop.load()) {
        CBstr text = record;
        const bool releasedBefore = released.load();
        const LONG result = project_->NotifySubscribers(2, key, 12, text, &link);
        if (result == 0) {
          answered.fetch_add(1);
          if (releasedBefore) afterRelease.fetch_add(1);
        }
      }
    });
    while (answered.load() < 3) std::this_thread::yield();
    // The fixture's reference is the last one.
    entities_.clear();
    released.store(true);
    CBstr text = record;
    EXPECT_EQ(project_->NotifySubscribers(2, key, 12, text, &ServerLink()), 1);
    stop.store(true);
    deliverer.join();
    EXPECT_EQ(afterRelease.load(), 0);
  }
}

}  // namespace
