// The login info: site parameters, the last-login parameters, the legacy test-tool client, Clear,
// the tick count on the test clock, and the two privileged states with their stored flags and
// their per-thread guards.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "connection/bypass_guard.h"
#include "connection/login_info.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "plain_list_double.h"
#include "record_texts.h"
#include "runtime/dates/server_date.h"
#include "support/seam_guard.h"

namespace {

using connection_test::Items;
using connection_test::RecordsText;

// Builds login infos from record texts and fixed login values and checks what their accessors give
// back. Parameters enter as record text in the constructor and are read by name; the other login
// values come back through their own accessors. Each privileged state has a flag stored in the
// object and a separate guard that acts for one thread, so the guard tests read both side by side.
// Tests that depend on a list maker or the test clock install it before the call that uses it and
// take it away afterwards. With the default arguments a login info has no parameters and login
// kind 0.
std::unique_ptr<CLoginInfo> MakeLoginInfo(const CBstr& parameters = CBstr(), const CBstr& lastLogin = CBstr(),
                                          LONG loginKind = 0) {
  return std::make_unique<CLoginInfo>(u"http://srv.corp.example/app", u"alice", u"secret", loginKind, 45000.25,
                                      parameters, u"LSID", u"LSKEY", lastLogin);
}

// Starts from a text no parameter has, so an empty result proves that the call wrote it.
// GetParameterValue answers 0 for a missing name too, and only the emptied value shows the miss.
CBstr Parameter(const CLoginInfo& info, const WCHAR* name) {
  CBstr value(u"untouched");
  EXPECT_EQ(info.GetParameterValue(name, value), 0);
  return value;
}

TEST(LoginInfoTest, ParametersAreUpperCasedAndLaterRecordsWin) {
  // "Abc" and "ABC" become the same key, so the third record's "2" replaces the first record's
  // "1".
  const auto info = MakeLoginInfo(RecordsText({{{u"PARAM_NAME", u"Abc"}, {u"PARAM_VALUE", u"1"}},
                                               {{u"PARAM_NAME", u"other"}, {u"PARAM_VALUE", u"o"}},
                                               {{u"PARAM_NAME", u"ABC"}, {u"PARAM_VALUE", u"2"}}}));
  for (const WCHAR* name : {u"abc", u"ABC", u"aBc"}) EXPECT_EQ(kxtest::Text(Parameter(*info, name)), u"2");
  EXPECT_EQ(kxtest::Text(Parameter(*info, u"OTHER")), u"o");
  EXPECT_EQ(kxtest::Text(Parameter(*info, u"missing")), u"");
  CBstr value;
  // TryGetParameterValue tells a missing parameter from an empty one, which GetParameterValue
  // cannot.
  EXPECT_FALSE(info->TryGetParameterValue(u"missing", value));
  EXPECT_TRUE(info->TryGetParameterValue(u"abc", value));
}

TEST(LoginInfoTest, ParameterNamesAreANewPlainListOfUpperCasedNamesInNameOrder) {
  // The records come as b, A, ab, while the list must read A, AB, B, so record order cannot pass
  // for name order.
  const auto info = MakeLoginInfo(RecordsText({{{u"PARAM_NAME", u"b"}, {u"PARAM_VALUE", u"1"}},
                                               {{u"PARAM_NAME", u"A"}, {u"PARAM_VALUE", u"2"}},
                                               {{u"PARAM_NAME", u"ab"}, {u"PARAM_VALUE", u"3"}}}));
  {
    // The fake maker is needed for a list to be created at all. The inner scope ends it before the
    // null maker is installed below.
    connection_test::FakePlainLists lists;
    CComPtr<IList> names;
    ASSERT_EQ(info->GetParameterNames(&names), S_OK);
    ASSERT_TRUE(names);
    EXPECT_EQ(connection_test::ItemTexts(names), (std::vector<std::u16string>{u"'A'", u"'AB'", u"'B'"}));
    // Every call makes a list of its own.
    CComPtr<IList> again;
    ASSERT_EQ(info->GetParameterNames(&again), S_OK);
    // Both lists are still held here, so different addresses mean different objects and not reused
    // memory.
    EXPECT_NE(again.p, names.p);
    again.Release();
    // The temporary login info is gone when this statement ends, so the list read on the next line
    // must stand on its own. No parameters give an empty list, not a failure.
    EXPECT_EQ(MakeLoginInfo()->GetParameterNames(&again), S_OK);
    EXPECT_TRUE(connection_test::ItemTexts(again).empty());
    EXPECT_EQ(info->GetParameterNames(nullptr), E_POINTER);
  }
  // Without a list maker the creation's failure is the answer.
  kxtest::SeamGuard noLists(&Global::SetPlainListMaker, nullptr);
  // A made-up non-null pointer, used only to show that the failing call sets it to null. It must
  // not be dereferenced or released.
  IList* none = reinterpret_cast<IList*>(0x1);
  EXPECT_EQ(info->GetParameterNames(&none), E_NOTIMPL);
  EXPECT_EQ(none, nullptr);
}

TEST(LoginInfoTest, LastLoginParametersOnlyWhenTheSiteShowsThem) {
  const CBstr lastLogin = RecordsText(
      {{{u"NUM_OF_FAILED_ATTEMPT", u"3"}, {u"LAST_SUCCESSFUL_LOGIN_DATE", u"2024-03-05 14:07:09"}}});
  CBstr expectedDate;
  // The expected text comes from the same conversion the login info is compared with, so the test
  // holds in any time zone. The check for an empty result keeps two empty texts from counting as a
  // match.
  ASSERT_EQ(Global::ServerDateTimeToLocalText(u"2024-03-05 14:07:09", expectedDate), 0);
  ASSERT_FALSE(expectedDate.IsEmpty());

  struct Case {
    const char16_t* display;
    bool present;
  };
  // The last-login record is supplied in all three cases; only the site parameter differs. "y"
  // counts as "Y", and "N" hides both values.
  for (const Case& c : {Case{u"N", false}, Case{u"Y", true}, Case{u"y", true}}) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.display[0])));
    const auto info = MakeLoginInfo(
        RecordsText({{{u"PARAM_NAME", u"DISPLAY_LAST_LOGIN_ATTEMPT"}, {u"PARAM_VALUE", c.display}}}), lastLogin);
    // In the "N" case neither call may fill the value, so it is still empty at both comparisons.
    CBstr value;
    EXPECT_EQ(info->TryGetParameterValue(u"NUM_OF_FAILED_ATTEMPT", value), c.present);
    EXPECT_EQ(kxtest::Text(value), c.present ? u"3" : u"");
    EXPECT_EQ(info->TryGetParameterValue(u"LAST_SUCCESSFUL_LOGIN_DATE", value), c.present);
    EXPECT_EQ(kxtest::Text(value), c.present ? kxtest::Text(expectedDate) : u"");
  }
}

TEST(LoginInfoTest, LegacyTestToolClient) {
  struct Case {
    const char16_t* clientType;
    bool legacy;
  };
  const auto info = MakeLoginInfo();
  // The match covers the whole text and ignores case, with "super@" as an optional prefix. A
  // trailing "2" or a leading "x" breaks it, so a search for a contained text would fail here.
  for (const Case& c : {Case{u"super@DZ-AUTOMATED", true}, Case{u"dz-automated", true}, Case{u"DZ-AUTOMATED", true},
                        Case{u"DZ-AUTOMATED2", false}, Case{u"super@DZ-AUTOMATED2", false},
                        Case{u"xsuper@DZ-AUTOMATED", false}, Case{u"", false}}) {
    // ClientType returns a reference that can be assigned, so one login info serves every case.
    info->ClientType() = c.clientType;
    EXPECT_EQ(info->IsLegacyTestToolClient(), c.legacy) << KxToUtf8(c.clientType);
  }
}

TEST(LoginInfoTest, ClearKeepsOnlyTheClientType) {
  // Login kind 2 sets both stored flags, so the zeros expected after Clear are a real change.
  auto info = MakeLoginInfo(RecordsText({{{u"PARAM_NAME", u"A"}, {u"PARAM_VALUE", u"1"}}}), CBstr(), 2);
  info->ClientType() = u"super@Tool";
  info->SetNestingFlag(1);
  info->Clear();
  EXPECT_EQ(kxtest::Text(info->ClientType()), u"super@Tool");
  // std::addressof gives the address of the text object itself, whatever operator& its class may
  // define.
  for (const CBstr* text : {std::addressof(info->UserName()), std::addressof(info->ServerAddress()),
                            std::addressof(info->LoginSessionId()), std::addressof(info->LoginSessionKey())})
    EXPECT_TRUE(text->IsEmpty());
  EXPECT_TRUE(info->Credential().IsEmpty());
  EXPECT_EQ(*info->FieldCheckBypassFlag(), 0);
  EXPECT_EQ(*info->WorkflowBypassFlag(), 0);
  EXPECT_EQ(info->NestingFlag(), 0);
  EXPECT_EQ(info->LoginKind(), 0);
  EXPECT_EQ(info->ServerTimeAtLogin(), 0);
  EXPECT_EQ(info->LoginTick(), 0u);
  // The parameters are dropped as well: a lookup of A still answers 0 but now gives an empty text.
  EXPECT_EQ(kxtest::Text(Parameter(*info, u"A")), u"");
}

TEST(LoginInfoTest, KeepsWhatTheLoginGaveAndTheTickOfTheTestClock) {
  // The clock must be installed before the login info is made, because the tick is taken at
  // construction.
  KxInstallTestClock();
  KxAdvanceTestClock(5000);
  const ULONGLONG tick = GetTickCount64();
  const auto info = MakeLoginInfo();
  // Moving the clock on after construction separates a kept tick from one read afresh: LoginTick
  // must stay at the earlier value.
  KxAdvanceTestClock(1000);
  EXPECT_EQ(info->LoginTick(), tick);
  KxUninstallTestClock();
  EXPECT_EQ(kxtest::Text(info->UserName()), u"alice");
  EXPECT_EQ(kxtest::Text(info->Credential()), u"secret");
  EXPECT_EQ(kxtest::Text(info->ServerAddress()), u"http://srv.corp.example/app");
  EXPECT_EQ(kxtest::Text(info->LoginSessionId()), u"LSID");
  EXPECT_EQ(kxtest::Text(info->LoginSessionKey()), u"LSKEY");
  EXPECT_EQ(info->ServerTimeAtLogin(), 45000.25);
}

// The privileged login kinds set both stored flags; the slots hand them out by address, and what
// is written through the address is what the accessors read.
TEST(LoginInfoTest, StoredFlagsFollowTheLoginKindAndTheirAddresses) {
  // Kind 0 raises neither state; kinds 1 and 2 raise both.
  for (LONG kind : {0, 1, 2}) {
    const auto info = MakeLoginInfo(CBstr(), CBstr(), kind);
    const bool privileged = kind != 0;
    EXPECT_EQ(info->FieldCheckBypass(), privileged) << kind;
    EXPECT_EQ(info->WorkflowBypass(), privileged) << kind;
  }
  // Starts with both flags set and changes one at a time, so a write that reached the other flag
  // would show.
  const auto info = MakeLoginInfo(CBstr(), CBstr(), 1);
  *info->WorkflowBypassFlag() = 0;
  EXPECT_FALSE(info->WorkflowBypass());
  EXPECT_TRUE(info->FieldCheckBypass());
  *info->FieldCheckBypassFlag() = 0;
  EXPECT_FALSE(info->FieldCheckBypass());
  *info->WorkflowBypassFlag() = 1;
  EXPECT_TRUE(info->WorkflowBypass());
}

// Both states behave alike; each case names its guard and its accessor.
template <class Guard>
void CheckGuard(bool (CLoginInfo::*state)() const, BYTE* (CLoginInfo::*storedFlag)()) {
  // Login kind 0 leaves both stored flags at 0, so only a guard can raise the state in the checks
  // that follow.
  const auto info = MakeLoginInfo();
  const CLoginInfo& reader = *info;
  ASSERT_FALSE((reader.*state)());
  {
    Guard guard;
    EXPECT_TRUE((reader.*state)());
    EXPECT_EQ(*((*info).*storedFlag)(), 0) << "a guard leaves the stored flag alone";
    // Starts as true so that the expected false must come from the other thread. The join comes
    // before the read, so the two threads never touch it at once.
    bool seenElsewhere = true;
    std::thread([&] { seenElsewhere = (reader.*state)(); }).join();
    EXPECT_FALSE(seenElsewhere) << "another thread must not see this thread's guard";
    {
      // Ending the inner guard must bring back what it found, which is raised, and not simply
      // lower the state.
      Guard nested;
      EXPECT_TRUE((reader.*state)());
    }
    EXPECT_TRUE((reader.*state)()) << "a nested guard puts back the raised state";
  }
  EXPECT_FALSE((reader.*state)());

  // The exception leaves the inner block before it is caught, so the guard's destructor has
  // already run when the state is read below.
  EXPECT_THROW(
      {
        Guard guard;
        ASSERT_TRUE((reader.*state)());
        throw std::runtime_error("the guarded call fails");
      },
      std::runtime_error);
  EXPECT_FALSE((reader.*state)()) << "the guard restores the state when the call throws";

  // A guard raised while another thread holds one: each thread sees only its own.
  bool otherRaised = false;
  // Starts as true for the same reason as above: the second thread has to write the false itself.
  // It runs after the first thread and its guard have ended.
  bool otherAfter = true;
  std::thread([&] {
    Guard guard;
    otherRaised = (reader.*state)();
  }).join();
  std::thread([&] { otherAfter = (reader.*state)(); }).join();
  EXPECT_TRUE(otherRaised);
  EXPECT_FALSE(otherAfter);
  EXPECT_FALSE((reader.*state)());
}

TEST(BypassGuardTest, FieldCheckBypassIsRaisedForTheGuardedThreadOnly) {
  CheckGuard<CFieldCheckBypassGuard>(&CLoginInfo::FieldCheckBypass, &CLoginInfo::FieldCheckBypassFlag);
  // Raised only after CheckGuard has returned, and held to the end of the test, so the check below
  // runs while the workflow guard is active.
  CWorkflowBypassGuard other;
  EXPECT_FALSE(MakeLoginInfo()->FieldCheckBypass()) << "the workflow guard does not raise the field-check state";
}

TEST(BypassGuardTest, WorkflowBypassIsRaisedForTheGuardedThreadOnly) {
  CheckGuard<CWorkflowBypassGuard>(&CLoginInfo::WorkflowBypass, &CLoginInfo::WorkflowBypassFlag);
  // The mirror of the test before: the field-check guard is active while a new login info's
  // workflow state is read.
  CFieldCheckBypassGuard other;
  EXPECT_FALSE(MakeLoginInfo()->WorkflowBypass()) << "the field-check guard does not raise the workflow state";
}

}  // namespace
