// The notification rules against the loopback server: read once and kept by id, their flags read
// and written as Y/N texts, changed and posted only with the modify grant of RULES, and a new
// manager for every read of the connection's Rules.
#include "alerts_fixture.h"
#include "connection/project_object_makers.h"
#include "defects/alerts/rule_manager.h"

namespace alerttest {
namespace {


// Feeds a rule manager four prepared records as the answer to GetRuleValue, then checks what comes
// out through the COM interfaces and what goes back in PostRule. SetUp installs the manager maker
// and the answers, so they stand before a test calls NewManager. The helpers Rules and Rule turn
// the manager's lists and dispatch pointers into IRule2. Tests that write flags call GrantOn
// before they make their manager; tests of a failing server call Refuse before the call that
// should fail.
FieldItems RuleRecord(const std::string& id, const std::string& active, const std::string& toMail) {
  return {{"RL_ID", id},
          {"RL_DESCRIPTION", "rule " + id},
          {"RL_RECIPIENT", "bob"},
          {"RL_IS_ACTIVE", active},
          {"RL_TO_MAIL", toMail}};
}

class RulesTest : public AlertsTest {
 protected:
  void SetUp() override {
    AlertsTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be asked
    // for here before its set-up is used.
    if (HasFatalFailure()) return;
    // CreateLinkObject in NewManager reaches MakeRuleManager through this seam.
    seams_.Install(&Global::SetLinkObjectMaker, Global::LinkObjectKind::Rules, &Global::MakeRuleManager);
    // The ids come unsorted (5, 2, 9, 4) so that the order test proves a sort, and the flag texts
    // differ on purpose: Y, N, yes, y, 1 and empty.
    Answer("GetRuleValue", Records(std::vector<FieldItems>{RuleRecord("5", "Y", "N"), RuleRecord("2", "yes", "y"),
                                                           RuleRecord("9", "1", ""), RuleRecord("4", "", "Y")}));
    Answer("PostRule", "");
  }
  CComPtr<IRuleManager> NewManager() {
    CComPtr<IDispatch> made;
    // EXPECT and not ASSERT, because ASSERT does a plain return and cannot stand in a function
    // with a result. On failure the caller gets null and checks it with ASSERT_TRUE.
    EXPECT_EQ(Global::CreateLinkObject(Global::LinkObjectKind::Rules, ServerLink(), &made), S_OK);
    CComPtr<IRuleManager> manager;
    if (made) {
      EXPECT_EQ(made.QueryInterface(&manager), S_OK);
    }
    return manager;
  }
  static std::vector<CComPtr<IRule2>> RulesOf(IList* list) {
    std::vector<CComPtr<IRule2>> rules;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    // List items are numbered from 1 to count inclusive.
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      CComPtr<IRule2> rule;
      // QueryInterface gives the rule its own reference, so it outlives the item, which is
      // released at the end of the pass.
      EXPECT_EQ(item.pdispVal->QueryInterface(KxIidOf<IRule2>(), reinterpret_cast<void**>(&rule)), S_OK);
      rules.push_back(rule);
    }
    return rules;
  }
  std::vector<CComPtr<IRule2>> Rules(IRuleManager* manager, VARIANT_BOOL refresh) {
    CComPtr<IList> list;
    EXPECT_EQ(manager->get_Rules(refresh, &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // A null list becomes an empty vector, so the caller's size check fails and nothing is
    // dereferenced.
    return list ? RulesOf(list) : std::vector<CComPtr<IRule2>>{};
  }
  static LONG IdOf(IRule2* rule) {
    LONG id = 0;
    EXPECT_EQ(rule->get_ID(&id), S_OK);
    return id;
  }
  CComPtr<IRule2> Rule(IRuleManager* manager, LONG id) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(manager->GetRule(id, &made), S_OK);
    CComPtr<IRule2> rule;
    if (made) {
      EXPECT_EQ(made.QueryInterface(&rule), S_OK);
    }
    return rule;
  }

};

TEST_F(RulesTest, TheRulesAreReadOnceAndKeptInIdOrder) {
  CComPtr<IRuleManager> manager = NewManager();
  ASSERT_TRUE(manager);
  const auto first = Rules(manager, VARIANT_FALSE);
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(Request("GetRuleValue"), (FieldItems{{"IDS", ""}}));
  std::vector<LONG> ids;
  for (const auto& rule : first) ids.push_back(IdOf(rule));
  // The records came as 5, 2, 9, 4.
  EXPECT_EQ(ids, (std::vector<LONG>{2, 4, 5, 9}));
  const auto second = Rules(manager, VARIANT_FALSE);
  EXPECT_EQ(Server().CallCount("GetRuleValue"), 1u);
  ASSERT_EQ(second.size(), 4u);
  // IsEqualObject compares COM identity, so this proves the kept objects are handed out again, not
  // equal copies.
  for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(first[i].IsEqualObject(second[i])) << i;
  const auto third = Rules(manager, VARIANT_TRUE);
  EXPECT_EQ(Server().CallCount("GetRuleValue"), 2u);
  ASSERT_EQ(third.size(), 4u);
  // The old rules are still held by first, so a new object cannot sit at an old address and pass
  // for the same one.
  EXPECT_FALSE(first[0].IsEqualObject(third[0])) << "a reload makes new rule objects";
}

TEST_F(RulesTest, FlagsReadTrueOnlyForTextsBeginningWithY) {
  CComPtr<IRuleManager> manager = NewManager();
  ASSERT_TRUE(manager);
  struct Case {
    LONG id;
    VARIANT_BOOL active;
    VARIANT_BOOL toMail;
  };
  // The first letter decides in either case: rule 2 has "yes" and "y", both true. Rule 9 has "1"
  // and an empty text, both false.
  for (const Case& c : {Case{5, VARIANT_TRUE, VARIANT_FALSE}, Case{2, VARIANT_TRUE, VARIANT_TRUE},
                        Case{9, VARIANT_FALSE, VARIANT_FALSE}, Case{4, VARIANT_FALSE, VARIANT_TRUE}}) {
    CComPtr<IRule2> rule = Rule(manager, c.id);
    ASSERT_TRUE(rule);
    // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that leaves its result
    // unwritten fails the comparison.
    VARIANT_BOOL active = 1, toMail = 1;
    ASSERT_EQ(rule->get_IsActive(&active), S_OK);
    ASSERT_EQ(rule->get_ToMail(&toMail), S_OK);
    EXPECT_EQ(active, c.active) << c.id;
    EXPECT_EQ(toMail, c.toMail) << c.id;
  }
  CComPtr<IRule2> rule = Rule(manager, 2);
  CComBSTR description, recipient;
  ASSERT_EQ(rule->get_Description(&description), S_OK);
  ASSERT_EQ(rule->get_Recipient(&recipient), S_OK);
  EXPECT_EQ(kxtest::Text(description), u"rule 2");
  EXPECT_EQ(kxtest::Text(recipient), u"bob");
  CComPtr<IDispatch> none;
  // An unknown id is no error: the answer is S_FALSE with a null object.
  EXPECT_EQ(manager->GetRule(99, &none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  // All the GetRule calls above, the one for the unknown id included, were served by one read.
  EXPECT_EQ(Server().CallCount("GetRuleValue"), 1u);
}

TEST_F(RulesTest, APostSendsTheFlagsOnceChangedAndEveryTimeAfter) {
  GrantOn(u"RULES", u"00000001", u"");
  if (HasFatalFailure()) return;
  // The manager is a temporary and the test's reference to it ends with this statement; the rule
  // must keep working without it.
  CComPtr<IRule2> rule = Rule(NewManager(), 5);
  ASSERT_TRUE(rule);
  ASSERT_EQ(rule->Post(), S_OK);
  EXPECT_EQ(Server().CallCount("PostRule"), 0u) << "nothing changed";
  ASSERT_EQ(rule->put_IsActive(VARIANT_FALSE), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(rule->Post(), S_OK);
  // Rule 5 was read as Y and N. Both flags are sent although IsActive alone was changed.
  const FieldItems sent = {{"RL_ID", "5"}, {"RL_IS_ACTIVE", "N"}, {"RL_TO_MAIL", "N"}};
  EXPECT_EQ(Request("PostRule"), sent);
  ASSERT_EQ(rule->Post(), S_OK);
  EXPECT_EQ(Request("PostRule", 1), sent) << "a changed rule stays changed";
  ASSERT_EQ(rule->put_ToMail(-5), S_OK);
  ASSERT_EQ(rule->Post(), S_OK);
  EXPECT_EQ(ItemOf(Request("PostRule", 2), "RL_TO_MAIL"), "Y") << "any non-zero value is Y";
}

TEST_F(RulesTest, WithoutTheModifyGrantAFlagStaysAsItWas) {
  GrantOn(u"RULES", u"00000002", u"");
  if (HasFatalFailure()) return;
  CComPtr<IRule2> rule = Rule(NewManager(), 5);
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->put_IsActive(VARIANT_FALSE), kNoPermission);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
  EXPECT_EQ(rule->put_ToMail(VARIANT_TRUE), kNoPermission);
  // Nothing was changed here, and an unchanged Post succeeds when granted, so the grant is checked
  // before the early return for an unchanged rule.
  EXPECT_EQ(rule->Post(), kNoPermission);
  VARIANT_BOOL active = VARIANT_FALSE;
  ASSERT_EQ(rule->get_IsActive(&active), S_OK);
  EXPECT_EQ(active, VARIANT_TRUE);
  EXPECT_EQ(Server().CallCount("PostRule"), 0u);
}

TEST_F(RulesTest, AFailedPostIsAnUnknownError) {
  GrantOn(u"RULES", u"00000001", u"");
  if (HasFatalFailure()) return;
  CComPtr<IRule2> rule = Rule(NewManager(), 5);
  ASSERT_TRUE(rule);
  // Without a change Post would send nothing and the refusal below would never be met.
  ASSERT_EQ(rule->put_IsActive(VARIANT_FALSE), S_OK);
  Refuse("PostRule");
  // A failed post hides the server's own text, unlike a failed read, which passes it on.
  EXPECT_EQ(rule->Post(), kUnknownError);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Unknown error");
}

TEST_F(RulesTest, AFailedReadIsTheServerSError) {
  Refuse("GetRuleValue");
  // Making the manager succeeds although reads are refused already; the failure shows at
  // get_Rules.
  CComPtr<IRuleManager> manager = NewManager();
  ASSERT_TRUE(manager);
  CComPtr<IList> list;
  EXPECT_EQ(manager->get_Rules(VARIANT_FALSE, &list), E_FAIL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The server refused.");
  EXPECT_EQ(list, nullptr);
}

TEST_F(RulesTest, EveryReadOfTheConnectionSRulesMakesANewManager) {
  CComPtr<IRuleManager> first = NewManager();
  CComPtr<IRuleManager> second = NewManager();
  ASSERT_TRUE(first && second);
  // Both managers are alive at once, so different identities mean different objects.
  EXPECT_FALSE(first.IsEqualObject(second));
}

}  // namespace
}  // namespace alerttest
