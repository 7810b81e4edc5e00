// The status of one test of a running test set: what a fill keeps, what it refuses, the getters'
// null outs and the late-bound names.
#include <gtest/gtest.h>

#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/com/object.h"
#include "kx/dispatch/dispatch_call.h"
#include "runtime/small_records/test_exec_status.h"
#include "support/com_text.h"

namespace {

// A plain copy of the five properties, so that a case can state its whole expected outcome in one
// initializer.
struct Values {
  LONG testId;
  std::u16string message, status, tstestId;
  LONG testInstance;
};

// Reads through the public getters only, and requires each of them to succeed even on an object
// whose fill was refused.
Values Read(CTestExecStatus& object) {
  Values v{};
  EXPECT_EQ(object.get_TestId(&v.testId), S_OK);
  CComBSTR message, status;
  EXPECT_EQ(object.get_Message(&message), S_OK);
  EXPECT_EQ(object.get_Status(&status), S_OK);
  v.message = kxtest::Text(message);
  v.status = kxtest::Text(status);
  // This getter returns its text inside a VARIANT. The type is checked before bstrVal is read,
  // because the union would hold something else under another type, and VariantClear then frees
  // the string.
  VARIANT tstest;
  VariantInit(&tstest);
  EXPECT_EQ(object.get_TSTestId(&tstest), S_OK);
  EXPECT_EQ(tstest.vt, VT_BSTR);
  if (tstest.vt == VT_BSTR) v.tstestId = kxtest::Text(tstest.bstrVal);
  VariantClear(&tstest);
  EXPECT_EQ(object.get_TestInstance(&v.testInstance), S_OK);
  return v;
}

TEST(TestExecStatusTest, AFillKeepsTheRecordOnlyWhenBothIdTextsAreGiven) {
  // An expected -1 means the fill was accepted but the text was no usable 32-bit number, as with
  // abc or 99999999999. An expected 0 with empty texts means the whole fill was refused. The
  // instance id is kept as text, so it is never turned into a number.
  const struct {
    const char* name;
    const WCHAR *testId, *message, *status, *tstestId, *testInstance;
    Values expected;
  } cases[] = {
      {"a test id that is no number", u"abc", u"m", u"Passed", u"12", u"1", {-1, u"m", u"Passed", u"12", 1}},
      {"numbers on both sides", u"7", u"running", u"Running", u"40", u"3", {7, u"running", u"Running", u"40", 3}},
      {"an instance number that is no number", u"7", u"", u"", u"40", u"x", {7, u"", u"", u"40", -1}},
      {"a number past 32 bits", u"99999999999", u"m", u"s", u"40", u"2", {-1, u"m", u"s", u"40", 2}},
      {"no instance id text", u"7", u"m", u"Passed", u"", u"1", {0, u"", u"", u"", 0}},
      {"no test id text", u"", u"m", u"Passed", u"12", u"1", {0, u"", u"", u"", 0}},
      {"null id texts", nullptr, u"m", u"Passed", nullptr, u"1", {0, u"", u"", u"", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<CTestExecStatus> object;
    // Each row gets a new object, so a refused fill shows the initial values and not those of the
    // row before.
    ASSERT_EQ(KxCreate<CTestExecStatus>(&object), S_OK);
    object->Fill(c.testId, c.message, c.status, c.tstestId, c.testInstance);
    const Values v = Read(*object);
    EXPECT_EQ(v.testId, c.expected.testId);
    EXPECT_EQ(v.message, c.expected.message);
    EXPECT_EQ(v.status, c.expected.status);
    EXPECT_EQ(v.tstestId, c.expected.tstestId);
    EXPECT_EQ(v.testInstance, c.expected.testInstance);
  }
}

TEST(TestExecStatusTest, ARefusedFillLeavesAnEarlierOneAsItWas) {
  CComPtr<CTestExecStatus> object;
  ASSERT_EQ(KxCreate<CTestExecStatus>(&object), S_OK);
  object->Fill(u"5", u"first", u"Passed", u"9", u"2");
  // The empty instance id refuses the whole fill. The test id 6, the message, the status and the
  // instance number 3 are all valid, yet none of them may replace the earlier values.
  object->Fill(u"6", u"second", u"Failed", u"", u"3");
  const Values v = Read(*object);
  EXPECT_EQ(v.testId, 5);
  EXPECT_EQ(v.message, u"first");
  EXPECT_EQ(v.status, u"Passed");
  EXPECT_EQ(v.tstestId, u"9");
  EXPECT_EQ(v.testInstance, 2);
}

// The object has never been filled, so the null check must not depend on there being a record.
TEST(TestExecStatusTest, EveryGetterRefusesANullOut) {
  CComPtr<CTestExecStatus> object;
  ASSERT_EQ(KxCreate<CTestExecStatus>(&object), S_OK);
  EXPECT_EQ(object->get_TestId(nullptr), E_POINTER);
  EXPECT_EQ(object->get_Message(nullptr), E_POINTER);
  EXPECT_EQ(object->get_Status(nullptr), E_POINTER);
  EXPECT_EQ(object->get_TSTestId(nullptr), E_POINTER);
  EXPECT_EQ(object->get_TestInstance(nullptr), E_POINTER);
}

TEST(TestExecStatusTest, ItsMembersAreReachedByNameWithTheirIds) {
  CComPtr<CTestExecStatus> made;
  ASSERT_EQ(KxCreate<CTestExecStatus>(&made), S_OK);
  made->Fill(u"3", u"m", u"Passed", u"12", u"1");
  CComPtr<IDispatch> object;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&object)), S_OK);
  // Late-bound callers may look an id up once and keep it, so these numbers have to stay fixed
  // along with the names.
  const struct {
    const char16_t* name;
    DISPID id;
  } members[] = {{u"TestId", 1}, {u"Message", 2}, {u"Status", 3}, {u"TSTestId", 4}, {u"TestInstance", 5}};
  for (const auto& m : members) {
    // GetIDsOfNames takes pointers to non-const text although it only reads the names, hence the
    // cast.
    LPOLESTR name = const_cast<LPOLESTR>(m.name);
    // Zero is none of the expected ids, so a lookup that reported success without writing an id
    // would still fail.
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, m.id);
  }
  // Goes through name lookup and Invoke together. The two reads cover both kinds of result: text
  // that must arrive as a BSTR, and a number that converts to LONG.
  const _variant_t tstest = KxDispatchCall(object, u"TSTestId", DISPATCH_PROPERTYGET);
  EXPECT_EQ(tstest.vt, VT_BSTR);
  EXPECT_EQ(kxtest::VariantText(tstest), u"12");
  EXPECT_EQ(static_cast<LONG>(KxDispatchCall(object, u"TestId", DISPATCH_PROPERTYGET)), 3);
}

}  // namespace
