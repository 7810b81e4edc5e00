// The project map's two steps and the lookup by key: connections of one project share one project
// data, counted; the last one to leave shuts it down and erases it.
#include "project_data_fixture.h"

namespace pd_test {
namespace {

LONG CountOf(const ProjectDataRef& entry) {
  EnterCriticalSection(&ProjectMap_CS);
  const LONG count = entry->ConnectionCount();
  LeaveCriticalSection(&ProjectMap_CS);
  return count;
}

TEST_F(ProjectDataTest, KeysDifferingInCaseShareOneProjectDataCounted) {
  const LONG before = CProjectData::LiveCount();
  ProjectDataRef first = Enter(CBstr(u"srv@@Default@@Demo"));
  ProjectDataRef second = Enter(CBstr(u"SRV@@default@@DEMO"));
  ASSERT_FALSE(first.IsNull());
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(CountOf(first), 2);
  EXPECT_EQ(ProjectMap->size(), 1u);
  EXPECT_EQ(CProjectData::LiveCount(), before + 1);

  // A session refresh re-enters without counting again.
  ProjectDataRef third = Enter(CBstr(u"srv@@Default@@Demo"), true);
  EXPECT_EQ(third.Get(), first.Get());
  EXPECT_EQ(CountOf(first), 2);
}

TEST_F(ProjectDataTest, ReconnectingToAnAbsentKeyMakesTheEntry) {
  ProjectDataRef entry = Enter(kKey, true);
  ASSERT_FALSE(entry.IsNull());
  EXPECT_EQ(CountOf(entry), 1);
}

TEST_F(ProjectDataTest, TheLastLeaveShutsDownAndErases) {
  const LONG before = CProjectData::LiveCount();
  Enter(kKey);
  Enter(CBstr(u"SRV.CORP.EXAMPLE@@Default@@Demo"));
  {
    ProjectDataRef entry;
    ASSERT_EQ(CProjectData::FindByKey(kKey, entry), S_OK);
    // Something for the shutdown to act on: system fields and a customization root.
    CComPtr<IProjectSystemFields> fields;
    ASSERT_EQ(entry->SystemFields(link_, &fields), S_OK);
    CComPtr<IProjectCustomization> root;
    ASSERT_EQ(entry->GetCustomization(link_, &root), S_OK);
    auto* customization = static_cast<pd_doubles::CustomizationDouble*>(root.p);

    EXPECT_TRUE(Leave(kKey));
    EXPECT_EQ(CountOf(entry), 1);
    EXPECT_EQ(ProjectMap->size(), 1u);
    EXPECT_EQ(customization->closed, 0);

    EXPECT_TRUE(Leave(kKey));
    EXPECT_TRUE(ProjectMap->empty());
    EXPECT_EQ(customization->closed, 1);
    ProjectDataRef none;
    EXPECT_EQ(CProjectData::FindByKey(kKey, none), KX_HR(0x80041392u));
    // Our reference keeps the shut-down object; the system fields went with the shutdown but the
    // reference taken before stays usable.
    EXPECT_EQ(CProjectData::LiveCount(), before + 1);
    EXPECT_EQ(static_cast<pd_doubles::SystemFieldsDouble*>(fields.p)->Use(), pd_doubles::systemFieldsMade.load());
  }
  EXPECT_EQ(CProjectData::LiveCount(), before);
  EXPECT_FALSE(Leave(kKey));  // an absent key: nothing happens
}

TEST_F(ProjectDataTest, FindByKeyOfAnUnknownKeyIsAnInvalidPointer) {
  Enter(kKey);
  ProjectDataRef found;
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(CProjectData::FindByKey(CBstr(u"srv.corp.example@@Default@@Other"), found), KX_HR(0x80041392u));
  EXPECT_EQ(TakeErrorDescription(), u"Invalid project data pointer.");
  EXPECT_TRUE(found.IsNull());

  ASSERT_EQ(CProjectData::FindByKey(CBstr(u"SRV.CORP.EXAMPLE@@DEFAULT@@DEMO"), found), S_OK);
  EXPECT_FALSE(found.IsNull());
}

TEST_F(ProjectDataTest, ReferencesShareOneInterlockedHolder) {
  ProjectDataRef entry = Enter(kKey);
  ProjectDataRef found;
  ASSERT_EQ(CProjectData::FindByKey(kKey, found), S_OK);
  EXPECT_EQ(found.GetRef(), entry.GetRef());
  // The map's entry, the entry handed out and the one found.
  EXPECT_EQ(found.RefCount(), 3);
  {
    ProjectDataRef copy = found;
    EXPECT_EQ(found.RefCount(), 4);
  }
  EXPECT_EQ(found.RefCount(), 3);
}

TEST_F(ProjectDataTest, StepsWithoutAProjectMapFailCleanly) {
  Global::DestroyProjectMap();
  ProjectDataRef entry;
  EXPECT_EQ(Global::EnterProjectMap(kKey, CBstr(), false, &entry), E_UNEXPECTED);
  EXPECT_EQ(CProjectData::FindByKey(kKey, entry), KX_HR(0x80041392u));
  EXPECT_TRUE(entry.IsNull());
}

}  // namespace
}  // namespace pd_test
