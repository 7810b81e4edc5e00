// The modules section reloaded on one thread while others walk its modules and ask a group's
// visibility: every reader sees a whole section (the old or the new one), never a half-read or
// emptied one, and the sanitizers see no race.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "customization/modules_section.h"
#include "framework/list.h"
#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/marvalis/modules_text.h"
#include "support/reload_race.h"
#include "support/seam_guard.h"

namespace {

// Two versions of the section: ids 1..n with every module visible for group 2 ("2" is group 2),
// once with 12 modules and once with 20; a reader must see exactly one of the two counts.
std::u16string Version(int count, const std::u16string& digest) {
  std::vector<kxtest::ModuleRow> rows;
  for (int id = 1; id <= count; ++id) {
    std::u16string idText;
    for (int n = id; n > 0; n /= 10) idText.insert(idText.begin(), static_cast<char16_t>(u'0' + n % 10));
    rows.push_back({idText, u"Module " + idText, u"{G}", u"", u"2", idText});
  }
  return kxtest::ModulesSectionText(digest, rows);
}

TEST(ModulesSectionThreadTest, ReloadWhileReadersWalkTheModules) {
  kxtest::SeamGuard lists(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  CComObject<CCustomizationModules>* made = nullptr;
  ASSERT_EQ(CComObject<CCustomizationModules>::CreateInstance(&made), S_OK);
  CComPtr<CComObject<CCustomizationModules>> modules(made);
  const std::u16string small = Version(12, u"small"), large = Version(20, u"large");
  ASSERT_EQ(modules->ParseSectionText(small.c_str()), S_OK);

  std::atomic<int> badCounts{0}, badAnswers{0};
  kxtest::RaceReadersAgainstReloads(
      [&](int) {
        CComPtr<IList> ids;
        if (modules->get_Modules(&ids) != S_OK || !ids) {
          ++badAnswers;
          return;
        }
        LONG count = 0;
        ids->get_Count(&count);
        if (count != 12 && count != 20) ++badCounts;
        for (LONG i = 1; i <= count; ++i) {
          _variant_t id;
          if (ids->get_Item(i, &id) != S_OK || id.vt != VT_I4) {
            ++badAnswers;
            return;
          }
          VARIANT group;
          VariantInit(&group);
          group.vt = VT_I4;
          group.lVal = 2;
          VARIANT_BOOL seen = VARIANT_FALSE;
          // A module of the walked version may be gone from the current one (S_FALSE); one that
          // is there is visible for group 2 in both versions.
          const HRESULT hr = modules->get_IsVisibleForGroup(id.lVal, group, &seen);
          if (hr == S_OK ? seen != VARIANT_TRUE : hr != S_FALSE) ++badAnswers;
        }
      },
      [&](int round) {
        ASSERT_EQ(modules->ParseSectionText((round % 2 ? small : large).c_str()), S_OK);
        // A text that fails halfway must not disturb the readers either.
        EXPECT_TRUE(FAILED(modules->ParseSectionText(u"{\r\nDIGEST:x,\r\nDATA:\"{\\r\\nMD_ID:\"\r\n}\r\n")));
      },
      200);
  EXPECT_EQ(badCounts.load(), 0);
  EXPECT_EQ(badAnswers.load(), 0);
  EXPECT_EQ(modules->GetDigest(), CBstr(u"small"));
}

}  // namespace
