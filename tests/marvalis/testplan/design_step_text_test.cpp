// The parameter texts of a design step: which names between markers a new description passes, and
// the record of parameter changes its post sends.
#include <gtest/gtest.h>

#include <string>

#include "framework/kx_base_field.h"
#include "kx/codepage.h"
#include "metadata/object_type_manager.h"
#include "runtime/records/cfrec.h"
#include "support/error_text.h"
#include "testplan/design_step_text.h"

namespace {

// A step's data object for its name check only: it never posts.
class CheckedStepData : public CKxBaseField {
 public:
  using CKxBaseField::CKxBaseField;
  // The base's post is overridden so that a post made by mistake fails and does not look like a
  // success.
  HRESULT _DoPost_(const CBstr&, CBstr&, const CRemApiLinkXPtr&, LONG) override { return E_NOTIMPL; }
};

// Compared character for character, so the space before the first line break and the doubled line
// break both count.
const char16_t kNameRefusal[] =
    u"A parameter name may not include the following characters: \\/<>~?`% \r\n\r\nIf you are formatting a "
    u"parameter name, make sure to apply the same formatting to the parameter name and to the <<< and >>> "
    u"characters surrounding the name at the same time.";

// The first record of a text as "NAME=value" items joined by ";", a sub-record in braces.
std::u16string DescribeStepRecord(const std::u16string& text) {
  // Only the first record is read, for the outer text and for each nested one.
  CFRec record(text.c_str());
  if (record.ReadRecord() <= 0) return u"<none>";
  std::u16string out;
  for (int position = 0; position < record.GetNumberOfAttributes(); ++position) {
    // A position without a value gives a null pointer, which must not reach the string's
    // constructor; it is shown as an empty value.
    const std::u16string value = record.GetValuePos(position) ? record.GetValuePos(position) : u"";
    if (!out.empty()) out += u";";
    out += record.GetAttributeName(position);
    // A nested record is described by the same function, so a DEL item holding NAME_0=5~a prints
    // as DEL{NAME_0=5~a}. The check for an empty value keeps an empty item in the "NAME=" form.
    out += CFRec::IsRecordText(value.c_str()) && !value.empty() ? u"{" + DescribeStepRecord(value) + u"}"
                                                                 : u"=" + value;
  }
  return out;
}

// The object types the step's data object is made of, made for each test.
class DesignStepTextTest : public ::testing::Test {
 protected:
  // The type a test looks up belongs to this manager, so it must exist before FindByTableName and
  // may go only after the test's step object is gone. TearDown runs after the test body, which
  // gives that order.
  void SetUp() override { Global::CreateObjectTypeManager(); }
  void TearDown() override { Global::DestroyObjectTypeManager(); }
};

// Names are checked only between a complete pair of markers: "<<<abc>>> <<<x/y" passes, because
// the slash stands after a marker that is not closed. The slash, the question mark inside an HTML
// name, the percent sign and "&lt;" are refused, while "&nbsp;" and a line break in a name are let
// through.
TEST_F(DesignStepTextTest, ParameterNamesBetweenMarkersMeetTheNameRules) {
  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(u"DESSTEPS");
  ASSERT_NE(type, nullptr);
  CheckedStepData step(type);
  // One character over the limit; the case with 250 characters and blanks around the markers shows
  // the longest name that passes.
  const std::u16string longName(251, u'n');
  struct Case {
    std::u16string text;
    HRESULT expected;
    const char16_t* description;
  } cases[] = {
      {u"<<<a/b>>>", static_cast<HRESULT>(0x800413EC), kNameRefusal},
      {u"<HTML>&lt;&lt;&lt;Text?x&gt;&gt;&gt;</HTML>", static_cast<HRESULT>(0x800413EC), kNameRefusal},
      {u"<html>x &LT;&lt;&lt;a&gt;&gt;&gt; &lt;&lt;&lt;b%&gt;&gt;&gt;", static_cast<HRESULT>(0x800413EC),
       kNameRefusal},
      {u"<<<ok>>> then <<<a&lt;b>>>", static_cast<HRESULT>(0x800413EC), kNameRefusal},
      {u"<<<" + longName + u">>>", static_cast<HRESULT>(0x800413EC), u"Parameter name is too long."},
      {u"<<<a&nbsp;b>>>", S_OK, nullptr},
      {u"<<<a\r\nb>>>", S_OK, nullptr},
      {u"<<<abc", S_OK, nullptr},
      {u"<<<abc>>> <<<x/y", S_OK, nullptr},
      {u"  <<<" + std::u16string(250, u'n') + u">>>  ", S_OK, nullptr},
      // In plain text the HTML markers are no markers, and in HTML the plain ones are none.
      {u"&lt;&lt;&lt;a/b&gt;&gt;&gt;", S_OK, nullptr},
      {u"<HTML><<<a/b>>></HTML>", S_OK, nullptr},
      {u"", S_OK, nullptr},
  };
  for (const Case& c : cases) {
    // The trace is cut to 40 characters so that the long names do not flood the output.
    SCOPED_TRACE(KxToUtf8(c.text.substr(0, 40)));
    EXPECT_EQ(design_step_text::CheckParameterNames(step, c.text), c.expected);
    // The error text is taken only where a refusal is expected, which also keeps it from reaching
    // the next case.
    if (c.description) { EXPECT_EQ(kxtest::TakeErrorDescription(), c.description); }
  }
}

// Description and expected result count as one pair of texts, so a name that moves from one to the
// other is no change, nor is one that differs only in case. Names carry the first argument as a
// prefix, as in 5~a. IS_PARAM appears only when the pair goes from no parameters to some (Y) or
// from some to none (N); swapping a for b gives DEL and ADD without it.
TEST_F(DesignStepTextTest, ParameterChangesNameWhatATextPairGainsLosesAndRetypes) {
  struct Case {
    const char16_t* oldDescription;
    const char16_t* oldExpected;
    const char16_t* newDescription;
    const char16_t* newExpected;
    const char16_t* record;
  } cases[] = {
      {u"<<<a>>>", u"", u"<<<b>>>", u"", u"DEL{NAME_0=5~a};ADD{NAME_0=5~b}"},
      {u"", u"", u"<<<a>>> <<<b>>>", u"", u"ADD{NAME_0=5~a;NAME_1=5~b};IS_PARAM=Y"},
      {u"<<<a>>>", u"<<<b>>>", u"plain", u"", u"DEL{NAME_0=5~a;NAME_1=5~b};IS_PARAM=N"},
      {u"<<<Text?a>>>", u"", u"<<<Number?a>>>", u"", u"TYPE{NAME_0=5~a}"},
      {u"<<<a>>>", u"", u"<<<A>>>", u"", u"<none>"},
      {u"<<<a>>>", u"", u"", u"<<<a>>>", u"<none>"},
      {u"<HTML>&lt;&lt;&lt;a&gt;&gt;&gt;</HTML>", u"", u"<<<a>>> <<<c>>>", u"", u"ADD{NAME_0=5~c}"},
      {u"same", u"", u"other", u"", u"<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.newDescription));
    // Each text is read with its own markers: the HTML old description and the plain new one both
    // hold a, so only c is reported as added.
    const std::u16string changes =
        design_step_text::ParameterChanges(5, c.oldDescription, c.oldExpected, c.newDescription, c.newExpected);
    EXPECT_EQ(changes.empty() ? u"<none>" : DescribeStepRecord(changes), c.record);
  }
}

}  // namespace
