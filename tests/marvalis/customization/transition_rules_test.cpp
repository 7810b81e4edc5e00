// Transition rules and their collection: positions, adding, removing by position, object and other
// values, the updated flags and reading a rules text.
#include "customization/transition_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "customization/transition_rule.h"
#include "connection/server_link.h"
#include "kx/com/comptr.h"
#include "kx/com/object.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/com_text.h"

namespace {

// Source value first, destination value second, so that one comparison checks both sides of a
// rule.
typedef std::pair<std::u16string, std::u16string> Pair;

// The collection gets an empty link, so these tests cover only what it does with its own rules.
// The group and the field of a rule collection need a project root and are tested with one
// elsewhere.
class TransitionRulesTest : public testing::Test {
 protected:
  void SetUp() override {
    CComObject<CCustomizationTransitionRules>* made = nullptr;
    ASSERT_EQ(CComObject<CCustomizationTransitionRules>::CreateInstance(&made), S_OK);
    rules_ = made;
    rules_->Initialize(CRemApiLinkXPtr(), CBstr(u"nowhere@@dom@@proj"), u"BUG", u"BG_STATUS", 3);
  }
  // The count starts at -1, which no list can have, so an output that was not written shows up in
  // the comparison.
  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(rules_->get_Count(&count), S_OK);
    return count;
  }
  // Positions start at 1. A failed lookup marks the test as failed but does not stop it, and the
  // returned pointer is then empty.
  CComPtr<ICustomizationTransitionRule> Rule(LONG position) {
    CComPtr<ICustomizationTransitionRule> rule;
    EXPECT_EQ(rules_->get_TransitionRule(position, &rule), S_OK);
    return rule;
  }
  static Pair Values(ICustomizationTransitionRule* rule) {
    kxtest::OutBstr source, destination;
    EXPECT_EQ(rule->get_SourceValue(&source), S_OK);
    EXPECT_EQ(rule->get_DestinationValue(&destination), S_OK);
    return {source.Text(), destination.Text()};
  }
  // Walks the collection through its public getters, so the result shows the order a caller sees.
  std::vector<Pair> All() {
    std::vector<Pair> all;
    for (LONG i = 1; i <= Count(); ++i) all.push_back(Values(Rule(i)));
    return all;
  }
  // Takes the getter as a member pointer, so one helper serves both get_IsAllowed and get_Updated.
  // The flag is returned as stored and not reduced to true or false, which lets a test see a value
  // such as 1.
  static VARIANT_BOOL Flag(HRESULT (ICustomizationTransitionRule::*get)(VARIANT_BOOL*), ICustomizationTransitionRule* rule) {
    VARIANT_BOOL flag = 2;
    EXPECT_EQ((rule->*get)(&flag), S_OK);
    return flag;
  }
  // The answer joins two sources, the collection's own mark and the marks of its rules: a change
  // to a single rule is enough to turn it to VARIANT_TRUE.
  VARIANT_BOOL CollectionUpdated() {
    VARIANT_BOOL flag = 2;
    EXPECT_EQ(rules_->get_Updated(&flag), S_OK);
    return flag;
  }
  // Builds a rule that belongs to no collection, for removal by value. The puts leave its Updated
  // flag set, which plays no part when it is compared with a loaded rule.
  CComPtr<ICustomizationTransitionRule> Loose(const char16_t* source, const char16_t* destination, VARIANT_BOOL allowed) {
    // Made here: the object model's own maker takes a type local to each library.
    CComObject<CCustomizationTransitionRule>* made = nullptr;
    EXPECT_EQ(KxCreate<CCustomizationTransitionRule>(&made), S_OK);
    CComPtr<CComObject<CCustomizationTransitionRule>> rule;
    // Attach takes over the reference that came with the new object. A plain assignment would add
    // a second one that nobody releases.
    rule.Attach(made);
    EXPECT_EQ(rule->put_SourceValue(kxtest::Bstr(source)), S_OK);
    EXPECT_EQ(rule->put_DestinationValue(kxtest::Bstr(destination)), S_OK);
    EXPECT_EQ(rule->put_IsAllowed(allowed), S_OK);
    return CComPtr<ICustomizationTransitionRule>(rule.p);
  }
  CComPtr<CComObject<CCustomizationTransitionRules>> rules_;
};

TEST_F(TransitionRulesTest, PositionsOutsideTheListAreInvalid) {
  ASSERT_EQ(rules_->LoadRulesText(u"A,B\nC,D", true), S_OK);
  // With two rules the valid positions are 1 and 2, so 0 and 3 are the nearest ones outside on
  // either side.
  for (LONG position : {-1, 0, 3}) {
    CComPtr<ICustomizationTransitionRule> rule;
    EXPECT_EQ(rules_->get_TransitionRule(position, &rule), E_INVALIDARG) << position;
    EXPECT_FALSE(rule);
  }
  EXPECT_EQ(Values(Rule(2)), Pair(u"C", u"D"));
  // The position is valid here, so the error comes from the null output pointer alone.
  EXPECT_EQ(rules_->get_TransitionRule(1, nullptr), E_POINTER);
}

TEST_F(TransitionRulesTest, AddedRuleIsAnyToAnyNotAllowedAndUpdated) {
  EXPECT_EQ(CollectionUpdated(), VARIANT_FALSE);
  CComPtr<ICustomizationTransitionRule> added;
  ASSERT_EQ(rules_->AddTransitionRule(&added), S_OK);
  ASSERT_TRUE(added);
  EXPECT_EQ(Values(added), Pair(u"$ANY", u"$ANY"));
  EXPECT_EQ(Flag(&ICustomizationTransitionRule::get_IsAllowed, added), VARIANT_FALSE);
  EXPECT_EQ(Flag(&ICustomizationTransitionRule::get_Updated, added), VARIANT_TRUE);
  EXPECT_EQ(Count(), 1);
  // Equal values would not be enough here: the caller must hold the very object that the
  // collection keeps, not a copy.
  EXPECT_TRUE(Rule(1).IsEqualObject(added));
  // The collection's own flag is set too: it stays when the rule's flag is cleared.
  ASSERT_EQ(added->put_Updated(VARIANT_FALSE), S_OK);
  EXPECT_EQ(CollectionUpdated(), VARIANT_TRUE);
  ASSERT_EQ(rules_->put_Updated(VARIANT_FALSE), S_OK);
  EXPECT_EQ(CollectionUpdated(), VARIANT_FALSE);
  // The change is made through the caller's pointer and still reaches the collection's flag,
  // because both own marks were cleared just before.
  ASSERT_EQ(added->put_IsAllowed(VARIANT_TRUE), S_OK);
  EXPECT_EQ(CollectionUpdated(), VARIANT_TRUE);
}

TEST_F(TransitionRulesTest, RulesTextReadsLineByLine) {
  struct Case {
    const char16_t* text;
    std::vector<Pair> rules;
  };
  // A line ends at a line feed, and a carriage return directly before it is dropped. The first
  // comma splits the line, so "A,B,C" gives "A" and "B,C", and either side may be empty. A line
  // without a comma ends the reading: "C,D" after "no comma" is not read, and the empty first line
  // of "\nA,B" leaves no rules at all. In "A\r,B\r" no line feed follows, so both carriage returns
  // stay in the values.
  const Case cases[] = {
      {u"A,B\r\nC,D\n", {{u"A", u"B"}, {u"C", u"D"}}},
      {u"A,B\nno comma\nC,D", {{u"A", u"B"}}},
      {u"A,B,C\n,E\nF,", {{u"A", u"B,C"}, {u"", u"E"}, {u"F", u""}}},
      {u"", {}},
      {u"\nA,B", {}},
      {u"A\r,B\r", {{u"A\r", u"B\r"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kxtest::Utf8(kxtest::Bstr(c.text)));
    // Passing true drops the rules of the previous case, which would otherwise be counted with
    // this one.
    ASSERT_EQ(rules_->LoadRulesText(c.text, true), S_OK);
    EXPECT_EQ(All(), c.rules);
    // Rules that come from a text start as not allowed and unchanged, while a rule made by
    // AddTransitionRule starts as updated.
    for (LONG i = 1; i <= Count(); ++i) {
      EXPECT_EQ(Flag(&ICustomizationTransitionRule::get_IsAllowed, Rule(i)), VARIANT_FALSE);
      EXPECT_EQ(Flag(&ICustomizationTransitionRule::get_Updated, Rule(i)), VARIANT_FALSE);
    }
    EXPECT_EQ(CollectionUpdated(), VARIANT_FALSE);
  }
}

TEST_F(TransitionRulesTest, RulesTextAppendsUnlessClearedFirst) {
  ASSERT_EQ(rules_->LoadRulesText(u"A,B", true), S_OK);
  ASSERT_EQ(rules_->LoadRulesText(u"C,D", false), S_OK);
  EXPECT_EQ(All(), (std::vector<Pair>{{u"A", u"B"}, {u"C", u"D"}}));
  // A null text is accepted like an empty one, and the clearing still takes place.
  ASSERT_EQ(rules_->LoadRulesText(nullptr, true), S_OK);
  EXPECT_EQ(Count(), 0);
}

TEST_F(TransitionRulesTest, RemovingByPosition) {
  ASSERT_EQ(rules_->LoadRulesText(u"A,B\nC,D\nE,F", true), S_OK);
  // Three rules are loaded, so 0 and 4 lie just outside the valid positions 1 to 3.
  for (LONG bad : {0, 4}) {
    EXPECT_EQ(rules_->RemoveTransitionRule(_variant_t(bad)), E_INVALIDARG);
  }
  // A refused removal must leave the collection unmarked.
  EXPECT_EQ(CollectionUpdated(), VARIANT_FALSE);
  // A short counts as a position just as a LONG does.
  ASSERT_EQ(rules_->RemoveTransitionRule(_variant_t(static_cast<short>(2))), S_OK);
  EXPECT_EQ(All(), (std::vector<Pair>{{u"A", u"B"}, {u"E", u"F"}}));
  EXPECT_EQ(CollectionUpdated(), VARIANT_TRUE);
  LONG position = 1;
  VARIANT byReference;
  VariantInit(&byReference);
  // The variant only points to the local variable and owns nothing, so it needs no clearing. After
  // "C,D" has gone, position 1 is "A,B", and its removal leaves "E,F".
  byReference.vt = VT_I4 | VT_BYREF;
  byReference.plVal = &position;
  ASSERT_EQ(rules_->RemoveTransitionRule(byReference), S_OK);
  EXPECT_EQ(All(), (std::vector<Pair>{{u"E", u"F"}}));
}

TEST_F(TransitionRulesTest, RemovingByObjectTakesTheFirstEqualRuleOnly) {
  ASSERT_EQ(rules_->LoadRulesText(u"A,B\nC,D\nA,B", true), S_OK);
  CComPtr<ICustomizationTransitionRule> third = Rule(3);
  // The first and third rules have the same values. Allowing the third makes the two differ in the
  // one remaining property that the comparison uses.
  ASSERT_EQ(third->put_IsAllowed(VARIANT_TRUE), S_OK);
  ASSERT_EQ(rules_->put_Updated(VARIANT_FALSE), S_OK);
  // Equal values, allowed: only the third rule matches; the first (not allowed) stays.
  ASSERT_EQ(rules_->RemoveTransitionRule(_variant_t(static_cast<IDispatch*>(Loose(u"A", u"B", VARIANT_TRUE)))), S_OK);
  EXPECT_EQ(All(), (std::vector<Pair>{{u"A", u"B"}, {u"C", u"D"}}));
  // A rule of the collection itself removes that rule.
  ASSERT_EQ(rules_->RemoveTransitionRule(_variant_t(static_cast<IDispatch*>(Rule(2)))), S_OK);
  EXPECT_EQ(All(), (std::vector<Pair>{{u"A", u"B"}}));
}

// When two rules match in full, one call removes only the earlier one.
TEST_F(TransitionRulesTest, RemovingTwoEqualRulesOneAtATime) {
  ASSERT_EQ(rules_->LoadRulesText(u"A,B\nA,B", true), S_OK);
  // The second rule is held from before the removal. The values alone could not tell which of the
  // two equal rules is left, so the object itself is compared at the end.
  CComPtr<ICustomizationTransitionRule> second = Rule(2);
  ASSERT_EQ(rules_->RemoveTransitionRule(_variant_t(static_cast<IDispatch*>(Loose(u"A", u"B", VARIANT_FALSE)))), S_OK);
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(Rule(1).IsEqualObject(second));
}

TEST_F(TransitionRulesTest, RemovalsThatMatchNothingStillSucceedAndMarkUpdated) {
  ASSERT_EQ(rules_->LoadRulesText(u"A,B", true), S_OK);
  // None of these matches the single rule "A,B". A text is not read as a rule, and the double 1.0
  // is not taken as position 1, unlike the integer types. The call succeeds all the same and marks
  // the collection, so a caller cannot learn from the result whether anything was removed.
  const std::vector<_variant_t> values = {
      _variant_t(static_cast<IDispatch*>(Loose(u"a", u"B", VARIANT_FALSE))),  // case-sensitive
      _variant_t(static_cast<IDispatch*>(Loose(u"A", u"B", VARIANT_TRUE))),   // allowed differs
      _variant_t(u"A,B"),
      _variant_t(1.0),
      _variant_t(),
  };
  for (const _variant_t& value : values) {
    // Cleared before each value, so that the mark seen afterwards comes from this call and not
    // from the one before.
    ASSERT_EQ(rules_->put_Updated(VARIANT_FALSE), S_OK);
    EXPECT_EQ(rules_->RemoveTransitionRule(value), S_OK) << kxtest::Utf8(kxtest::Bstr(kxtest::VariantText(value)));
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(CollectionUpdated(), VARIANT_TRUE);
  }
  // An object that is no rule cannot be read: refused, nothing marked.
  ASSERT_EQ(rules_->put_Updated(VARIANT_FALSE), S_OK);
  // The collection serves as an object that has IDispatch but is not a rule.
  EXPECT_EQ(rules_->RemoveTransitionRule(_variant_t(static_cast<IDispatch*>(rules_))), E_INVALIDARG);
  EXPECT_EQ(CollectionUpdated(), VARIANT_FALSE);
}

TEST_F(TransitionRulesTest, RulePutsMarkUpdatedExceptUpdatedItself) {
  CComPtr<ICustomizationTransitionRule> rule = Loose(u"A", u"B", VARIANT_FALSE);
  struct Case {
    const char* name;
    HRESULT (*put)(ICustomizationTransitionRule*);
  };
  // The last case writes the value the rule already has. The flag is set even so, which means that
  // a put marks the rule without comparing old and new values.
  const Case cases[] = {
      {"SourceValue", [](ICustomizationTransitionRule* r) { return r->put_SourceValue(kxtest::Bstr(u"X")); }},
      {"DestinationValue", [](ICustomizationTransitionRule* r) { return r->put_DestinationValue(kxtest::Bstr(u"Y")); }},
      {"IsAllowed", [](ICustomizationTransitionRule* r) { return r->put_IsAllowed(VARIANT_FALSE); }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(rule->put_Updated(VARIANT_FALSE), S_OK);
    ASSERT_EQ(c.put(rule), S_OK) << c.name;
    EXPECT_EQ(Flag(&ICustomizationTransitionRule::get_Updated, rule), VARIANT_TRUE) << c.name;
  }
  EXPECT_EQ(Values(rule), Pair(u"X", u"Y"));
  // 1 is not VARIANT_TRUE, which is -1, so reading back 1 proves that the value is not normalized.
  ASSERT_EQ(rule->put_Updated(static_cast<VARIANT_BOOL>(1)), S_OK);  // stored as given
  EXPECT_EQ(Flag(&ICustomizationTransitionRule::get_Updated, rule), 1);
}

TEST_F(TransitionRulesTest, EntityNameIsTheTableAndLateBindingReachesTheMembers) {
  kxtest::OutBstr name;
  ASSERT_EQ(rules_->get_EntityName(&name), S_OK);
  // The name is the third argument given to Initialize in SetUp.
  EXPECT_EQ(name.Text(), u"BUG");
  // A failing late-bound call throws, so the calls here need no check of a result code.
  KxDispatchCall(rules_, u"AddTransitionRule", DISPATCH_METHOD);
  // The lower-case name finds get_Count, so member names are looked up without regard to case.
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(rules_, u"count", DISPATCH_PROPERTYGET)), u"1");
  KxDispatchCall(rules_, u"RemoveTransitionRule", DISPATCH_METHOD, {_variant_t(static_cast<LONG>(1))});
  EXPECT_EQ(Count(), 0);
}

}  // namespace
