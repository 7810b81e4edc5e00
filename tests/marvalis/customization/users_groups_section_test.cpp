// The user-groups section on its own: reading its section text, adding groups (the limit, the
// name rules, the ids of new groups), finding groups, the hide filters and the changes text.
#include "customization/users_groups_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/list.h"
#include "support/marvalis/groups_actions_text.h"
#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/cfrec_items.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/error_codes.h"
#include "support/seam_guard.h"

namespace {

using kxtest::GroupRow;
using kxtest::TakeErrorDescription;

using kxtest::kGenError;
// The decimal number sits in the low word of the code: 0x05C8 is 5 * 256 + 200 = 1480, and 0x05CA
// is two more, 1482.
constexpr HRESULT kGroupNotFound = static_cast<HRESULT>(0x800405C8);  // 1480
constexpr HRESULT kGroupCreate = static_cast<HRESULT>(0x800405CA);    // 1482
using kxtest::kUnexpected;
using kxtest::kInvalidParam;

// The fields are id, name, filter record, system flag and template flag. The rows stand in the
// order 0, 3, 1 on purpose, so that a result of 0, 1, 3 proves sorting by id. The flags mix "Y",
// "yes" and "y", which must each read as true.
const std::vector<GroupRow> kGroupRows = {
    {u"0", u"KxAdmin", u"", u"Y", u"N"},
    {u"3", u"QATester", u"{\r\nBUG:\"[Filter]x\"\r\n}\r\n", u"N", u"y"},
    {u"1", u"Viewer", u"", u"yes", u"N"},
};

// Holds a section created directly, without a customization root or a server link, so the tests
// here reach nothing but the section and its groups. Each test starts from the three groups of
// kGroupRows, with digest "d1".
class UsersGroupsSectionTest : public testing::Test {
 protected:
  void SetUp() override {
    // The list maker is set before the section exists, so it is in place for later calls that hand
    // out a list, such as get_Groups in Ids().
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    CComObject<CCustomizationUsersGroups>* made = nullptr;
    ASSERT_EQ(CComObject<CCustomizationUsersGroups>::CreateInstance(&made), S_OK);
    // CreateInstance gives a raw pointer; from this assignment on, groups_ holds the section for
    // the length of the test.
    groups_ = made;
    ASSERT_EQ(groups_->ParseSectionText(kxtest::GroupsSectionText(u"d1", kGroupRows).c_str()), S_OK);
  }

  // Finds a group by a name or a number held in the VARIANT, then asks it for its newest
  // interface. A failed lookup is recorded but does not stop the test, and the result is then
  // null, so a caller that must not go on has to check it.
  CComPtr<ICustomizationUsersGroup3> Group(const VARIANT& key) {
    CComPtr<ICustomizationUsersGroup> group;
    EXPECT_EQ(groups_->get_Group(key, &group), S_OK);
    CComPtr<ICustomizationUsersGroup3> latest;
    if (group) { EXPECT_EQ(group.QueryInterface(&latest), S_OK); }
    return latest;
  }
  CComPtr<ICustomizationUsersGroup3> Group(LONG id) { return Group(_variant_t(id)); }
  static LONG Id(ICustomizationUsersGroup* group) {
    // A start value of 999 makes a getter that writes nothing stand out, where 0 would pass for
    // the id of KxAdmin.
    LONG id = 999;
    EXPECT_EQ(group->get_ID(&id), S_OK);
    return id;
  }
  static std::u16string Name(ICustomizationUsersGroup* group) {
    BSTR name = nullptr;
    EXPECT_EQ(group->get_Name(&name), S_OK);
    return kxtest::TakeText(name);
  }
  // Reads the ids in the order in which get_Groups lists them, without sorting, so that the tests
  // can check the order too. An item that is not a group shows up as 999 instead of being skipped.
  std::vector<LONG> Ids() {
    CComPtr<IList> list;
    EXPECT_EQ(groups_->get_Groups(&list), S_OK);
    std::vector<LONG> ids;
    LONG count = 0;
    if (list) list->get_Count(&count);
    // The list counts its items from 1, so the loop runs up to and including count.
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      CComPtr<ICustomizationUsersGroup> group;
      // pdispVal may be read only when the variant really holds an object, hence the check of its
      // type first.
      if (item.vt == VT_DISPATCH) item.pdispVal->QueryInterface(KxIidOf<ICustomizationUsersGroup>(), reinterpret_cast<void**>(&group));
      ids.push_back(group ? Id(group) : 999);
    }
    return ids;
  }
  std::u16string Changes() {
    BSTR text = nullptr;
    EXPECT_EQ(groups_->GetChangesText(&text), S_OK);
    // A null text becomes kNull here, which keeps "nothing to report" apart from an empty text.
    return kxtest::TakeText(text, kxtest::kNull);
  }
  HRESULT Add(const std::u16string& name, CComPtr<ICustomizationUsersGroup>& group) {
    return groups_->AddGroup(kxtest::Bstr(name), &group);
  }

  kxtest::SeamGuards seams_;
  CComPtr<CComObject<CCustomizationUsersGroups>> groups_;
};

// The rows come in the order 0, 3, 1 and are listed as 0, 1, 3. Viewer's "yes" counts as a system
// group just like KxAdmin's "Y", and QATester's lower-case "y" makes it a template.
TEST_F(UsersGroupsSectionTest, ReadsEveryRowByItsColumnsInIdOrder) {
  EXPECT_EQ(Ids(), (std::vector<LONG>{0, 1, 3}));
  EXPECT_EQ(groups_->GetDigest(), CBstr(u"d1"));
  struct Case {
    LONG id;
    std::u16string name;
    VARIANT_BOOL system, isTemplate;
  };
  for (const Case& c : {Case{0, u"KxAdmin", VARIANT_TRUE, VARIANT_FALSE}, Case{3, u"QATester", VARIANT_FALSE, VARIANT_TRUE},
                        Case{1, u"Viewer", VARIANT_TRUE, VARIANT_FALSE}}) {
    SCOPED_TRACE(c.id);
    CComPtr<ICustomizationUsersGroup3> group = Group(c.id);
    ASSERT_TRUE(group);
    EXPECT_EQ(Name(group), c.name);
    // 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the first getter fails the check if
    // it leaves the flag unwritten.
    VARIANT_BOOL flag = 2;
    ASSERT_EQ(group->get_Is_System(&flag), S_OK);
    EXPECT_EQ(flag, c.system);
    // The interface has two getters for the system flag, and both must give the same answer.
    ASSERT_EQ(group->get_IsSystem(&flag), S_OK);
    EXPECT_EQ(flag, c.system);
    ASSERT_EQ(group->get_IsTemplate(&flag), S_OK);
    EXPECT_EQ(flag, c.isTemplate);
    // Loading must not mark a group as updated; otherwise an untouched section would produce a
    // changes text.
    ASSERT_EQ(group->get_Updated(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    ASSERT_EQ(group->get_Deleted(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
  }
  EXPECT_FALSE(groups_->IsAnyGroupUpdated());
  EXPECT_EQ(Changes(), kxtest::kNull);  // nothing updated: a null text
}

TEST_F(UsersGroupsSectionTest, FindsGroupsByNameInAnyCaseAndById) {
  EXPECT_EQ(Id(Group(_variant_t(u"qatESTER"))), 3);
  // A 16-bit number works as an id as well as a LONG does, so the key's exact integer type does
  // not matter here.
  EXPECT_EQ(Id(Group(_variant_t(static_cast<short>(1)))), 1);
  CComPtr<CCustomizationUsersGroup> found;
  ASSERT_EQ(groups_->FindGroupById(3, found), S_OK);
  EXPECT_EQ(found->Name(), CBstr(u"QATester"));

  for (const _variant_t& missing : {_variant_t(u"Nobody"), _variant_t(static_cast<LONG>(7))}) {
    CComPtr<ICustomizationUsersGroup> group;
    EXPECT_EQ(groups_->get_Group(missing, &group), kGroupNotFound);
    EXPECT_EQ(TakeErrorDescription(), u"The specified user group does not exist.");
    EXPECT_FALSE(group);
  }
  // found still holds QATester from the search above, so the check after this call shows that a
  // failed search empties the pointer instead of leaving the old group in it.
  EXPECT_EQ(groups_->FindGroupById(7, found), kGroupNotFound);
  EXPECT_FALSE(found);
  EXPECT_EQ(groups_->RemoveGroup(kxtest::Bstr(u"Nobody")), kGroupNotFound);
  CComPtr<ICustomizationUsersGroup> group;
  // A double is neither a name nor an id. It is refused as a bad argument, not rounded to group 1
  // or 2 and not reported as a missing group.
  EXPECT_EQ(groups_->get_Group(_variant_t(1.5), &group), E_INVALIDARG);
}

// A new id is minus the number of groups before the addition: with 12 loaded, the first new group
// takes -12 and the second, now with 13 present, takes -13. The negative sign keeps these ids
// apart from the loaded ones in these tests, which are zero or above.
TEST_F(UsersGroupsSectionTest, NewGroupsTakeMinusTheNumberOfGroupsAsTheirId) {
  ASSERT_EQ(groups_->ParseSectionText(kxtest::NumberedGroupsText(u"d2", 12).c_str()), S_OK);
  CComPtr<ICustomizationUsersGroup> first, second;
  ASSERT_EQ(Add(u"Testers", first), S_OK);
  ASSERT_EQ(Add(u"Leads", second), S_OK);
  EXPECT_EQ(Id(first), -12);
  EXPECT_EQ(Id(second), -13);
  EXPECT_EQ(Name(second), u"Leads");
  VARIANT_BOOL flag = VARIANT_FALSE;
  // A new group counts as updated at once, without a call to put_Updated. That is what brings it
  // into the changes text.
  ASSERT_EQ(first->get_Updated(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_TRUE(groups_->IsAnyGroupUpdated());
  EXPECT_EQ(Id(Group(_variant_t(u"testers"))), -12);
  EXPECT_EQ(Id(Group(-13L)), -13);
}

// Both ways of adding apply the same name rules. A name of blanks counts as empty, the reserved
// name is matched in any case, and a name already taken has a different code, kGroupCreate, from
// the other refusals.
TEST_F(UsersGroupsSectionTest, AddingRefusesBadNamesWithTheirOwnErrors) {
  struct Case {
    std::u16string name;
    HRESULT code;
    std::u16string message;
  };
  const Case cases[] = {
      {u"", kInvalidParam, u"Invalid user group name. User group name cannot be empty."},
      {u"   ", kInvalidParam, u"Invalid user group name. User group name cannot be empty."},
      {u"[CurrentUser]", kInvalidParam, u"The name [CurrentUser] is reserved as a predefined filter. You cannot use it."},
      {u"[currentUSER]", kInvalidParam, u"The name [currentUSER] is reserved as a predefined filter. You cannot use it."},
      {u"viewer", kGroupCreate, u"User group with the specified name already exists."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kxtest::Utf8(kxtest::Bstr(c.name)));
    for (bool asCopy : {false, true}) {
      CComPtr<ICustomizationUsersGroup> group;
      // The source, Viewer, exists, so a refusal here can come only from the new name and not from
      // the source.
      const HRESULT hr = asCopy ? groups_->AddGroupAsGroup(kxtest::Bstr(c.name), kxtest::Bstr(u"Viewer"), &group)
                                : Add(c.name, group);
      EXPECT_EQ(hr, c.code);
      // The message repeats the name as the caller wrote it: "[currentUSER]" is not turned into
      // "[CurrentUser]".
      EXPECT_EQ(TakeErrorDescription(), c.message);
      EXPECT_FALSE(group);
    }
  }
  // Ten refused calls, five names in two ways, have left the list of groups as it was.
  EXPECT_EQ(Ids(), (std::vector<LONG>{0, 1, 3}));
}

TEST_F(UsersGroupsSectionTest, ACopyNeedsAnExistingSourceAndRemembersIt) {
  CComPtr<ICustomizationUsersGroup> group;
  // A missing source fails with the creation code, although the message is the one that get_Group
  // gives together with kGroupNotFound.
  EXPECT_EQ(groups_->AddGroupAsGroup(kxtest::Bstr(u"Copy"), kxtest::Bstr(u"Nobody"), &group), kGroupCreate);
  EXPECT_EQ(TakeErrorDescription(), u"The specified user group does not exist.");
  ASSERT_EQ(groups_->AddGroupAsGroup(kxtest::Bstr(u"Copy"), kxtest::Bstr(u"qatester"), &group), S_OK);
  CComPtr<ICustomizationUsersGroup3> copy;
  ASSERT_EQ(group.QueryInterface(&copy), S_OK);
  BSTR source = nullptr;
  ASSERT_EQ(copy->get_SourceGroupName(&source), S_OK);
  // The source name is kept as it was passed, "qatester", and not in the spelling of the group it
  // matched, "QATester".
  EXPECT_EQ(kxtest::TakeText(source), u"qatester");
  // With three groups loaded the id is -3, so the refused copy above neither added a group nor
  // used up an id.
  EXPECT_EQ(Id(copy), -3);

  const kx::test::RecordItems record = kx::test::ReadWithCFRec(Changes());
  // The copy carries the name of its source but not the source's data: QATester has a filter for
  // BUG, yet GR_PREDEF_FILTER is empty here.
  EXPECT_EQ(record, (kx::test::RecordItems{{u"GR_GROUP_NAME", u"Copy"},
                                           {u"GR_PREDEF_FILTER", u""},
                                           {u"GR_IS_SYSTEM", u"N"},
                                           {u"GR_GROUP_ID", u"-3"},
                                           {u"Deleted", u"N"},
                                           {u"SourceGroupName", u"qatester"}}));
}

// 511 groups is the limit. Once it is reached, the error about the limit comes first even if the
// name is empty or the source of the copy does not exist, so the order of the checks is part of
// what callers see.
TEST_F(UsersGroupsSectionTest, TheLimitComesBeforeTheName) {
  ASSERT_EQ(groups_->ParseSectionText(kxtest::NumberedGroupsText(u"full", 511).c_str()), S_OK);
  for (const std::u16string& name : {std::u16string(u"Fresh"), std::u16string(u""), std::u16string(u"Group 4")}) {
    CComPtr<ICustomizationUsersGroup> group;
    EXPECT_EQ(Add(name, group), kGenError);
    EXPECT_EQ(TakeErrorDescription(), u"You have reached the maximum number of 'User Defined Group' allowed.");
    EXPECT_EQ(groups_->AddGroupAsGroup(kxtest::Bstr(name), kxtest::Bstr(u"Nobody"), &group), kGenError);
    EXPECT_EQ(TakeErrorDescription(), u"You have reached the maximum number of 'User Defined Group' allowed.");
  }
  // One fewer leaves room for exactly one.
  ASSERT_EQ(groups_->ParseSectionText(kxtest::NumberedGroupsText(u"room", 510).c_str()), S_OK);
  CComPtr<ICustomizationUsersGroup> group;
  EXPECT_EQ(Add(u"Last", group), S_OK);
  // The pointer is emptied before it is passed as an out parameter again, so that the group it
  // holds is released properly.
  group.Release();
  // The group "Last" was number 511, so this one is over the limit.
  EXPECT_EQ(Add(u"One more", group), kGenError);
}

// A name is taken only if another group has it. "viewer" is valid for id 1, which is Viewer
// itself, but not for id 3. No group has the id -1, so "kxadmin" clashes with group 0.
TEST_F(UsersGroupsSectionTest, IsNameValidIgnoresTheGroupsOwnId) {
  struct Case {
    std::u16string name;
    LONG id;
    VARIANT_BOOL valid;
  };
  for (const Case& c : {Case{u"viewer", 1, VARIANT_TRUE}, Case{u"VIEWER", 3, VARIANT_FALSE}, Case{u"Fresh", 3, VARIANT_TRUE},
                        Case{u"kxadmin", -1, VARIANT_FALSE}}) {
    VARIANT_BOOL valid = 2;
    // The call succeeds for a taken name too; the answer is in the flag, not in the HRESULT.
    ASSERT_EQ(groups_->IsNameValid(kxtest::Bstr(c.name), c.id, &valid), S_OK);
    EXPECT_EQ(valid, c.valid) << kxtest::Utf8(kxtest::Bstr(c.name)) << " " << c.id;
  }
}

TEST_F(UsersGroupsSectionTest, HideFiltersPerTypeInOneRecord) {
  CComPtr<ICustomizationUsersGroup3> tester = Group(3);
  auto filter = [&](ICustomizationUsersGroup3* group, const std::u16string& type) {
    BSTR value = nullptr;
    EXPECT_EQ(group->get_HideFilter(kxtest::Bstr(type), &value), S_OK);
    return kxtest::TakeText(value, kxtest::kNull);
  };
  // The type is matched without regard to case: "bug" finds the BUG entry of the loaded row.
  EXPECT_EQ(filter(tester, u"bug"), u"[Filter]x");
  // QATester has a filter record but no entry for TEST, which gives an empty text. Null is the
  // answer of a group that has no record at all.
  EXPECT_EQ(filter(tester, u"TEST"), u"");
  // A group without any filter record answers null, whatever the type.
  EXPECT_EQ(filter(Group(1), u"BUG"), kxtest::kNull);
  EXPECT_EQ(filter(Group(1), u"*"), kxtest::kNull);

  // A filter that is nothing but the "[Filter]" heading, in either case, is stored as an empty
  // text. The entry itself stays in the record, as the "*" query further down shows.
  ASSERT_EQ(tester->put_HideFilter(kxtest::Bstr(u"TEST"), kxtest::Bstr(u"[Filter]")), S_OK);
  EXPECT_EQ(filter(tester, u"TEST"), u"");
  ASSERT_EQ(tester->put_HideFilter(kxtest::Bstr(u"BUG"), kxtest::Bstr(u"{BG_STATUS: Open}")), S_OK);
  ASSERT_EQ(tester->put_HideFilter(kxtest::Bstr(u"REQ"), kxtest::Bstr(u"[FILTER]")), S_OK);
  // "*" returns the whole record. BUG was put after TEST but keeps its first place, because
  // putting an existing type replaces its value where it stands; new types are added at the end.
  EXPECT_EQ(kx::test::ReadWithCFRec(filter(tester, u"*")),
            (kx::test::RecordItems{{u"BUG", u"{BG_STATUS: Open}"}, {u"TEST", u""}, {u"REQ", u""}}));
  VARIANT_BOOL updated = VARIANT_FALSE;
  ASSERT_EQ(tester->get_Updated(&updated), S_OK);
  EXPECT_EQ(updated, VARIANT_TRUE);

  // "*" and an empty type name no single filter: a put of them is refused and changes nothing.
  for (const std::u16string& type : {std::u16string(u"*"), std::u16string(u"")}) {
    EXPECT_EQ(Group(1)->put_HideFilter(kxtest::Bstr(type), kxtest::Bstr(u"x")), kInvalidParam);
    EXPECT_EQ(TakeErrorDescription(), u"Invalid filter type.");
  }
  // Still null: the refused puts have not left an empty record behind, which would have turned the
  // answer into a text.
  EXPECT_EQ(filter(Group(1), u"*"), kxtest::kNull);

  // The changes text carries the whole record.
  const kx::test::RecordItems record = kx::test::ReadWithCFRec(Changes());
  ASSERT_EQ(record.size(), 6u);
  EXPECT_EQ(record[0].second, u"QATester");
  // The filter item is itself a record written as text, so it has to be read a second time to
  // compare its entries.
  EXPECT_EQ(kx::test::ReadWithCFRec(record[1].second),
            (kx::test::RecordItems{{u"BUG", u"{BG_STATUS: Open}"}, {u"TEST", u""}, {u"REQ", u""}}));
  EXPECT_EQ(record[3].second, u"3");
}

// Three different steps mark a group as updated: adding it, put_Updated, and setting its source
// name. Group 0 is untouched and gets no record. The new group has id -3 and therefore comes
// before 1 and 3.
TEST_F(UsersGroupsSectionTest, ChangesHoldOneRecordPerUpdatedGroupInIdOrder) {
  CComPtr<ICustomizationUsersGroup> added;
  ASSERT_EQ(Add(u"New", added), S_OK);
  ASSERT_EQ(Group(1)->put_Updated(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Group(3)->put_SourceGroupName(kxtest::Bstr(u"Viewer")), S_OK);
  CFRec records(CBstr(Changes().c_str()));
  std::vector<std::u16string> ids;
  while (records.ReadRecord() == 1) ids.push_back(records.GetValue(u"GR_GROUP_ID"));
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"-3", u"1", u"3"}));
}

TEST_F(UsersGroupsSectionTest, AFailedParseLeavesTheGroupsAsTheyWere) {
  // The outer record is sound and carries the new digest "d9"; only the rows in DATA break off.
  // The digest must therefore not be taken over until the rows have been read.
  const std::u16string broken = kx::test::WriteWithCFRec({{u"DIGEST", u"d9"}, {u"DATA", u"{\r\nGR_GROUP_ID:"}});
  EXPECT_TRUE(FAILED(groups_->ParseSectionText(broken.c_str())));
  EXPECT_EQ(groups_->ParseSectionText(u""), kUnexpected);
  EXPECT_EQ(TakeErrorDescription(), u"Unexpected empty parameter.");
  EXPECT_EQ(Ids(), (std::vector<LONG>{0, 1, 3}));
  EXPECT_EQ(groups_->GetDigest(), CBstr(u"d1"));

  // A text with a record replaces everything, an empty DATA leaves no groups.
  ASSERT_EQ(groups_->ParseSectionText(kx::test::WriteWithCFRec({{u"DIGEST", u"d2"}, {u"DATA", u""}}).c_str()), S_OK);
  EXPECT_EQ(Ids(), std::vector<LONG>{});
  EXPECT_EQ(groups_->GetDigest(), CBstr(u"d2"));
  // The section contract: an empty text changes nothing.
  EXPECT_EQ(groups_->LoadSection(CBstr()), S_OK);
  EXPECT_EQ(groups_->GetDigest(), CBstr(u"d2"));
}

}  // namespace
