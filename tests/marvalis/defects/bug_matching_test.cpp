// The release and cycle fields of a defect: objects stored as their ids, each release field kept
// matched with its cycle field (cycle 5 belongs to release 2, cycle 6 to release 3), and a failed
// matching that puts the set field back.
#include <gtest/gtest.h>

#include <string>

#include "bug_fixture.h"
#include "support/error_text.h"

namespace {

using bugtest::BugTest;
using kxtest::FieldItems;

// Fields are set through the public put_Field, and the outcome is then read from the data object
// underneath, where both the stored text and the modified mark are visible.
class BugMatchingTest : public BugTest {
 protected:
  void SetUp() override {
    BugTest::SetUp();
    if (HasFatalFailure()) return;
    // Has to follow the base SetUp, which clears the plan.
    bugtest::g_plan.releaseOfCycle = {{5, 2}, {6, 3}};
  }
  // Defect 12 with its release and cycle fields as given.
  CComPtr<IBug2> Stored(const FieldItems& fields) {
    FieldItems all = {{"BG_SUMMARY", "old"}, {"BG_BUG_VER_STAMP", "7"}};
    // The fields under test are added to a summary and a version stamp, so each test names only
    // the release and cycle values it needs.
    all.insert(all.end(), fields.begin(), fields.end());
    const kxtest::WireAnswer answer = Records({{12, all}});
    Server().SetCallHandler("GetBugValue", [answer](const kxtest::ServerCall&) { return answer; });
    // Handlers answer any number of calls, so a test may set a field several times without
    // scripting each fetch or lock.
    Server().SetCallHandler("ObjectLock", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(LockAnswer(12)); });
    return Defect(12);
  }
  // The stored text of a field and whether it is modified.
  std::u16string StoredText(IUnknown* bug, const char16_t* field) {
    CBstr text;
    // Reads the text held in the data object and so avoids get_Field, where the tree fields could
    // come back as objects.
    Data(bug).Fields().CurrentValue(CBstr(field), text);
    return text.GetString();
  }
  bool Modified(IUnknown* bug, const char16_t* field) { return Data(bug).Fields().IsModified(CBstr(field)); }
};

TEST_F(BugMatchingTest, AReleaseFieldKeepsItsCycleOnlyWhenTheCycleIsItsOwn) {
  const struct {
    const char* name;
    _variant_t release;
    const char16_t* cycleAfter;
  } cases[] = {
      {"another release empties the cycle", _variant_t(LONG{3}), u""},
      {"the cycle's own release keeps it", _variant_t(LONG{2}), u"5"},
      {"the release as text", _variant_t(u"3"), u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Defect 12 is used again in every pass. Both the cached objects and the cached data are
    // dropped, or a pass could start from the values the previous one had set.
    if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    project_->RemoveCachedData(CBstr(u"BUG"), CBstr(), 0);
    CComPtr<IBug2> bug = Stored({{"BG_DETECTED_IN_REL", "2"}, {"BG_DETECTED_IN_RCYC", "5"}});
    ASSERT_TRUE(bug);
    ASSERT_EQ(bug->put_Field(CComBSTR(u"BG_DETECTED_IN_REL"), c.release), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(StoredText(bug, u"BG_DETECTED_IN_RCYC"), c.cycleAfter);
  }
}

TEST_F(BugMatchingTest, ACycleFieldSetsTheReleaseOfTheCycle) {
  CComPtr<IBug2> bug = Stored({{"BG_TARGET_REL", "2"}, {"BG_TARGET_RCYC", ""}});
  ASSERT_TRUE(bug);
  // The plan gives release 3 for cycle 6, so the stored release 2 has to be replaced although only
  // the cycle was set.
  ASSERT_EQ(bug->put_Field(CComBSTR(u"BG_TARGET_RCYC"), _variant_t(LONG{6})), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(StoredText(bug, u"BG_TARGET_REL"), u"3");
  EXPECT_EQ(StoredText(bug, u"BG_TARGET_RCYC"), u"6");
}

TEST_F(BugMatchingTest, AnEmptyCycleChangesNothingElse) {
  // An empty variant and an empty text both clear the cycle, and neither leads to a release lookup
  // that changes the partner.
  for (const _variant_t& empty : {_variant_t(), _variant_t(u"")}) {
    if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    project_->RemoveCachedData(CBstr(u"BUG"), CBstr(), 0);
    CComPtr<IBug2> bug = Stored({{"BG_TARGET_REL", "2"}, {"BG_TARGET_RCYC", "5"}});
    ASSERT_TRUE(bug);
    ASSERT_EQ(bug->put_Field(CComBSTR(u"BG_TARGET_RCYC"), empty), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(StoredText(bug, u"BG_TARGET_REL"), u"2");
    // Not even a rewrite of the same value is allowed, since that could mark the release as
    // modified.
    EXPECT_FALSE(Modified(bug, u"BG_TARGET_REL"));
  }
}

TEST_F(BugMatchingTest, AFailedMatchingPutsTheSetFieldBack) {
  // A cycle of a type that names no cycle, and a cycle without the cycle factory.
  CComPtr<IBug2> bug = Stored({{"BG_TARGET_REL", "2"}, {"BG_TARGET_RCYC", "5"}});
  ASSERT_TRUE(bug);
  // The plan does know cycle 6, but a double is not accepted as a cycle id, so the failure comes
  // from the type and not from the number.
  EXPECT_EQ(bug->put_Field(CComBSTR(u"BG_TARGET_RCYC"), _variant_t(6.0)), E_FAIL);
  EXPECT_EQ(StoredText(bug, u"BG_TARGET_RCYC"), u"5");
  EXPECT_FALSE(Modified(bug, u"BG_TARGET_RCYC")) << "the failed set is not posted";

  // With the getter removed there is no way to find the release of cycle 6. This time the value
  // itself is a usable text, so the failure arises in the lookup.
  seams_.Install(&Global::SetCycleFactoryGetter, nullptr);
  EXPECT_EQ(bug->put_Field(CComBSTR(u"BG_TARGET_RCYC"), _variant_t(u"6")), E_POINTER);
  EXPECT_EQ(StoredText(bug, u"BG_TARGET_RCYC"), u"5");
  EXPECT_FALSE(Modified(bug, u"BG_TARGET_RCYC"));
  EXPECT_EQ(StoredText(bug, u"BG_TARGET_REL"), u"2") << "the partner is untouched";
}

TEST_F(BugMatchingTest, AFailedMatchingKeepsAnEarlierChangeOfTheField) {
  CComPtr<IBug2> bug = Stored({{"BG_TARGET_REL", "3"}, {"BG_TARGET_RCYC", "5"}});
  ASSERT_TRUE(bug);
  ASSERT_EQ(bug->put_Field(CComBSTR(u"BG_TARGET_RCYC"), _variant_t(LONG{6})), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  // The first set moved the cycle from 5 to 6 and marked it modified. The failed one must go back
  // to that 6, not to the 5 the server sent, and must leave the mark in place.
  EXPECT_EQ(bug->put_Field(CComBSTR(u"BG_TARGET_RCYC"), _variant_t(7.0)), E_FAIL);
  EXPECT_EQ(StoredText(bug, u"BG_TARGET_RCYC"), u"6");
  EXPECT_TRUE(Modified(bug, u"BG_TARGET_RCYC")) << "the change before the failed set stays";
}

TEST_F(BugMatchingTest, AReleaseObjectIsStoredAsItsId) {
  // Both fields start empty, so there is no cycle to match and only the conversion of the object
  // is tested.
  CComPtr<IBug2> bug = Stored({{"BG_TARGET_REL", ""}, {"BG_TARGET_RCYC", ""}});
  ASSERT_TRUE(bug);
  CComPtr<bugtest::TreeItem> release = bugtest::MakeTreeItem(3);
  VARIANT object;
  object.vt = VT_DISPATCH;
  // The plain VARIANT holds no reference of its own; release keeps the object alive during the
  // call.
  object.pdispVal = static_cast<IBaseField*>(release.p);
  ASSERT_EQ(bug->put_Field(CComBSTR(u"BG_TARGET_REL"), object), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(StoredText(bug, u"BG_TARGET_REL"), u"3");
}

}  // namespace
