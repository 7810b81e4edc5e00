// The users section reloaded on one thread while others look users up, walk them, read their
// membership and write the changes text: every reader sees a whole section (the old or the new
// one), never a half-read or emptied one, and the sanitizers see no race.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "customization/users_section.h"
#include "framework/list.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/marvalis/users_text.h"
#include "support/reload_race.h"
#include "support/seam_guard.h"

namespace {

// Two versions: "keeper" (in group 3, mask "1") and count - 1 others, once 10 users and once 25.
std::u16string Version(int count, const std::u16string& digest) {
  std::vector<kxtest::UserRow> rows = {{.name = u"keeper", .group = u"1"}};
  for (int i = 1; i < count; ++i) {
    std::u16string name = u"user";
    for (int n = i; n > 0; n /= 10) name.insert(name.begin() + 4, static_cast<char16_t>(u'0' + n % 10));
    rows.push_back({.name = name, .group = u"8"});
  }
  return kxtest::UsersSectionText(digest, rows);
}

TEST(UsersSectionThreadTest, ReloadWhileReadersLookUpAndWalkTheUsers) {
  kxtest::SeamGuard lists(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  CComObject<CCustomizationUsers>* made = nullptr;
  ASSERT_EQ(CComObject<CCustomizationUsers>::CreateInstance(&made), S_OK);
  CComPtr<CComObject<CCustomizationUsers>> users(made);
  const std::u16string small = Version(10, u"small"), large = Version(25, u"large");
  ASSERT_EQ(users->ParseSectionText(small.c_str()), S_OK);

  std::atomic<int> badCounts{0}, badAnswers{0};
  kxtest::RaceReadersAgainstReloads(
      [&](int r) {
        CComPtr<ICustomizationUser> keeper;
        CComBSTR name(u"KEEPER");
        if (users->get_User(name, &keeper) != S_OK || !keeper) ++badAnswers;
        VARIANT group;
        VariantInit(&group);
        group.vt = VT_I4;
        group.lVal = 3;
        VARIANT_BOOL in = VARIANT_FALSE;
        if (keeper && (keeper->get_In_Group(group, &in) != S_OK || in != VARIANT_TRUE)) ++badAnswers;
        CComPtr<IList> list;
        if (users->get_Users(&list) != S_OK || !list) {
          ++badAnswers;
          return;
        }
        LONG count = 0;
        list->get_Count(&count);
        if (count != 10 && count != 25) ++badCounts;
        if (r == 0) {
          // Marking a user updated and writing the changes on the walked version.
          if (keeper) keeper->put_Updated(VARIANT_TRUE);
          CBstr changes;
          if (FAILED(users->GetChangesText(changes))) ++badAnswers;
          bool changed = false;
          users->IsSectionChanged(changed);
        }
      },
      [&](int round) {
        ASSERT_EQ(users->ParseSectionText((round % 2 ? small : large).c_str()), S_OK);
        // A text that fails halfway must not disturb the readers either.
        EXPECT_TRUE(FAILED(users->ParseSectionText(u"{\r\nDIGEST:x,\r\nDATA:\"{\\r\\nUS_USERNAME:\"\r\n}\r\n")));
      },
      150);
  EXPECT_EQ(badCounts.load(), 0);
  EXPECT_EQ(badAnswers.load(), 0);
  users.Release();
}

}  // namespace
