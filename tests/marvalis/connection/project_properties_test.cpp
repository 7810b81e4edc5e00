// The project properties over a DATACONST record: count, value by name or position, name by
// position, existence, the "OUT Of RANGE" error, and the same members reached by late binding.
#include <gtest/gtest.h>

#include "connection/project_properties.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "kx/codepage.h"
#include "kx/dispatch/dispatch_call.h"
#include "marvalis/runtime/errors/published_error.h"
#include "record_texts.h"
#include "support/com_text.h"

namespace {

using connection_test::RecordsText;

// Each test gets a fresh object, built by SetUp from a text of two records and held through
// properties_. The first record has three items, so the valid positions are 0 to 2 and the
// expected count is 3; the tests below count on these exact names, values and order.
class ProjectPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CComPtr<IDispatch> object;
    // The item of the second record must show up neither in the count nor in a lookup by name; the
    // tests use it to prove that reading ends with the first record.
    ASSERT_EQ(Global::CreateProjectProperties(
                  RecordsText({{{u"Mail_Server", u"mx"}, {u"DISABLE_COMMAND_INTERFACE", u"QA,Dev"}, {u"Empty", u""}},
                               {{u"Second", u"record is not read"}}}),
                  &object),
              S_OK);
    // The factory hands out a plain IDispatch, so the typed interface is asked for separately.
    // QueryInterface adds its own reference, which keeps the object alive once the local pointer
    // goes at the end of SetUp.
    ASSERT_EQ(object->QueryInterface(IID_IProjectProperties, reinterpret_cast<void**>(&properties_)), S_OK);
    // An error left over from an earlier test would otherwise be taken for one that this test's
    // calls published.
    kx_test::ClearPublishedError();
  }

  // Checks the HRESULT without ending the test and returns the text that came back. Passing kNull
  // lets a caller tell a value that was not set, as after a failure, from a parameter whose value
  // is empty text.
  std::u16string ValueOf(const _variant_t& key, HRESULT expected = S_OK) {
    kxtest::OutBstr value;
    EXPECT_EQ(properties_->get_ParamValue(key, &value), expected);
    return value.Text(kxtest::kNull);
  }

  CComPtr<IProjectProperties> properties_;
};

TEST_F(ProjectPropertiesTest, ValuesByNameIgnoreLetterCase) {
  // Starting at -1 makes a getter that reports success without writing the count fail the next
  // check.
  LONG count = -1;
  ASSERT_EQ(properties_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(ValueOf(_variant_t(u"mail_server")), u"mx");
  EXPECT_EQ(ValueOf(_variant_t(u"DISABLE_command_INTERFACE")), u"QA,Dev");
  EXPECT_EQ(ValueOf(_variant_t(u"Empty")), u"");
  EXPECT_EQ(ValueOf(_variant_t(u"Second")), u"") << "only the first record is the project's";
  // An unknown name is no error: it answers S_OK and empty text, just like "Empty", which exists
  // with an empty value. The two can be told apart through get_IsParam.
  EXPECT_EQ(ValueOf(_variant_t(u"unknown")), u"");

  // A name passed by reference, as scripts do.
  kxtest::Bstr name(u"MAIL_SERVER");
  // A by-reference VARIANT carries the address of a BSTR variable, so a named variable has to
  // exist for as long as the call runs. The string still belongs to name, and byRef has nothing to
  // free.
  BSTR held = name;
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_BSTR | VT_BYREF;
  byRef.pbstrVal = &held;
  kxtest::OutBstr value;
  EXPECT_EQ(properties_->get_ParamValue(byRef, &value), S_OK);
  EXPECT_EQ(value.Text(), u"mx");
}

TEST_F(ProjectPropertiesTest, ValuesAndNamesByPosition) {
  // A numeric key picks by position whatever its numeric type: a long 0, a short 1 and a double
  // 2.0 reach the first, second and third item.
  EXPECT_EQ(ValueOf(_variant_t(0L)), u"mx");
  EXPECT_EQ(ValueOf(_variant_t(static_cast<short>(1))), u"QA,Dev");
  EXPECT_EQ(ValueOf(_variant_t(2.0)), u"");
  const char16_t* names[] = {u"Mail_Server", u"DISABLE_COMMAND_INTERFACE", u"Empty"};
  for (LONG i = 0; i < 3; ++i) {
    kxtest::OutBstr name;
    EXPECT_EQ(properties_->get_ParamName(i, &name), S_OK);
    // Lookup ignores letter case, but the name comes back spelled as the record has it.
    EXPECT_EQ(name.Text(), names[i]);
  }
}

TEST_F(ProjectPropertiesTest, PositionsOutsideTheRecordAreOutOfRange) {
  // With three items, 3 is the first position past the end and -1 the first before the start.
  for (LONG index : {3L, -1L, 1000L}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(ValueOf(_variant_t(index), E_INVALIDARG), kxtest::kNull);
    // Read before get_ParamName runs, so that this description belongs to get_ParamValue alone.
    auto error = kx_test::TakePublishedError();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.description, u"OUT Of RANGE");

    kxtest::OutBstr name;
    EXPECT_EQ(properties_->get_ParamName(index, &name), E_INVALIDARG);
    EXPECT_TRUE(name.IsNull());
    error = kx_test::TakePublishedError();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.description, u"OUT Of RANGE");
  }
  // A key that is neither a name nor a number fails as its conversion does, and says why.
  EXPECT_EQ(ValueOf(_variant_t(CComPtr<IDispatch>(properties_).p), DISP_E_TYPEMISMATCH), kxtest::kNull);
  const auto error = kx_test::TakePublishedError();
  ASSERT_TRUE(error.present);
  EXPECT_EQ(error.description, u"The key is neither a parameter name nor a position.");
}

TEST_F(ProjectPropertiesTest, IsParamIgnoresLetterCase) {
  struct Case {
    const char16_t* name;
    VARIANT_BOOL exists;
  };
  // "Second" exists in the second record alone, and an empty name matches nothing. Both answer
  // S_OK with VARIANT_FALSE, not an error.
  for (const Case& c : {Case{u"mail_server", VARIANT_TRUE}, Case{u"EMPTY", VARIANT_TRUE},
                        Case{u"Second", VARIANT_FALSE}, Case{u"", VARIANT_FALSE}}) {
    // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a result that was not written
    // cannot pass for either.
    VARIANT_BOOL exists = 1;
    EXPECT_EQ(properties_->get_IsParam(kxtest::Bstr(c.name), &exists), S_OK);
    EXPECT_EQ(exists, c.exists) << KxToUtf8(c.name);
  }
}

TEST_F(ProjectPropertiesTest, NullOutParametersAndAnEmptyRecord) {
  EXPECT_EQ(properties_->get_Count(nullptr), E_POINTER);
  // Position 0 is valid here, so E_POINTER can come only from the missing out pointer.
  EXPECT_EQ(properties_->get_ParamValue(_variant_t(0L), nullptr), E_POINTER);
  EXPECT_EQ(properties_->get_ParamName(0, nullptr), E_POINTER);
  EXPECT_EQ(properties_->get_IsParam(nullptr, nullptr), E_POINTER);

  CComPtr<IDispatch> empty;
  // A text without any record still gives a working object; it has no parameters, which makes even
  // position 0 out of range below.
  ASSERT_EQ(Global::CreateProjectProperties(CBstr(), &empty), S_OK);
  CComPtr<IProjectProperties> none;
  ASSERT_EQ(empty->QueryInterface(IID_IProjectProperties, reinterpret_cast<void**>(&none)), S_OK);
  LONG count = -1;
  EXPECT_EQ(none->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  kxtest::OutBstr value;
  EXPECT_EQ(none->get_ParamValue(_variant_t(0L), &value), E_INVALIDARG);
  EXPECT_EQ(Global::CreateProjectProperties(CBstr(), nullptr), E_POINTER);
}

TEST_F(ProjectPropertiesTest, LateBoundByName) {
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(properties_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // The lower-case "count" shows that member names, too, are matched without regard to letter case
  // when called late bound.
  EXPECT_EQ(static_cast<LONG>(KxDispatchCall(dispatch, u"count", DISPATCH_PROPERTYGET)), 3);
  EXPECT_EQ(kxtest::BstrText(KxDispatchCall(dispatch, u"ParamValue", DISPATCH_PROPERTYGET, {_variant_t(u"MAIL_server")})),
            u"mx");
  EXPECT_EQ(kxtest::BstrText(KxDispatchCall(dispatch, u"ParamName", DISPATCH_PROPERTYGET, {_variant_t(1L)})),
            u"DISABLE_COMMAND_INTERFACE");
  EXPECT_EQ(static_cast<bool>(KxDispatchCall(dispatch, u"IsParam", DISPATCH_PROPERTYGET, {_variant_t(u"empty")})),
            true);
  // A failed late-bound call arrives as a _com_error. It has to carry the same HRESULT and
  // description that a direct call gives for position 3.
  try {
    KxDispatchCall(dispatch, u"ParamName", DISPATCH_PROPERTYGET, {_variant_t(3L)});
    FAIL() << "position 3 of 3 parameters is out of range";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_INVALIDARG);
    EXPECT_EQ(kxtest::Text(error.Description()), u"OUT Of RANGE");
  }
}

}  // namespace
