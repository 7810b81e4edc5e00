// The groups and actions sections reloaded on one thread while others walk and ask them: every
// reader sees a whole section (the old or the new one), never a half-read or emptied one; groups
// added on several threads at once all arrive, each with its own id; and the sanitizers see no
// race.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "customization/actions_section.h"
#include "customization/users_groups_section.h"
#include "framework/list.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/cfrec_items.h"
#include "support/marvalis/groups_actions_text.h"
#include "support/reload_race.h"
#include "support/seam_guard.h"

namespace {

// A reader lambda races a reload lambda that alternates two good texts of different sizes and
// follows each with this broken one, so a half-built section would show a count that fits neither.
// Readers record failures in atomics, which the test body checks after the race has returned.
// Adding groups has its own test, with threads joined before the list is read. The DATA below
// stops inside its record, so parsing it must fail and leave the loaded section and its digest as
// they were.
const char16_t kBrokenData[] = u"{\r\nDIGEST:x,\r\nDATA:\"{\\r\\nGR_GROUP_ID:\"\r\n}\r\n";

// count actions named "ac_<n>", each granting group 2 ("2").
std::u16string ActionsVersion(int count, const std::u16string& digest) {
  std::vector<kxtest::ActionRow> rows;
  for (int n = 0; n < count; ++n) {
    const std::string digits = std::to_string(n);
    // Numbering starts at 0: 4 rows end with ac_3 and 9 rows with ac_8, so an action asked for in
    // both versions must be numbered 3 or lower.
    rows.push_back({u"ac_" + std::u16string(digits.begin(), digits.end()), u"2", u"-", u"", u"", u""});
  }
  return kxtest::ActionsSectionText(digest, rows);
}

// A VT_I4 value owns no memory, so it can be passed as a temporary without VariantClear. The
// integer type asks by id, where a string variant asks by name.
VARIANT GroupId(LONG id) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = id;
  return value;
}

class GroupsActionsThreadTest : public testing::Test {
 protected:

  // CreateInstance returns an object whose reference count is zero; the CComPtr built from it
  // takes the first reference and so owns it.
  template <class T>
  static CComPtr<CComObject<T>> Make() {
    CComObject<T>* made = nullptr;
    EXPECT_EQ(CComObject<T>::CreateInstance(&made), S_OK);
    return CComPtr<CComObject<T>>(made);
  }

  kxtest::SeamGuard<Global::PlainListMaker> lists_{&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList};
};

TEST_F(GroupsActionsThreadTest, ReloadWhileReadersWalkTheGroups) {
  CComPtr<CComObject<CCustomizationUsersGroups>> groups = Make<CCustomizationUsersGroups>();
  const std::u16string small = kxtest::NumberedGroupsText(u"small", 5);
  const std::u16string large = kxtest::NumberedGroupsText(u"large", 9);
  ASSERT_EQ(groups->ParseSectionText(small.c_str()), S_OK);

  std::atomic<int> badCounts{0}, badAnswers{0};
  kxtest::RaceReadersAgainstReloads(
      [&](int) {
        CComPtr<IList> all;
        if (groups->get_Groups(&all) != S_OK || !all) {
          ++badAnswers;
          return;
        }
        LONG count = 0;
        all->get_Count(&count);
        if (count != 5 && count != 9) ++badCounts;
        // Group 3 and its name are in both versions.
        CComPtr<ICustomizationUsersGroup> group;
        if (groups->get_Group(_variant_t(u"group 3"), &group) != S_OK || !group) ++badAnswers;
        // The address of a CComPtr may be taken for output only while it is empty; otherwise the
        // first group's reference would be lost.
        group.Release();
        if (groups->get_Group(GroupId(3), &group) != S_OK || !group) ++badAnswers;
        // Starts as true because the expected answer is false: the name is taken in both versions,
        // and a result left unwritten counts as bad.
        VARIANT_BOOL valid = VARIANT_TRUE;
        if (groups->IsNameValid(CComBSTR(u"Group 4"), 0, &valid) != S_OK || valid) ++badAnswers;
      },
      [&](int round) {
        // Even rounds load 9 groups, odd rounds 5. Counted from 0, the last of 200 rounds is 199,
        // which is odd, so the digest must end as small.
        ASSERT_EQ(groups->ParseSectionText((round % 2 ? small : large).c_str()), S_OK);
        EXPECT_TRUE(FAILED(groups->ParseSectionText(kBrokenData)));
      },
      200);
  EXPECT_EQ(badCounts.load(), 0);
  EXPECT_EQ(badAnswers.load(), 0);
  EXPECT_EQ(groups->GetDigest(), CBstr(u"small"));
}

TEST_F(GroupsActionsThreadTest, GroupsAddedOnSeveralThreadsAllArriveWithTheirOwnIds) {
  CComPtr<CComObject<CCustomizationUsersGroups>> groups = Make<CCustomizationUsersGroups>();
  ASSERT_EQ(groups->ParseSectionText(kxtest::NumberedGroupsText(u"d", 10).c_str()), S_OK);
  constexpr int kThreads = 4, kEach = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> adders;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it while the threads run. The locals captured by
    // reference outlive the threads, which are joined below.
    adders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string name = "Added " + std::to_string(t) + "-" + std::to_string(i);
        CComPtr<ICustomizationUsersGroup> group;
        if (groups->AddGroup(CComBSTR(std::u16string(name.begin(), name.end()).c_str()), &group) != S_OK) ++failures;
      }
    });
  }
  for (std::thread& adder : adders) adder.join();
  EXPECT_EQ(failures.load(), 0);
  CComPtr<IList> all;
  ASSERT_EQ(groups->get_Groups(&all), S_OK);
  LONG count = 0;
  ASSERT_EQ(all->get_Count(&count), S_OK);
  EXPECT_EQ(count, 10 + kThreads * kEach);
  std::set<LONG> ids;
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    ASSERT_EQ(all->get_Item(i, &item), S_OK);
    CComPtr<ICustomizationUsersGroup> group;
    ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<ICustomizationUsersGroup>(), reinterpret_cast<void**>(&group)), S_OK);
    LONG id = 0;
    ASSERT_EQ(group->get_ID(&id), S_OK);
    ids.insert(id);
  }
  // A set drops repeats, so an id given out twice would leave fewer than 110 entries.
  EXPECT_EQ(ids.size(), static_cast<size_t>(count));
  // The lowest id is minus the number of groups present before the last one was added: 10 + 4 * 25
  // - 1 = 109, hence -109.
  EXPECT_EQ(*ids.begin(), -(10 + kThreads * kEach - 1));
}

TEST_F(GroupsActionsThreadTest, ReloadWhileReadersAskTheActions) {
  CComPtr<CComObject<CCustomizationActions>> actions = Make<CCustomizationActions>();
  const std::u16string small = ActionsVersion(4, u"small");
  const std::u16string large = ActionsVersion(9, u"large");
  ASSERT_EQ(actions->ParseSectionText(small.c_str()), S_OK);

  std::atomic<int> badCounts{0}, badAnswers{0};
  kxtest::RaceReadersAgainstReloads(
      [&](int) {
        CComPtr<IList> all;
        if (actions->get_Actions(&all) != S_OK || !all) {
          ++badAnswers;
          return;
        }
        LONG count = 0;
        all->get_Count(&count);
        if (count != 4 && count != 9) ++badCounts;
        CComPtr<ICustomizationAction> action;
        // The last action of the small version, asked for in another case than the text's ac_3.
        if (actions->get_Action(CComBSTR(u"AC_3"), &action) != S_OK || !action) {
          ++badAnswers;
          return;
        }
        VARIANT_BOOL permitted = VARIANT_FALSE;
        // A reload may have replaced the section since the lookup; the action held here must still
        // answer, and both versions grant group 2.
        if (action->get_IsGroupPermited(GroupId(2), &permitted) != S_OK || !permitted) ++badAnswers;
      },
      [&](int round) {
        ASSERT_EQ(actions->ParseSectionText((round % 2 ? small : large).c_str()), S_OK);
        EXPECT_TRUE(FAILED(actions->ParseSectionText(kBrokenData)));
      },
      200);
  EXPECT_EQ(badCounts.load(), 0);
  EXPECT_EQ(badAnswers.load(), 0);
  EXPECT_EQ(actions->GetDigest(), CBstr(u"small"));
}

}  // namespace
