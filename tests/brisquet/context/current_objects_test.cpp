// The current test, test set, run and connection handed out as new references, the version gates,
// the closed project, and the server's time.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "exports_fixture.h"
#include "kx/oledate.h"

namespace {

using kxtest::Dispatch;
using kxtest::FakeEntity;
using kxtest::FakeFactory;

// SetUp gives each factory one object under a key of its own: test 7, set 8, run 9. The project
// starts open, since a closed one makes KxAPI_CurrentTest answer 1 before it looks anything up.
class CurrentObjectsTest : public brisquet_test::ExportsTest {
 protected:
  void SetUp() override {
    brisquet_test::ExportsTest::SetUp();
    connection.state->projectConnected = true;
    Serve(u"TestSetFactory", sets.object);
    Serve(u"RunFactory", runs.object);
    tests.items[7] = Dispatch(test.object);
    sets.items[8] = Dispatch(set.object);
    runs.items[9] = Dispatch(run.object);
  }
  FakeFactory sets{journal, u"Sets"};
  FakeFactory runs{journal, u"Runs"};
  FakeEntity test{journal, u"Test", 7};
  FakeEntity set{journal, u"Set", 8};
  FakeEntity run{journal, u"Run", 9};
};

TEST_F(CurrentObjectsTest, EachExportHandsOutItsObjectAsANewReference) {
  struct {
    const char* name;
    std::function<int32_t(int32_t, VARIANT*)> call;
    int32_t key;
    kxtest::LateObject* object;
  } cases[] = {
      {"test", KxAPI_CurrentTest, 7, test.object},
      {"test set", KxAPI_CurrentTestSet, 8, set.object},
      {"run", KxAPI_CurrentRun, 9, run.object},
  };
  for (auto& one : cases) {
    SCOPED_TRACE(one.name);
    // Only the difference to this count matters: the variant adds one reference and VariantClear
    // gives it back. Without the added one, the clear would release a reference that belongs to
    // another holder.
    const ULONG before = one.object->References();
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(one.call(one.key, &out), 0);
    ASSERT_EQ(out.vt, VT_DISPATCH);
    EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(one.object));
    EXPECT_EQ(one.object->References(), before + 1);
    VariantClear(&out);
    EXPECT_EQ(one.object->References(), before);
    EXPECT_EQ(LastError(), "");
  }
}

// The text of the failing Item becomes the last error unchanged, and the output goes from VT_EMPTY
// to VT_NULL.
TEST_F(CurrentObjectsTest, AFailingItemAnswers2WithItsMessageAndANullVariant) {
  tests.object->Fail(u"Item", E_FAIL, u"Test 7 was deleted");
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(KxAPI_CurrentTest(7, &out), 2);
  EXPECT_EQ(out.vt, VT_NULL);
  EXPECT_EQ(LastError(), "Test 7 was deleted");
}

TEST_F(CurrentObjectsTest, AClosedProjectOrNoConnectionAnswers1) {
  connection.state->projectConnected = false;
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(KxAPI_CurrentTest(7, &out), 1);
  EXPECT_EQ(out.vt, VT_NULL);
  EXPECT_EQ(LastError(), "Connection is not available.");
  // No look-up is journaled: the closed project is noticed before the factory is asked.
  EXPECT_TRUE(journal->Matching("Tests.Item").empty());

  // An empty connection gives the same answer 1 as a closed project but no message of its own; the
  // earlier text is cleared.
  State().connection = _variant_t();
  State().lastError = u"earlier";
  EXPECT_EQ(KxAPI_CurrentTestSet(8, &out), 1);
  EXPECT_EQ(LastError(), "");
}

TEST_F(CurrentObjectsTest, TheRunNeedsMoreThan720AndTheOthers720) {
  // 720 itself is too low for the run, which answers 556, and high enough for the test.
  State().version = 720;
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(KxAPI_CurrentRun(9, &out), 556);
  EXPECT_EQ(out.vt, VT_NULL);
  EXPECT_EQ(LastError(), "KxAPI_CurrentRun is not supported");
  EXPECT_EQ(KxAPI_CurrentTest(7, &out), 0);
  VariantClear(&out);

  // Here the refusal is 2, the same number as for a failed read, so only the text tells the two
  // apart.
  State().version = 600;
  EXPECT_EQ(KxAPI_CurrentTestSet(8, &out), 2);
  EXPECT_EQ(LastError(), "KxAPI_CurrentTestSet is not supported");
  EXPECT_EQ(KxAPI_GetCurrentConnection(&out), 2);
  EXPECT_EQ(out.vt, VT_NULL);
  EXPECT_EQ(LastError(), "KxAPI_GetCurrentConnection is not supported");
}

TEST_F(CurrentObjectsTest, TheCurrentConnectionIsANewReference) {
  const ULONG before = connection.object->References();
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(KxAPI_GetCurrentConnection(&out), 0);
  ASSERT_EQ(out.vt, VT_DISPATCH);
  EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(connection.object));
  EXPECT_EQ(connection.object->References(), before + 1);
  VariantClear(&out);

  // The answer is 2 here, where KxAPI_CurrentTestSet answers 1 for the same state.
  State().connection = _variant_t();
  State().lastError = u"earlier";
  EXPECT_EQ(KxAPI_GetCurrentConnection(&out), 2);
  EXPECT_EQ(out.vt, VT_NULL);
  EXPECT_EQ(LastError(), "");
}

TEST_F(CurrentObjectsTest, TheServerTimeIsItsOleDateAndKeepsTheLastErrorText) {
  SYSTEMTIME noon{};
  noon.wYear = 2026;
  noon.wMonth = 12;
  noon.wDay = 18;
  noon.wHour = 12;
  noon.wMinute = 30;
  DOUBLE expected = 0;
  // Half past noon is 12.5/24 of a day, a fraction of about 0.5208. The comparison below is exact,
  // so the export must pass the double on without rounding it.
  ASSERT_TRUE(SystemTimeToVariantTime(&noon, &expected));
  _variant_t time;
  time.vt = VT_DATE;
  time.date = expected;
  connection.object->Value(u"ServerTime", time);

  // A successful read leaves this text as it is.
  State().lastError = u"kept";
  double answer = 0;
  EXPECT_EQ(KxAPI_GetServerTime(&answer), 0);
  EXPECT_EQ(answer, expected);
  EXPECT_EQ(LastError(), "kept");

  connection.object->Fail(u"ServerTime", E_FAIL, u"server gone");
  EXPECT_EQ(KxAPI_GetServerTime(&answer), 2);
  EXPECT_EQ(LastError(), "server gone");

  // ServerTime is still set to fail, yet the version's text comes back, so the version decides
  // before a failed read can.
  State().version = -1;
  EXPECT_EQ(KxAPI_GetServerTime(&answer), 2);
  EXPECT_EQ(LastError(), "KxAPI_GetServerTime is not supported");
}

}  // namespace
