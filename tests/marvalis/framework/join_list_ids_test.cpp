// JoinListIds: the comma-joined ids of a list's entities, the items it leaves out and what it
// answers when the list or an entity fails.
#include "framework/join_list_ids.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/error_text.h"
#include "support/marvalis/framework_fakes.h"
#include "support/string_text.h"

namespace {

// A list whose Count or Item(failingItem) fails with `failure`.
class ScriptedList : public fakes::List {
 public:
  HRESULT get_Count(LONG* count) override { return countFails ? failure : fakes::List::get_Count(count); }
  // A failing item leaves the output untouched; other indexes get the base list's answer.
  HRESULT get_Item(LONG index, VARIANT* item) override {
    return index == failingItem ? failure : fakes::List::get_Item(index, item);
  }
  bool countFails = false;
  // Items are counted from 1, so 0 matches no item and none fails.
  LONG failingItem = 0;
  HRESULT failure = E_ACCESSDENIED;
};

_variant_t EntityValue(const _variant_t& id) { return fakes::DispatchValue(fakes::MakeEntity(id)); }

TEST(JoinListIdsTest, JoinsEntityIdsInListOrderLeavingOutWhatHasNoId) {
  struct Case {
    const char* name;
    std::function<void(fakes::List&)> fill;
    const char16_t* joined;
  } cases[] = {
      {"empty list", [](fakes::List&) {}, u""},
      {"one entity", [](fakes::List& l) { l.items = {EntityValue(12L)}; }, u"12"},
      {"three entities in list order",
       [](fakes::List& l) {
         l.items = {EntityValue(1L), EntityValue(5L), EntityValue(3L)};
       },
       u"1,5,3"},
      {"a text item and an entity with an empty id between",
       [](fakes::List& l) {
         // The text item is left out although "7" would pass for an id, because only entities are
         // asked for one. The empty id adds no separator either, so the result is "1,3" and not
         // "1,,3".
         l.items = {EntityValue(1L), _variant_t(u"7"), EntityValue(_variant_t(u"")), EntityValue(3L)};
       },
       u"1,3"},
      {"the last entity with an empty id",
       [](fakes::List& l) {
         // Nothing follows 4 that has an id, so no comma may remain after it.
         l.items = {EntityValue(4L), EntityValue(_variant_t())};
       },
       u"4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<fakes::List> list = kxtest::MakeFake<fakes::List>();
    c.fill(*list);
    // The old text shows that a successful call replaces the output, even for an empty list, and
    // does not append to it.
    CBstr ids(u"stale");
    EXPECT_TRUE(SUCCEEDED(Global::JoinListIds(list, ids)));
    EXPECT_EQ(kxtest::Text(ids), c.joined);
  }
}

TEST(JoinListIdsTest, AFailingCountLeavesTheTextAsItWas) {
  CComPtr<ScriptedList> list = kxtest::MakeFake<ScriptedList>();
  list->items = {EntityValue(1L)};
  list->countFails = true;
  CBstr ids(u"x");
  // The count is read before the output is touched, so a failure there, like a null list, keeps
  // the caller's text.
  EXPECT_EQ(Global::JoinListIds(list, ids), E_ACCESSDENIED);
  EXPECT_EQ(kxtest::Text(ids), u"x");
  EXPECT_EQ(Global::JoinListIds(nullptr, ids), E_POINTER);
  EXPECT_EQ(kxtest::Text(ids), u"x");
}

TEST(JoinListIdsTest, AFailingItemGivesItsHResultWithAnEmptyDescription) {
  CComPtr<ScriptedList> list = kxtest::MakeFake<ScriptedList>();
  list->items = {EntityValue(1L), EntityValue(2L), EntityValue(3L)};
  // Item 1 is already written with its separator when item 2 fails, and item 3 is never reached.
  // The output is then the partial "1,", so a caller must check the result before using the text.
  list->failingItem = 2;
  CBstr ids;
  EXPECT_EQ(Global::JoinListIds(list, ids), E_ACCESSDENIED);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"");
  EXPECT_EQ(kxtest::Text(ids), u"1,");
}

TEST(JoinListIdsTest, AFailingIdIsReturnedAsItIs) {
  class FailingEntity : public fakes::Entity {
   public:
    // The failure comes from the entity, not from the list, which hands out both items
    // successfully.
    HRESULT get_ID(VARIANT*) override { return E_OUTOFMEMORY; }
  };
  CComPtr<fakes::List> list = kxtest::MakeFake<fakes::List>();
  list->items = {EntityValue(8L), fakes::DispatchValue(kxtest::MakeFake<FailingEntity>())};
  CBstr ids;
  EXPECT_EQ(Global::JoinListIds(list, ids), E_OUTOFMEMORY);
  // As with a failing item, the ids joined so far stay in the output with their trailing comma.
  EXPECT_EQ(kxtest::Text(ids), u"8,");
}

}  // namespace
