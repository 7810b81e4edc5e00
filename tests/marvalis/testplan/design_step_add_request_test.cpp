// The request of a design step created at once from AddItem's item data: the values an array
// gives or leaves out, and the item data refused before anything is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/codepage.h"
#include "runtime/records/cfrec.h"
#include "support/error_text.h"
#include "test_plan_fixture.h"
#include "testplan/design_step_add_request.h"

namespace {

// The request's items as "NAME=value" joined by ";".
std::u16string DescribeAddRequest(const CBstr& request) {
  CFRec record(request);
  if (record.ReadRecord() <= 0) return u"<none>";
  std::u16string out;
  for (int position = 0; position < record.GetNumberOfAttributes(); ++position) {
    if (!out.empty()) out += u";";
    out += std::u16string(record.GetAttributeName(position)) + u"=" + record.GetValuePos(position);
  }
  return out;
}

// The expected link goes through CFRec as well, so the four-value case compares whole record text
// without spelling out how a nested record is written.
std::u16string LinkRecord(const char16_t* id) {
  CFRec linked;
  linked.AddItem(u"DS_LINK_TEST", id);
  return std::u16string(linked.GetRecordString().GetString());
}

// An array gives name, description, order and linked test in that order, while the request writes
// NAME, ORDER, NEW_VALUES, DESC. So {open, d, 7, 12} ends as ORDER=7, a link record for 12, then
// DESC=d. A value left out falls back to ORDER=-4 or the placeholder description, and without a
// fourth value there is no NEW_VALUES item at all.
TEST(DesignStepAddRequestTest, TheItemDataGivesTheValuesAndTheRestAreDefaults) {
  _variant_t name(u"open");
  _variant_t byReference;
  byReference.vt = VT_BYREF | VT_VARIANT;
  // The variant only points at name and does not own it, so name has to outlive the copies held in
  // the case table.
  byReference.pvarVal = &name;
  struct Case {
    const char* label;
    _variant_t data;
    std::u16string request;
  } cases[] = {
      {"a name", _variant_t(u"open"), u"TESTID=5;NAME=open;ORDER=-4;DESC=Add description here..."},
      {"a reference to a name", byReference, u"TESTID=5;NAME=open;ORDER=-4;DESC=Add description here..."},
      {"one value", plantest::Array({_variant_t(u"open")}),
       u"TESTID=5;NAME=open;ORDER=-4;DESC=Add description here..."},
      {"three values", plantest::Array({_variant_t(u"open"), _variant_t(u"d"), _variant_t(7)}),
       u"TESTID=5;NAME=open;ORDER=7;DESC=d"},
      {"four values", plantest::Array({_variant_t(u"open"), _variant_t(u"d"), _variant_t(7), _variant_t(12)}),
       u"TESTID=5;NAME=open;ORDER=7;NEW_VALUES=" + LinkRecord(u"12") + u";DESC=d"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    CBstr request;
    ASSERT_EQ(design_step_add::BuildRequest(5, c.data, GUID_NULL, request), S_OK);
    EXPECT_EQ(DescribeAddRequest(request), c.request);
  }
}

// A wrong count has its own code, 0x800405DD, and both ends are covered: none and five. A blank
// name, or a single value that is not text, gives E_INVALIDARG.
TEST(DesignStepAddRequestTest, ACountOutsideOneToFourABlankNameOrAnotherFormIsRefused) {
  struct Case {
    const char* label;
    _variant_t data;
    HRESULT expected;
  } cases[] = {
      {"five values",
       plantest::Array({_variant_t(u"a"), _variant_t(u"b"), _variant_t(1), _variant_t(2), _variant_t(u"e")}),
       static_cast<HRESULT>(0x800405DD)},
      {"no value", plantest::Array({}), static_cast<HRESULT>(0x800405DD)},
      {"an empty name", plantest::Array({_variant_t(u""), _variant_t(u"d")}), E_INVALIDARG},
      {"a name of spaces", _variant_t(u"   "), E_INVALIDARG},
      {"a number", _variant_t(3), E_INVALIDARG},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The output starts with a known text, so a refusal that cleared or half filled it would show.
    CBstr request(u"untouched");
    EXPECT_EQ(design_step_add::BuildRequest(5, c.data, GUID_NULL, request), c.expected);
    // The message is checked only for the wrong count; the E_INVALIDARG cases are held to their
    // code alone.
    if (c.expected == static_cast<HRESULT>(0x800405DD)) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"Wrong number of array elements.");
    }
    EXPECT_EQ(std::u16string(request.GetString()), u"untouched") << "nothing is built";
  }
}

}  // namespace
