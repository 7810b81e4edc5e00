// Post of a factory list: one batch through the first entity, one "ObjectUnlock" for the unchanged
// entities that hold their lock (over the loopback server), the reply's records applied in order,
// and the failures that end it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "factory_list_fixture.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/logged_in_server_link.h"

namespace {

using listfakes::As;
using listfakes::Entity;
using listfakes::Factory;
using listfakes::MakeList;
using listfakes::ObjectValue;

// Posts factory lists over fake entities and a loopback server and checks which steps ran, in
// which order. A test scripts its entities through At, builds a list over their ids and calls Post
// once; the entities write their steps into the journal of the shared factory, while the server
// keeps the unlock requests. The expected order is the post records, the unlock request, the
// batch, then the reply records. Scripting has to be finished before Post, since that one call
// runs the whole sequence.
const char kUnlockOfOneAndThree[] = "{\r\nKEY:1\r\n}\r\n{\r\nKEY:3\r\n}\r\n";

class FactoryListPostTest : public kxtest::LoggedInServerLinkTest {
 protected:
  // The entity the factory gives for id, changed and holding its lock as asked.
  Entity& At(LONG id, bool changed, bool holdsLock = false) {
    CComPtr<IDispatch> item;
    // Asking for the item makes the entity on first request; without it, indexing the map would
    // insert a null pointer that is then dereferenced.
    EXPECT_EQ(factory_->get_Item(_variant_t(id), &item), S_OK);
    Entity& entity = *factory_->entities[id];
    entity.changed = changed;
    entity.holdsLock = holdsLock;
    return entity;
  }
  CComPtr<IFactoryList> List(const std::vector<LONG>& ids) {
    return As<IFactoryList>(MakeList(factory_, ServerLink(), ids));
  }
  std::vector<std::u16string>& Steps() { return factory_->journal->steps; }
  std::string UnlockSent() {
    const auto calls = Server().CallsOf("ObjectUnlock");
    // Anything but exactly one call becomes a text that equals no expected request, so the
    // comparison fails instead of indexing an empty vector.
    return calls.size() == 1 && !calls[0].arguments.empty() ? calls[0].arguments[0].value : "<not one call>";
  }

  CComPtr<Factory> factory_ = kxtest::MakeFake<Factory>();
};

TEST_F(FactoryListPostTest, TheBatchGoesThroughTheFirstEntityEvenWhenItIsUnchanged) {
  At(2, true);
  Entity& third = At(3, true);
  // The whole answer is scripted on entity 1 because the batch goes through the first item,
  // although that item adds no record of its own.
  At(1, false).reply = u"{\r\nID:2\r\n}\r\n{\r\nID:3,\r\nSTATUS:done\r\n}\r\n";
  EXPECT_EQ(List({1, 2, 3})->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());

  // There is no "after 1": reply records go to the changed entities only, so the first record
  // reaches 2 and the second 3.
  EXPECT_EQ(Steps(), (std::vector<std::u16string>{u"before 1", u"before 2", u"before 3", u"do 1", u"after 2",
                                                  u"after 3"}));
  EXPECT_EQ(factory_->journal->doPostRecords,
            std::vector<std::u16string>{u"{\r\nID:2\r\n}\r\n{\r\nID:3\r\n}\r\n"});
  EXPECT_EQ(factory_->journal->afterPostReplies,
            (std::vector<std::u16string>{u"{\r\nID:2\r\n}\r\n", u"{\r\nID:3,\r\nSTATUS:done\r\n}\r\n"}));
  EXPECT_EQ(factory_->removedKeys, std::vector<std::u16string>{u"[empty]"});
  EXPECT_FALSE(third.changed);
  EXPECT_EQ(Server().CallCount("ObjectUnlock"), 0u);
}

TEST_F(FactoryListPostTest, UnchangedEntitiesHoldingTheirLockAreReleasedInOneRequestBeforeTheBatch) {
  At(2, true);
  At(3, false, true);
  At(1, false, true).reply = u"{\r\nID:2\r\n}\r\n";
  // Starts at a value the run does not give, so a batch that was never sent cannot pass for one
  // that followed the unlock.
  size_t unlocksBeforeBatch = 99;
  factory_->journal->onDoPost = [&] { unlocksBeforeBatch = Server().CallCount("ObjectUnlock"); };
  Server().Enqueue("ObjectUnlock", kxtest::TextAnswer(""));
  EXPECT_EQ(List({1, 2, 3})->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());

  EXPECT_EQ(UnlockSent(), kUnlockOfOneAndThree);
  EXPECT_EQ(unlocksBeforeBatch, 1u);
  EXPECT_EQ(Steps(), (std::vector<std::u16string>{u"before 1", u"before 2", u"before 3", u"unlocked 1",
                                                  u"unlocked 3", u"do 1", u"after 2"}));
}

TEST_F(FactoryListPostTest, WithoutChangesOnlyTheLocksAreReleasedAndOnlyWhenSomeAreHeld) {
  struct Case {
    const char* name;
    bool firstHoldsLock;
    bool thirdHoldsLock;
    size_t unlockRequests;
  };
  const Case cases[] = {{"no lock held", false, false, 0}, {"locks held", true, true, 1}};
  for (const Case& c : cases) {
    factory_ = kxtest::MakeFake<Factory>();
    At(1, false, c.firstHoldsLock);
    At(3, false, c.thirdHoldsLock);
    // The server outlives the fresh factory, so only the calls added by this case are counted.
    const size_t before = Server().CallCount("ObjectUnlock");
    if (c.unlockRequests) Server().Enqueue("ObjectUnlock", kxtest::TextAnswer(""));
    // S_FALSE says that no entity was posted, even where locks were released.
    EXPECT_EQ(List({1, 3})->Post(), S_FALSE) << c.name;
    EXPECT_EQ(Server().CallCount("ObjectUnlock") - before, c.unlockRequests) << c.name;
    EXPECT_TRUE(factory_->journal->doPostRecords.empty()) << c.name;
    EXPECT_TRUE(factory_->removedKeys.empty()) << c.name;
  }
}

TEST_F(FactoryListPostTest, ANewEntityIsFoundUnderItsNewIdAfterThePost) {
  Entity& created = At(-1, true);
  // Entity 5 is unchanged, so the single record belongs to the new entity and turns its id from -1
  // into 42. The list must then find it at position 2, its place in {5, -1}.
  At(5, false).reply = u"{\r\nID:42\r\n}\r\n";
  CComPtr<IFactoryList> list = List({5, -1});
  EXPECT_EQ(list->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(created.id, _variant_t(42));
  LONG index = 0;
  EXPECT_EQ(list->IndexOfItem(ObjectValue(static_cast<IBaseField*>(&created)), &index), S_OK);
  EXPECT_EQ(index, 2);
}

TEST_F(FactoryListPostTest, AReplyWithTooFewRecordsLeavesTheRestUntoldAndNamesBothCounts) {
  // One record for two changed entities: the first is still applied before the shortage ends the
  // post, so "after 1" is among the steps and "after 2" is not.
  At(1, true).reply = u"{\r\nID:1\r\n}\r\n";
  At(2, true);
  EXPECT_EQ(List({1, 2})->Post(), E_UNEXPECTED);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The server answered 1 records for 2 posted entities.");
  EXPECT_EQ(Steps(), (std::vector<std::u16string>{u"before 1", u"before 2", u"do 1", u"after 1"}));
}

TEST_F(FactoryListPostTest, FailuresEndThePostWhereTheyHappen) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    HRESULT expected;
    std::vector<std::u16string> steps;
  };
  const HRESULT kRefused = KX_HR(0x80040708u);
  const Case cases[] = {
      {"a post record fails: nothing is sent",
       [this, kRefused] {
         // Entity 1 holds its lock, so the absence of "unlocked 1" shows that the failing record
         // of entity 2 stopped the post before the release.
         At(1, false, true);
         At(2, true).beforeResult = kRefused;
       },
       kRefused, {u"before 1", u"before 2"}},
      {"the unlock fails: no entity is told and nothing is posted",
       [this] {
         // An entity is told of its release only after the server agreed, hence no "unlocked 1"
         // here.
         At(1, false, true);
         At(2, true);
         Server().Enqueue("ObjectUnlock", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040666u),
                                                                            "Unlock refused", "")}});
       },
       KX_HR(0x80040666u), {u"before 1", u"before 2"}},
      {"the batch fails: no reply is applied",
       [this] {
         At(1, true).doResult = E_ACCESSDENIED;
         At(2, true);
       },
       E_ACCESSDENIED, {u"before 1", u"before 2", u"do 1"}},
      {"a reply fails: the others are applied, the last failure is the answer",
       [this] {
         Entity& first = At(1, true);
         first.reply = u"{\r\nID:1\r\n}\r\n{\r\nID:2\r\n}\r\n{\r\nID:3\r\n}\r\n";
         first.afterResult = E_FAIL;
         At(2, true);
         At(3, true).afterResult = E_ABORT;
       },
       E_ABORT, {u"before 1", u"before 2", u"before 3", u"do 1", u"after 1", u"after 2", u"after 3"}},
  };
  for (const Case& c : cases) {
    factory_ = kxtest::MakeFake<Factory>();
    c.arrange();
    std::vector<LONG> ids;
    // The map yields ids in ascending order, so entity 1 is the first item in each case and the
    // one whose doResult and reply count.
    for (const auto& [id, entity] : factory_->entities) ids.push_back(id);
    EXPECT_EQ(List(ids)->Post(), c.expected) << c.name;
    EXPECT_EQ(Steps(), c.steps) << c.name;
    kxtest::TakeErrorDescription();
  }
}

TEST_F(FactoryListPostTest, ItemsThatAreNoEntities) {
  // An empty list has nothing to post.
  EXPECT_EQ(List({})->Post(), S_FALSE);
  // A server-backed list whose factory gives an object that is no entity is refused.
  factory_->plainItems = true;
  EXPECT_EQ(List({1})->Post(), E_INVALIDARG);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"An item of the list is not an entity.");
  // In object mode such an item ends the post before anything is asked or sent.
  factory_->plainItems = false;
  CComPtr<IList> objects = MakeList(factory_, ServerLink(), {}, true);
  Entity& entity = At(1, true);
  ASSERT_EQ(objects->Add(ObjectValue(static_cast<IBaseField*>(&entity))), S_OK);
  ASSERT_EQ(objects->Add(ObjectValue(kxtest::MakeFake<listfakes::Plain>())), S_OK);
  // The entity before the plain object is changed, yet not even its post record is asked for: the
  // items are checked before the first step.
  EXPECT_EQ(As<IFactoryList>(objects)->Post(), S_FALSE);
  EXPECT_TRUE(Steps().empty());
}

}  // namespace
