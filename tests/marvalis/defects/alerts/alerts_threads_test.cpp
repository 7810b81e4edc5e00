// One alert part and one rule used from several threads at once: the manager serialises its
// callers over its cache and its server calls, and a rule's flags and its modified mark are read
// and written under the rule's lock, so that each post sends a consistent copy.
#include <atomic>
#include <thread>
#include <vector>

#include "alerts_fixture.h"
#include "connection/project_object_makers.h"
#include "defects/alerts/rule_manager.h"

namespace alerttest {
namespace {


class AlertsThreadsTest : public AlertsTest {};

TEST_F(AlertsThreadsTest, OneAlertPartServesFourThreads) {
  EntityAlerts bug{u"BUG", 7};
  bug.alertData = Text16(Records({Alert{1, 0}, Alert{2, 2}}));
  Answer("GetAlertValue", Records({Alert{1, 0}, Alert{2, 2}, Alert{3, 0}}));
  Answer("DeleteAlert", "");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        CComPtr<IList> list;
        if (bug.GetAlertList(VARIANT_TRUE, &list, ServerLink()) != S_OK || !list) ++failures;
        // Alert 1 may have gone since the last refresh: then nothing is found and nothing sent.
        const HRESULT deleted = bug.DeleteAlert(_variant_t(t % 2 ? u"1" : u"[ALL]"), ServerLink());
        if (deleted != S_OK && !(t % 2 == 0 && deleted == kSomeNotCleared) && deleted != kNotCleared)
          ++failures;
        VARIANT_BOOL has = VARIANT_FALSE;
        if (bug.HasAlerts(&has, ServerLink()) != S_OK || has != VARIANT_TRUE) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Every deletion sent only traceability alerts, each a list of ids the cache held.
  for (const kxtest::ServerCall& call : Server().CallsOf("DeleteAlert")) {
    const std::string ids = ItemOf(kxtest::ReadFieldRecord(call.arguments[0].value), "IDS");
    EXPECT_TRUE(ids == "1" || ids == "3" || ids == "3,1" || ids == "1,3") << ids;
  }
  // Every refresh asks the server but the one that found the cache not loaded yet (unless a
  // deletion loaded it first).
  EXPECT_GE(Server().CallCount("GetAlertValue"), 59u);
  EXPECT_LE(Server().CallCount("GetAlertValue"), 60u);
}

TEST_F(AlertsThreadsTest, OneRuleChangedAndPostedFromTwoThreads) {
  seams_.Install(&Global::SetLinkObjectMaker, Global::LinkObjectKind::Rules, &Global::MakeRuleManager);
  GrantOn(u"RULES", u"00000001", u"");
  if (HasFatalFailure()) return;
  Answer("GetRuleValue", kxtest::WriteFieldRecord({{"RL_ID", "5"}, {"RL_IS_ACTIVE", "Y"}, {"RL_TO_MAIL", "N"}}));
  Answer("PostRule", "");
  CComPtr<IDispatch> made;
  ASSERT_EQ(Global::CreateLinkObject(Global::LinkObjectKind::Rules, ServerLink(), &made), S_OK);
  CComPtr<IRuleManager> manager;
  ASSERT_EQ(made.QueryInterface(&manager), S_OK);
  CComPtr<IDispatch> found;
  ASSERT_EQ(manager->GetRule(5, &found), S_OK);
  CComPtr<IRule2> rule;
  ASSERT_EQ(found.QueryInterface(&rule), S_OK);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const VARIANT_BOOL value = (i + t) % 2 ? VARIANT_TRUE : VARIANT_FALSE;
        if (rule->put_IsActive(value) != S_OK || rule->put_ToMail(value) != S_OK || rule->Post() != S_OK) ++failures;
        VARIANT_BOOL active = VARIANT_FALSE;
        if (rule->get_IsActive(&active) != S_OK) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Server().CallCount("PostRule"), 40u) << "a changed rule is posted every time";
  for (const kxtest::ServerCall& call : Server().CallsOf("PostRule")) {
    const FieldItems sent = kxtest::ReadFieldRecord(call.arguments[0].value);
    EXPECT_EQ(ItemOf(sent, "RL_ID"), "5");
    const std::string active = ItemOf(sent, "RL_IS_ACTIVE");
    EXPECT_TRUE(active == "Y" || active == "N") << active;
  }
}

}  // namespace
}  // namespace alerttest
