// The permissions section's members over the logged-in link's project, whose real customization
// root is loaded with user groups and no fields: the table and field permissions and their setters,
// a group not committed yet, the transition rules of a field and group and their changes text, the
// section text, the commit's texts and a new link.
#include <gtest/gtest.h>

#include "customization/permissions_section.h"
#include "kx/com/combstr.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/object_type_manager.h"
#include "metadata/table_fields.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"
#include "support/error_codes.h"
#include "support/error_text.h"
#include "support/logged_in_server_link.h"
#include "support/marvalis/groups_actions_text.h"
#include "support/marvalis/permissions_doubles.h"
#include "support/marvalis/real_customization.h"
#include "support/seam_guard.h"

namespace {

using kxtest::TakeErrorDescription;
using permtest::NamedObject;

using kxtest::kGenError;
// The low word of each code is the server's error number, under the 0x8004 prefix of
// interface-defined COM failures: 0x13F1 is 5105 and 0x051C is 1308.
constexpr HRESULT kInvalidEnum = static_cast<HRESULT>(0x800413F1);     // 5105
constexpr HRESULT kInvalidField = static_cast<HRESULT>(0x8004051C);    // 1308
using kxtest::kGroupNotFound;
// A group id as the VT_I4 a client hands in.
_variant_t GroupId(LONG id) { return _variant_t(id); }

// Two different refusals share this text: a permission value outside the enum (kInvalidEnum) and a
// group without a committed id (kGenError). Tests that use it compare the HRESULT as well, since
// the text alone cannot tell them apart.
const std::u16string kNotInPredefinedSet = u"The parameter value is not in the predefined value set.";

// Each test gets a section that has been initialised on the logged-in link and parsed from the
// fixture tables and fields, next to a real customization that resolves group ids and names. The
// section is held as the concrete class, so tests can look at the stored metadata as well as call
// the COM members.
class PermissionsSectionTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    LoggedInServerLinkTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // looked for here before the link is used. The same holds after LoadRealCustomization.
    if (HasFatalFailure()) return;
    // The ids decide the bits seen in the masks below: group 0 is 8, group 1 is 4 and group 2 is
    // 2. A mask of "6" therefore names groups 1 and 2.
    const std::u16string groups = kxtest::GroupsSectionText(
        u"g-1", {{u"0", u"TDAdmin", u"", u"N", u"N"}, {u"1", u"Developer", u"", u"N", u"N"}, {u"2", u"QATester", u"", u"N", u"N"}});
    kxtest::LoadRealCustomization(Server(), ServerLink(), {{u"Groups", groups}}, seams_, customization_);
    if (HasFatalFailure()) return;
    // A group made by AddGroup has an id below zero until the commit.
    CComPtr<ICustomizationUsersGroups> section;
    ASSERT_EQ(customization_->get_UsersGroups(&section), S_OK);
    CComPtr<ICustomizationUsersGroup> fresh;
    ASSERT_EQ(section->AddGroup(CComBSTR(u"Fresh"), &fresh), S_OK);
    ASSERT_EQ(fresh->get_ID(&fresh_), S_OK);
    // The tests of a group not committed rest on this sign; with an id of zero or above they would
    // be testing an ordinary group.
    ASSERT_LT(fresh_, 0);
    CComObject<CCustomizationPermissions>* made = nullptr;
    ASSERT_EQ(CComObject<CCustomizationPermissions>::CreateInstance(&made), S_OK);
    section_ = made;
    // Must come before Load, because initialising a section drops whatever was parsed into it.
    ASSERT_EQ(section_->InitializeSection(ServerLink(), ProjectKey()), S_OK);
    Load();
  }
  // Both pointers are let go while the base fixture's link still exists. Left to the member
  // destructors, they would be released only after the base TearDown had run.
  void TearDown() override {
    section_.Release();
    customization_.Release();
    LoggedInServerLinkTest::TearDown();
  }
  CBstr ProjectKey() const { return CBstr(serverLink_.ProjectKey().c_str()); }
  // With no rules given, the text has no transition part, and a part that is missing leaves the
  // section's present data alone. A second call in a test thus restores the fixture tables and
  // fields and adds the rules.
  void Load(const permtest::Rows& rules = {}) {
    ASSERT_EQ(section_->ParseSectionText(
                  permtest::PermissionsRecord(permtest::FixtureFields(), permtest::FixtureTables(), rules).c_str()),
              S_OK);
  }
  // Reads the stored mask text past the getters, so that a setter and a getter with the same
  // mistake cannot hide each other. The section must have been parsed, as TableMetadata() is null
  // after InitializeSection.
  std::u16string TableValue(const WCHAR* table, const WCHAR* column) {
    return section_->TableMetadata()->GetTableProperty(table, column).GetString();
  }
  std::u16string FieldValue(const WCHAR* column, const WCHAR* property) {
    return section_->Snapshot()->fields->GetTableProperty(column, property).GetString();
  }
  std::u16string Digest(const WCHAR* name) { return section_->DigestHolder(name)->GetDigest().GetString(); }
  // A failed call is recorded by EXPECT and then reads as not updated, so callers need no check of
  // their own.
  bool Updated() {
    VARIANT_BOOL updated = VARIANT_FALSE;
    EXPECT_EQ(section_->IsUpdated(&updated), S_OK);
    return updated == VARIANT_TRUE;
  }

  kxtest::SeamGuards seams_;
  CComPtr<ICustomization3> customization_;
  LONG fresh_ = 0;  // the group not committed
  CComPtr<CCustomizationPermissions> section_;
  CComBSTR bug_{u"BUG"};
};

// A group's delete right is spread over two masks: the grant mask for PERMIT and the
// owner-sensible mask for BY_OWNER_ONLY, with DENY when its bit is in neither. A setter has to
// write both masks, or a group could keep its old right next to the new one.
TEST_F(PermissionsSectionTest, CanRemoveItemReadsAndSetsBothDeleteMasks) {
  struct Case {
    const char* name;
    _variant_t group;
    KxAPI_GRANT_MODIFY value;
  };
  // The fixture gives BUG a grant mask of 4 and an owner mask of 2, so group 1 is permitted, group
  // 2 is owner-only and group 0 is denied. The name "qatester" also shows that group names match
  // in any case.
  const Case reads[] = {
      {"grant mask", GroupId(1), GRANT_MODIFY_PERMIT},
      {"owner-only mask, by name", _variant_t(u"qatester"), GRANT_MODIFY_BY_OWNER_ONLY},
      {"neither", GroupId(0), GRANT_MODIFY_DENY},
      {"a group not committed has no rights", GroupId(fresh_), GRANT_MODIFY_DENY},
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(c.name);
    // Starts as PERMIT, so in the rows that expect another answer a getter that wrote nothing
    // would be noticed.
    KxAPI_GRANT_MODIFY value = GRANT_MODIFY_PERMIT;
    ASSERT_EQ(section_->get_CanRemoveItem(bug_, c.group, &value), S_OK);
    EXPECT_EQ(value, c.value);
  }
  EXPECT_FALSE(Updated());
  // Group 1's bit moves from one mask to the other: the grant mask goes from 4 to 0, and the owner
  // mask from 2 to 2 + 4 = 6.
  ASSERT_EQ(section_->put_CanRemoveItem(bug_, GroupId(1), GRANT_MODIFY_BY_OWNER_ONLY), S_OK);
  EXPECT_EQ(TableValue(u"BUG", u"TB_GRANT_DELETE"), u"0");
  EXPECT_EQ(TableValue(u"BUG", u"TB_OWNER_SENSIBLE_DELETE"), u"6");
  // The reverse move for group 2: the owner mask drops from 6 to 4 and the grant mask rises from 0
  // to 2, while group 1's owner bit stays.
  ASSERT_EQ(section_->put_CanRemoveItem(bug_, _variant_t(u"QATester"), GRANT_MODIFY_PERMIT), S_OK);
  EXPECT_EQ(TableValue(u"BUG", u"TB_GRANT_DELETE"), u"2");
  EXPECT_EQ(TableValue(u"BUG", u"TB_OWNER_SENSIBLE_DELETE"), u"4");
  EXPECT_TRUE(Updated());
  CBstr changes;
  // The text carries only tables that were changed, so after the record for BUG the next read
  // gives 0. The masks in it are the final ones, not a list of the two edits.
  ASSERT_EQ(section_->GetTablesChangesText(changes), S_OK);
  CFRec record(changes);
  ASSERT_EQ(record.ReadRecord(), 1);
  EXPECT_EQ(std::u16string(record.GetValue(u"TB_TABLE_NAME")), u"BUG");
  EXPECT_EQ(std::u16string(record.GetValue(u"TB_GRANT_DELETE")), u"2");
  EXPECT_EQ(record.ReadRecord(), 0);
}

TEST_F(PermissionsSectionTest, RefusedRemovalSettingsChangeNeitherMask) {
  struct Case {
    const char* name;
    const WCHAR* table;
    _variant_t group;
    // Kept as a LONG so that the table can hold 3, which is no member of the enum; it is cast at
    // the call.
    LONG value;
    HRESULT result;
    std::u16string text;
  };
  // The rows with value 2 pass the check of the value and fail, or stop, on the group or the
  // table. A table without a delete rule answers S_FALSE, which is a success code, so callers that
  // test only FAILED() will not see that nothing was set.
  const Case cases[] = {
      {"value outside the set", u"BUG", GroupId(1), 3, kInvalidEnum, kNotInPredefinedSet},
      {"group not committed", u"BUG", GroupId(fresh_), 2, kGenError, kNotInPredefinedSet},
      {"unknown group id", u"BUG", GroupId(7), 2, kGroupNotFound, u"The specified user group does not exist."},
      {"group of another type", u"BUG", _variant_t(1.5), 2, E_INVALIDARG, u""},
      {"table without a delete rule", u"TEST", GroupId(1), 2, S_FALSE, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(section_->put_CanRemoveItem(CComBSTR(c.table), c.group, static_cast<KxAPI_GRANT_MODIFY>(c.value)),
              c.result);
    // S_FALSE sets no error to compare, and the E_INVALIDARG row lists no text, so both pass over
    // the description.
    if (FAILED(c.result) && !c.text.empty()) { EXPECT_EQ(TakeErrorDescription(), c.text); }
    EXPECT_EQ(TableValue(u"BUG", u"TB_GRANT_DELETE"), u"4");
    EXPECT_EQ(TableValue(u"BUG", u"TB_OWNER_SENSIBLE_DELETE"), u"2");
    EXPECT_FALSE(Updated());
  }
  // A table without a delete rule leaves the value read at 0.
  KxAPI_GRANT_MODIFY value = GRANT_MODIFY_DENY;
  // The value starts as DENY to show that the getter does write it. As 0 is also PERMIT, a caller
  // must look at S_FALSE before believing the value.
  EXPECT_EQ(section_->get_CanRemoveItem(CComBSTR(u"TEST"), GroupId(1), &value), S_FALSE);
  EXPECT_EQ(value, GRANT_MODIFY_PERMIT);
}

TEST_F(PermissionsSectionTest, AddAndModifyPermissionsOfAGroup) {
  VARIANT_BOOL can = VARIANT_TRUE;
  EXPECT_EQ(section_->get_CanAddItem(CComBSTR(u"TEST"), GroupId(1), &can), S_FALSE);
  EXPECT_EQ(can, VARIANT_FALSE);
  EXPECT_EQ(section_->put_CanAddItem(CComBSTR(u"TEST"), GroupId(1), VARIANT_TRUE), S_FALSE);
  // Group 2's bit joins group 1's: 4 + 2 = 6. The read that follows names the group in upper case
  // and must find the same bit.
  ASSERT_EQ(section_->put_CanAddItem(bug_, GroupId(2), VARIANT_TRUE), S_OK);
  ASSERT_EQ(section_->get_CanAddItem(bug_, _variant_t(u"QATESTER"), &can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  EXPECT_EQ(TableValue(u"BUG", u"TB_GRANT_ADD"), u"6");
  EXPECT_EQ(section_->put_CanModifyItem(bug_, GroupId(fresh_), VARIANT_TRUE), kGenError);
  EXPECT_EQ(TakeErrorDescription(), kNotInPredefinedSet);
  // Taking out group 1's 4 and putting in group 0's 8 leaves "8", so clearing one group does not
  // disturb the others.
  ASSERT_EQ(section_->put_CanModifyItem(bug_, GroupId(1), VARIANT_FALSE), S_OK);
  ASSERT_EQ(section_->put_CanModifyItem(bug_, GroupId(0), VARIANT_TRUE), S_OK);
  EXPECT_EQ(TableValue(u"BUG", u"TB_GRANT_MODIFY"), u"8");
  // Reading the right of an uncommitted group succeeds and answers false, although setting it is
  // refused. LONG{0} and LONG{1} keep the list to one element type, that of fresh_.
  for (LONG id : {LONG{0}, LONG{1}, fresh_}) {
    ASSERT_EQ(section_->get_CanModifyItem(bug_, _variant_t(id), &can), S_OK);
    EXPECT_EQ(can, id == 0 ? VARIANT_TRUE : VARIANT_FALSE) << id;
  }
  // The audit switches and the owner field.
  ASSERT_EQ(section_->get_AuditAddItem(bug_, &can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  ASSERT_EQ(section_->put_AuditRemoveItem(bug_, VARIANT_TRUE), S_OK);
  ASSERT_EQ(section_->get_AuditRemoveItem(bug_, &can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  EXPECT_EQ(section_->put_AuditAddItem(CComBSTR(u"NOSUCH"), VARIANT_TRUE), S_FALSE);
  ASSERT_EQ(section_->get_CanUseOwnerSensible(bug_, &can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  ASSERT_EQ(section_->get_CanUseOwnerSensible(CComBSTR(u"DESSTEPS"), &can), S_OK);
  EXPECT_EQ(can, VARIANT_FALSE);
  CComBSTR mask;
  ASSERT_EQ(section_->GetGrantModifyMask(bug_, &mask), S_OK);
  EXPECT_EQ(kxtest::Text(mask), u"8");
  // The old string is freed first, because the address of a CComBSTR is that of its raw BSTR and
  // writing through it would leak the string. An unknown table then gives S_OK with a null mask,
  // not S_FALSE.
  mask.Empty();
  ASSERT_EQ(section_->GetGrantModifyMask(CComBSTR(u"NOSUCH"), &mask), S_OK);
  EXPECT_EQ(static_cast<BSTR>(mask), nullptr);
}

TEST_F(PermissionsSectionTest, FieldPermissionsAreSetOnTheFieldObjectAndTheMetadata) {
  // Stands in for a field object: the section learns the column from ColumnName, and the fake
  // records each put in order, so the test can see what reached the object.
  CComPtr<NamedObject> field = kxtest::MakeFake<NamedObject>([](NamedObject& o) {
    o.properties[u"ColumnName"] = _variant_t(u"BG_SUMMARY");
    o.puttable = {u"GrantModifyForGroup", u"OwnerSensibleForGroup", u"VisibleInNewBugForGroup"};
  });
  const _variant_t object(static_cast<IDispatch*>(field));
  KxAPI_GRANT_MODIFY value = GRANT_MODIFY_DENY;
  ASSERT_EQ(section_->get_CanModifyField(bug_, _variant_t(u"bg_summary"), GroupId(2), &value), S_OK);
  EXPECT_EQ(value, GRANT_MODIFY_BY_OWNER_ONLY);
  // A value outside the set changes nothing.
  EXPECT_EQ(section_->put_CanModifyField(bug_, object, GroupId(2), static_cast<KxAPI_GRANT_MODIFY>(3)),
            kInvalidEnum);
  EXPECT_TRUE(field->puts.empty());
  EXPECT_EQ(FieldValue(u"BG_SUMMARY", u"SF_GRANT_MODIFY"), u"4");
  // This refusal must come before the object is touched; the exact list of two puts checked after
  // the next call would show an extra one.
  EXPECT_EQ(section_->put_CanModifyField(bug_, object, GroupId(fresh_), GRANT_MODIFY_PERMIT), kGenError);
  ASSERT_EQ(section_->put_CanModifyField(bug_, object, GroupId(2), GRANT_MODIFY_PERMIT), S_OK);
  // PERMIT becomes a grant of VARIANT_TRUE (-1) followed by an owner-sensible value of 0. The
  // metadata follows: the grant mask goes from 4 to 6 and the owner mask loses its 2.
  EXPECT_EQ(field->puts, (std::vector<std::u16string>{u"GrantModifyForGroup(2)=-1", u"OwnerSensibleForGroup(2)=0"}));
  EXPECT_EQ(FieldValue(u"BG_SUMMARY", u"SF_GRANT_MODIFY"), u"6");
  EXPECT_EQ(FieldValue(u"BG_SUMMARY", u"SF_OWNER_SENSIBLE"), u"0");
  ASSERT_EQ(section_->put_IsVisibleInNewBug(bug_, object, GroupId(2), VARIANT_TRUE), S_OK);
  VARIANT_BOOL visible = VARIANT_FALSE;
  // Written through the field object but read by column name, so the answer has to come from the
  // section's metadata.
  ASSERT_EQ(section_->get_IsVisibleInNewBug(bug_, _variant_t(u"BG_SUMMARY"), GroupId(2), &visible), S_OK);
  EXPECT_EQ(visible, VARIANT_TRUE);
  // A field named by its column is looked up in the root's fields section, whose answer (it holds
  // no BUG fields) is passed on; an unknown name is refused first.
  EXPECT_EQ(section_->put_CanModifyField(bug_, _variant_t(u"BG_SUMMARY"), GroupId(1), GRANT_MODIFY_DENY),
            kGenError);
  EXPECT_EQ(TakeErrorDescription(), u"There are no customization fields for the specified entity.");
  EXPECT_EQ(section_->get_CanModifyField(bug_, _variant_t(u"BG_NOSUCH"), GroupId(1), &value), kInvalidField);
  EXPECT_EQ(TakeErrorDescription(), u"Invalid field name < BG_NOSUCH >.");
  // A number is neither a field object nor a column name, so the argument itself is refused and no
  // field is looked up.
  EXPECT_EQ(section_->get_CanModifyField(bug_, GroupId(3), GroupId(1), &value), E_INVALIDARG);
}

TEST_F(PermissionsSectionTest, TheAttachmentPermissionIsThatOfTheObjectTypesAttachmentField) {
  // The section asks this global manager which field holds a type's attachments, so it must exist
  // before the first attachment call.
  Global::CreateObjectTypeManager();
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_EQ(section_->get_HasAttachmentField(bug_, &has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  ASSERT_EQ(section_->get_HasAttachmentField(CComBSTR(u"CONDITION"), &has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_EQ(section_->get_HasAttachmentField(bug_, nullptr), E_POINTER);
  KxAPI_GRANT_MODIFY value = GRANT_MODIFY_DENY;
  ASSERT_EQ(section_->get_CanAllowAttachment(bug_, GroupId(1), &value), S_OK);  // BG_ATTACHMENT: group 1
  EXPECT_EQ(value, GRANT_MODIFY_PERMIT);
  ASSERT_EQ(section_->get_CanAllowAttachment(bug_, GroupId(2), &value), S_OK);
  EXPECT_EQ(value, GRANT_MODIFY_DENY);
  struct Case {
    const char* name;
    const WCHAR* table;
    HRESULT result;
    std::u16string text;
  };
  // The two failures are kept apart: a table without an object type, and an object type without an
  // attachment field. The getter and the setter must give the same code and text for each.
  const Case cases[] = {
      {"no object type", u"NOSUCH", static_cast<HRESULT>(0x80041770),
       u"This object is unknown or not supported by the function"},
      {"no attachment field", u"CONDITION", static_cast<HRESULT>(0x800405B9), u"This object cannot have an attachment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(section_->get_CanAllowAttachment(CComBSTR(c.table), GroupId(1), &value), c.result);
    EXPECT_EQ(TakeErrorDescription(), c.text);
    EXPECT_EQ(section_->put_CanAllowAttachment(CComBSTR(c.table), GroupId(1), GRANT_MODIFY_PERMIT), c.result);
    EXPECT_EQ(TakeErrorDescription(), c.text);
  }
  Global::DestroyObjectTypeManager();
}

TEST_F(PermissionsSectionTest, TransitionRulesAreMadeOnceAndCommittedInUpperCase) {
  Load({{u"TR_TABLE_NAME", u"TR_FIELD_NAME", u"TR_GROUP_ID", u"TR_RULES"}, {{u"BUG", u"BG_STATUS", u"1", u"New,Open"}}});
  CComPtr<ICustomizationTransitionRules> loaded;
  ASSERT_EQ(section_->get_TransitionRules(bug_, _variant_t(u"BG_STATUS"), GroupId(1), &loaded), S_OK);
  LONG count = 0;
  ASSERT_EQ(loaded->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  // Filled beforehand so that an empty result proves the text was cleared. Rules that were only
  // loaded and read are no change.
  CBstr changes(u"stale");
  ASSERT_EQ(section_->GetTransitionRulesChangesText(changes), S_OK);
  EXPECT_TRUE(changes.IsEmpty());

  CComPtr<ICustomizationTransitionRules> first, second;
  ASSERT_EQ(section_->get_TransitionRules(CComBSTR(u"bug"), _variant_t(u"bg_summary"), _variant_t(u"QATester"), &first),
            S_OK);
  ASSERT_EQ(section_->get_TransitionRules(bug_, _variant_t(u"BG_SUMMARY"), GroupId(2), &second), S_OK);
  // IsEqualObject compares COM identity. Had the lower-case names made a second object, edits
  // through one would be missing from the other and the commit could hold two sets for the same
  // field and group.
  EXPECT_TRUE(first.IsEqualObject(second));
  CComPtr<ICustomizationTransitionRule> rule;
  // Each rule gets just one side. The side left unset is written as $ANY, and rules are joined by
  // a newline, which gives "a,$ANY" and "$ANY,z".
  ASSERT_EQ(first->AddTransitionRule(&rule), S_OK);
  ASSERT_EQ(rule->put_SourceValue(CComBSTR(u"a")), S_OK);
  rule.Release();
  ASSERT_EQ(first->AddTransitionRule(&rule), S_OK);
  ASSERT_EQ(rule->put_DestinationValue(CComBSTR(u"z")), S_OK);
  EXPECT_TRUE(Updated());
  ASSERT_EQ(section_->GetTransitionRulesChangesText(changes), S_OK);
  CFRec record(changes);
  ASSERT_EQ(record.ReadRecord(), 1);
  // The set was first asked for as "bug" and "bg_summary", yet the names are written in upper
  // case. The unchanged BG_STATUS rules are not sent, so no second record follows.
  ASSERT_EQ(record.GetNumberOfAttributes(), 4);
  EXPECT_EQ(std::u16string(record.GetAttributeName(0)), u"TR_TABLE_NAME");
  EXPECT_EQ(std::u16string(record.GetValue(u"TR_TABLE_NAME")), u"BUG");
  EXPECT_EQ(std::u16string(record.GetValue(u"TR_RULES")), u"a,$ANY\n$ANY,z");
  EXPECT_EQ(std::u16string(record.GetValue(u"TR_FIELD_NAME")), u"BG_SUMMARY");
  EXPECT_EQ(std::u16string(record.GetValue(u"TR_GROUP_ID")), u"2");
  EXPECT_EQ(record.ReadRecord(), 0);
  // Rules of a group the server does not know yet could not be committed.
  CComPtr<ICustomizationTransitionRules> fresh;
  EXPECT_EQ(section_->get_TransitionRules(bug_, _variant_t(u"BG_SUMMARY"), GroupId(fresh_), &fresh), kGenError);
}

TEST_F(PermissionsSectionTest, ANewLinkKeepsTheDataAndOnlyANewSectionTextReplacesIt) {
  ASSERT_EQ(section_->put_CanAddItem(bug_, GroupId(2), VARIANT_TRUE), S_OK);
  CRemApiLinkXPtr other;
  section_->SetSectionLink(other, ProjectKey());
  ASSERT_NE(section_->TableMetadata(), nullptr);
  // The uncommitted 6 must survive, not just the loaded 4: changing the link neither reloads nor
  // discards edits.
  EXPECT_EQ(TableValue(u"BUG", u"TB_GRANT_ADD"), u"6");
  EXPECT_EQ(Digest(u"Tables"), u"d-1-Tables");
  // A part missing from the text keeps its data; a part present replaces it.
  permtest::Rows tables{{u"TB_TABLE_NAME", u"TB_GRANT_ADD"}, {{u"BUG", u"1"}}};
  ASSERT_EQ(section_->ParseSectionText(permtest::PermissionsRecord({}, tables, {}, u"d-2").c_str()), S_OK);
  EXPECT_EQ(TableValue(u"BUG", u"TB_GRANT_ADD"), u"1");
  EXPECT_EQ(Digest(u"Tables"), u"d-2-Tables");
  EXPECT_EQ(FieldValue(u"BG_SUMMARY", u"SF_GRANT_MODIFY"), u"4");
  // A text that fails part-way leaves the section as it was.
  const std::u16string good =
      permtest::PermissionsRecord({}, {{u"TB_TABLE_NAME", u"TB_GRANT_ADD"}, {{u"BUG", u"8"}}}, {}, u"d-3");
  CFRec goodRecord(good.c_str());
  ASSERT_EQ(goodRecord.ReadRecord(), 1);
  CFRec record;
  // The valid Tables part stands before an unclosed TransitionsRules part. Were parts stored as
  // they are read, BUG would already show 8 and the digest d-3 when the failure came.
  record.AddItem(u"Tables", goodRecord.GetValue(u"Tables"));
  record.AddItem(u"TransitionsRules", u"{\r\nTR_RULES");
  EXPECT_TRUE(FAILED(section_->ParseSectionText(record.GetRecordString().GetString())));
  EXPECT_EQ(TableValue(u"BUG", u"TB_GRANT_ADD"), u"1");
  EXPECT_EQ(Digest(u"Tables"), u"d-2-Tables");
  // A new initialisation drops everything.
  ASSERT_EQ(section_->InitializeSection(ServerLink(), ProjectKey()), S_OK);
  EXPECT_EQ(section_->TableMetadata(), nullptr);
  EXPECT_EQ(Digest(u"TransitionsRules"), u"@$@");
}

}  // namespace
