// The check of a field value before it is stored, over a definitions fixture: the text's normal
// form, the required rule and the system user, the column types' rules, the subject tree through
// a tree-manager double and the extension handlers' GetCorespondingNode pass.
#include "connection/login_info.h"
#include "kx/oledate.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "system_fields_fixture.h"
#include "support/marvalis/tree_manager_double.h"

using sf_doubles::HandlerDouble;
using sf_doubles::Row;
using sf_doubles::section;
using sf_test::TakeErrorDescription;
using sf_test::Text;

namespace {

typedef std::map<std::u16string, std::u16string> Columns;

_variant_t TextValue(const std::u16string& text) { return _variant_t(text.c_str()); }

class SystemFieldsCheckTest : public sf_test::SystemFieldsTest {
 protected:
  // The base sets up its fixture before the tree-manager double goes in, and TearDown undoes the
  // two in the opposite order.
  void SetUp() override {
    SystemFieldsTest::SetUp();
    tm_double::Install();
  }
  void TearDown() override {
    tm_double::Uninstall();
    // A test may point the log at a queue on its own stack. Clearing the pointer here keeps it
    // from outliving that queue if the test ends early.
    g_pLogMQ = nullptr;
    SystemFieldsTest::TearDown();
  }
  // The rows must be in place before Build, which makes the definitions from them. A test that
  // changes the rows or registers a handler afterwards has to build again.
  void Define(const std::vector<Row>& rows) {
    section.rows = rows;
    fields_ = Build();
    ASSERT_TRUE(fields_);
  }
  // The result of the check; the text to store in stored, the error's description in error.
  HRESULT Verify(const std::u16string& field, const VARIANT& value, bool required = false, LONG rootId = -1) {
    CBstr text;
    const HRESULT hr = fields_->VerifyFieldValue(caller_, field.c_str(), value, text, required, rootId, ServerLink());
    stored = Text(text);
    // The description is taken only after a failure and cleared otherwise, so a case cannot see
    // the text of an earlier one.
    error = FAILED(hr) ? TakeErrorDescription() : std::u16string();
    return hr;
  }
  // Lets the tests pass plain text; the root id stays at its default of -1, which names no root.
  HRESULT Verify(const std::u16string& field, const std::u16string& text, bool required = false) {
    return Verify(field, TextValue(text), required);
  }

  CBase caller_;
  std::u16string stored, error;
};

TEST_F(SystemFieldsCheckTest, TextsAreNormalisedBeforeTheyAreChecked) {
  Define({Row(u"BG_MULTI", u"BUG", {{u"SF_IS_MULTIVALUE", u"Y"}, {u"SF_COLUMN_TYPE", u"char"}}),
          Row(u"BG_PLAIN", u"BUG", {{u"SF_COLUMN_TYPE", u"char"}})});
  struct Case {
    std::u16string field, given, expected;
  };
  // A multi-value text is split at the semicolons, its parts are trimmed, empty parts are dropped
  // and the rest joined again: ";;a ; b;;" gives "a;b". Other fields keep their semicolons. A
  // field without a definition is accepted, and still loses its trailing blank.
  const Case cases[] = {
      {u"BG_MULTI", u";;a ; b;;", u"a;b"},
      {u"BG_MULTI", u"  x  ", u"x"},
      {u"BG_PLAIN", u";;a ; b;;  \t", u";;a ; b;;"},  // trailing white space only
      {u"BG_NOT_DEFINED", u"anything at all ", u"anything at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sf_test::Narrow(c.field + u" " + c.given));
    EXPECT_EQ(Verify(c.field, c.given), S_OK);
    EXPECT_EQ(stored, c.expected);
  }
}

TEST_F(SystemFieldsCheckTest, ABlankRequiredValueFailsUnlessTheLoginMayBypassTheWorkflow) {
  Define({Row(u"BG_SUMMARY", u"BUG", {{u"SF_COLUMN_TYPE", u"char"}})});
  // The blanks are trimmed before the required rule looks at the value, so three spaces count as
  // empty. An empty variant fails in the same way.
  EXPECT_EQ(Verify(u"BG_SUMMARY", u"   ", true), static_cast<HRESULT>(0x8004051B));
  EXPECT_EQ(error, u"Required field cannot be empty or contain only spaces.");
  EXPECT_EQ(Verify(u"BG_SUMMARY", _variant_t(), true), static_cast<HRESULT>(0x8004051B));
  EXPECT_EQ(Verify(u"BG_SUMMARY", u"   ", false), S_OK);
  EXPECT_EQ(stored, u"");
  // A "super@" login: the system user may leave required fields empty.
  *ServerLink().LoginInfo()->WorkflowBypassFlag() = 1;
  // The same definitions object accepts the blank value now, so the flag is looked up at the time
  // of the check and not kept from the build.
  EXPECT_EQ(Verify(u"BG_SUMMARY", u"", true), S_OK);
}

TEST_F(SystemFieldsCheckTest, ValuesWithoutATextFormAreRefused) {
  Define({Row(u"BG_SUMMARY", u"BUG", {{u"SF_COLUMN_TYPE", u"char"}})});
  // An array of two variants has no single text form, which makes it a value the check must turn
  // down before any column rule.
  SAFEARRAYBOUND bound = {2, 0};
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
  EXPECT_EQ(Verify(u"BG_SUMMARY", array), E_INVALIDARG);
  // A plain VARIANT does not free its contents, so the array has to be cleared by hand.
  VariantClear(&array);
  // A null object and VT_NULL are the empty text.
  VARIANT nothing;
  VariantInit(&nothing);
  nothing.vt = VT_DISPATCH;
  EXPECT_EQ(Verify(u"BG_SUMMARY", nothing), S_OK);
  nothing.vt = VT_NULL;
  // A required field is used to show that VT_NULL really counts as empty: it fails with the
  // required rule's code, not as an unsupported value.
  EXPECT_EQ(Verify(u"BG_SUMMARY", nothing, true), static_cast<HRESULT>(0x8004051B));
}

TEST_F(SystemFieldsCheckTest, ColumnTypesCheckAndRewriteTheText) {
  // One field for each rule. TS_BASE_TEST_ID is the exception among the number columns, and the
  // sizes 5 and 3 make the cut of char and memo texts easy to see.
  Define({Row(u"BG_NUMBER", u"BUG", {{u"SF_COLUMN_TYPE", u"number"}}),
          Row(u"TS_BASE_TEST_ID", u"TEST", {{u"SF_COLUMN_TYPE", u"number"}}),
          Row(u"BG_SHORT", u"BUG", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_FIELD_SIZE", u"5"}}),
          Row(u"BG_MEMO", u"BUG", {{u"SF_COLUMN_TYPE", u"memo"}, {u"SF_FIELD_SIZE", u"3"}}),
          Row(u"BG_FLOAT", u"BUG", {{u"SF_COLUMN_TYPE", u"float"}}),
          Row(u"BG_TIME", u"BUG", {{u"SF_COLUMN_TYPE", u"time"}})});
  // The column types share this code for a text they cannot read; the description is what tells
  // the failures apart.
  const HRESULT kVerified = static_cast<HRESULT>(0x80040519);
  struct Case {
    std::u16string field, given;
    HRESULT result;
    std::u16string expected;  // the stored text, or the error's description
  };
  // 3000000000 is above 2147483647, the largest 32-bit integer, and so has its own text. Sizes
  // count UTF-16 units: "abc" and one pair make exactly 5 and fit, while "abcd" and a pair make 6
  // and the cut falls before the pair. Numbers and times are rewritten to a normal form: "2.50" to
  // "2.5", "9:05:03 PM" to "21:05:03".
  const Case cases[] = {
      {u"BG_NUMBER", u"12", S_OK, u"12"},
      {u"BG_NUMBER", u"12a", kVerified, u"'12a' is not a valid integer value."},
      {u"BG_NUMBER", u"3000000000", kVerified, u"'3000000000' is out of range for an integer value."},
      {u"TS_BASE_TEST_ID", u"12a", S_OK, u"12a"},
      {u"BG_SHORT", u"abcdefg", S_OK, u"abcde"},
      {u"BG_SHORT", u"abcd\U0001F600z", S_OK, u"abcd"},  // units 5 and 6 are a pair: cut before it
      {u"BG_SHORT", u"abc\U0001F600z", S_OK, u"abc\U0001F600"},
      {u"BG_SHORT", u"abc", S_OK, u"abc"},
      {u"BG_MEMO", u"abcdefg", S_OK, u"abc"},
      {u"BG_FLOAT", u"2.50", S_OK, u"2.5"},
      {u"BG_FLOAT", u"2.5x", kVerified, u"'2.5x' is not a valid float value."},
      {u"BG_FLOAT", u"1e999", kVerified, u"'1e999' is out of range for a float value."},
      {u"BG_TIME", u"14:07", S_OK, u"14:07:00"},
      {u"BG_TIME", u"9:05:03 PM", S_OK, u"21:05:03"},
      {u"BG_TIME", u"14:07 \u0447.", S_OK, u"14:07:00"},  // the Cyrillic hour abbreviation is read as blanks
      {u"BG_TIME", u"xx", kVerified, u"General time conversion failure. Time syntax may be incorrect."},
      {u"BG_TIME", u"12:59 p", S_OK, u"12:59:00"},  // one-letter day halves
      {u"BG_TIME", u"12:59 A", S_OK, u"00:59:00"},
      {u"BG_TIME", u"13:00 AM", S_OK, u"13:00:00"},  // an hour past noon outweighs the designator
      {u"BG_TIME", u"1 2 2027", S_OK, u"00:00:00"},  // a date read with blanks: its midnight
      {u"BG_TIME", u"14.30", kVerified, u"General time conversion failure. Time syntax may be incorrect."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sf_test::Narrow(c.field + u" " + c.given));
    EXPECT_EQ(Verify(c.field, c.given), c.result);
    EXPECT_EQ(SUCCEEDED(c.result) ? stored : error, c.expected);
  }
}

// A field whose table has an extension handler is checked by the handler's answers, asked at each
// check; a field of another table by its stored definition.
TEST_F(SystemFieldsCheckTest, AHandlersAnswerIsAskedAtEveryCheck) {
  CComPtr<HandlerDouble> handler = kxtest::MakeFake<HandlerDouble>();
  // The handler is registered for BUG only and before the definitions are built; the TEST field
  // below must not be affected by it.
  Register(handler, {u"BUG"});
  Define({Row(u"BG_SHORT", u"BUG", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_FIELD_SIZE", u"5"}}),
          Row(u"TS_SHORT", u"TEST", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_FIELD_SIZE", u"5"}})});
  // The handler reads this variable through a reference, so each case can change the answer
  // without a new build.
  std::u16string size;  // the handler's SF_FIELD_SIZE; empty: the stored one
  handler->postProperty = [&](const std::u16string&, const std::u16string& property, std::u16string& value,
                              LONG& code) {
    // Returning S_OK with the code untouched means that the handler has no opinion, and the stored
    // size of 5 applies.
    if (property != u"SF_FIELD_SIZE" || size.empty()) return S_OK;
    value = size;
    code = 1001;  // the handler's value is taken
    return S_OK;
  };
  struct Case {
    std::u16string field, size, expected;
  };
  // The sizes run 5, 2, 4 and back to 5. The fourth case would give "abcd" if an earlier answer
  // were kept. The last one offers 2 for a field of TEST, which still cuts at its stored 5.
  const Case cases[] = {
      {u"BG_SHORT", u"", u"abcde"}, {u"BG_SHORT", u"2", u"ab"}, {u"BG_SHORT", u"4", u"abcd"},
      {u"BG_SHORT", u"", u"abcde"}, {u"TS_SHORT", u"2", u"abcde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sf_test::Narrow(c.field + u" " + c.size));
    size = c.size;
    EXPECT_EQ(Verify(c.field, u"abcdefg"), S_OK);
    EXPECT_EQ(stored, c.expected);
  }
}

TEST_F(SystemFieldsCheckTest, DatesArePaddedOnlyInUserFieldsKeptAsText) {
  // The first field is a date column. The second holds its date in a char column and is a date
  // only by its user type. The third keeps the time of day as well.
  Define({Row(u"BG_DETECTION_DATE", u"BUG", {{u"SF_COLUMN_TYPE", u"date"}}),
          Row(u"BG_USER_01", u"BUG", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_USER_COLUMN_TYPE", u"date"}}),
          Row(u"BG_STAMP", u"BUG", {{u"SF_COLUMN_TYPE", u"datetime"}})});
  SYSTEMTIME day = {};
  day.wYear = 2024;
  day.wMonth = 3;
  day.wDay = 5;
  DOUBLE date = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&day, &date));
  _variant_t value;
  // The type is set by hand, because a plain double would be taken as a number and not as a date.
  value.vt = VT_DATE;
  value.date = date;
  EXPECT_EQ(Verify(u"BG_DETECTION_DATE", value), S_OK);
  // A date column takes the parts without leading zeros, while the user field kept as text is
  // padded to 2024-03-05.
  EXPECT_EQ(stored, u"2024-3-5");
  EXPECT_EQ(Verify(u"BG_USER_01", value), S_OK);
  EXPECT_EQ(stored, u"2024-03-05");
  // The whole part of a variant date is the day and the fraction is the time, so adding 0.5 makes
  // it noon, written without padding as 12:0:0.
  value.date = date + 0.5;
  EXPECT_EQ(Verify(u"BG_STAMP", value), S_OK);
  EXPECT_EQ(stored, u"2024-3-5 12:0:0");
}

TEST_F(SystemFieldsCheckTest, FilterValuesTakeTheUserColumnTypeWhenTheyHoldNoBlank) {
  Define({Row(u"BG_PLANNED", u"BUG", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_USER_COLUMN_TYPE", u"date"}})});
  struct Case {
    bool strict;
    std::u16string given, expected;
  };
  const Case cases[] = {
      {false, u"2024-3-5", u"2024-03-05"},  // read as a date and padded
      {false, u"2024-3-5 x", u"2024-3-5 x"},  // a blank: stays text
      {true, u"2024-3-5", u"2024-3-5"},       // not a user field: the column's type rules
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sf_test::Narrow(c.given));
    // The text goes in as given and comes out as it should be stored, so it has to start with the
    // same content as the value.
    CBstr text(c.given.c_str());
    _variant_t value(c.given.c_str());
    // Called directly, because the strict flag is an argument of this function and Verify has no
    // way to pass it.
    EXPECT_EQ(fields_->CheckFieldValue(caller_, u"BG_PLANNED", value.GetVARIANT(), text, false, -1, ServerLink(),
                                       c.strict),
              S_OK);
    EXPECT_EQ(Text(text), c.expected);
  }
}

// ---- The subject tree ----

class SubjectTreeCheckTest : public SystemFieldsCheckTest {
 protected:
  void SetUp() override {
    SystemFieldsCheckTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so this one has to stop by
    // itself before it uses what was not set up.
    if (HasFatalFailure()) return;
    // The project's subject root is the tree's root, 2.
    const CBstr key(serverLink_.ProjectKey().c_str());
    // The project map is shared between tests. What it may hold under this key is dropped first,
    // with the map's lock held; the lock is released again before EnterProjectMap adds the new
    // session.
    EnterCriticalSection(&ProjectMap_CS);
    Global::LeaveProjectMap(key, 0);
    LeaveCriticalSection(&ProjectMap_CS);
    CFRec session;
    session.AddItem(u"SubjectId", CBstr(2));
    ASSERT_EQ(Global::EnterProjectMap(key, session.GetRecordString(), false), S_OK);
    // Id, parent and name, with parents first: 2 is the root, 10 is Subject\A, 11 is
    // Subject\A\Deep. Node 12, Subject\Lab, is of another kind, for the test of a folder that
    // exists but may not be used.
    tm_double::Add(2, 0, u"Subject");
    tm_double::Add(10, 2, u"A");
    tm_double::Add(11, 10, u"Deep");
    tm_double::Add(12, 2, u"Lab", TreeNodeKind::TestSetFolder);
    // A filter already set in the tree manager, so that the tests can see it lifted during a
    // search and put back afterwards.
    tm_double::tree.testFilter = u"former filter";
    // Both fields draw on the same root. BG_SUBJECT is by code and stores a node id;
    // BG_FOLDER_NAME lacks SF_IS_BY_CODE and stores a name.
    Define({Row(u"BG_SUBJECT", u"BUG",
                {{u"SF_USER_LABEL", u"Subject"}, {u"SF_ROOT_ID", u"2"}, {u"SF_IS_BY_CODE", u"Y"},
                 {u"SF_COLUMN_TYPE", u"number"}}),
            Row(u"BG_FOLDER_NAME", u"BUG",
                {{u"SF_USER_LABEL", u"Folder"}, {u"SF_ROOT_ID", u"2"}, {u"SF_COLUMN_TYPE", u"char"}})});
  }
  bool Called(const std::u16string& call) const {
    for (const std::u16string& made : tm_double::tree.calls)
      if (made == call) return true;
    return false;
  }
};

TEST_F(SubjectTreeCheckTest, AByCodeSubjectFieldStoresTheNodeIdOfAPathOrAName) {
  struct Case {
    std::u16string given, expected, call;
  };
  // A path goes to NodeByPath and a bare name to a search below the root that ignores case. The
  // root's own name has no expected call.
  const Case cases[] = {
      {u"Subject\\A", u"10", u"NodeByPath Subject\\A"},
      {u"Subject\\A\\Deep", u"11", u"NodeByPath Subject\\A\\Deep"},
      {u"subject", u"2", u""},                                  // the root by its name
      {u"deep", u"11", u"FindChildrenExact deep nocase []"},    // the exact search below the root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sf_test::Narrow(c.given));
    // The double keeps its calls from one case to the next, so they are cleared to make sure that
    // a match comes from this case.
    tm_double::tree.calls.clear();
    EXPECT_EQ(Verify(u"BG_SUBJECT", c.given), S_OK);
    EXPECT_EQ(stored, c.expected);
    if (!c.call.empty()) {
      EXPECT_TRUE(Called(c.call));
    }
    // Each lookup must run with no filter set, since a filter could hide the node that is asked
    // for. The former one has to be back once the check is over.
    for (const std::u16string& seen : tm_double::tree.filtersSeen) EXPECT_EQ(seen, u"");
    EXPECT_EQ(tm_double::tree.testFilter, u"former filter");
  }
  // A number is a node id.
  VARIANT id;
  VariantInit(&id);
  // The id arrives as an integer variant and not as text, and is stored as its digits.
  id.vt = VT_I4;
  id.lVal = 10;
  EXPECT_EQ(Verify(u"BG_SUBJECT", id), S_OK);
  EXPECT_EQ(stored, u"10");
}

TEST_F(SubjectTreeCheckTest, AMissingNodeIsAskedAgainAfterARefreshAndThenRefused) {
  EXPECT_EQ(Verify(u"BG_SUBJECT", u"Nowhere"), static_cast<HRESULT>(0x800403FF));
  EXPECT_EQ(error, u"Field < Subject > requires a value from the corresponding list");
  const std::vector<std::u16string>& calls = tm_double::tree.calls;
  std::vector<std::u16string> searches;
  // Other calls are left out, so the comparison fixes just the order: search, refresh, search
  // again. The second search gives a node added since the tree was last read a chance to be found.
  for (const std::u16string& call : calls)
    if (call.rfind(u"FindChildrenExact", 0) == 0 || call == u"Refresh") searches.push_back(call);
  EXPECT_EQ(searches, (std::vector<std::u16string>{u"FindChildrenExact Nowhere nocase []", u"Refresh",
                                                   u"FindChildrenExact Nowhere nocase []"}));
  // The filter is put back on the failing road too.
  EXPECT_EQ(tm_double::tree.testFilter, u"former filter");
}

TEST_F(SubjectTreeCheckTest, AFolderOfTheWrongKindIsRefusedWithTheSubjectTreeText) {
  // Node 12 is found by its path, but it is a test-set folder. The code is the same as for a
  // missing node, so only the text tells a user which of the two happened.
  EXPECT_EQ(Verify(u"BG_SUBJECT", u"Subject\\Lab"), static_cast<HRESULT>(0x800403FF));
  // The text is compared exactly, including the two blanks before the closing sign.
  EXPECT_EQ(error, u"Field < Subject  > requires a value from the subject tree");
}

TEST_F(SubjectTreeCheckTest, ANameFieldTakesTheNodesSpellingAndKeepsAnUnknownName) {
  // The path is matched without regard to case, and what is stored is the node's own name "A", not
  // the path and not the given spelling.
  EXPECT_EQ(Verify(u"BG_FOLDER_NAME", u"subject\\a"), S_OK);
  EXPECT_EQ(stored, u"A");
  // Since this field stores names and not ids, a name without a node can be kept as it is; the
  // by-code field refuses the same text.
  EXPECT_EQ(Verify(u"BG_FOLDER_NAME", u"Nowhere"), S_OK);
  EXPECT_EQ(stored, u"Nowhere");
}

TEST_F(SubjectTreeCheckTest, WithoutATreeManagerTheCheckSaysSo) {
  // TearDown uninstalls the double once more, so Uninstall has to bear a second call.
  tm_double::Uninstall();
  EXPECT_EQ(Verify(u"BG_SUBJECT", u"Subject\\A"), E_NOTIMPL);
  EXPECT_EQ(error, u"The test-plan tree manager is not available.");
  // An empty value needs no tree.
  EXPECT_EQ(Verify(u"BG_SUBJECT", u""), S_OK);
}

TEST_F(SubjectTreeCheckTest, HandlersMayEndTheCheckOrChangeItAndAreLogged) {
  CComPtr<HandlerDouble> handler = kxtest::MakeFake<HandlerDouble>();
  Register(handler, {u"BUG"});
  // SetUp built the definitions before this handler was registered, so they are built again from
  // the same rows.
  fields_ = Build();
  ASSERT_TRUE(fields_);
  LONG rootSeen = 0;
  std::u16string labelSeen;
  // Code 1001 makes the handler's answer final for the tree step. The text stays "Nowhere", no
  // node is looked up, and the number column then rejects it as no integer.
  handler->correspondingNode = [&](LONG rootId, const std::u16string&, const std::u16string& label, bool&,
                                   LONG& code) {
    rootSeen = rootId;
    labelSeen = label;
    code = 1001;
    return S_OK;
  };
  tm_double::tree.calls.clear();
  EXPECT_EQ(Verify(u"BG_SUBJECT", u"Nowhere"), static_cast<HRESULT>(0x80040519));  // the number rule still runs
  // The handler gets root 2 although the check was called with -1, so the root is worked out
  // before the handlers are asked.
  EXPECT_EQ(rootSeen, 2);
  EXPECT_EQ(labelSeen, u"Subject");
  EXPECT_TRUE(tm_double::tree.calls.empty());  // the tree was not searched

  CLogMQ queue(CLogMQ::kEverything);
  g_pLogMQ = &queue;
  // Code 1002 lets the tree step go on after the handler, so the path is still turned into node id
  // 10, and the choice is written to the log.
  handler->correspondingNode = [](LONG, const std::u16string&, const std::u16string&, bool&, LONG& code) {
    code = 1002;
    return S_OK;
  };
  EXPECT_EQ(Verify(u"BG_SUBJECT", u"Subject\\A"), S_OK);
  EXPECT_EQ(stored, u"10");
  // The log is detached before the batch is taken, so nothing more is added while it is read, and
  // the pointer is gone before the local queue is.
  g_pLogMQ = nullptr;
  CBstr texts;
  queue.TakeBatch(queue.Capacity(), texts);
  CFRec reader(texts);
  bool logged = false;
  // The batch may hold entries of other methods, which are skipped. The flag makes the test fail
  // if the expected one never comes, as the loop alone would pass on an empty batch.
  while (reader.ReadRecord() == 1) {
    if (Text(CBstr(reader.GetValue(u"METHOD"))) != u"CSystemFields::CallHandlersForGetCorespondingNode") continue;
    logged = true;
    EXPECT_EQ(Text(CBstr(reader.GetValue(u"Text0"))),
              u"Extension H1 Selected CHANGED_AND_CONTINUE Flow in event of type PRE");
  }
  EXPECT_TRUE(logged);

  // A handler that fails ends the check with its own result, even for a path that exists in the
  // tree.
  handler->correspondingNode = [](LONG, const std::u16string&, const std::u16string&, bool&, LONG&) {
    return E_ACCESSDENIED;
  };
  EXPECT_EQ(Verify(u"BG_SUBJECT", u"Subject\\A"), E_ACCESSDENIED);
}

}  // namespace
