// The change subscriptions of the project data on one thread: what a registration, a group, a
// removal and a renamed key leave, which receivers a delivery reaches in which order, the results
// it answers and the payload text it hands back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/project_data.h"
#include "kx/codepage.h"
#include "kx/format.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"
#include "subscriber_double.h"

namespace subs_test {
namespace {

using Journal = std::vector<std::string>;

// Added to a key's code, the flag makes it a group key. A group holds several receivers under one
// key, while a plain key holds one; many results below differ between the two.
constexpr LONG kGroup = CEntityKey::kGroupKeyFlag;
// Given as the target, it registers a receiver that depends on nobody. Given as the key to
// register, it is refused.
const CEntityKey kNoTarget(CEntityKey::kNoKey, CBstr());

CEntityKey Key(LONG code, const char16_t* id) { return CEntityKey(code, CBstr(id)); }

// A subscription puts a receiver under its own key and may name a target key, on which it then
// depends. The three helpers deliver along the three routes this opens: to a target's dependents,
// to a subscriber's own target, and to whatever is registered under a key. The tests change the
// registrations through data_ and then read the results and the journal to see which routes are
// still there.
class SubscriptionsTest : public testing::Test {
 protected:
  // Delivers to the keys that depend on the target; with the default kind, keys of every code take
  // part. The answer is 1 unless a group answered with a negative number, so 1 does not say
  // whether anyone was reached. That is what the journal or the call counts are for.
  LONG Dependents(const CEntityKey& target, LONG kind = CEntityKey::kNoKey) {
    CBstr text(u"t");
    return data_.NotifyDependentsOfKind(target, kind, 7, text, nullptr);
  }
  // Goes the other way: from the subscriber's key to the receiver registered under the target it
  // named. The answer is 1 when the key has no target.
  LONG Target(const CEntityKey& subscriber) {
    CBstr text(u"t");
    return data_.NotifyTarget(subscriber, 7, text, nullptr);
  }
  // Delivers straight to the receivers under the key, leaving dependents out. With nobody
  // registered a plain key answers 1, but a group key answers 0, so 0 proves a receiver only for a
  // plain key.
  LONG Registered(const CEntityKey& key) {
    CBstr text(u"t");
    return data_.NotifySubscribers(key.code, key.id, 7, text, nullptr);
  }

  CProjectData data_{CBstr()};
  // Receivers add their names as they are called, so one comparison checks who was reached, how
  // often and in which order.
  Journal journal_;
};

// Deliveries run in key order, so the order tested here is also the one in which receivers are
// called.
TEST(EntityKeyTest, OrdersByCodeThenIdCaseSensitively) {
  struct Case {
    CEntityKey left, right;
    bool less, equal;
  };
  const Case cases[] = {
      {Key(-1, u"z"), Key(2, u"a"), true, false},     // signed code comparison
      {Key(2, u"z"), Key(3, u"a"), true, false},      // the code decides first
      {Key(2, u"B"), Key(2, u"a"), true, false},      // upper case sorts before lower case
      {Key(2, u"a"), Key(2, u"A"), false, false},     // and is not equal to it
      {Key(2, u"1"), Key(2, u"10"), true, false},     // a prefix sorts first
      {Key(2, u"17"), Key(2, u"17"), false, true},
      {Key(2, u""), Key(2, u""), false, true},
      {Key(2, u""), Key(2, u"a"), true, false},
      // Keys of one table: a long common head, the difference in any unit of a block of four, or
      // past the last whole block, or only in the length.
      {Key(2, u"DOM~PROJ~BUG~ID:1017"), Key(2, u"DOM~PROJ~BUG~ID:1101"), true, false},
      {Key(2, u"DOM~PROJ~BUG~ID:1101"), Key(2, u"DOM~PROJ~BUG~ID:1017"), false, false},
      {Key(2, u"DOM~PROJ~BUG~ID:1234"), Key(2, u"DOM~PROJ~BUG~ID:1235"), true, false},
      {Key(2, u"DOM~PROJ~BUG~ID:12345"), Key(2, u"DOM~PROJ~BUG~ID:12344"), false, false},
      {Key(2, u"DOM~PROJ~BUG~ID:123"), Key(2, u"DOM~PROJ~BUG~ID:1234"), true, false},
      {Key(2, u"DOM~PROJ~BUG~ID:1234"), Key(2, u"DOM~PROJ~BUG~ID:123"), false, false},
      {Key(2, u"DOM~PROJ~BUG~ID:12345"), Key(2, u"DOM~PROJ~BUG~ID:12345"), false, true},
      // Units compare as unsigned numbers, the later unit of a block does not outweigh the earlier.
      {Key(2, u"ab\u00E9z"), Key(2, u"abz\u00E9"), false, false},
      {Key(2, u"abcd\uFFFF"), Key(2, u"abcdA"), false, false},
      {Key(2, u"abcdA\uFFFF"), Key(2, u"abcdB\u0001"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left.code << " " << KxToUtf8(c.left.id.GetString()) << " vs "
                                    << c.right.code << " " << KxToUtf8(c.right.id.GetString()));
    // Both directions are compared, so that each row proves exactly one of less, equal and
    // greater.
    EXPECT_EQ(c.left < c.right, c.less);
    EXPECT_EQ(c.left == c.right, c.equal);
    EXPECT_FALSE(c.equal && (c.right < c.left));
    EXPECT_EQ(c.right < c.left, !c.less && !c.equal);  // a total order
  }
  EXPECT_TRUE(Key(5 + kGroup, u"").IsGroup());
  EXPECT_FALSE(Key(5, u"").IsGroup());
  EXPECT_FALSE(kNoTarget.IsGroup());
}

// A second subscription under a plain key that is taken succeeds, but it replaces neither the
// receiver nor the target; it only adds a dependency.
TEST_F(SubscriptionsTest, APlainKeyKeepsItsFirstTargetAndDependsOnBoth) {
  Subscriber first("first", &journal_), second("second", &journal_);
  Subscriber targetA("A", &journal_), targetB("B", &journal_);
  ASSERT_EQ(data_.Subscribe(Key(2, u"A"), &targetA, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(2, u"B"), &targetB, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(1, u"5"), &first, Key(2, u"A")), S_OK);
  // Answers S_OK although second is not registered. What the call leaves behind is that key (1,
  // "5") now depends on B as well.
  ASSERT_EQ(data_.Subscribe(Key(1, u"5"), &second, Key(2, u"B")), S_OK);

  EXPECT_EQ(Target(Key(1, u"5")), 0);
  EXPECT_EQ(Dependents(Key(2, u"A")), 1);
  EXPECT_EQ(Dependents(Key(2, u"B")), 1);
  // "A" comes from the delivery to the target, which is still the first one. The two entries of
  // first come from the dependents of A and of B, since both lead to the one receiver under the
  // key.
  EXPECT_EQ(journal_, (Journal{"A", "first", "first"}));
  EXPECT_EQ(second.calls, 0);
}

TEST_F(SubscriptionsTest, GroupMembersAllReceiveAndTheLastRemovalClearsTheTargetsDependents) {
  Subscriber one("one", &journal_), two("two", &journal_);
  const CEntityKey group = Key(5 + kGroup, u"");
  const CEntityKey owner = Key(2, u"7");
  ASSERT_EQ(data_.Subscribe(group, &one, owner), S_OK);
  ASSERT_EQ(data_.Subscribe(group, &two, owner), S_OK);
  ASSERT_EQ(data_.Subscribe(group, &two, owner), S_OK);  // no duplicate member

  // One delivery to the group itself and one through the owner make two calls for each member. A
  // member entered twice by the repeated subscription would have more.
  EXPECT_EQ(Registered(group), 0);
  EXPECT_EQ(Dependents(owner), 1);
  EXPECT_EQ(one.calls, 2);
  EXPECT_EQ(two.calls, 2);

  // In a group the receiver argument matters: only this member goes, and the group stays a
  // dependent of the owner for the one that remains.
  data_.Unsubscribe(group, &one);
  Dependents(owner);
  EXPECT_EQ(one.calls, 2);
  EXPECT_EQ(two.calls, 3);

  // With the last member the group itself goes, and its key has to leave the owner's dependents
  // too.
  data_.Unsubscribe(group, &two);
  // A new member without a target: were the old group's key still among the owner's dependents,
  // the owner's delivery would reach it.
  Subscriber late("late", &journal_);
  ASSERT_EQ(data_.Subscribe(group, &late, kNoTarget), S_OK);
  EXPECT_EQ(Dependents(owner), 1);
  EXPECT_EQ(late.calls, 0);
  EXPECT_EQ(two.calls, 3);
  // late is registered after all, so the missing call above was due to the dependency and not to a
  // failed subscription.
  EXPECT_EQ(Registered(group), 0);
  EXPECT_EQ(late.calls, 1);
}

TEST_F(SubscriptionsTest, UnsubscribingAPlainKeyRemovesWhateverIsRegisteredAndItsDependency) {
  Subscriber registered("registered", &journal_), other("other", &journal_);
  const CEntityKey owner = Key(2, u"1");
  ASSERT_EQ(data_.Subscribe(Key(3, u"4"), &registered, owner), S_OK);
  // Under a plain key the receiver argument is not compared: passing other still removes
  // registered.
  data_.Unsubscribe(Key(3, u"4"), &other);
  EXPECT_EQ(Registered(Key(3, u"4")), 1);
  // The link to the target is gone together with the registration, so there is nobody to deliver
  // to.
  EXPECT_EQ(Target(Key(3, u"4")), 1);
  // Re-registered without a target, the key is no dependent of the owner any more.
  ASSERT_EQ(data_.Subscribe(Key(3, u"4"), &registered, kNoTarget), S_OK);
  EXPECT_EQ(Dependents(owner), 1);
  EXPECT_EQ(journal_, Journal{});
}

TEST_F(SubscriptionsTest, RemoveDependentKeepsTheRegistration) {
  Subscriber owner("owner", &journal_), child("child", &journal_);
  ASSERT_EQ(data_.Subscribe(Key(2, u"1"), &owner, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(3, u"4"), &child, Key(2, u"1")), S_OK);
  // Takes the dependent first and its owner second.
  data_.RemoveDependent(Key(3, u"4"), Key(2, u"1"));
  EXPECT_EQ(Dependents(Key(2, u"1")), 1);
  // Only the owner's list has lost the child. The child still knows its target, so a delivery to
  // that target reaches the owner.
  EXPECT_EQ(Target(Key(3, u"4")), 0);
  EXPECT_EQ(journal_, Journal{"owner"});
}

// A chain of three levels: entity depends on parent, and child and the factory group depend on
// entity. Renaming the key in the middle has to update its own registration, the target its
// dependents remember and the entry in its parent's list.
TEST_F(SubscriptionsTest, ARenamedKeyKeepsItsDependentsAndTheirTargets) {
  Subscriber entity("entity", &journal_), child("child", &journal_), factory("factory", &journal_);
  Subscriber parent("parent", &journal_);
  const CEntityKey temporary = Key(2, u"-10"), assigned = Key(2, u"17");
  ASSERT_EQ(data_.Subscribe(Key(1, u"9"), &parent, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(temporary, &entity, Key(1, u"9")), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(3, u"1"), &child, temporary), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(3 + kGroup, u"-10"), &factory, temporary), S_OK);

  ASSERT_EQ(data_.RenameSubscriptionKey(temporary, assigned), S_OK);

  // The group's receiver comes before the plain dependent although child subscribed first: groups
  // go first whatever the order of subscription.
  EXPECT_EQ(Dependents(assigned), 1);
  EXPECT_EQ(journal_, (Journal{"factory", "child"}));
  journal_.clear();
  // This and the next two deliveries each reach entity by another route: as the child's target, by
  // its new key, and as a dependent of parent. A place that still held the old key would leave one
  // of the three entries out.
  EXPECT_EQ(Target(Key(3, u"1")), 0);
  EXPECT_EQ(Registered(assigned), 0);
  EXPECT_EQ(Dependents(Key(1, u"9")), 1);  // the renamed key replaced the old one at its target
  EXPECT_EQ(journal_, (Journal{"entity", "entity", "entity"}));
  journal_.clear();
  // Under the old key neither dependents nor a receiver remain.
  EXPECT_EQ(Dependents(temporary), 1);
  EXPECT_EQ(Registered(temporary), 1);
  EXPECT_EQ(journal_, Journal{});
}

TEST_F(SubscriptionsTest, AGroupRenamedAfterItsOwnerIsStillReachedThroughTheOwner) {
  // An owner gets its server id, then its factory follows with its own key: the group must stay a
  // dependent of the owner under its new key.
  Subscriber owner("owner", &journal_), factory("factory", &journal_);
  ASSERT_EQ(data_.Subscribe(Key(2, u"-10"), &owner, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(3 + kGroup, u"-10"), &factory, Key(2, u"-10")), S_OK);
  ASSERT_EQ(data_.RenameSubscriptionKey(Key(2, u"-10"), Key(2, u"17")), S_OK);
  // The group named its owner as "-10", which the rename before has turned into "17". This rename
  // must follow the updated target, or the owner's list would keep the group's old key.
  ASSERT_EQ(data_.RenameSubscriptionKey(Key(3 + kGroup, u"-10"), Key(3 + kGroup, u"17")), S_OK);
  EXPECT_EQ(Dependents(Key(2, u"17")), 1);
  EXPECT_EQ(journal_, Journal{"factory"});
  // Its last removal leaves nothing behind at the owner.
  data_.Unsubscribe(Key(3 + kGroup, u"17"), &factory);
  Subscriber late("late", &journal_);
  ASSERT_EQ(data_.Subscribe(Key(3 + kGroup, u"17"), &late, kNoTarget), S_OK);
  // late has no target of its own, so a call here would come from a group key left in the owner's
  // list.
  EXPECT_EQ(Dependents(Key(2, u"17")), 1);
  EXPECT_EQ(late.calls, 0);
}

TEST_F(SubscriptionsTest, RenamingADependentOwnersKeyLeavesOtherTargetsAlone) {
  // The child depends on two owners but targets only the first; renaming the second keeps the
  // child's target.
  Subscriber first("first", &journal_), second("second", &journal_), child("child", &journal_);
  ASSERT_EQ(data_.Subscribe(Key(2, u"1"), &first, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(2, u"2"), &second, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(3, u"5"), &child, Key(2, u"1")), S_OK);
  // The key is already registered with the first owner as its target, so this adds only the
  // dependency on the second.
  ASSERT_EQ(data_.Subscribe(Key(3, u"5"), &child, Key(2, u"2")), S_OK);
  ASSERT_EQ(data_.RenameSubscriptionKey(Key(2, u"2"), Key(2, u"20")), S_OK);
  // The rename finds the child among the dependents of the renamed owner, yet the target the child
  // remembers is another key and has to stay as it is.
  EXPECT_EQ(Target(Key(3, u"5")), 0);
  EXPECT_EQ(journal_, Journal{"first"});
}

TEST_F(SubscriptionsTest, RenamingOntoAnExistingKey) {
  Subscriber a("a", &journal_), b("b", &journal_), c("c", &journal_);
  // Groups join.
  const CEntityKey oldGroup = Key(4 + kGroup, u"1"), newGroup = Key(4 + kGroup, u"2");
  ASSERT_EQ(data_.Subscribe(oldGroup, &a, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(newGroup, &b, kNoTarget), S_OK);
  // The member of the old group moves into the new one beside b, so one delivery to the new key
  // calls both.
  ASSERT_EQ(data_.RenameSubscriptionKey(oldGroup, newGroup), S_OK);
  EXPECT_EQ(Registered(newGroup), 0);
  // A group without members answers 0 as well; the call counts below show that nobody was reached
  // under the old key.
  EXPECT_EQ(Registered(oldGroup), 0);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
  // A plain key keeps its first registration; the moved one is gone.
  ASSERT_EQ(data_.Subscribe(Key(4, u"1"), &a, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(4, u"2"), &c, kNoTarget), S_OK);
  // A plain key has room for one receiver. c was there first and stays, and a is dropped rather
  // than put in its place.
  ASSERT_EQ(data_.RenameSubscriptionKey(Key(4, u"1"), Key(4, u"2")), S_OK);
  EXPECT_EQ(Registered(Key(4, u"1")), 1);
  EXPECT_EQ(Registered(Key(4, u"2")), 0);
  EXPECT_EQ(c.calls, 1);
  // The one call dates from the group delivery above; the plain registration of a brought no
  // other.
  EXPECT_EQ(a.calls, 1);
}

TEST_F(SubscriptionsTest, BadArgumentsAreRefused) {
  Subscriber a;
  EXPECT_EQ(data_.Subscribe(Key(2, u"1"), nullptr, kNoTarget), E_POINTER);
  // The no-key value cannot be registered, and the refused call must not leave a dependency behind
  // either, which the next line checks.
  EXPECT_EQ(data_.Subscribe(kNoTarget, &a, Key(2, u"1")), E_INVALIDARG);
  EXPECT_EQ(Dependents(Key(2, u"1")), 1);
  ASSERT_EQ(data_.Subscribe(Key(2, u"1"), &a, kNoTarget), S_OK);
  // A rename cannot turn a plain key into a group, and the next line shows that it cannot turn it
  // into no key.
  EXPECT_EQ(data_.RenameSubscriptionKey(Key(2, u"1"), Key(2 + kGroup, u"1")), E_INVALIDARG);
  EXPECT_EQ(data_.RenameSubscriptionKey(Key(2, u"1"), kNoTarget), E_INVALIDARG);
  // Renaming a key to itself succeeds and changes nothing; the delivery below shows that the
  // registration has survived this and the two refused renames.
  EXPECT_EQ(data_.RenameSubscriptionKey(Key(2, u"1"), Key(2, u"1")), S_OK);
  EXPECT_EQ(Registered(Key(2, u"1")), 0);
  EXPECT_EQ(a.calls, 1);
}

// Only groups shape the result: it starts as 1, a negative group answer replaces it, and a later
// answer counts only if it is negative too. With answers of -2 and then -3 the result is -3; with
// -2 and then 5 it stays -2.
TEST_F(SubscriptionsTest, DependentsResults) {
  // A target with two groups (members answering as given) and two plain dependents.
  struct Case {
    const char* name;
    LONG firstGroup, secondGroup, plain;
    // Limits the delivery to dependents whose key has this code; -1 stands for no limit. A group
    // is matched by its code with the flag included.
    LONG kind;
    LONG result;
    int plainCalls, secondGroupCalls;
  };
  const Case cases[] = {
      {"all answer 0", 0, 0, 0, -1, 1, 2, 1},
      {"only plain dependents, answering -5", 0, 0, -5, 4, 1, 2, 0},
      {"a negative group answer is the result; the plain dependents still run", -2, 0, 0, -1, -2, 2, 1},
      {"the latest negative group answer wins", -2, -3, 0, -1, -3, 2, 1},
      {"a later positive group answer does not clear it", -2, 5, 0, -1, -2, 2, 1},
      {"a kind of the groups only", -4, 0, 0, 5 + kGroup, -4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New data for each row, so that no registration is carried over; the journal belongs to the
    // fixture and is cleared by hand below.
    CProjectData data{CBstr()};
    // g1 and g2 share one group key and the same answer. Which of them is called first is left
    // open, so the check below adds up their calls.
    Subscriber g1("g1", &journal_, c.firstGroup), g2("g2", &journal_, c.firstGroup);
    Subscriber h("h", &journal_, c.secondGroup);
    Subscriber p1("p1", &journal_, c.plain), p2("p2", &journal_, c.plain);
    const CEntityKey target = Key(2, u"1");
    // The plain keys are subscribed before the groups on purpose: the order in the journal then
    // has to come from the delivery rules.
    ASSERT_EQ(data.Subscribe(Key(4, u"1"), &p1, target), S_OK);
    ASSERT_EQ(data.Subscribe(Key(4, u"2"), &p2, target), S_OK);
    ASSERT_EQ(data.Subscribe(Key(5 + kGroup, u"1"), &g1, target), S_OK);
    ASSERT_EQ(data.Subscribe(Key(5 + kGroup, u"1"), &g2, target), S_OK);
    ASSERT_EQ(data.Subscribe(Key(6 + kGroup, u"1"), &h, target), S_OK);
    journal_.clear();
    CBstr text;
    EXPECT_EQ(data.NotifyDependentsOfKind(target, c.kind, 3, text, nullptr), c.result);
    // A negative member stops its group: only one of the two was called.
    EXPECT_EQ(g1.calls + g2.calls, c.firstGroup < 0 ? 1 : (c.kind == 4 ? 0 : 2));
    EXPECT_EQ(h.calls, c.secondGroupCalls);
    EXPECT_EQ(p1.calls + p2.calls, c.plainCalls);
    // Groups first, in key order, then the plain dependents in key order.
    if (c.plainCalls == 2) {
      // Both plain dependents ran, so they are the last two entries, with the second group's
      // member right before them if that group took part.
      ASSERT_GE(journal_.size(), 2u);
      EXPECT_EQ(journal_[journal_.size() - 2], "p1");
      EXPECT_EQ(journal_.back(), "p2");
      if (c.secondGroupCalls) { EXPECT_EQ(journal_[journal_.size() - 3], "h"); }
    }
  }
}

TEST_F(SubscriptionsTest, PlainDependentsAnswersAreNotTheResult) {
  Subscriber p1("p1", &journal_, -5), p2("p2", &journal_, -5);
  // The greater key is subscribed first, yet p1 is called first, because the key decides the
  // order.
  ASSERT_EQ(data_.Subscribe(Key(4, u"2"), &p2, Key(2, u"1")), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(4, u"1"), &p1, Key(2, u"1")), S_OK);
  CBstr text;
  // The -5 of p1 neither ends the delivery nor becomes its result.
  EXPECT_EQ(data_.NotifyDependents(Key(2, u"1"), 3, text, nullptr), 1);
  EXPECT_EQ(journal_, (Journal{"p1", "p2"}));
}

TEST_F(SubscriptionsTest, DeliveryResultsWithoutReceivers) {
  EXPECT_EQ(Dependents(Key(2, u"1")), 1);
  EXPECT_EQ(Target(Key(2, u"1")), 1);
  EXPECT_EQ(Registered(Key(2, u"1")), 1);
  // For a plain key nobody registered is answered with 1, for a group with 0, and for a delivery
  // to a whole kind, as below, with 0 too.
  EXPECT_EQ(Registered(Key(2 + kGroup, u"1")), 0);
  CBstr text;
  EXPECT_EQ(data_.NotifyAllOfKind(2, 1, text, nullptr), 0);
  // A target that is a group with no member any more.
  Subscriber a;
  ASSERT_EQ(data_.Subscribe(Key(3, u"1"), &a, Key(2 + kGroup, u"1")), S_OK);
  // The key does have a target, so this is not the 1 of a missing one; the delivery goes to the
  // group and answers 0, as a direct delivery to a group without members does.
  EXPECT_EQ(Target(Key(3, u"1")), 0);
  EXPECT_EQ(a.calls, 0);
}

TEST_F(SubscriptionsTest, NotifyAllOfKindReachesThatKindOnlyAndAnswersTheLastNegative) {
  // d and g answer with numbers of their own that would show up in the result if a receiver of
  // another kind were called.
  Subscriber a("a", &journal_, -1), b("b", &journal_, 3), c("c", &journal_, -7), d("d", &journal_, -9);
  Subscriber g("g", &journal_, -11);
  ASSERT_EQ(data_.Subscribe(Key(2, u"3"), &c, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(2, u"1"), &a, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(2, u"2"), &b, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(3, u"1"), &d, kNoTarget), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(2 + kGroup, u"1"), &g, kNoTarget), S_OK);
  CBstr text;
  // The answers come in the order of the ids: -1, 3, -7. A negative one does not stop the
  // delivery, a positive one does not reset it, and the last negative is returned. The group's
  // code differs from 2 by the flag, so g is not part of this kind.
  EXPECT_EQ(data_.NotifyAllOfKind(2, 1, text, nullptr), -7);
  EXPECT_EQ(journal_, (Journal{"a", "b", "c"}));
}

TEST_F(SubscriptionsTest, TheReceiversTextReachesTheNextReceiverAndTheSender) {
  Subscriber first("first", &journal_), second("second", &journal_);
  // The journal's address serves as a recognisable pointer; the test only compares it to see that
  // the context is passed on unchanged.
  CRemApiLinkXPtr* context = reinterpret_cast<CRemApiLinkXPtr*>(&journal_);
  first.action = [](CNotifyPayload& payload) { payload.text = u"changed"; };
  second.action = [](CNotifyPayload& payload) { payload.text += u"+again"; };
  ASSERT_EQ(data_.Subscribe(Key(4, u"1"), &first, Key(2, u"1")), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(4, u"2"), &second, Key(2, u"1")), S_OK);
  CBstr text(u"question");
  // text goes in and out. first sees "question" and leaves "changed", second sees that and
  // appends, and the sender finds "changed+again" in its own variable.
  data_.NotifyDependents(Key(2, u"1"), 17, text, context);
  EXPECT_EQ(std::u16string(text.GetString()), u"changed+again");
  EXPECT_EQ(first.lastText, u"question");
  EXPECT_EQ(second.lastText, u"changed");
  EXPECT_EQ(second.lastEvent, 17);
  EXPECT_EQ(second.lastContext, context);

  CBstr single(u"x");
  // The direct delivery to a registered key hands the text back in the same way.
  data_.NotifySubscribers(4, CBstr(u"1"), 6, single, nullptr);
  EXPECT_EQ(std::u16string(single.GetString()), u"changed");
}

TEST_F(SubscriptionsTest, ANoKeyTargetRegistersWithoutADependency) {
  Subscriber a("a", &journal_);
  ASSERT_EQ(data_.Subscribe(Key(3, u"1"), &a, kNoTarget), S_OK);
  // Receivers without a target must not gather as dependents of the no-key value, or a delivery to
  // it would reach them.
  EXPECT_EQ(Dependents(kNoTarget), 1);
  EXPECT_EQ(Target(Key(3, u"1")), 1);
  EXPECT_EQ(Registered(Key(3, u"1")), 0);
  EXPECT_EQ(journal_, Journal{"a"});
}

TEST_F(SubscriptionsTest, AReceiverRemovedDuringADeliveryIsNotCalled) {
  Subscriber first("first", &journal_), second("second", &journal_), member("member", &journal_);
  const CEntityKey target = Key(2, u"1");
  // The group's member runs before the plain dependents, which lets its action change the
  // registrations while the delivery to them is still to come.
  ASSERT_EQ(data_.Subscribe(Key(5 + kGroup, u""), &member, target), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(4, u"1"), &first, target), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(4, u"2"), &second, target), S_OK);
  // The group member removes the first plain dependent, collected before: it is not called.
  member.action = [&](CNotifyPayload&) { data_.Unsubscribe(Key(4, u"1"), &first); };
  EXPECT_EQ(Dependents(target), 1);
  EXPECT_EQ(journal_, (Journal{"member", "second"}));
  journal_.clear();
  // A receiver that subscribes during the delivery is there for the next one.
  member.action = [&](CNotifyPayload&) { data_.Subscribe(Key(4, u"3"), &first, target); };
  // first is now registered under the new key (4, "3"), but this delivery does not call it.
  EXPECT_EQ(Dependents(target), 1);
  EXPECT_EQ(journal_, (Journal{"member", "second"}));
  // Without an action the third delivery changes nothing and shows what the second one left
  // behind.
  member.action = nullptr;
  EXPECT_EQ(Dependents(target), 1);
  // The journal was not cleared in between, so the first two entries belong to the second
  // delivery. In the third, first follows second because its new id "3" sorts after "2".
  EXPECT_EQ(journal_, (Journal{"member", "second", "member", "second", "first"}));
}

TEST_F(SubscriptionsTest, AReceiverThatThrowsEndsTheDeliveryWithTheResultSoFar) {
  Subscriber a("a", &journal_, -3), b("b", &journal_);
  b.action = [](CNotifyPayload&) { throw std::runtime_error("receiver failed"); };
  ASSERT_EQ(data_.Subscribe(Key(5 + kGroup, u""), &a, Key(2, u"1")), S_OK);
  ASSERT_EQ(data_.Subscribe(Key(4, u"1"), &b, Key(2, u"1")), S_OK);
  // The group runs first and sets the result to -3, then b throws. The exception does not reach
  // the sender, which gets the result reached so far.
  EXPECT_EQ(Dependents(Key(2, u"1")), -3);
  // Nothing of the failed delivery stays behind: the thrower can go without waiting.
  data_.Unsubscribe(Key(4, u"1"), &b);
  EXPECT_EQ(Dependents(Key(2, u"1")), -3);
  // The call that threw was counted, and after the removal no other followed.
  EXPECT_EQ(b.calls, 1);
}

TEST_F(SubscriptionsTest, ShutdownEmptiesTheMaps) {
  Subscriber a("a", &journal_);
  ASSERT_EQ(data_.Subscribe(Key(4, u"1"), &a, Key(2, u"1")), S_OK);
  data_.Shutdown();
  // After the shutdown the keys answer like unknown ones: 1 for dependents and 1 for a plain key
  // with nobody registered.
  EXPECT_EQ(Dependents(Key(2, u"1")), 1);
  EXPECT_EQ(Registered(Key(4, u"1")), 1);
  EXPECT_EQ(a.calls, 0);
}

// Captures the records written while it lives: each record's METHOD.
class LogCapture {
 public:
  // Log records go through the global pointer, so the queue receives them from here on. The
  // destructor sets the pointer to null and does not restore an earlier one, so two captures must
  // not overlap.
  LogCapture() : queue_(CLogMQ::kEverything) { g_pLogMQ = &queue_; }
  // Runs before queue_ is destroyed, so the global pointer does not outlive the queue it points
  // to.
  ~LogCapture() { g_pLogMQ = nullptr; }
  std::vector<std::u16string> Methods() {
    CBstr texts;
    // Asks for as much as the queue can hold, so that one batch is enough.
    queue_.TakeBatch(queue_.Capacity(), texts);
    CFRec reader(texts);
    std::vector<std::u16string> methods;
    while (reader.ReadRecord() == 1) methods.push_back(reader.GetValue(u"METHOD"));
    return methods;
  }

 private:
  CLogMQ queue_;
};

TEST_F(SubscriptionsTest, SubscribeLogsItsBeginAndEnd) {
  Subscriber a;
  // Set up right before the call under test, since the comparison is exact: any other record
  // written while it lives would fail the test.
  LogCapture log;
  ASSERT_EQ(data_.Subscribe(Key(4, u"1"), &a, Key(2, u"1")), S_OK);
  EXPECT_EQ(log.Methods(),
            (std::vector<std::u16string>{u"CProjectData::Subscribe begin", u"CProjectData::Subscribe end"}));
}

}  // namespace
}  // namespace subs_test
