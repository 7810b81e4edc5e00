// The permission checks of the permissions section over the fixture's field and table rows: add,
// modify and remove an entity, change a field (owners, own rules, transition rules), the owner
// look-ups, and what the checks answer before any section text was read.
#include <gtest/gtest.h>

#include <functional>

#include "customization/owner_parent_factory.h"
#include "customization/permissions_section.h"
#include "framework_seams.h"
#include "framework_seams_doubles.h"
#include "kx/com/combstr.h"
#include "metadata/object_type_manager.h"
#include "support/marvalis/permissions_doubles.h"
#include "runtime/errors/make_error.h"
#include "support/com_text.h"
#include "support/error_codes.h"
#include "support/error_text.h"
#include "support/seam_guard.h"

namespace {

using kxtest::TakeErrorDescription;
using permtest::EntityDouble;
using permtest::NamedObject;
using permtest::ObjectWith;
using permtest::User;

// Drives the permission checks with user and entity doubles over a section that has read the
// fixture's rows, and compares the HRESULT, the error text or the owner that comes back. A user
// has a name, a hexadecimal group mask and a kind, where kind 2 is the system user. Tests of the
// fixture class start from the section SetUp loads, and some load it again with other rules; one
// test works on a section that has read nothing. Where a refusal's text matters, it is taken right
// after the failing call, before another call can replace it.
constexpr HRESULT kNoAdd = static_cast<HRESULT>(0x8004058D);          // 1421
constexpr HRESULT kNoRemove = static_cast<HRESULT>(0x8004058E);       // 1422
// The low 16 bits carry the error number: 0x0514 is 5 * 256 + 20 = 1300. The upper half, 0x8004,
// marks a failure of the interface facility.
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514);   // 1300
constexpr HRESULT kIsKey = static_cast<HRESULT>(0x80040517);          // 1303
constexpr HRESULT kTransition = static_cast<HRESULT>(0x8004051A);     // 1306
using kxtest::kNotInitialized;
const std::u16string kNoPermissionText = u"You do not have the required permissions to execute this action.";

// CreateInstance hands out an object without a reference, and the returned CComPtr takes the first
// one. If creation fails, the pointer is null and the failure is recorded here.
CComPtr<CCustomizationPermissions> MakeSection() {
  CComObject<CCustomizationPermissions>* made = nullptr;
  EXPECT_EQ(CComObject<CCustomizationPermissions>::CreateInstance(&made), S_OK);
  return CComPtr<CCustomizationPermissions>(made);
}

class PermissionChecksTest : public testing::Test {
 protected:
  // Tests also call this by hand in the middle of a run. It replaces the section with a new one,
  // so neither the report flag nor earlier transition rules carry over.
  void SetUp() override {
    section_ = MakeSection();
    Load(permtest::FixtureFields(), permtest::FixtureTables());
  }
  // Builds one record from the rows and parses it into the current section. The ASSERT leaves only
  // this helper, so a caller goes on after a failed parse with the test already marked as failed.
  void Load(const permtest::Rows& fields, const permtest::Rows& tables, const permtest::Rows& rules = {}) {
    ASSERT_EQ(section_->ParseSectionText(permtest::PermissionsRecord(fields, tables, rules).c_str()), S_OK);
  }
  // The reports switch with the expected code.
  void EnableReports() {
    CComBSTR code(Global::ReportsVerificationCode().GetString());
    ASSERT_EQ(section_->EnableReportsMarch2009(VARIANT_TRUE, code), S_OK);
    // The switch returns S_OK for a wrong code too, so the flag has to be read to know that it
    // took effect.
    ASSERT_TRUE(section_->ReportsEnabled());
  }
  HRESULT ModifyField(IPermissionEntity* entity, const char16_t* column, const char16_t* current,
                      const char16_t* next, User& user) {
    return section_->VerifyModifyField(entity, column, current, next, user.get(), nullptr);
  }

  CComPtr<CCustomizationPermissions> section_;
};

// Runs the add and modify checks with the same user and table. S_OK means allowed, S_FALSE means
// the table has no such rule, and a refusal is 1421 for both checks. Mask 6 is 4 + 2, so it passes
// for BUG through bit 4, although mask 2 alone is refused.
TEST_F(PermissionChecksTest, AddAndModifyAnswerByTheTableMaskTheReportFlagAndTheSystemUser) {
  struct Case {
    const char* name;
    const char16_t* table;
    const char16_t* mask;
    LONG kind;
    bool reports;
    HRESULT add;
    HRESULT modify;
  };
  const Case cases[] = {
      {"intersecting masks", u"BUG", u"4", 0, false, S_OK, S_OK},
      {"a mask of several groups", u"BUG", u"6", 0, false, S_OK, S_OK},
      {"no common group", u"BUG", u"2", 0, false, kNoAdd, kNoAdd},
      {"no add rule, modify by group 0 only", u"TEST", u"4", 0, false, S_FALSE, kNoAdd},
      {"a table without a row has no rule", u"NOSUCH", u"4", 0, false, S_FALSE, S_FALSE},
      {"system user", u"BUG", u"2", 2, false, S_OK, S_OK},
      {"report flag", u"BUG", u"2", 0, true, S_OK, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh section per case keeps a report flag set by one case from letting the next one pass.
    SetUp();
    if (c.reports) EnableReports();
    User user(u"bob", c.mask, c.kind);
    EXPECT_EQ(section_->VerifyAddItem(c.table, user.get()), c.add);
    // S_FALSE is a success code, so no error text is expected for it. For TEST with mask 4, the
    // add check skips this line and the modify check below does read a text.
    if (FAILED(c.add)) { EXPECT_EQ(TakeErrorDescription(), kNoPermissionText); }
    EXPECT_EQ(section_->VerifyModifyItem(c.table, user.get()), c.modify);
    if (FAILED(c.modify)) { EXPECT_EQ(TakeErrorDescription(), kNoPermissionText); }
  }
}

TEST_F(PermissionChecksTest, AWrongVerificationCodeLeavesTheReportFlagAndStillSucceeds) {
  // The wrong code is tried on a fresh section, whose flag is still off, so a flag found on
  // afterwards could come only from this call.
  EXPECT_EQ(section_->EnableReportsMarch2009(VARIANT_TRUE, CComBSTR(u"not the code")), S_OK);
  EXPECT_FALSE(section_->ReportsEnabled());
  // Any letter case of the code is accepted.
  CBstr code = Global::ReportsVerificationCode();
  // With an empty code, changing the letter case would change nothing and the check below would
  // prove nothing.
  ASSERT_FALSE(code.IsEmpty());
  code.MakeUpper();
  EXPECT_EQ(section_->EnableReportsMarch2009(VARIANT_TRUE, CComBSTR(code.GetString())), S_OK);
  EXPECT_TRUE(section_->ReportsEnabled());
  EXPECT_EQ(section_->EnableReportsMarch2009(VARIANT_FALSE, CComBSTR(code.GetString())), S_OK);
  EXPECT_FALSE(section_->ReportsEnabled());
}

// Walks the ways a removal can pass: the administrators' bit, the system user, a granted group, or
// a group limited to owners. In that last group the user must own the entity or, for a trace, be
// the author of one of its ends.
TEST_F(PermissionChecksTest, RemovalPassesAdministratorsGrantedGroupsOwnersAndTraceAuthors) {
  CComPtr<NamedObject> ownedByBob = kxtest::MakeFake<NamedObject>([](NamedObject& o) {
    // Upper case on purpose: the user is called bob, so the owner case passes only if names are
    // compared without regard to letter case.
    o.fields[u"BG_RESPONSIBLE"] = u"BOB";
  });
  CComPtr<NamedObject> ownedByEve = kxtest::MakeFake<NamedObject>([](NamedObject& o) {
    o.fields[u"BG_RESPONSIBLE"] = u"eve";
  });
  CComPtr<NamedObject> fromBob = ObjectWith(u"Author", _variant_t(u"bob"));
  CComPtr<NamedObject> toEve = ObjectWith(u"Author", _variant_t(u"eve"));
  // A trace carries no owner field here, just two requirements whose Author is compared with the
  // user. Bob stands at one end and eve at the other, so a match must come from bob's end.
  CComPtr<NamedObject> traceFromBob = kxtest::MakeFake<NamedObject>([&](NamedObject& o) {
    o.properties[u"FromReq"] = _variant_t(static_cast<IDispatch*>(fromBob));
    o.properties[u"ToReq"] = _variant_t(static_cast<IDispatch*>(toEve));
  });
  CComPtr<NamedObject> traceOfOthers = kxtest::MakeFake<NamedObject>([&](NamedObject& o) {
    // Eve is the author at both ends, so bob matches neither and is refused.
    o.properties[u"FromReq"] = _variant_t(static_cast<IDispatch*>(toEve));
    o.properties[u"ToReq"] = _variant_t(static_cast<IDispatch*>(toEve));
  });
  CComPtr<NamedObject> traceToBob = kxtest::MakeFake<NamedObject>([&](NamedObject& o) {
    o.properties[u"FromReq"] = _variant_t(static_cast<IDispatch*>(toEve));
    o.properties[u"ToReq"] = _variant_t(static_cast<IDispatch*>(fromBob));
  });
  struct Case {
    const char* name;
    const char16_t* mask;
    LONG kind;
    // Null where the mask, the kind or a missing rule must decide without an entity. It is also
    // null in one owner-sensitive case, which is refused because there is no owner to compare
    // with.
    IDispatch* entity;
    const char16_t* table;
    HRESULT result;
  };
  const Case cases[] = {
      {"administrators' bit", u"8", 0, nullptr, u"BUG", S_OK},
      {"system user", u"1", 2, nullptr, u"BUG", S_OK},
      {"granted group", u"4", 0, nullptr, u"BUG", S_OK},
      {"no delete rule", u"1", 0, nullptr, u"TEST", S_FALSE},
      {"owner-sensitive group without an entity", u"2", 0, nullptr, u"BUG", kNoRemove},
      {"owner-sensitive owner", u"2", 0, ownedByBob, u"BUG", S_OK},
      {"owner-sensitive non-owner", u"2", 0, ownedByEve, u"BUG", kNoRemove},
      {"group in neither mask", u"1", 0, ownedByBob, u"BUG", kNoRemove},
      {"author of the trace's source", u"2", 0, traceFromBob, u"REQ_TRACE", S_OK},
      {"author of the trace's target", u"2", 0, traceToBob, u"REQ_TRACE", S_OK},
      {"author of neither end", u"2", 0, traceOfOthers, u"REQ_TRACE", kNoRemove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    User user(u"bob", c.mask, c.kind);
    EXPECT_EQ(section_->VerifyRemoveItem(c.entity, c.table, user.get()), c.result);
    if (c.result == kNoRemove) { EXPECT_EQ(TakeErrorDescription(), kNoPermissionText); }
  }
}

TEST_F(PermissionChecksTest, AKeyFieldIsRefusedEvenForTheSystemUser) {
  EntityDouble entity;
  // Mask C is 8 + 4, the administrators' bit plus the granted group. Neither that nor kind 2
  // helps, so the key check must come before the checks that would let these users pass.
  for (LONG kind : {0L, 2L}) {
    User user(u"bob", u"C", kind);
    EXPECT_EQ(ModifyField(&entity, u"BG_BUG_ID", u"1", u"2", user), kIsKey);
    EXPECT_EQ(TakeErrorDescription(), u"Key field cannot be modified.");
  }
  // A field without a row has no permissions; a system user and a virtual entity pass the rest.
  User outsider(u"bob", u"1");
  EXPECT_EQ(ModifyField(&entity, u"BG_NO_SUCH", u"a", u"b", outsider), S_OK);
  User system(u"bob", u"1", 2);
  EXPECT_EQ(ModifyField(&entity, u"BG_SUMMARY", u"a", u"b", system), S_OK);
  // The outsider's mask 1 is in neither mask of the field and would otherwise be refused. The flag
  // stays set on this entity, so the virtual case comes last.
  entity.isVirtual = true;
  EXPECT_EQ(ModifyField(&entity, u"BG_SUMMARY", u"a", u"b", outsider), S_OK);
}

// Mask 2 is the owner-sensitive group. It may change the fields of its own entity, and on another
// user's entity it may only fill in an owner field that is empty.
TEST_F(PermissionChecksTest, AnOwnerSensitiveNonOwnerMaySetOnlyAnEmptyOwnerField) {
  EntityDouble owned;
  owned.fields[u"BG_RESPONSIBLE"] = u"eve";
  EntityDouble ownedByBob;
  // Spelled with a capital to show that the owner is matched to bob in any letter case.
  ownedByBob.fields[u"BG_RESPONSIBLE"] = u"Bob";
  struct Case {
    const char* name;
    const char16_t* mask;
    EntityDouble* entity;
    const char16_t* column;
    // The empty-owner exception goes by this argument, not by the entity's stored value. In the
    // last case the entity still says eve, yet the empty string passed here lets the change
    // through.
    const char16_t* current;
    HRESULT result;
  };
  const Case cases[] = {
      {"granted group", u"4", &owned, u"BG_SUMMARY", u"x", S_OK},
      {"neither mask", u"1", &owned, u"BG_SUMMARY", u"x", kNoPermission},
      {"owner", u"2", &ownedByBob, u"BG_SUMMARY", u"x", S_OK},
      {"non-owner, other field", u"2", &owned, u"BG_SUMMARY", u"", kNoPermission},
      {"non-owner, owner field already set", u"2", &owned, u"BG_RESPONSIBLE", u"eve", kNoPermission},
      {"non-owner, empty owner field", u"2", &owned, u"BG_RESPONSIBLE", u"", S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    User user(u"bob", c.mask);
    // The new value is bob throughout, so in the owner field cases a non-owner tries to make
    // himself the owner.
    EXPECT_EQ(ModifyField(c.entity, c.column, c.current, u"bob", user), c.result);
    if (c.result == kNoPermission) { EXPECT_EQ(TakeErrorDescription(), kNoPermissionText); }
  }
}

TEST_F(PermissionChecksTest, AnEntitysOwnRuleDecidesAndItsFailureIsReturned) {
  // The manager is global, so it is set up before the first check and destroyed at the end,
  // leaving none behind for later tests.
  Global::CreateObjectTypeManager();
  EntityDouble entity;
  entity.ownRule = true;
  User outsider(u"bob", u"1");
  // The own rule lets a group outside both masks change the field.
  EXPECT_EQ(ModifyField(&entity, u"BG_SUMMARY", u"a", u"b", outsider), S_OK);
  // One entry means that the entity was asked exactly once for the change. The entry holds the
  // column, the current value and the new value.
  ASSERT_EQ(entity.ownRuleCalls.size(), 1u);
  EXPECT_EQ(entity.ownRuleCalls[0], u"BG_SUMMARY:a>b");
  // MakeKxError returns the code and also sets the error description. The check must pass both on
  // untouched, so the text below is the entity's own and not the standard one for 1300.
  entity.ownRuleResult = Global::MakeKxError(1300, u"own rule says no", GUID_NULL, GUID_NULL);
  EXPECT_EQ(ModifyField(&entity, u"BG_SUMMARY", u"a", u"b", outsider), entity.ownRuleResult);
  EXPECT_EQ(TakeErrorDescription(), u"own rule says no");
  // The attachment field of the table's object type still needs the grant mask.
  entity.ownRuleResult = S_OK;
  EXPECT_EQ(ModifyField(&entity, u"BG_ATTACHMENT", u"N", u"Y", outsider), kNoPermission);
  EXPECT_EQ(TakeErrorDescription(), kNoPermissionText);
  // The own rule still answers S_OK, so the group mask alone separates this call from the refused
  // one above.
  User granted(u"bob", u"4");
  EXPECT_EQ(ModifyField(&entity, u"BG_ATTACHMENT", u"N", u"Y", granted), S_OK);
  // A failing virtual flag is returned before anything else is asked.
  entity.virtualResult = E_ACCESSDENIED;
  // The own rule would allow this change, so E_ACCESSDENIED can come only from the failed question
  // about the virtual flag.
  EXPECT_EQ(ModifyField(&entity, u"BG_SUMMARY", u"a", u"b", outsider), E_ACCESSDENIED);
  Global::DestroyObjectTypeManager();
}

// Checks the rule collections kept per field and group. The user's groups are looked at together:
// one matching rule is enough, and a group with no collection for the field lifts the limit.
TEST_F(PermissionChecksTest, TransitionRulesLimitTheChangesOfTheUsersGroups) {
  // Group 1 ("4") has rules for BG_STATUS, group 2 ("2") has an empty collection, group 3 none.
  const permtest::Rows rules{{u"TR_TABLE_NAME", u"TR_FIELD_NAME", u"TR_GROUP_ID", u"TR_RULES"},
                             {{u"BUG", u"BG_STATUS", u"1", u"New,Open\nOpen,$ANY"},
                              {u"BUG", u"BG_STATUS", u"2", u""}}};
  Load(permtest::FixtureFields(), permtest::FixtureTables(), rules);
  EntityDouble owned;
  // Bob owns the entity so that mask 2, which is limited to owners, gets past the owner check and
  // the result shows the transition rules alone.
  owned.fields[u"BG_RESPONSIBLE"] = u"bob";
  struct Case {
    const char* name;
    const char16_t* mask;
    const char16_t* current;
    const char16_t* next;
    HRESULT result;
  };
  // For mask 4, new to OPEN matches the rule New,Open and Open to Closed matches Open,$ANY, while
  // New to Closed matches neither and gives 1306. Mask 6 covers groups 1 and 2, and the match in
  // group 1 outweighs the empty collection of group 2. An empty current value passes for mask 4
  // but not for mask 2, whose collection has no rules.
  const Case cases[] = {
      {"a listed transition, any letter case", u"4", u"new", u"OPEN", S_OK},
      {"a source with $ANY destination", u"4", u"Open", u"Closed", S_OK},
      {"no rule matches", u"4", u"New", u"Closed", kTransition},
      {"an empty current value once a non-empty collection is reached", u"4", u"", u"Closed", S_OK},
      {"an empty collection alone", u"2", u"New", u"Open", kTransition},
      {"an empty collection alone, empty current value", u"2", u"", u"Open", kTransition},
      {"a matching collection among the groups", u"6", u"New", u"Open", S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    User user(u"bob", c.mask);
    EXPECT_EQ(ModifyField(&owned, u"BG_STATUS", c.current, c.next, user), c.result);
    if (c.result == kTransition) { EXPECT_EQ(TakeErrorDescription(), u"Field value violates transition rules."); }
  }
  // "$ANY" to "$ANY" allows every change.
  const permtest::Rows header{{u"TR_TABLE_NAME", u"TR_FIELD_NAME", u"TR_GROUP_ID", u"TR_RULES"}, {}};
  permtest::Rows anyToAny = header;
  // The second $any is in lower case, so the wildcard has to be recognized in either spelling.
  anyToAny.rows = {{u"BUG", u"BG_STATUS", u"1", u"$ANY,$any"}};
  // Starts from a new section so that the rules loaded above cannot take part in the result.
  SetUp();
  Load(permtest::FixtureFields(), permtest::FixtureTables(), anyToAny);
  User granted(u"bob", u"4");
  EXPECT_EQ(ModifyField(&owned, u"BG_STATUS", u"Fixed", u"Rejected", granted), S_OK);
  // A group without a collection for the field is not limited, though another group is.
  permtest::Rows restrictive = header;
  restrictive.rows = {{u"BUG", u"BG_STATUS", u"1", u"A,B"}};
  SetUp();
  Load(permtest::FixtureFields(), permtest::FixtureTables(), restrictive);
  // The single rule A,B does not cover Fixed to Rejected, and mask 4 brings in no other group, so
  // the change is refused.
  EXPECT_EQ(ModifyField(&owned, u"BG_STATUS", u"Fixed", u"Rejected", granted), kTransition);
  EXPECT_EQ(TakeErrorDescription(), u"Field value violates transition rules.");
  // Mask 6 adds group 2, which has no row at all this time, and the same change passes. That
  // differs from the row with empty rules above, which refused the change for mask 2.
  User twoGroups(u"bob", u"6");
  EXPECT_EQ(ModifyField(&owned, u"BG_STATUS", u"Fixed", u"Rejected", twoGroups), S_OK);
  // The field without transition logic is not asked.
  EXPECT_EQ(ModifyField(&owned, u"BG_SUMMARY", u"Fixed", u"Rejected", granted), S_OK);
}

// Covers both forms of the question: the plain one returns a bool, the COM one fills a
// VARIANT_BOOL.
TEST_F(PermissionChecksTest, HasModifyPermissionNeedsACommonGroupAndNeverFails) {
  EXPECT_TRUE(section_->HasModifyPermission(u"BUG", u"6"));
  EXPECT_FALSE(section_->HasModifyPermission(u"BUG", u"2"));
  // A table without a row counts as not permitted here, although VerifyModifyItem answers S_FALSE
  // for it, which is not a failure.
  EXPECT_FALSE(section_->HasModifyPermission(u"NOSUCH", u"F"));
  // Null arguments give false too, so a caller needs no check of its own before asking.
  EXPECT_FALSE(section_->HasModifyPermission(nullptr, nullptr));
  VARIANT_BOOL permitted = VARIANT_FALSE;
  ASSERT_EQ(section_->HasModifyPermission(CComBSTR(u"TEST"), CComBSTR(u"8"), &permitted), S_OK);
  EXPECT_EQ(permitted, VARIANT_TRUE);
}

// Uses a bare section instead of the fixture, whose SetUp would already have read a text. The
// system user and the administrator pass without metadata, while the other checks must report that
// it is missing.
TEST(PermissionChecksBeforeLoadTest, OnlyTheAnswersThatNeedNoMetadataStand) {
  CComPtr<CCustomizationPermissions> section = MakeSection();
  User plain(u"bob", u"4");
  User admin(u"bob", u"8");
  User system(u"bob", u"4", 2);
  EntityDouble entity;
  EXPECT_EQ(section->VerifyAddItem(u"BUG", system.get()), S_OK);
  EXPECT_EQ(section->VerifyRemoveItem(nullptr, u"BUG", admin.get()), S_OK);
  EXPECT_FALSE(section->HasModifyPermission(u"BUG", u"F"));
  // The calls are kept as functions so that one loop can test the code and the text of each. They
  // capture by reference and run while the section and the users still exist.
  const std::function<HRESULT()> refused[] = {
      [&] { return section->VerifyAddItem(u"BUG", plain.get()); },
      [&] { return section->VerifyModifyItem(u"BUG", plain.get()); },
      [&] { return section->VerifyRemoveItem(nullptr, u"BUG", plain.get()); },
      [&] { return section->VerifyModifyField(&entity, u"BG_SUMMARY", u"a", u"b", plain.get(), nullptr); },
      [&] {
        CComBSTR owner;
        return section->GetEntityOwner(u"BUG", &owner, nullptr);
      },
  };
  for (const auto& call : refused) {
    EXPECT_EQ(call(), kNotInitialized);
    EXPECT_EQ(TakeErrorDescription(), u"Permissions are not initialized.");
  }
  // The report flag can be switched on without a section text, and it then lets the plain user
  // through the add check that was refused a moment ago.
  CComBSTR code(Global::ReportsVerificationCode().GetString());
  ASSERT_EQ(section->EnableReportsMarch2009(VARIANT_TRUE, code), S_OK);
  EXPECT_EQ(section->VerifyAddItem(u"BUG", plain.get()), S_OK);
  // No user: a clear error, not a crash.
  EXPECT_EQ(section->VerifyAddItem(u"BUG", nullptr), E_POINTER);
}

// ---- Owners ----

TEST_F(PermissionChecksTest, AnEntitysOwnerComesFromItsOwnerColumnOrItsParents) {
  // Carol is the owner of this test, and both the design step and the BP iteration below must lead
  // to her through their parents.
  CComPtr<NamedObject> test = kxtest::MakeFake<NamedObject>([](NamedObject& o) {
    o.fields[u"TS_RESPONSIBLE"] = u"carol";
  });
  CComPtr<NamedObject> step = ObjectWith(u"ParentTest", _variant_t(static_cast<IDispatch*>(test)));
  CComPtr<NamedObject> bpComponent = ObjectWith(u"Test", _variant_t(static_cast<IDispatch*>(test)));
  // Two steps from the owner: BPComponent leads to the component, whose Test property leads to the
  // test with TS_RESPONSIBLE.
  CComPtr<NamedObject> iteration = ObjectWith(u"BPComponent", _variant_t(static_cast<IDispatch*>(bpComponent)));
  CComPtr<NamedObject> library = kxtest::MakeFake<NamedObject>([](NamedObject& o) {
    o.fields[u"LIB_CREATED_BY"] = u"dave";
  });
  CComPtr<NamedObject> bug = kxtest::MakeFake<NamedObject>([](NamedObject& o) {
    // The entity's own table name is needed for GetFieldOwner at the end, which gets no table
    // argument. GetEntityOwner is told the table by its caller.
    o.table = u"BUG";
    o.fields[u"BG_RESPONSIBLE"] = u"erin";
  });
  CComPtr<NamedObject> component = kxtest::MakeFake<NamedObject>([](NamedObject& o) {
    o.table = u"COMPONENT";
    o.fields[u"CO_RESPONSIBLE"] = u"frank";
  });
  CComPtr<NamedObject> facet = kxtest::MakeFake<NamedObject>([&](NamedObject& o) {
    o.table = u"FACETS";
    o.properties[u"Parent"] = _variant_t(static_cast<IDispatch*>(component));
  });
  CComPtr<NamedObject> componentStep = ObjectWith(u"Parent", _variant_t(static_cast<IDispatch*>(component)));
  // Here Parent is a facet and not a component, so the look-up has to go one level further,
  // through the facet's own Parent, to reach frank.
  CComPtr<NamedObject> facetStep = ObjectWith(u"Parent", _variant_t(static_cast<IDispatch*>(facet)));
  struct Case {
    const char* name;
    const char16_t* table;
    IDispatch* entity;
    std::u16string owner;
  };
  const Case cases[] = {
      {"owner column", u"BUG", bug, u"erin"},
      {"a design step's test", u"DESSTEPS", step, u"carol"},
      {"a BP iteration's component's test", u"bp_iteration", iteration, u"carol"},
      {"a library's creator", u"Libraries", library, u"dave"},
      {"a component step's component", u"COMPONENT_STEP", componentStep, u"frank"},
      {"a facet's step: the facet's component", u"COMPONENT_STEP", facetStep, u"frank"},
      {"no owner column, no parent rule", u"REQ_TRACE", bug, u""},
      {"no entity", u"BUG", nullptr, u""},
  };
  // The table names bp_iteration and Libraries are written in mixed or lower case, so these cases
  // also show that tables are found in any letter case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComBSTR owner;
    ASSERT_EQ(section_->GetEntityOwner(c.table, &owner, c.entity), S_OK);
    EXPECT_EQ(kxtest::Text(owner), c.owner);
  }
  // The table of GetFieldOwner is the entity's own answer for a field without a name.
  CComBSTR owner;
  ASSERT_EQ(section_->GetFieldOwner(bug, &owner), S_OK);
  EXPECT_EQ(kxtest::Text(owner), u"erin");
  // A parent the entity cannot reach is a failure, not an empty owner.
  CComPtr<NamedObject> orphan = kxtest::MakeFake<NamedObject>();
  CComBSTR none;
  EXPECT_TRUE(FAILED(section_->GetEntityOwner(u"DESSTEPS", &none, orphan)));
}

// The factory of the parent kind: Item answers the parent it was given.
class ParentFactory : public kxtest::FakeRoot, public KxNotImplemented<IBaseFactory, IDispatchImpl<IBaseFactory>> {
 public:
  BEGIN_COM_MAP(ParentFactory)
    COM_INTERFACE_ENTRY(IBaseFactory)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
  END_COM_MAP()
  HRESULT get_Item(VARIANT id, IDispatch** item) override {
    // The id arrives as a VARIANT and is noted as text, so a test can compare the key that was
    // asked for.
    asked.push_back(std::u16string(CBstr(id).GetString()));
    // CopyTo adds a reference for the caller, so the factory keeps its own parent for later calls.
    return parent.CopyTo(item);
  }

  // Static because Make is handed over as a plain function and has no object to work with. A test
  // must set made before a look-up reaches Make.
  static inline CComPtr<ParentFactory> made;
  static inline std::vector<std::u16string> tables;
  // Notes the table asked for and gives out the one shared factory; QueryInterface adds the
  // caller's reference. The link is not used.
  static HRESULT Make(const WCHAR* table, const CRemApiLinkXPtr&, IBaseFactory** factory) {
    tables.push_back(table);
    return made.QueryInterface(factory);
  }
  CComPtr<IDispatch> parent;
  std::vector<std::u16string> asked;
};

// Follows an owner through a key: the step's DS_TEST_ID is 42, the maker is asked for the TEST
// factory, that factory is asked for item 42, and the owner is read from the TS_RESPONSIBLE of the
// object it returns.
TEST_F(PermissionChecksTest, AnEntityDataObjectFindsItsParentThroughTheFactoryOfItsKind) {
  EntityDouble step;
  step.fields[u"DS_TEST_ID"] = u"42";
  // Without the factories of the parent kinds the owner is empty.
  CComBSTR owner;
  ASSERT_EQ(section_->GetEntityDataOwner(u"DESSTEPS", &owner, &step), S_OK);
  EXPECT_EQ(kxtest::Text(owner), u"");

  CComPtr<NamedObject> test = kxtest::MakeFake<NamedObject>([](NamedObject& o) {
    o.fields[u"TS_RESPONSIBLE"] = u"carol";
  });
  ParentFactory::made = kxtest::MakeFake<ParentFactory>();
  ParentFactory::made->parent = test;
  // The list is static and would keep the names from an earlier run, which would break the exact
  // comparison below.
  ParentFactory::tables.clear();
  kxtest::SeamGuard parents(&Global::SetOwnerParentFactoryMaker, &ParentFactory::Make);
  // The string is freed before its address is passed again, so the old one is not lost and cannot
  // be mistaken for the new answer.
  owner.Empty();
  EXPECT_EQ(section_->GetEntityDataOwner(u"DESSTEPS", &owner, &step), S_OK);
  EXPECT_EQ(kxtest::Text(owner), u"carol");
  EXPECT_EQ(ParentFactory::tables, std::vector<std::u16string>{u"TEST"});
  // Exactly one entry: the parent was looked up once, with the key taken from the step.
  EXPECT_EQ(ParentFactory::made->asked, std::vector<std::u16string>{u"42"});
  // An owner column of its own wins; a parent that cannot answer gives the empty owner.
  EntityDouble bug;
  bug.fields[u"BG_RESPONSIBLE"] = u"erin";
  owner.Empty();
  EXPECT_EQ(section_->GetEntityDataOwner(u"BUG", &owner, &bug), S_OK);
  EXPECT_EQ(kxtest::Text(owner), u"erin");
  // The new parent has no owner field. The answer is S_OK with an empty owner, unlike
  // GetEntityOwner, which fails when the parent cannot be reached.
  ParentFactory::made->parent = kxtest::MakeFake<NamedObject>();
  owner.Empty();
  EXPECT_EQ(section_->GetEntityDataOwner(u"DESSTEPS", &owner, &step), S_OK);
  EXPECT_EQ(kxtest::Text(owner), u"");
  // The pointer is static and would otherwise keep the factory and its parent alive after the
  // test.
  ParentFactory::made.Release();
}

}  // namespace
