// The new-defect form: made once for the current connection by the version's class, its field
// values and showing, IgnoreHtmlFormat put back on every path, and the form made again for a
// connection a host hands over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_fixture.h"
#include "context/new_bug_form.h"

namespace {

using kxtest::LateCall;
using kxtest::LateObject;

// The class whose object is made at version 900, the version SetUp puts in place.
constexpr CLSID kForm800 = {0x61C669C7, 0xEDDD, 0x4277, {0xBF, 0x5E, 0x64, 0x80, 0x7C, 0xB8, 0xDC, 0xEF}};

// ignoreHtml is the one value behind the connection's IgnoreHtmlFormat, and givenConnection keeps
// what a form was last given. The handlers capture copies of these shared pointers, not the
// fixture, so the values live as long as a fake that uses them.
class NewBugFormTest : public brisquet_test::ConnectionTest {
 protected:
  void SetUp() override {
    brisquet_test::ConnectionTest::SetUp();
    current.state->connected = true;
    current.state->projectConnected = true;
    auto ignore = ignoreHtml;
    current.object->OnGet(u"IgnoreHtmlFormat", [ignore](LateCall&) { return _variant_t(*ignore); })
        .OnPut(u"IgnoreHtmlFormat", [ignore](LateCall& call) { *ignore = call.Int(0) != 0; });
    State().connection = _variant_t(static_cast<IDispatch*>(current.object));
    State().version = 900;
    auto given = givenConnection;
    for (LateObject* form : {form.p, otherForm.p}) {
      form->OnPut(u"Connection", [given](LateCall& call) {
            // Only the address is kept, with no reference, because it is compared and never called
            // through; a value that is no object counts as null.
            const _variant_t value = call.Arg(0);
            *given = value.vt == VT_DISPATCH ? value.pdispVal : nullptr;
          })
          .OnPut(u"NewBugFieldValue", [](LateCall&) {})
          .OnMethod(u"ShowNewBugForm", [](LateCall&) { return _variant_t(); });
    }
  }

  kxtest::FakeConnection current{journal, u"Current"};
  std::shared_ptr<bool> ignoreHtml = std::make_shared<bool>(true);
  std::shared_ptr<IDispatch*> givenConnection = std::make_shared<IDispatch*>(nullptr);
  CComPtr<LateObject> form = LateObject::Make(u"Form", journal);
  CComPtr<LateObject> otherForm = LateObject::Make(u"OtherForm", journal);
};

// Two exports share one form: the class is created once, and Connection is set once, before the
// first use. Each call turns IgnoreHtmlFormat off and on again, so two calls leave four entries.
TEST_F(NewBugFormTest, AFieldValueGoesToTheFormMadeOnceWithTheConnection) {
  classes.Serve(kForm800, form);
  ASSERT_EQ(KxAPI_NewBugFieldValue("BG_SUMMARY", "x"), 0) << LastError();
  ASSERT_EQ(KxAPI_ShowNewBugForm(), 0) << LastError();
  EXPECT_EQ(classes.Created(kForm800), 1);
  EXPECT_EQ(*givenConnection, static_cast<IDispatch*>(current.object));
  EXPECT_EQ(journal->Matching("Form."), (std::vector<std::string>{"Form.Connection=<object>",
                                                                   "Form.NewBugFieldValue[BG_SUMMARY]=x",
                                                                   "Form.ShowNewBugForm()"}));
  EXPECT_TRUE(*ignoreHtml);
  // The connection reads its memo fields without HTML again, after the call turned it off.
  EXPECT_EQ(journal->Matching("Current.IgnoreHtmlFormat="),
            (std::vector<std::string>{"Current.IgnoreHtmlFormat=false", "Current.IgnoreHtmlFormat=true",
                                      "Current.IgnoreHtmlFormat=false", "Current.IgnoreHtmlFormat=true"}));
}

TEST_F(NewBugFormTest, AFailingFormAnswers2AndIgnoreHtmlFormatIsPutBack) {
  classes.Serve(kForm800, form);
  // The form itself can be made, so the answer is 2; 71 is the answer when there is no form to
  // call.
  form->Fail(u"ShowNewBugForm", E_FAIL, u"No window");
  EXPECT_EQ(KxAPI_ShowNewBugForm(), 2);
  EXPECT_EQ(LastError(), "No window");
  EXPECT_TRUE(*ignoreHtml);
  // The flag starts as true, so checking it alone would also pass if the call never touched it.
  // The last journal entry shows the write that puts it back.
  EXPECT_EQ(journal->Matching("Current.IgnoreHtmlFormat=").back(), "Current.IgnoreHtmlFormat=true");
}

TEST_F(NewBugFormTest, AVersionWithoutAFormClassAnswers71WithoutAText) {
  // The class is served here, so the zero creations below show that versions 600 and -1 are
  // refused without asking for it.
  classes.Serve(kForm800, form);
  for (int32_t version : {600, -1}) {
    State().version = version;
    State().lastError = u"earlier";
    EXPECT_EQ(KxAPI_NewBugFieldValue("BG_SUMMARY", "x"), 71) << version;
    EXPECT_EQ(LastError(), "") << version;
  }
  EXPECT_EQ(classes.Created(kForm800), 0);
  // 720 and 750 share one class, while 800 has another.
  EXPECT_EQ(NewBugFormClass(750), NewBugFormClass(720));
  EXPECT_NE(NewBugFormClass(720), NewBugFormClass(800));
}

TEST_F(NewBugFormTest, AnUnregisteredClassAnswers71AndTheNextCallTriesAgain) {
  classes.Refuse(kForm800, REGDB_E_CLASSNOTREG, u"Class not registered.");
  EXPECT_EQ(KxAPI_NewBugFieldValue("BG_SUMMARY", "x"), 71);
  EXPECT_EQ(LastError(), "Class not registered.");
  // The failure is not remembered: this second export asks for the class again, which makes two
  // attempts.
  EXPECT_EQ(KxAPI_ShowNewBugForm(), 71);
  EXPECT_EQ(classes.Created(kForm800), 2);
}

TEST_F(NewBugFormTest, AHandedOverConnectionGetsAFormOfItsOwn) {
  {
    kxtest::ConnectionClasses firstForm;
    firstForm.Serve(kForm800, form);
    ASSERT_EQ(KxAPI_ShowNewBugForm(), 0) << LastError();
  }
  kxtest::ConnectionClasses secondForm;
  secondForm.Serve(kForm800, otherForm);
  // The host hands over the very object that is already current, and a new form is still made. Had
  // the first one been reused, the call below would land on Form and secondForm would create
  // nothing.
  EXPECT_EQ(KxAPI_InitKxClient(Hosted(current.object), "s", "u", "p", "d", "p", nullptr), 0);
  ASSERT_EQ(KxAPI_ShowNewBugForm(), 0) << LastError();
  EXPECT_EQ(secondForm.Created(kForm800), 1);
  EXPECT_EQ(journal->Matching("OtherForm.ShowNewBugForm").size(), 1u);
}

}  // namespace
