// Module-wide constants: the item names, the relative-date keyword table in its order, the HTTP
// address rule, the BSTR lists, and the project registry's life.
#include <gtest/gtest.h>

#include <string>

#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "runtime/constants/module_values.h"
#include "runtime/constants/project_map.h"
#include "runtime/constants/text_constants.h"
#include "runtime/helpers/process_helper.h"
#include "support/com_text.h"
#include "support/string_text.h"

namespace {

TEST(TextConstants, ItemNames) {
  struct Case {
    const CString* constant;
    const char16_t* value;
  } cases[] = {
      {&g_DataRowsItem, u"DataRows"},   {&g_ValuesItem, u"Values"},           {&g_ResourceIdItem, u"ResourceID"},
      {&g_HeadersItem, u"Headers"},     {&g_ColumnNamesItem, u"ColumnNames"},
  };
  for (const Case& c : cases) EXPECT_EQ(kxtest::Text(*c.constant), c.value);
}

// The expected array takes its size from the constant, so a thirteenth keyword there would not
// compile against a smaller count. Position matters as much as spelling: the week and month groups
// start with the This form, while in the year group PreviousYear stands at index 9, before
// ThisYear at 10.
TEST(TextConstants, RelativeDateKeywordsInTheOrderTheFilterTriesThem) {
  const char16_t* expected[kRelativeDateKeywordCount] = {
      u"Today",     u"Yesterday",     u"Tomorrow",  u"ThisWeek",     u"PreviousWeek", u"NextWeek",
      u"ThisMonth", u"PreviousMonth", u"NextMonth", u"PreviousYear", u"ThisYear",     u"NextYear"};
  for (int i = 0; i < kRelativeDateKeywordCount; ++i) EXPECT_EQ(kxtest::Text(g_RelativeDateKeywords[i]), expected[i]) << i;
}

TEST(TextConstants, HttpAddressesWithEitherSchemeInAnyCase) {
  struct Case {
    const char16_t* text;
    bool http;
  } cases[] = {
      {u"http://server/qcbin", true},
      {u"https://server/qcbin", true},
      {u"HTTP://SERVER", true},
      {u"HtTpS://server", true},
      {u"http://", true},
      {u"https://", true},
      {u"http:/", false},       // shorter than the scheme
      {u"https:/x", false},
      {u"http", false},
      {u"", false},
      {u" http://server", false},
      {u"ftp://server", false},
      {u"httpx://server", false},
      {u"server:8080", false},
      {u"\\\\server\\share", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Global::IsHttpAddress(c.text), c.http) << KxToUtf8(c.text);
  // Null is a legal argument and answers false, the same as the empty text in the table.
  EXPECT_FALSE(Global::IsHttpAddress(nullptr));
  EXPECT_EQ(kxtest::Text(g_HttpPrefix), u"http://");
  EXPECT_EQ(kxtest::Text(g_HttpsPrefix), u"https://");
}

TEST(TextConstants, BstrListsAreAllocatedWithTheirLengths) {
  // The lists are BSTRs, allocated at run time and not compiled in, so the test stops here if they
  // did not load.
  ASSERT_TRUE(Global::TextConstantsLoaded());
  struct Case {
    BSTR constant;
    std::u16string value;
  } cases[] = {
      {g_DefaultRunMailFields, u"RN_RUN_NAME,RN_TEST_ID,RN_STATUS,RN_TESTER_NAME,RN_EXECUTION_DATE,RN_EXECUTION_TIME"},
      {g_DeletedAssetRelationLink, u"DELETED_ASSETS_INFO-ASSET_RELATION"},
      {g_AssetRelationDeletedLink, u"ASSET_RELATION-DELETED_ASSETS_INFO"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.constant, nullptr);
    EXPECT_EQ(kxtest::Text(c.constant), c.value);
  }
}

// These are module globals: the test holds only while nothing earlier in the same process has set
// them.
TEST(ModuleValues, EmptyUntilTheModuleEntrySetsThem) {
  EXPECT_TRUE(ModuleServerUrl().IsEmpty());
  EXPECT_TRUE(ModuleCacheFolder().IsEmpty());
  EXPECT_TRUE(ModuleFolder().IsEmpty());
  // The process helper (the performance monitor) has one slot, empty until a connection sets it.
  CComPtr<IUnknown> helper;
  // Attach takes the pointer over without AddRef, so whatever reference GetProcessHelper returned
  // would be released by the smart pointer.
  helper.Attach(Global::GetProcessHelper());
  EXPECT_FALSE(helper);
}

// A holder that records its release instead of owning a project (the project data is not made
// here); the registry only has to keep and release its references.
class RecordingRef : public RefPtr<CProjectData>::Ref {
 public:
  // The base gets a null object, so the only effect of the holder's end is the increment in the
  // destructor.
  explicit RecordingRef(int* released) : Ref(nullptr), released_(released) {}
  LONG RefCount() override { return count_; }
  // Runs when the last RefPtr sharing this holder lets go, so the counter tells how many holders
  // are gone, not how many copies were dropped.
  ~RecordingRef() override { ++*released_; }

 private:
  int* released_;
};

class ProjectMapTest : public testing::Test {
 protected:
  // ProjectMap is a global, and the first test expects to find it null, so a map must not be
  // carried over from one test to the next.
  void TearDown() override { Global::DestroyProjectMap(); }
};

TEST_F(ProjectMapTest, CreatedEmptyAndDestroyedWithItsEntries) {
  EXPECT_EQ(ProjectMap, nullptr);
  Global::CreateProjectMap();
  ASSERT_NE(ProjectMap, nullptr);
  EXPECT_TRUE(ProjectMap->empty());
  int released = 0;
  // The insertion is made under the registry's critical section, which is left again before the
  // map is created a second time or destroyed.
  EnterCriticalSection(&ProjectMap_CS);
  // The RefPtr here is a temporary. Once the statement ends, the map's copy is the only reference,
  // so released can reach 1 only through the destroy further down.
  ProjectMap->emplace(CBstr(u"srv@@Default@@Demo"), RefPtr<CProjectData>(new RecordingRef(&released)));
  LeaveCriticalSection(&ProjectMap_CS);
  // Creating again keeps what is there.
  ProjectDataMap* before = ProjectMap;
  // Both the pointer and the size are compared: a create that replaced the map would lose the
  // entry and its reference.
  Global::CreateProjectMap();
  EXPECT_EQ(ProjectMap, before);
  EXPECT_EQ(ProjectMap->size(), 1u);
  Global::DestroyProjectMap();
  EXPECT_EQ(ProjectMap, nullptr);
  EXPECT_EQ(released, 1);
  Global::DestroyProjectMap();  // a second destroy does nothing
  EXPECT_EQ(ProjectMap, nullptr);
}

TEST_F(ProjectMapTest, KeysCompareWithoutRegardToCase) {
  Global::CreateProjectMap();
  int released = 0;
  ProjectMap->emplace(CBstr(u"srv@@Default@@Demo"), RefPtr<CProjectData>(new RecordingRef(&released)));
  EXPECT_NE(ProjectMap->find(CBstr(u"SRV@@default@@DEMO")), ProjectMap->end());
  // The key differs from the stored one only in case, so emplace reports false. The first holder
  // stays in the map, which is why the counter reads 1 and not 2.
  EXPECT_FALSE(ProjectMap->emplace(CBstr(u"Srv@@Default@@demo"), RefPtr<CProjectData>(new RecordingRef(&released)))
                   .second);
  EXPECT_EQ(released, 1);  // the refused duplicate's reference is released at once
  EXPECT_EQ(ProjectMap->find(CBstr(u"srv@@Default@@Other")), ProjectMap->end());
}

}  // namespace
