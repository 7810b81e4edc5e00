// The object cache asks an entity "held elsewhere" and "unsaved changes" on a sweeping thread while
// other threads set the entity's fields: the answers take no entity lock and the run is clean
// under the sanitizers. The cache never drops an entity a client holds.
#include <atomic>
#include <thread>
#include <vector>

#include "connection/disp_cache.h"
#include "entity_fields_fixture.h"
#include "runtime/com/ref_ptr.h"

namespace fieldvalues {
namespace {

class FieldThreadsTest : public EntityFieldsTest {};

TEST_F(FieldThreadsTest, CacheQuestionsRunWhileOtherThreadsSetFields) {
  auto& entity = Entity(u"BUG", 0, true, {u"BG_SUMMARY", u"BG_STATUS"});
  CDispCache cache;
  ASSERT_TRUE(cache.Add(u"entity", MakeComRefPtr<ICachedEntity>(&entity)));

  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> setters;
  for (const char16_t* field : {u"BG_SUMMARY", u"BG_STATUS"}) {
    setters.emplace_back([&, field] {
      for (int round = 0; round < 40; ++round) {
        const _variant_t value(round % 2 == 0 ? u"changed" : u"");
        if (entity.put_Field(field, value, nullptr, ServerLink()) != S_OK) ++failures;
      }
    });
  }
  size_t dropped = 0;
  std::thread sweeper([&] {
    while (!stop.load()) {
      CDispCache::Dropped gone;
      dropped += cache.DropAged(INT64_MAX / 2, 0, gone);
    }
  });
  for (auto& setter : setters) setter.join();
  stop = true;
  sweeper.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(dropped, 0u) << "a client holds the entity";
  EXPECT_TRUE(entity.IsHeldElsewhere());
  EXPECT_FALSE(entity.HasUnsavedChanges()) << "both fields ended on their old empty value";
  EXPECT_TRUE(cache.Remove(u"entity"));
}

}  // namespace
}  // namespace fieldvalues
