// The permission checks on several threads: a system user raised for one call on one thread only,
// and checks that run while another thread reloads the section and changes its metadata.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "connection/bypass_guard.h"
#include "customization/permissions_section.h"
#include "kx/com/combstr.h"
#include "support/marvalis/permissions_doubles.h"

namespace {

using permtest::EntityDouble;
using permtest::User;

constexpr HRESULT kNoAdd = static_cast<HRESULT>(0x8004058D);       // 1421
constexpr HRESULT kTransition = static_cast<HRESULT>(0x8004051A);  // 1306

// Builds a section from text alone, without a link or a customization root. CreateInstance returns
// an object with no references, and the CComPtr takes the first. EXPECT is used because ASSERT
// needs a function returning void.
CComPtr<CCustomizationPermissions> LoadedSection(const std::u16string& text) {
  CComObject<CCustomizationPermissions>* made = nullptr;
  EXPECT_EQ(CComObject<CCustomizationPermissions>::CreateInstance(&made), S_OK);
  CComPtr<CCustomizationPermissions> section(made);
  EXPECT_EQ(section->ParseSectionText(text.c_str()), S_OK);
  return section;
}

// The user's mask 2 and the add mask 4 share no bit, so the plain answer is 1421. Only the guard
// can turn it into S_OK.
TEST(PermissionsThreadTest, ASystemUserRaisedForTheCurrentCallPassesOnThatThreadOnly) {
  CComPtr<CCustomizationPermissions> section =
      LoadedSection(permtest::PermissionsRecord(permtest::FixtureFields(), permtest::FixtureTables()));
  User user(u"bob", u"2");
  ASSERT_EQ(section->VerifyAddItem(u"BUG", user.get()), kNoAdd);
  // Starts as S_OK, so a thread that never stored its answer would fail the check below.
  HRESULT other = S_OK;
  {
    CWorkflowBypassGuard raised;
    EXPECT_EQ(section->VerifyAddItem(u"BUG", user.get()), S_OK);
    // Started and joined while the guard is still alive. After the scope ended, the refusal would
    // say nothing about threads.
    std::thread thread([&] { other = section->VerifyAddItem(u"BUG", user.get()); });
    thread.join();
  }
  EXPECT_EQ(other, kNoAdd);
  EXPECT_EQ(section->VerifyAddItem(u"BUG", user.get()), kNoAdd);
}

TEST(PermissionsThreadTest, ChecksDuringReloadsAnswerFromOneWholeSnapshot) {
  // Two versions of the section: group 1 may add BUG and change BG_STATUS from New to Open, or
  // group 2 may add and no transition is listed. A check sees one of them, never a mix or nothing.
  const permtest::Rows rules{{u"TR_TABLE_NAME", u"TR_FIELD_NAME", u"TR_GROUP_ID", u"TR_RULES"},
                             {{u"BUG", u"BG_STATUS", u"1", u"New,Open"}}};
  const permtest::Rows closed{{u"TR_TABLE_NAME", u"TR_FIELD_NAME", u"TR_GROUP_ID", u"TR_RULES"},
                              {{u"BUG", u"BG_STATUS", u"1", u"Closed,Open"}}};
  permtest::Rows otherTables = permtest::FixtureTables();
  // Changes BUG's add mask from 4 to 2, so the checkers' mask 4 is allowed by the first text and
  // refused by the second.
  otherTables.rows[0][2] = u"2";
  const std::u16string first = permtest::PermissionsRecord(permtest::FixtureFields(), permtest::FixtureTables(), rules);
  const std::u16string second = permtest::PermissionsRecord(permtest::FixtureFields(), otherTables, closed);
  CComPtr<CCustomizationPermissions> section = LoadedSection(first);

  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> checkers;
  // User and entity are made inside each thread, so the section is the only object under test that
  // the checkers share with the reloading thread.
  for (int t = 0; t < 3; ++t) {
    checkers.emplace_back([&] {
      User user(u"bob", u"4");
      EntityDouble entity;
      entity.fields[u"BG_RESPONSIBLE"] = u"bob";
      while (!stop.load()) {
        const HRESULT add = section->VerifyAddItem(u"BUG", user.get());
        if (add != S_OK && add != kNoAdd) ++unexpected;
        // New to Open is listed in the first text and gives S_OK; the second lists only Closed to
        // Open and gives 1306. Any other code would come from a state that belongs to neither.
        const HRESULT field = section->VerifyModifyField(&entity, u"BG_STATUS", u"New", u"Open", user.get(), nullptr);
        if (field != S_OK && field != kTransition) ++unexpected;
        // The modify mask is the same in both texts, so this must hold at every moment; a check
        // that met half-loaded or empty tables would fail here.
        if (!section->HasModifyPermission(u"BUG", u"4")) ++unexpected;
        CBstr changes;
        if (FAILED(section->GetTablesChangesText(changes))) ++unexpected;
      }
    });
  }
  // Round 0 parses the second text, since the first is already loaded, and the two then alternate.
  // The audit edit and the link change add two more kinds of writing between the reloads.
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(section->ParseSectionText((round % 2 ? first : second).c_str()), S_OK);
    ASSERT_EQ(section->put_AuditAddItem(CComBSTR(u"BUG"), round % 2 ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    section->SetSectionLink(CRemApiLinkXPtr(), CBstr(u"srv@@DEFAULT@@Demo"));
  }
  // Has to be set before the joins, as the checkers loop until they see it. They also hold
  // references to this function's locals, which must outlive them.
  stop = true;
  for (std::thread& checker : checkers) checker.join();
  EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
