// The settings object over the logged-in link and the loopback server: the name check, what a read
// asks the server and when it asks nothing, the change records of Post and Close, the user
// settings' flush, the merge of server replies, and the failures that must not lose changes.
#include "connection/common_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/settings_cache.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "plain_list_double.h"
#include "settings_test_support.h"
#include "support/com_text.h"
#include "support/debug_output_capture.h"
#include "support/error_text.h"
#include "support/logged_in_server_link.h"

namespace {

// A text argument of its whole length, NULs included.
_variant_t WholeText(const std::u16string& text) {
  _variant_t value;
  value.vt = VT_BSTR;
  // The length is passed on, so SysAllocStringLen also copies the characters after an embedded
  // NUL. The returned variant owns the string and frees it when destroyed.
  value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return value;
}

using kxtest::Bstr;
using kxtest::FieldItems;
using kxtest::OutBstr;
using settings_test::CategoryRecord;
using settings_test::Entry;
using settings_test::SentRecords;

constexpr HRESULT kServerFailure = static_cast<HRESULT>(0x80040DEAu);

// Couples one scripted server with one cache that the objects of a test share. Answers are queued
// before the call that uses them, and a step that must not reach the server gets none, so call
// counts and recorded requests show when an object asked.
class SettingsTest : public kxtest::LoggedInServerLinkTest {
 protected:
  // Seeds the shared cache as a server reply would fill it.
  void Seed(const std::string& reply) { CKxCommonSettings::GetCategories(*cache_, settings_test::Utf16(reply)); }
  // Reads and Post of this object send Private as N; the records sent at Close leave the field
  // out.
  CComPtr<ISettings2> Shared() { return settings_test::MakeSettings(ServerLink(), u"", cache_); }
  // Requests of this object carry Private as Y. Its changed values stay in the cache at Close
  // until PutCategories sends them.
  CComPtr<ISettings2> User() { return settings_test::MakeSettings(ServerLink(), u"alice", cache_); }
  void AnswerGet(const std::string& reply) { Server().Enqueue("GetCommonSetting", kxtest::TextAnswer(reply)); }
  void AnswerPost() { Server().Enqueue("PostCommonSetting", kxtest::TextAnswer("")); }
  void FailPost() { Server().Enqueue("PostCommonSetting", {.packets = {kxtest::ErrorAnswer(kServerFailure, "busy")}}); }
  void AnswerDelete() { Server().Enqueue("DeleteCommonSetting", kxtest::EmptyAnswer()); }
  size_t Calls(const std::string& function) { return Server().CallCount(function); }
  size_t SettingsCalls() { return Calls("GetCommonSetting") + Calls("PostCommonSetting") + Calls("DeleteCommonSetting"); }

  // Expects success even for an absent value, which comes back as S_OK with a null string and so
  // as kNull. Tests of failing reads call get_Value directly.
  static std::u16string Read(ISettings2* settings, const char16_t* name) {
    OutBstr value;
    EXPECT_EQ(settings->get_Value(Bstr(name), &value), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    return value.Text(kxtest::kNull);
  }
  static std::vector<std::u16string> Names(ISettings2* settings) {
    CComPtr<IList> list;
    EXPECT_EQ(settings->get_EnumItems(&list), S_OK);
    std::vector<std::u16string> names;
    // EXPECT_EQ records a failure without leaving the function, so a null list has to be caught
    // here before it is walked.
    if (!list) return names;
    for (const _variant_t& item : connection_test::ListItems(list.get())) names.push_back(kxtest::BstrText(item));
    return names;
  }
  // Whether the category the cache holds under the name is marked complete; false when absent.
  bool CachedComplete(const CBstr& name) {
    // The map matches names without regard to letter case, so a category opened as Nowhere is
    // found as NOWHERE.
    auto found = cache_->Categories().find(name);
    return found != cache_->Categories().end() && found->second->complete_;
  }

  // Each test starts with its own empty cache. Objects given this pointer hold a reference of
  // their own, so a test may replace the member while they live.
  RefPtr<CSettingsCache> cache_ = CSettingsCache::Make();
  connection_test::FakePlainLists lists_;
};

// IsAcceptedName both judges the name and rewrites it: on acceptance the argument holds the
// trimmed form, which the second check reads back. Trimming comes before the length rule, so
// eighty characters with two spaces on either side, 84 in all, pass.
TEST(SettingsNameCheckTest, TrimsThenAcceptsOrRefusesByTheRules) {
  const std::u16string eighty(80, u'n');
  struct Case {
    std::u16string name;
    bool starAllowed;
    bool accepted;
    std::u16string used;  // the name after the check, when accepted
  } cases[] = {
      {u"Key", false, true, u"Key"},
      {u" \t Key \r\n", false, true, u"Key"},
      {u"a b.c", false, true, u"a b.c"},
      {u"", false, true, u""},
      {eighty, false, true, eighty},
      {u"  " + eighty + u"  ", false, true, eighty},  // the trimmed length counts
      {eighty + u"n", false, false, u""},
      {u".", false, false, u""},
      {u" .. ", false, false, u""},
      {u"*", true, true, u"*"},
      {u"*", false, false, u""},
      {u"a*", true, false, u""},
  };
  for (const Case& c : cases) {
    CBstr name(c.name.c_str(), static_cast<int>(c.name.size()));
    EXPECT_EQ(CKxCommonSettings::IsAcceptedName(name, c.starAllowed), c.accepted) << KxToUtf8(c.name);
    if (c.accepted) {
      EXPECT_EQ(settings_test::Utf8(name), KxToUtf8(c.used));
    }
  }
  // The star is allowed in this loop, yet a*b is still refused: a star counts only as the whole
  // name. Each character sits between two letters, so trimming cannot decide the result.
  for (const char16_t refused : std::u16string(u"/\\?*=<>|:\"")) {
    CBstr name((std::u16string(u"a") + refused + u"b").c_str());
    EXPECT_FALSE(CKxCommonSettings::IsAcceptedName(name, true)) << KxToUtf8(std::u16string(1, refused));
  }
}

TEST_F(SettingsTest, EveryOperationRefusesABadNameWithItsMessageAndSendsNothing) {
  CComPtr<ISettings2> settings = Shared();
  ASSERT_EQ(settings->Open(Bstr(u"Tools")), S_OK);
  const Bstr bad(u"a:b");
  OutBstr value;
  // Starts as true so that the later check for false proves the refused get_IsSystem still wrote
  // its result.
  VARIANT_BOOL system = VARIANT_TRUE;
  // The operations run while this array is initialised, from top to bottom, since a braced list is
  // evaluated in order. The loop below only compares the stored results.
  struct Case {
    const char* operation;
    HRESULT result;
    const WCHAR* message;
  } cases[] = {
      {"Open", settings->Open(bad), SettingsMessages::kOpen},
      {"Refresh", settings->Refresh(bad), SettingsMessages::kOpen},
      {"Value get", settings->get_Value(bad, &value), SettingsMessages::kRead},
      {"IsSystem", settings->get_IsSystem(bad, &system), SettingsMessages::kRead},
      {"Value put", settings->put_Value(bad, Bstr(u"v")), SettingsMessages::kWrite},
      {"DeleteValue", settings->DeleteValue(bad), SettingsMessages::kDelete},
      {"DeleteCategory", settings->DeleteCategory(bad), SettingsMessages::kDelete},
  };
  // The results were taken in order; the thread keeps only the last error, so check each again.
  for (const Case& c : cases) EXPECT_EQ(c.result, E_INVALIDARG) << c.operation;
  EXPECT_EQ(settings->put_Value(bad, Bstr(u"v")), E_INVALIDARG);
  EXPECT_EQ(kxtest::TakeErrorDescription(), SettingsMessages::kWrite);
  EXPECT_EQ(settings->get_Value(bad, &value), E_INVALIDARG);
  EXPECT_EQ(kxtest::TakeErrorDescription(), SettingsMessages::kRead);
  EXPECT_EQ(settings->DeleteValue(bad), E_INVALIDARG);
  EXPECT_EQ(kxtest::TakeErrorDescription(), SettingsMessages::kDelete);
  EXPECT_EQ(settings->Open(bad), E_INVALIDARG);
  EXPECT_EQ(kxtest::TakeErrorDescription(), SettingsMessages::kOpen);
  // The message ends with the list of refused characters: ten of them plus the full stop give the
  // 11 characters cut off here.
  EXPECT_EQ(std::u16string(SettingsMessages::kOpen).substr(std::u16string(SettingsMessages::kOpen).size() - 11),
            u"/\\?*=<>|:\".");
  EXPECT_EQ(value.Text(kxtest::kNull), kxtest::kNull);
  EXPECT_EQ(system, VARIANT_FALSE);
  EXPECT_EQ(SettingsCalls(), 0u);
  EXPECT_TRUE(Names(settings.get()).empty());
}

// A NUL inside a name or value cannot travel in the server's record: refused with E_INVALIDARG
// when put, early or late bound, and nothing of it is posted.
TEST_F(SettingsTest, ANulInsideANameOrValueIsRefusedOnEveryRoadAndNeverPosted) {
  CComPtr<ISettings2> settings = Shared();
  ASSERT_EQ(settings->Open(Bstr(u"Tools")), S_OK);
  // The explicit length keeps the whole literal: four characters, the NUL and three more make 8.
  // Without it the string would end at kept.
  const std::u16string withNul(u"kept\0cut", 8);
  const struct {
    const char* road;
    std::u16string name, value;
    bool lateBound;
  } cases[] = {
      {"a value, early bound", u"Key", withNul, false},
      {"a name, early bound", withNul, u"v", false},
      {"a value, late bound", u"Key", withNul, true},
      {"a name, late bound", withNul, u"v", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    HRESULT hr = S_OK;
    std::u16string description;
    if (c.lateBound) {
      // A late-bound call reports failure by throwing _com_error, so code and description are
      // taken from the exception; the early-bound road returns the code and leaves the description
      // with the thread.
      try {
        KxDispatchCall(settings, u"Value", DISPATCH_PROPERTYPUT, {WholeText(c.name), WholeText(c.value)});
      } catch (const _com_error& error) {
        hr = error.Error();
        const _bstr_t text = error.Description();
        if (static_cast<const WCHAR*>(text)) description = static_cast<const WCHAR*>(text);
      }
    } else {
      hr = settings->put_Value(Bstr(c.name), Bstr(c.value));
      description = kxtest::TakeErrorDescription();
    }
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_NE(description.find(u"NUL character"), std::u16string::npos) << KxToUtf8(description);
  }
  EXPECT_TRUE(Names(settings.get()).empty());
  // With every put refused nothing is marked as changed, so Post succeeds without a call and needs
  // no queued answer.
  ASSERT_EQ(settings->Post(), S_OK);
  EXPECT_EQ(Calls("PostCommonSetting"), 0u);
}

TEST_F(SettingsTest, PutAcceptsEightyCharactersRefusesEightyOneAndUsesTrimmedNames) {
  CComPtr<ISettings2> settings = Shared();
  ASSERT_EQ(settings->Open(Bstr(u"Tools")), S_OK);
  const std::u16string eighty(80, u'k');
  EXPECT_EQ(settings->put_Value(Bstr(eighty), Bstr(u"1")), S_OK);
  EXPECT_EQ(settings->put_Value(Bstr(eighty + u"k"), Bstr(u"2")), E_INVALIDARG);
  EXPECT_EQ(kxtest::TakeErrorDescription(), SettingsMessages::kWrite);
  EXPECT_EQ(settings->put_Value(Bstr(u"  Spaced \t"), Bstr(u"3")), S_OK);
  EXPECT_EQ(Read(settings.get(), u"Spaced"), u"3");
  EXPECT_EQ(Names(settings.get()), (std::vector<std::u16string>{eighty, u"Spaced"}));
  AnswerPost();
  ASSERT_EQ(settings->Post(), S_OK);
  const std::vector<FieldItems> sent = SentRecords(Server(), "PostCommonSetting");
  ASSERT_EQ(sent.size(), 2u);
  // Records go out in name order with letter case ignored, so the k name comes first and Spaced
  // second; by plain character codes the capital S would lead.
  EXPECT_EQ(sent[1], (FieldItems{{"Category", "Tools"}, {"Name", "Spaced"}, {"Attr", "2"}, {"Value", "3"},
                                 {"Private", "N"}}));
}

// A star read loads the category and is no lookup: it returns null itself, but afterwards a name
// the category lacks is answered with null from the cache.
TEST_F(SettingsTest, AStarReadCompletesTheCategorySoMissingNamesAskNothingMore) {
  Seed(CategoryRecord("Tools", {{"Listed", std::nullopt}}));  // listed without value: not complete
  CComPtr<ISettings2> settings = Shared();
  ASSERT_EQ(settings->Open(Bstr(u"tools")), S_OK);
  AnswerGet(CategoryRecord("Tools", {{"Listed", "L"}, {"Other", "O", "Y"}}));
  EXPECT_EQ(Read(settings.get(), u"*"), kxtest::kNull);
  ASSERT_EQ(Calls("GetCommonSetting"), 1u);
  // The request repeats the category as the caller spelled it at Open, tools and not the cached
  // Tools, and asks for everything with *.* in the Value field.
  EXPECT_EQ(SentRecords(Server(), "GetCommonSetting")[0],
            (FieldItems{{"Category", "tools"}, {"Private", "N"}, {"Value", "*.*"}}));
  EXPECT_EQ(Read(settings.get(), u"Missing"), kxtest::kNull);
  EXPECT_EQ(Read(settings.get(), u"other"), u"O");
  VARIANT_BOOL system = VARIANT_FALSE;
  EXPECT_EQ(settings->get_IsSystem(Bstr(u"Other"), &system), S_OK);
  EXPECT_EQ(system, VARIANT_TRUE);
  EXPECT_EQ(Read(settings.get(), u"Listed"), u"L");
  EXPECT_EQ(Calls("GetCommonSetting"), 1u) << "the category is complete and every value is loaded";
}

TEST_F(SettingsTest, AValueListedWithoutItsTextIsAskedForOnceByName) {
  Seed(CategoryRecord("Paths", {{"Root", std::nullopt, "y"}, {"Known", "K"}}));
  CComPtr<ISettings2> settings = User();
  ASSERT_EQ(settings->Open(Bstr(u"Paths")), S_OK);
  EXPECT_EQ(Read(settings.get(), u"Known"), u"K");
  EXPECT_EQ(Calls("GetCommonSetting"), 0u);
  // One answer serves both reads of Root: the first stores the text in the cached entry, the
  // second finds it there. The request carries the reader's spelling, ROOT.
  AnswerGet(CategoryRecord("Paths", {{"Root", "C:\\r"}}));
  EXPECT_EQ(Read(settings.get(), u"ROOT"), u"C:\\r");
  EXPECT_EQ(Read(settings.get(), u"Root"), u"C:\\r");
  ASSERT_EQ(Calls("GetCommonSetting"), 1u);
  EXPECT_EQ(SentRecords(Server(), "GetCommonSetting")[0],
            (FieldItems{{"Category", "Paths"}, {"Private", "Y"}, {"Value", "ROOT"}}));
  VARIANT_BOOL system = VARIANT_FALSE;
  // Asked after the reply by name, so the system mark from the listing has to survive that reply.
  EXPECT_EQ(settings->get_IsSystem(Bstr(u"Root"), &system), S_OK);
  EXPECT_EQ(system, VARIANT_TRUE) << "the listing's IS_SYSTEM \"y\" counts";
}

// Open enters the unknown name into the cache as a complete category, which is why neither a plain
// nor a star read asks the server. The A of Tools must not show through.
TEST_F(SettingsTest, AnUnknownCategoryOpensEmptyAndCompleteWithoutARequest) {
  Seed(CategoryRecord("Tools", {{"A", "1"}}));
  CComPtr<ISettings2> settings = Shared();
  ASSERT_EQ(settings->Open(Bstr(u"Nowhere")), S_OK);
  EXPECT_EQ(Read(settings.get(), u"A"), kxtest::kNull);
  EXPECT_EQ(Read(settings.get(), u"*"), kxtest::kNull);
  VARIANT_BOOL system = VARIANT_TRUE;
  EXPECT_EQ(settings->get_IsSystem(Bstr(u"A"), &system), S_OK);
  EXPECT_EQ(system, VARIANT_FALSE);
  EXPECT_EQ(SettingsCalls(), 0u);
  EXPECT_TRUE(CachedComplete(u"NOWHERE"));
}

// The Attr field tells the kinds of change apart: 2 for a name the category did not have, 3 for a
// changed value, 1 for a deletion. An unchanged entry such as B sends no record.
TEST_F(SettingsTest, PostSendsOneRecordPerChangedEntryInNameOrder) {
  Seed(CategoryRecord("Mail", {{"A", "1"}, {"B", "Two"}, {"C", "3"}}));
  CComPtr<ISettings2> settings = Shared();
  ASSERT_EQ(settings->Open(Bstr(u"Mail")), S_OK);
  EXPECT_EQ(settings->put_Value(Bstr(u"a"), Bstr(u"1x")), S_OK);
  EXPECT_EQ(settings->put_Value(Bstr(u"B"), Bstr(u"TWO")), S_OK);  // letter case only: no change
  EXPECT_EQ(settings->put_Value(Bstr(u"D"), Bstr(u"4")), S_OK);
  EXPECT_EQ(settings->DeleteValue(Bstr(u"C")), S_OK);
  // Deleting an unknown name returns S_FALSE but is still remembered: Post sends it as a deletion
  // with an empty Value, although it never appears among the names.
  EXPECT_EQ(settings->DeleteValue(Bstr(u"Missing")), S_FALSE);
  EXPECT_EQ(Names(settings.get()), (std::vector<std::u16string>{u"A", u"B", u"D"}));
  EXPECT_EQ(Read(settings.get(), u"B"), u"Two");
  AnswerPost();
  ASSERT_EQ(settings->Post(), S_OK);
  ASSERT_EQ(Calls("PostCommonSetting"), 1u);
  // The order follows the names, not the calls: C was deleted after D was put, yet its record
  // comes first. A deletion sent by Post still carries the old value, here 3.
  EXPECT_EQ(SentRecords(Server(), "PostCommonSetting"),
            (std::vector<FieldItems>{
                {{"Category", "Mail"}, {"Name", "A"}, {"Attr", "3"}, {"Value", "1x"}, {"Private", "N"}},
                {{"Category", "Mail"}, {"Name", "C"}, {"Attr", "1"}, {"Value", "3"}, {"Private", "N"}},
                {{"Category", "Mail"}, {"Name", "D"}, {"Attr", "2"}, {"Value", "4"}, {"Private", "N"}},
                {{"Category", "Mail"}, {"Name", "Missing"}, {"Attr", "1"}, {"Value", ""}, {"Private", "N"}},
            }));
  EXPECT_EQ(Names(settings.get()), (std::vector<std::u16string>{u"A", u"B", u"D"}));
  ASSERT_EQ(settings->Post(), S_OK);
  EXPECT_EQ(Calls("PostCommonSetting"), 1u) << "everything was sent";
}

// The put itself succeeds, but values are compared without letter case and the entry stays
// unchanged, so neither Post nor the separate sending at Close finds work.
TEST_F(SettingsTest, ALetterCaseChangeAloneIsNeverPosted) {
  Seed(CategoryRecord("Mail", {{"B", "Two"}}));
  CComPtr<ISettings2> settings = Shared();
  ASSERT_EQ(settings->Open(Bstr(u"Mail")), S_OK);
  EXPECT_EQ(settings->put_Value(Bstr(u"B"), Bstr(u"tWO")), S_OK);
  EXPECT_EQ(settings->Post(), S_OK);
  EXPECT_EQ(settings->Close(), S_OK);
  EXPECT_EQ(Calls("PostCommonSetting"), 0u);
}

// For shared settings Close builds its records differently from Post: no Private field, and no
// Value for a deletion. Where Post would send C with its old value 3, Close sends just category,
// name and Attr.
TEST_F(SettingsTest, CloseOfSharedSettingsSendsWithoutPrivateAndAMarkedPostSendsAnEmptyRequest) {
  Seed(CategoryRecord("Mail", {{"A", "1"}, {"C", "3"}}));
  CComPtr<ISettings2> settings = Shared();
  ASSERT_EQ(settings->Open(Bstr(u"Mail")), S_OK);
  EXPECT_EQ(settings->put_Value(Bstr(u"A"), Bstr(u"2")), S_OK);
  EXPECT_EQ(settings->DeleteValue(Bstr(u"C")), S_OK);
  AnswerPost();
  ASSERT_EQ(settings->Close(), S_OK);
  EXPECT_EQ(SentRecords(Server(), "PostCommonSetting"),
            (std::vector<FieldItems>{{{"Category", "Mail"}, {"Name", "A"}, {"Attr", "3"}, {"Value", "2"}},
                                     {{"Category", "Mail"}, {"Name", "C"}, {"Attr", "1"}}}));
  EXPECT_EQ(Names(settings.get()), (std::vector<std::u16string>{u"A"}));
  // The category's change mark outlives Close: Post sends one call with nothing in it.
  AnswerPost();
  ASSERT_EQ(settings->Post(), S_OK);
  const std::vector<kxtest::ServerCall> posts = Server().CallsOf("PostCommonSetting");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(settings_test::RequestOf(posts[1]), "");
}

// User settings are saved in two steps: Close leaves the changes in the shared cache without a
// call, and PutCategories later sends them and then clears the cache.
TEST_F(SettingsTest, UserChangesWaitForTheFlushWhichSendsThemAsPrivateAndEmptiesTheCache) {
  Seed(CategoryRecord("ClearCase", {{"View", "C:\\v"}}));
  CComPtr<ISettings2> settings = User();
  ASSERT_EQ(settings->Open(Bstr(u"ClearCase")), S_OK);
  EXPECT_EQ(settings->put_Value(Bstr(u"View"), Bstr(u"D:\\w")), S_OK);
  ASSERT_EQ(settings->Close(), S_OK);
  EXPECT_EQ(SettingsCalls(), 0u);
  AnswerPost();
  kx::test::DebugOutputCapture output;
  ASSERT_EQ(CKxCommonSettings::PutCategories(*cache_, ServerLink()), S_OK);
  EXPECT_TRUE(output.Saw(u"PutCategories"));
  EXPECT_EQ(SentRecords(Server(), "PostCommonSetting"),
            (std::vector<FieldItems>{
                {{"Category", "ClearCase"}, {"Name", "View"}, {"Attr", "3"}, {"Value", "D:\\w"}, {"Private", "Y"}}}));
  EXPECT_TRUE(cache_->IsEmpty());
}

TEST_F(SettingsTest, AFlushWithoutAnyMarkedCategorySendsNothingAndKeepsTheCache) {
  Seed(CategoryRecord("ClearCase", {{"View", "C:\\v"}}));
  ASSERT_EQ(CKxCommonSettings::PutCategories(*cache_, ServerLink()), S_OK);
  EXPECT_EQ(SettingsCalls(), 0u);
  EXPECT_FALSE(cache_->IsEmpty());
}

TEST_F(SettingsTest, AFailedFlushIsReportedInTheObjectModelsFacility) {
  Seed(CategoryRecord("ClearCase", {{"View", "C:\\v"}}));
  CComPtr<ISettings2> settings = User();
  ASSERT_EQ(settings->Open(Bstr(u"ClearCase")), S_OK);
  // The deletion marks the category as changed; without a mark the flush would send nothing and
  // could not fail.
  ASSERT_EQ(settings->DeleteValue(Bstr(u"View")), S_OK);
  Server().Enqueue("PostCommonSetting", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x8007ABCDu), "full")}});
  const HRESULT hr = CKxCommonSettings::PutCategories(*cache_, ServerLink());
  EXPECT_TRUE(FAILED(hr));
  // The mask keeps the upper 16 bits, where an HRESULT holds its severity and facility. The
  // server's 0x8007ABCD would give 0x80070000 here, so the flush may not pass that code on as it
  // is.
  EXPECT_EQ(static_cast<uint32_t>(hr) & 0xFFFF0000u, 0x80040000u) << std::hex << static_cast<uint32_t>(hr);
  EXPECT_NE(kxtest::TakeErrorDescription(), u"<none>");
}

// Changes may be cleared only after the server accepted them. Three calls are made: a failing
// Post, a failing Close and a Post that succeeds.
TEST_F(SettingsTest, AFailedPostOrCloseKeepsEveryChangeForTheNextTry) {
  Seed(CategoryRecord("Mail", {{"A", "1"}, {"C", "3"}}));
  CComPtr<ISettings2> settings = Shared();
  ASSERT_EQ(settings->Open(Bstr(u"Mail")), S_OK);
  EXPECT_EQ(settings->put_Value(Bstr(u"A"), Bstr(u"2")), S_OK);
  EXPECT_EQ(settings->DeleteValue(Bstr(u"C")), S_OK);
  FailPost();
  EXPECT_EQ(settings->Post(), kServerFailure);
  FailPost();
  EXPECT_EQ(settings->Close(), kServerFailure);
  AnswerPost();
  ASSERT_EQ(settings->Post(), S_OK);
  const std::vector<FieldItems> first = SentRecords(Server(), "PostCommonSetting", 0);
  EXPECT_EQ(first.size(), 2u);
  // Index 2 is the third call. Index 1 came from Close, whose records have another form, so it is
  // not compared.
  EXPECT_EQ(SentRecords(Server(), "PostCommonSetting", 2), first) << "the retry sends the same changes";
}

// Refresh merges the server's reply into the category: unchanged entries become due for another
// read, while an entry the client changed keeps both its value and its change mark and is still
// posted.
TEST_F(SettingsTest, RefreshRereadsUnchangedEntriesAndKeepsTheClientsChanges) {
  Seed(CategoryRecord("X", {{"A", "1"}, {"B", "2"}}));
  CComPtr<ISettings2> settings = Shared();
  ASSERT_EQ(settings->Open(Bstr(u"X")), S_OK);
  ASSERT_EQ(settings->put_Value(Bstr(u"B"), Bstr(u"mine")), S_OK);
  AnswerGet(CategoryRecord("X", {{"A", "1new"}, {"B", "server"}, {"N", "new"}}));
  ASSERT_EQ(settings->Refresh(Bstr(u"X")), S_OK);
  // A refresh names the category but sends no Value field, unlike the star read and the read by
  // name.
  EXPECT_EQ(SentRecords(Server(), "GetCommonSetting")[0], (FieldItems{{"Category", "X"}, {"Private", "N"}}));
  // A second answer is needed although the refresh reply already held 1new: the read of A asks
  // again and gets 1newer. B asks nothing, which makes two calls in all.
  AnswerGet(CategoryRecord("X", {{"A", "1newer"}}));
  EXPECT_EQ(Read(settings.get(), u"A"), u"1newer") << "an unchanged entry is read again";
  EXPECT_EQ(Read(settings.get(), u"B"), u"mine");
  EXPECT_EQ(Calls("GetCommonSetting"), 2u);
  AnswerPost();
  ASSERT_EQ(settings->Post(), S_OK);
  EXPECT_EQ(SentRecords(Server(), "PostCommonSetting"),
            (std::vector<FieldItems>{
                {{"Category", "X"}, {"Name", "B"}, {"Attr", "3"}, {"Value", "mine"}, {"Private", "N"}}}));
}

// A category that is not open is deleted at the server and dropped from the cache at once; the
// open one is only marked, and its request goes out at Close.
TEST_F(SettingsTest, DeletingTheOpenCategoryWaitsForCloseAnotherGoesAtOnce) {
  Seed(CategoryRecord("Old", {{"A", "1"}}) + CategoryRecord("Open", {{"B", "2"}}));
  CComPtr<ISettings2> settings = User();
  ASSERT_EQ(settings->Open(Bstr(u"Open")), S_OK);
  AnswerDelete();
  // The name is trimmed and matched without letter case, so this removes the cached Old, while the
  // request carries the caller's spelling.
  ASSERT_EQ(settings->DeleteCategory(Bstr(u" old ")), S_OK);
  EXPECT_EQ(SentRecords(Server(), "DeleteCommonSetting", 0),
            (std::vector<FieldItems>{{{"Category", "old"}, {"Private", "Y"}}}));
  EXPECT_EQ(cache_->Categories().count(u"Old"), 0u);

  ASSERT_EQ(settings->DeleteCategory(Bstr(u"OPEN")), S_OK);
  EXPECT_EQ(Calls("DeleteCommonSetting"), 1u) << "the open category goes at Close";
  AnswerDelete();
  ASSERT_EQ(settings->Close(), S_OK);
  // The deferred request uses the name given to Open, not the OPEN passed to DeleteCategory.
  EXPECT_EQ(SentRecords(Server(), "DeleteCommonSetting", 1),
            (std::vector<FieldItems>{{{"Category", "Open"}, {"Private", "Y"}}}));
  EXPECT_TRUE(cache_->IsEmpty());
  EXPECT_EQ(Read(settings.get(), u"B"), kxtest::kNull) << "the deleted category holds nothing";
  // Releasing the object closes its category as well, so the explicit Close has to clear the
  // pending deletion or it would be sent twice.
  settings.Release();
  EXPECT_EQ(Calls("DeleteCommonSetting"), 2u) << "releasing the object deletes nothing again";
  EXPECT_EQ(Calls("GetCommonSetting"), 0u);
}

TEST_F(SettingsTest, ReleasingTheObjectClosesItsCategory) {
  Seed(CategoryRecord("Mail", {{"A", "1"}}));
  CComPtr<ISettings2> settings = Shared();
  ASSERT_EQ(settings->Open(Bstr(u"Mail")), S_OK);
  ASSERT_EQ(settings->put_Value(Bstr(u"A"), Bstr(u"9")), S_OK);
  // Queued before the release because the release itself makes the call. The record has the form
  // Close uses, without Private.
  AnswerPost();
  settings.Release();
  EXPECT_EQ(SentRecords(Server(), "PostCommonSetting"),
            (std::vector<FieldItems>{{{"Category", "Mail"}, {"Name", "A"}, {"Attr", "3"}, {"Value", "9"}}}));
}

TEST_F(SettingsTest, AnObjectKeepsItsCacheAliveAfterItsOwnerLetGo) {
  Seed(CategoryRecord("Mail", {{"A", "1"}}));
  CComPtr<ISettings2> settings = Shared();
  cache_ = CSettingsCache::Make();  // the connection's reference is gone
  ASSERT_EQ(settings->Open(Bstr(u"Mail")), S_OK);
  // The value comes from the first cache, which only the object still holds. The new, empty cache
  // would give null.
  EXPECT_EQ(Read(settings.get(), u"A"), u"1");
  EXPECT_EQ(SettingsCalls(), 0u);
}

// Without a cache passed in, the object fills one of its own with a request at each Open, and
// reads are then answered from it.
TEST_F(SettingsTest, AnObjectWithItsOwnCacheLoadsEveryCategoryAtOpen) {
  CComPtr<ISettings2> settings = settings_test::MakeSettings(ServerLink(), u"", RefPtr<CSettingsCache>());
  AnswerGet(CategoryRecord("TestTypes", {{"Manual", "M"}}) + CategoryRecord("Other", {{"X", "x"}}));
  ASSERT_EQ(settings->Open(Bstr(u"TestTypes")), S_OK);
  EXPECT_EQ(SentRecords(Server(), "GetCommonSetting")[0], (FieldItems{{"Category", ""}, {"Private", "N"}}));
  EXPECT_EQ(Read(settings.get(), u"Manual"), u"M");
  EXPECT_EQ(Read(settings.get(), u"X"), kxtest::kNull) << "another category's entry";
  AnswerGet("");
  ASSERT_EQ(settings->Open(Bstr(u"Unknown")), S_OK);
  EXPECT_EQ(Read(settings.get(), u"Manual"), kxtest::kNull);
  EXPECT_EQ(Calls("GetCommonSetting"), 2u) << "one load per Open, no read asks";
  EXPECT_TRUE(cache_->IsEmpty()) << "the connection's cache is not touched";
}

// User settings over a shared cache wait for the flush; with a cache of their own, Close sends the
// changes itself. The records carry Private Y, the field that Close of shared settings leaves out.
TEST_F(SettingsTest, AUserObjectWithItsOwnCacheSendsItsChangesAsPrivateAtClose) {
  CComPtr<ISettings2> settings = settings_test::MakeSettings(ServerLink(), u"alice", RefPtr<CSettingsCache>());
  AnswerGet(CategoryRecord("Prefs", {{"Theme", "dark"}}));
  ASSERT_EQ(settings->Open(Bstr(u"Prefs")), S_OK);
  EXPECT_EQ(SentRecords(Server(), "GetCommonSetting")[0], (FieldItems{{"Category", ""}, {"Private", "Y"}}));
  ASSERT_EQ(settings->put_Value(Bstr(u"Theme"), Bstr(u"light")), S_OK);
  AnswerPost();
  ASSERT_EQ(settings->Close(), S_OK);
  EXPECT_EQ(SentRecords(Server(), "PostCommonSetting"),
            (std::vector<FieldItems>{
                {{"Category", "Prefs"}, {"Name", "Theme"}, {"Attr", "3"}, {"Value", "light"}, {"Private", "Y"}}}));
}

TEST_F(SettingsTest, AFailedReadFailsWithTheServersErrorAndNullOut) {
  // Listed without its text, the entry forces the read to ask the server, and that request is the
  // one that fails.
  Seed(CategoryRecord("Tools", {{"Listed", std::nullopt}}));
  CComPtr<ISettings2> settings = Shared();
  ASSERT_EQ(settings->Open(Bstr(u"Tools")), S_OK);
  Server().Enqueue("GetCommonSetting", {.packets = {kxtest::ErrorAnswer(kServerFailure, "down")}});
  OutBstr value;
  EXPECT_EQ(settings->get_Value(Bstr(u"Listed"), &value), kServerFailure);
  EXPECT_EQ(value.Text(kxtest::kNull), kxtest::kNull);
  EXPECT_EQ(settings->get_Value(Bstr(u"Listed"), nullptr), E_POINTER);
  EXPECT_EQ(settings->get_IsSystem(Bstr(u"Listed"), nullptr), E_POINTER);
  EXPECT_EQ(settings->get_EnumItems(nullptr), E_POINTER);
}

// Late binding matches member names without letter case, so open reaches Open, and a property put
// takes the setting's name before the new value.
TEST_F(SettingsTest, AnswersItsInterfacesByNameAndKeepsErrorInformationForBoth) {
  Seed(CategoryRecord("Mail", {{"A", "1", "Y"}}));
  CComPtr<ISettings2> settings = Shared();
  CComPtr<IDispatch> object = settings.try_as<IDispatch>();
  ASSERT_TRUE(object && settings.try_as<ISettings>());
  KxDispatchCall(object, u"open", DISPATCH_METHOD, {_variant_t(u"Mail")});
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(object, u"Value", DISPATCH_PROPERTYGET, {_variant_t(u"A")})), u"1");
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(object, u"IsSystem", DISPATCH_PROPERTYGET, {_variant_t(u"a")})),
            u"true");
  KxDispatchCall(object, u"Value", DISPATCH_PROPERTYPUT, {_variant_t(u"B"), _variant_t(u"2")});
  EXPECT_EQ(Read(settings.get(), u"B"), u"2");
  try {
    KxDispatchCall(object, u"Value", DISPATCH_PROPERTYPUT, {_variant_t(u"a|b"), _variant_t(u"2")});
    // Reached only if the call did not throw; without it a missing exception would let the test
    // pass.
    ADD_FAILURE() << "a refused name was accepted";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_INVALIDARG);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(error.Description())), SettingsMessages::kWrite);
  }
  CComPtr<ISupportErrorInfo> support = settings.try_as<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  // Both settings interfaces promise error information; IDispatch itself does not, hence S_FALSE.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISettings), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISettings2), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  AnswerPost();  // the release closes the category
}

// ---- the reply readers, without server ----

TEST(SettingsRepliesTest, GetCategoriesStoresEachCategoryOnceAndMarksTheCompleteOnes) {
  RefPtr<CSettingsCache> cache = CSettingsCache::Make();
  kx::test::DebugOutputCapture output;
  CKxCommonSettings::GetCategories(
      *cache, settings_test::Utf16(CategoryRecord("Full", {{"A", "1", "Y"}, {"B", "2", std::nullopt}}) +
                                   CategoryRecord("Partial", {{"C", std::nullopt}})));
  EXPECT_TRUE(output.Saw(u"GetCategories"));
  CKxCommonSettings::GetCategories(*cache, settings_test::Utf16(CategoryRecord("FULL", {{"Z", "z"}})));
  ASSERT_EQ(cache->Categories().size(), 2u);
  const CCategory& full = *cache->Categories().at(u"full");
  EXPECT_TRUE(full.complete_);
  EXPECT_EQ(full.values_.count(u"Z"), 0u) << "the first category of a name stays";
  EXPECT_EQ(settings_test::Utf8(full.values_.at(u"a").value_), "1");
  EXPECT_EQ(settings_test::Utf8(full.values_.at(u"A").isSystem_), "Y");
  EXPECT_EQ(settings_test::Utf8(full.values_.at(u"B").isSystem_), "N");
  const CCategory& partial = *cache->Categories().at(u"Partial");
  EXPECT_FALSE(partial.complete_);
  EXPECT_FALSE(partial.values_.at(u"C").hasValue_);
  // Loading leaves no change marks, so a flush right after it would find nothing to send.
  for (const CCategory* category : {&full, &partial}) EXPECT_EQ(category->flags_, 0);
}

TEST(SettingsRepliesTest, FillFromReplyUpdatesOnlyUnchangedEntries) {
  CCategory category(u"X");
  // The third argument is the change state: 0 lets the reply replace the entry, while 3, the
  // number Post sends as Attr for a changed value, protects it.
  category.values_[u"Same"] = CSettingsValue(u"Same", u"old", 0, u"Y", true);
  category.values_[u"Mine"] = CSettingsValue(u"Mine", u"client", 3, u"N", true);
  const std::string reply = CategoryRecord(
      "X", {{"Same", "new", std::nullopt}, {"Mine", "server", "Y"}, {"Fresh", "f"}, {"Bare", std::nullopt}});
  // The reply's four entries take three paths: Same is overwritten, Mine is left alone, Fresh and
  // Bare are added.
  EXPECT_FALSE(CKxCommonSettings::FillFromReply(settings_test::Utf16(reply), category)) << "Bare has no value";
  EXPECT_EQ(settings_test::Utf8(category.values_.at(u"Same").value_), "new");
  EXPECT_EQ(settings_test::Utf8(category.values_.at(u"Same").isSystem_), "N") << "no IS_SYSTEM reads as N";
  EXPECT_EQ(settings_test::Utf8(category.values_.at(u"Mine").value_), "client");
  EXPECT_EQ(category.values_.at(u"Mine").state_, 3);
  EXPECT_EQ(settings_test::Utf8(category.values_.at(u"Fresh").value_), "f");
  EXPECT_EQ(category.values_.at(u"Fresh").state_, 0);
  EXPECT_FALSE(category.values_.at(u"Bare").hasValue_);
  // The result judges the reply, not the category: Bare still lacks its value, yet a reply whose
  // only entry has one returns true.
  EXPECT_TRUE(CKxCommonSettings::FillFromReply(settings_test::Utf16(CategoryRecord("X", {{"Fresh", "g"}})), category));
  EXPECT_TRUE(CKxCommonSettings::FillFromReply(CBstr(), category)) << "a text without record changes nothing";
  EXPECT_EQ(category.values_.size(), 4u);
}

}  // namespace
