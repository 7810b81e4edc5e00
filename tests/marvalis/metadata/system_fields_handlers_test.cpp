// Extension handlers of the system fields: which handlers are asked, the flow codes of each pass,
// the log of changed arguments, and what a failing handler leaves behind.
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "system_fields_fixture.h"

using sf_doubles::HandlerDouble;
using sf_doubles::Row;
using sf_doubles::section;
using sf_test::Selection;
using sf_test::Text;
using sf_test::Texts;

namespace {

struct LogLine {
  std::u16string method;
  std::u16string text;
};

// The records queued so far: their METHOD and first message.
std::vector<LogLine> Drain(CLogMQ& queue) {
  CBstr texts;
  // Asking for as many records as the queue can hold empties it in one batch.
  queue.TakeBatch(queue.Capacity(), texts);
  CFRec reader(texts);
  std::vector<LogLine> lines;
  while (reader.ReadRecord() == 1) lines.push_back({Text(CBstr(reader.GetValue(u"METHOD"))), Text(CBstr(reader.GetValue(u"Text0")))});
  return lines;
}

// Holds four definitions and two handlers, logged as H1 and H2, but builds no object: each test
// chooses the tables the handlers are filed under through BuildWith.
class SystemFieldsHandlerTest : public sf_test::SystemFieldsTest {
 protected:
  void SetUp() override {
    SystemFieldsTest::SetUp();
    // BG_SUMMARY is the one row with a root id. BG_RENAMED is what the rename tests switch to, and
    // its lack of a root matters to the root test.
    section.rows = {
        Row(u"BG_SUMMARY", u"BUG", {{u"SF_USER_LABEL", u"Summary"}, {u"SF_EDIT_STYLE", u"TreeCombo"},
                                    {u"SF_ROOT_ID", u"2"}}),
        Row(u"BG_RENAMED", u"BUG", {{u"SF_USER_LABEL", u"Renamed"}}),
        Row(u"RQ_NAME", u"REQ", {{u"SF_USER_LABEL", u"Name"}}),
        Row(u"XX_NAME", u"NO_SUCH_TYPE", {{u"SF_USER_LABEL", u"Other"}}),
    };
    first_ = kxtest::MakeFake<HandlerDouble>();
    second_ = kxtest::MakeFake<HandlerDouble>([](HandlerDouble& h) { h.name = u"H2"; });
  }
  void TearDown() override {
    // The tests point this at a queue on their own stack. One that stops at a failed assertion
    // would otherwise leave the pointer aimed at a destroyed queue.
    g_pLogMQ = nullptr;
    SystemFieldsTest::TearDown();
  }
  // Files first_ before second_, and the tests rely on the passes asking them in that order.
  void BuildWith(const std::vector<CBstr>& tables) {
    Register(first_, tables);
    Register(second_, tables);
    fields_ = Build();
    ASSERT_TRUE(fields_);
  }
  CComPtr<HandlerDouble> first_, second_;
};

TEST_F(SystemFieldsHandlerTest, AFieldIsAskedOfTheHandlersOfItsTableWhenTheTableHasAType) {
  BuildWith({u"BUG", u"NO_SUCH_TYPE"});
  // Both handlers would give the same answer, so only the call counts show which one was asked.
  for (HandlerDouble* h : {first_.get(), second_.get()})
    h->preProperty = [](std::u16string&, std::u16string&, std::u16string& value, LONG& code) {
      value = u"from handler";
      code = 1001;
      return S_OK;
    };
  EXPECT_EQ(Text(fields_->GetFieldProperty(u"BG_SUMMARY", u"SF_USER_LABEL")), u"from handler");
  // A 1001 ends the pass: the second handler is not asked.
  EXPECT_EQ(first_->calls["PreGetFieldProperty"], 1);
  EXPECT_EQ(second_->calls["PreGetFieldProperty"], 0);
  // REQ has a type but no handlers; NO_SUCH_TYPE has handlers but no type.
  EXPECT_EQ(Text(fields_->GetFieldProperty(u"RQ_NAME", u"SF_USER_LABEL")), u"Name");
  EXPECT_EQ(Text(fields_->GetFieldProperty(u"XX_NAME", u"SF_USER_LABEL")), u"Other");
  EXPECT_EQ(first_->calls["PreGetFieldProperty"], 1);
  // The stored lookup never asks a handler.
  EXPECT_EQ(Text(fields_->GetStoredFieldProperty(u"BG_SUMMARY", u"SF_USER_LABEL")), u"Summary");
  EXPECT_EQ(first_->calls["PreGetFieldProperty"], 1);
}

// H1 turns BG_SUMMARY into BG_RENAMED with code 1002, which lets the pass go on. The stored lookup
// then runs for the new name and finds "Renamed" instead of "Summary".
TEST_F(SystemFieldsHandlerTest, ARenamedFieldIsLookedUpUnderItsNewNameAndLogged) {
  BuildWith({u"BUG"});
  CLogMQ queue(CLogMQ::kEverything);
  g_pLogMQ = &queue;
  first_->preProperty = [](std::u16string& field, std::u16string&, std::u16string&, LONG& code) {
    field = u"BG_RENAMED";
    code = 1002;
    return S_OK;
  };
  // Stays at -1 if the second handler is never asked, so the 1000 expected below also proves the
  // call.
  LONG secondSaw = -1;
  second_->preProperty = [&](std::u16string&, std::u16string&, std::u16string&, LONG& code) {
    secondSaw = code;
    return S_OK;
  };
  EXPECT_EQ(Text(fields_->GetFieldProperty(u"BG_SUMMARY", u"SF_USER_LABEL")), u"Renamed");
  // The code goes back to 1000 after a change.
  EXPECT_EQ(secondSaw, 1000);
  // Detached before reading, so the batch holds just what the lookup wrote.
  g_pLogMQ = nullptr;
  const std::vector<LogLine> lines = Drain(queue);
  // One line, not two: the second handler left its code at 1000 and so counts as having changed
  // nothing.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].method, u"CSystemFields::CallHandlerForGetFieldProperty");
  EXPECT_EQ(lines[0].text, u"Extension H1 Selected CHANGED_AND_CONTINUE Flow in event of type PRE");
}

// The failure is not passed on to the caller, who just gets empty text. Neither the handler's
// "half" nor the stored "Summary" survives, and the rest of the lookup, including the post pass,
// is skipped.
TEST_F(SystemFieldsHandlerTest, APassThatFailsGivesAnEmptyValue) {
  BuildWith({u"BUG"});
  first_->preProperty = [](std::u16string&, std::u16string&, std::u16string& value, LONG&) {
    value = u"half";
    return E_FAIL;
  };
  EXPECT_EQ(Text(fields_->GetFieldProperty(u"BG_SUMMARY", u"SF_USER_LABEL")), u"");
  EXPECT_EQ(second_->calls["PreGetFieldProperty"], 0);
  EXPECT_EQ(first_->calls["PostGetFieldProperty"], 0);

  // With the first handler quiet again the lookup gets as far as the post pass, where a failure
  // wipes the stored value too.
  first_->preProperty = nullptr;
  second_->postProperty = [](const std::u16string&, const std::u16string&, std::u16string&, LONG&) { return E_FAIL; };
  EXPECT_EQ(Text(fields_->GetFieldProperty(u"BG_SUMMARY", u"SF_USER_LABEL")), u"");
}

TEST_F(SystemFieldsHandlerTest, ThePostPassSeesTheStoredValueAndMayReplaceIt) {
  BuildWith({u"BUG"});
  std::u16string seen;
  first_->postProperty = [&](const std::u16string& field, const std::u16string& property, std::u16string& value,
                             LONG& code) {
    // One string carries all three arguments, so a single comparison checks field, property and
    // value.
    seen = field + u"." + property + u"=" + value;
    value = u"replaced";
    code = 1001;
    return S_OK;
  };
  EXPECT_EQ(Text(fields_->GetFieldProperty(u"BG_SUMMARY", u"SF_USER_LABEL")), u"replaced");
  EXPECT_EQ(seen, u"BG_SUMMARY.SF_USER_LABEL=Summary");
  // A 1001 ends the post pass just as it ends the pre pass.
  EXPECT_EQ(second_->calls["PostGetFieldProperty"], 0);
  // Without a 1001 or 1002, what a handler wrote is not taken.
  first_->postProperty = [](const std::u16string&, const std::u16string&, std::u16string& value, LONG&) {
    value = u"ignored";
    return S_OK;
  };
  EXPECT_EQ(Text(fields_->GetFieldProperty(u"BG_SUMMARY", u"SF_USER_LABEL")), u"Summary");
}

// The empty piece between two semicolons is kept as a name, but the end of the text after the last
// one adds nothing: "A;;B;" gives three names, not four.
TEST_F(SystemFieldsHandlerTest, AListAnsweredBeforeTheSelectionSplitsAtSemicolons) {
  BuildWith({u"BUG"});
  first_->preList = [](std::u16string&, LONG& code, std::u16string& list) {
    list = u"A;;B;";
    code = 1001;
    return S_OK;
  };
  CBstrList names;
  ASSERT_EQ(fields_->GetFieldList(Selection({{{u"SF_TABLE_NAME", u"BUG"}}}), names), S_OK);
  EXPECT_EQ(Texts(names), (std::vector<std::u16string>{u"A", u"", u"B"}));
  // The 1001 settles the whole request: the BUG selection is not evaluated, or BG_SUMMARY and
  // BG_RENAMED would be listed, and no later handler or pass runs.
  EXPECT_EQ(first_->calls["PostGetFieldList"], 0);
  EXPECT_EQ(second_->calls["PreGetFieldList"], 0);
  EXPECT_TRUE(first_->providerAlwaysGiven);
}

// The request starts as BUG, the first handler makes it REQ, and the selection then yields
// RQ_NAME. The second handler extends that to "RQ_NAME;EXTRA", which is split again into the two
// names returned.
TEST_F(SystemFieldsHandlerTest, TheListPassesSeeTheChangedSelectionAndTheJoinedNames) {
  BuildWith({u"RQ_NOT_A_TABLE"});  // field lists ask every handler, whatever it is filed under
  first_->preList = [](std::u16string& selection, LONG& code, std::u16string&) {
    selection = Text(Selection({{{u"SF_TABLE_NAME", u"REQ"}}}));
    code = 1002;
    return S_OK;
  };
  std::u16string joined;
  second_->postList = [&](const std::u16string&, LONG& code, std::u16string& list) {
    joined = list;
    list += u";EXTRA";
    code = 1002;
    return S_OK;
  };
  CBstrList names;
  ASSERT_EQ(fields_->GetFieldList(Selection({{{u"SF_TABLE_NAME", u"BUG"}}}), names), S_OK);
  EXPECT_EQ(joined, u"RQ_NAME");
  EXPECT_EQ(Texts(names), (std::vector<std::u16string>{u"RQ_NAME", u"EXTRA"}));
}

TEST_F(SystemFieldsHandlerTest, AFailingListPassIsReportedAndNotCached) {
  BuildWith({u"BUG"});
  first_->preList = [](std::u16string&, LONG&, std::u16string&) { return E_ACCESSDENIED; };
  // Filled beforehand to show that a failing call leaves the caller's list as it was.
  CBstrList names{CBstr(u"kept")};
  const CBstr selection = Selection({{{u"SF_TABLE_NAME", u"BUG"}}});
  EXPECT_EQ(fields_->GetFieldList(selection, names), E_ACCESSDENIED);
  EXPECT_NE(sf_test::TakeErrorDescription(), u"<none>");
  EXPECT_EQ(Texts(names), std::vector<std::u16string>{u"kept"});

  // The same selection is asked again, so a failure remembered from the first call would show
  // here.
  first_->preList = nullptr;
  names.clear();
  ASSERT_EQ(fields_->GetFieldList(selection, names), S_OK);
  EXPECT_EQ(Texts(names), (std::vector<std::u16string>{u"BG_SUMMARY", u"BG_RENAMED"}));
  // Cached now: the handlers are not asked again.
  ASSERT_EQ(fields_->GetFieldList(selection, names), S_OK);
  // Two calls for three requests: the failed one and the first good one. The third came from the
  // cache.
  EXPECT_EQ(first_->calls["PreGetFieldList"], 2);
  // The list was not emptied before the cached call, so two names rather than four show that the
  // result replaces the old content.
  EXPECT_EQ(Texts(names), (std::vector<std::u16string>{u"BG_SUMMARY", u"BG_RENAMED"}));
}

TEST_F(SystemFieldsHandlerTest, ARootHandlerAnswersOrRenamesTheField) {
  BuildWith({u"BUG"});
  // Supplies a root and returns S_FALSE with code 1001. That result reaches the caller unchanged,
  // and the built-in roots are never consulted.
  first_->fieldRoot = [](std::u16string&, LONG& code, IDispatch** root) {
    CComPtr<sf_doubles::NodeDouble> node = kxtest::MakeFake<sf_doubles::NodeDouble>();
    *root = kxtest::Hand<IDispatch>(std::move(node));
    code = 1001;
    return S_FALSE;
  };
  CComPtr<IDispatch> root;
  EXPECT_EQ(fields_->GetFieldRoot(u"BG_SUMMARY", ServerLink(), &root), S_FALSE);
  EXPECT_TRUE(root);
  EXPECT_TRUE(sf_doubles::roots.calls.empty());

  // A rename leaves the code at 1002 for the next handler; the built-in root is the new field's.
  CLogMQ queue(CLogMQ::kEverything);
  g_pLogMQ = &queue;
  first_->fieldRoot = [](std::u16string& field, LONG& code, IDispatch**) {
    field = u"BG_RENAMED";
    code = 1002;
    return S_OK;
  };
  // Emptied so that the null check below speaks for this call and not for the node left from the
  // one before.
  root = nullptr;
  EXPECT_EQ(fields_->GetFieldRoot(u"BG_SUMMARY", ServerLink(), &root), S_FALSE);  // BG_RENAMED has no root
  EXPECT_FALSE(root);
  // This differs from the property pass, where the next handler finds the code back at 1000 after
  // a change.
  EXPECT_EQ(second_->rootCodesSeen, std::vector<LONG>{1002});
  g_pLogMQ = nullptr;
  // The second handler answers with the 1002 it received, so it is logged as changing too.
  const std::vector<LogLine> lines = Drain(queue);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].method, u"CSystemFields::GetFieldRoot");
  EXPECT_EQ(lines[0].text, u"Extension H1 Selected CHANGED_AND_CONTINUE Flow in event of type PRE");
  EXPECT_EQ(lines[1].text, u"Extension H2 Selected CHANGED_AND_CONTINUE Flow in event of type PRE");

  // Here a handler's failure reaches the caller as an HRESULT, whereas a property lookup turns it
  // into empty text.
  first_->fieldRoot = [](std::u16string&, LONG&, IDispatch**) { return E_ACCESSDENIED; };
  EXPECT_EQ(fields_->GetFieldRoot(u"BG_SUMMARY", ServerLink(), &root), E_ACCESSDENIED);
}

}  // namespace
