// The history of defect 42 and of a factory's table: the requests of its lists, its records, its
// filter, and the requests and permission of ClearHistory.
#include <string>
#include <vector>

#include "audit_fixture.h"
#include "connection/link_connection.h"
#include "connection/remapi_context.h"
#include "connection_seams.h"
#include "connection_seams_doubles.h"
#include "defects/audit/history.h"
#include "kx/oledate.h"
#include "metadata_filters.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/fake_object.h"

namespace audittest {
namespace {

// The items that follow the entity's own items in a list request, in the order they are sent.
const std::vector<std::string> kOrder = {"AUDIT_ORDER_FIELD", "AUDIT_ORDER_DIRECTION", "FIELDS"};

// The head is taken by value, so it can be extended here without changing the caller's vector.
std::vector<std::string> Plus(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The action permission a fake connection hands out: records what it was asked, answers `enabled`.
class FakeActionPermission : public kxtest::FakeRoot,
                             public KxNotImplemented<IActionPermission, IDispatchImpl<IActionPermission>> {
 public:
  BEGIN_COM_MAP(FakeActionPermission)
    COM_INTERFACE_ENTRY(IActionPermission)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT get_ActionEnabled(VARIANT action, VARIANT target, VARIANT_BOOL* enabled) override {
    // Logged as one text with a bar between action and target, for example "ac_clear_history|bob",
    // so a test can compare both at once.
    asked.push_back(kxtest::VariantText(action) + u"|" + kxtest::VariantText(target));
    *enabled = answer;
    return S_OK;
  }
  // Denies until a test grants the action.
  VARIANT_BOOL answer = VARIANT_FALSE;
  std::vector<std::u16string> asked;
};

// The connection object: its ActionPermission property only.
class FakeConnectionObject : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(FakeConnectionObject)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    // Only this one name is resolved, to id 1, which is also the only id that Invoke accepts.
    if (count != 1 || std::u16string(names[0]) != u"ActionPermission") return DISP_E_UNKNOWNNAME;
    ids[0] = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != 1 || !result) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_DISPATCH;
    result->pdispVal = permission;
    // The caller releases the result when it is done. Without this reference that release would
    // use up the one held by the member.
    permission->AddRef();
    return S_OK;
  }
  CComPtr<FakeActionPermission> permission = kxtest::MakeFake<FakeActionPermission>();
};

// Lets a link find the fake permission: the link asks for the connection object, and the object's
// one property leads to it. A test reaches the same fake through object->permission to set its
// answer and read its log.
class PermissionConnection : public fieldvalues::RecordingConnection {
 public:
  HRESULT ConnectionObject(IDispatch** connection) override {
    *connection = object;
    object->AddRef();
    return S_OK;
  }
  CComPtr<FakeConnectionObject> object = kxtest::MakeFake<FakeConnectionObject>();
};

class HistoryTest : public AuditTest {
 protected:
  // The request of one list of the history.
  FieldItems ListRequest(IHistory2* history, const char16_t* filter, const char16_t* version, const char* function) {
    // Cleared for each list, so the check for exactly one request covers this call alone.
    Server().ClearCalls();
    Server().Enqueue(function, kxtest::TextAnswer(""));
    CComPtr<IList> list;
    // A null version goes through NewList. An empty but non-null one goes through NewListEx, which
    // lets a case test an empty version on its own.
    if (version) {
      EXPECT_EQ(history->NewListEx(CComBSTR(filter), _variant_t(version), &list), S_OK)
          << KxToUtf8(kxtest::TakeErrorDescription());
    } else {
      EXPECT_EQ(history->NewList(CComBSTR(filter), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    }
    const std::vector<FieldItems> sent = Requests(function);
    EXPECT_EQ(sent.size(), 1u);
    // EXPECT does not stop the function, so the empty case is handled here instead of reading an
    // element that is not there.
    return sent.empty() ? FieldItems{} : sent[0];
  }
  // The request of ClearHistory(filter), or none when nothing was sent.
  std::vector<FieldItems> Cleared(IHistory* history, const char16_t* filter, HRESULT expected = S_OK) {
    Server().ClearCalls();
    // An answer is queued only for a clear that should reach the server. After a refused one it
    // would stay in the queue and be taken by a later ClearHistory.
    if (expected == S_OK) Server().Enqueue("ClearHistory", kxtest::EmptyAnswer());
    EXPECT_EQ(history->ClearHistory(_variant_t(filter)), expected) << KxToUtf8(kxtest::TakeErrorDescription());
    return Requests("ClearHistory");
  }
  // Gets from the interface to the class behind it, for members the interface does not have. The
  // result is null if the object is of another class, so the caller checks it.
  static CHistory* Object(IHistory2* history) { return dynamic_cast<CHistory*>(history); }
};

TEST_F(HistoryTest, ListRequestsFollowTheTrimmedFilter) {
  CComPtr<IHistory2> history = History();
  ASSERT_TRUE(history);
  struct Case {
    const char16_t* filter;
    const char16_t* version;
    const char* function;
    FieldItems items;  // before the order items
  };
  // Blanks around the filter are dropped, and a blank filter lists defect 42 itself. The field
  // prefix is recognised in either case but sent on as written, and a TS_ field turns the type
  // into TEST while the id stays 42. A plain "7,8" replaces the owner's id. An empty version
  // counts as none.
  const Case cases[] = {
      {u"  ", nullptr, "GetAuditPropertyInfo", {{"ENTITY_TYPE", "BUG"}, {"ENTITY_IDS", "42"}}},
      {u"[FieldName]BG_STATUS ",
       nullptr,
       "GetAuditPropertyInfo",
       {{"ENTITY_TYPE", "BUG"}, {"ENTITY_IDS", "42"}, {"FIELD_NAME", "[FieldName]BG_STATUS"}}},
      {u"[fieldname]TS_NAME",
       nullptr,
       "GetAuditPropertyInfo",
       {{"ENTITY_TYPE", "TEST"}, {"ENTITY_IDS", "42"}, {"FIELD_NAME", "[fieldname]TS_NAME"}}},
      {u"7,8", nullptr, "GetAuditPropertyInfo", {{"ENTITY_TYPE", "BUG"}, {"ENTITY_IDS", "7,8"}}},
      {u"", u"", "GetAuditPropertyInfo", {{"ENTITY_TYPE", "BUG"}, {"ENTITY_IDS", "42"}}},
  };
  const FieldItems order = {{"AUDIT_ORDER_FIELD", "AU_TIME"}, {"AUDIT_ORDER_DIRECTION", "DESC"}, {"FIELDS", "*"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.filter));
    FieldItems expected = c.items;
    // Whole records are compared, so names, values and their order all have to match.
    expected.insert(expected.end(), order.begin(), order.end());
    EXPECT_EQ(ListRequest(history, c.filter, c.version, c.function), expected);
  }
  // Checked apart from the table because VERSION_NUMBER comes after the order items, while the
  // table's own items come before them. A version also sends the list to another server function.
  FieldItems versioned = {{"ENTITY_TYPE", "BUG"}, {"ENTITY_IDS", "42"}};
  versioned.insert(versioned.end(), order.begin(), order.end());
  versioned.push_back({"VERSION_NUMBER", "3"});
  EXPECT_EQ(ListRequest(history, u"", u"3", "GetHistAuditPropertyInfo"), versioned);
}

// A test's design steps: the second entity id names the test.
TEST_F(HistoryTest, TheSecondEntityIdNamesTheTestOfTsFields) {
  CComPtr<IHistory2> history = History();
  ASSERT_TRUE(history);
  CHistory* object = Object(history);
  ASSERT_NE(object, nullptr);
  // The setter is a member of the class and not of the interface, hence the way through Object().
  object->SetSecondEntityId(u"99");
  const FieldItems sent = ListRequest(history, u"[FieldName]TS_NAME", nullptr, "GetAuditPropertyInfo");
  EXPECT_EQ(Names(sent), Plus({"ENTITY_TYPE", "ENTITY_IDS", "FIELD_NAME", "SECOND_ENTITY_TYPE", "SECOND_ENTITY_ID"},
                              kOrder));
  EXPECT_EQ(ValueOf(sent, "ENTITY_TYPE"), "TEST");
  // Without a second id the same kind of filter asks for 42; here 99 takes its place and is sent
  // again as the second entity.
  EXPECT_EQ(ValueOf(sent, "ENTITY_IDS"), "99");
  EXPECT_EQ(ValueOf(sent, "SECOND_ENTITY_TYPE"), "TEST");
  EXPECT_EQ(ValueOf(sent, "SECOND_ENTITY_ID"), "99");
}

TEST_F(HistoryTest, RecordsTakeTheFirstValueThatIsNotBlank) {
  CComPtr<IHistory2> history = History();
  ASSERT_TRUE(history);
  // A reply record holds an ID and, in FIELDS, a whole field record as nested text. All the
  // changes made here have the ID 1, and the count below shows that they still stay separate.
  auto change = [](const FieldItems& fields) {
    return kxtest::WriteFieldRecord({{"ID", "1"}, {"FIELDS", kxtest::WriteFieldRecord(fields)}});
  };
  // Five records: a blank new text beside the long 5, a date value, a change without fields, a
  // date value that is no date, and a record without FIELDS. The blanks around alice, BG_STATUS
  // and Open are there to be trimmed.
  const std::string reply =
      change({{"AU_USER", " alice "}, {"AU_TIME", "2024-3-5 7:8:9"}, {"AP_FIELD_NAME", " BG_STATUS"},
              {"AP_NEW_VALUE", "  "}, {"AP_NEW_LONG_VALUE", "5"}, {"AP_OLD_VALUE", " Open "}}) +
      change({{"AU_TIME", "2024-3-5"}, {"AP_NEW_DATE_VALUE", "2024-3-5 7:8:9"}}) + change({}) +
      change({{"AP_NEW_DATE_VALUE", "soon"}}) + kxtest::WriteFieldRecord({{"ID", "5"}});
  Server().Enqueue("GetAuditPropertyInfo", kxtest::TextAnswer(reply));
  CComPtr<IList> list;
  ASSERT_EQ(history->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 4);  // the record without FIELDS is no change
  std::vector<CComPtr<IHistoryRecord2>> records;
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    ASSERT_EQ(list->get_Item(i, item.GetAddress()), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    CComPtr<IHistoryRecord2> record;
    ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<IHistoryRecord2>(), reinterpret_cast<void**>(&record)), S_OK);
    records.push_back(record);
  }
  // From here on only `records` holds the changes, which shows that a record still works after its
  // list is gone.
  list.Release();

  BSTR text = nullptr;
  ASSERT_EQ(records[0]->get_Changer(&text), S_OK);
  EXPECT_EQ(kxtest::TakeText(text), u"alice");
  ASSERT_EQ(records[0]->get_FieldName(&text), S_OK);
  EXPECT_EQ(kxtest::TakeText(text), u"BG_STATUS");
  // The moment 2024-3-5 7:8:9 as a DATE serves both the change date of the first record and the
  // date value of the second.
  SYSTEMTIME when = {};
  when.wYear = 2024;
  when.wMonth = 3;
  when.wDay = 5;
  when.wHour = 7;
  when.wMinute = 8;
  when.wSecond = 9;
  DATE expected = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&when, &expected));
  DATE changed = 0;
  ASSERT_EQ(records[0]->get_ChangeDate(&changed), S_OK);
  EXPECT_DOUBLE_EQ(changed, expected);
  // A time of the date alone counts its missing fields as 0.
  ASSERT_EQ(records[1]->get_ChangeDate(&changed), S_OK);
  // A DATE counts days in its whole part and the time in its fraction, so cutting the fraction
  // gives midnight of the same day: about 45356.297 becomes 45356.
  EXPECT_DOUBLE_EQ(changed, static_cast<DATE>(static_cast<long long>(expected)));

  // `newSide` picks the getter. The text is compared only for VT_BSTR; for VT_DATE the value is
  // compared with `expected` instead.
  struct Value {
    const char* name;
    IHistoryRecord2* record;
    bool newSide;
    VARTYPE type;
    std::u16string text;
  };
  // The long 5 comes back as the text "5" and not as a number. A change without values gives an
  // empty BSTR and not an empty VARIANT. "soon" cannot be read as a date and is returned as the
  // text it is.
  const Value values[] = {{"long value", records[0], true, VT_BSTR, u"5"},
                          {"old text", records[0], false, VT_BSTR, u"Open"},
                          {"date value", records[1], true, VT_DATE, u""},
                          {"nothing", records[2], true, VT_BSTR, u""},
                          {"old nothing", records[2], false, VT_BSTR, u""},
                          {"no date", records[3], true, VT_BSTR, u"soon"}};
  for (const Value& v : values) {
    SCOPED_TRACE(v.name);
    _variant_t value;
    ASSERT_EQ(v.newSide ? v.record->get_NewValue(value.GetAddress()) : v.record->get_OldValue(value.GetAddress()),
              S_OK);
    EXPECT_EQ(value.vt, v.type);
    if (v.type == VT_BSTR) {
      EXPECT_EQ(kxtest::BstrText(value), v.text);
    }
    if (v.type == VT_DATE) {
      EXPECT_DOUBLE_EQ(value.date, expected);
    }
  }
  _variant_t key;
  EXPECT_EQ(records[0]->get_ItemKey(key.GetAddress()), E_NOTIMPL);
  // The null pointer is reported before the member answers that it is not implemented.
  EXPECT_EQ(records[0]->get_ItemKey(nullptr), E_POINTER);
  EXPECT_EQ(records[0]->get_NewValue(nullptr), E_POINTER);
}

// The history keeps nothing: each list is fetched again and is a new list.
TEST_F(HistoryTest, EveryListIsFetchedAgain) {
  CComPtr<IHistory2> history = History();
  ASSERT_TRUE(history);
  // Both lists are kept until they are compared. If the first were released earlier, the second
  // could be made at the same address and look like the same object.
  CComPtr<IList> lists[2];
  for (CComPtr<IList>& list : lists) {
    Server().Enqueue("GetAuditPropertyInfo", kxtest::TextAnswer(""));
    ASSERT_EQ(history->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  }
  EXPECT_NE(lists[0].p, lists[1].p);
  EXPECT_EQ(Server().CallCount("GetAuditPropertyInfo"), 2u);
  EXPECT_EQ(history->NewList(CComBSTR(u""), nullptr), E_POINTER);
}

TEST_F(HistoryTest, TheFilterSelectsTheEntityAndListsThroughTheHistory) {
  CComPtr<IHistory2> history = History();
  ASSERT_TRUE(history);
  CComPtr<IDispatch> made;
  ASSERT_EQ(history->get_Filter(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IKxFilter> filter;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IKxFilter>(), reinterpret_cast<void**>(&filter)), S_OK);
  BSTR condition = nullptr;
  ASSERT_EQ(filter->get_Filter(CComBSTR(u"HS_KEY"), &condition), S_OK);
  // The test sets no condition itself: the filter comes from the history with the defect's id
  // already in HS_KEY.
  EXPECT_EQ(kxtest::TakeText(condition), u"42");
  Server().Enqueue("GetAuditPropertyInfo", kxtest::TextAnswer(""));
  CComPtr<IList> list;
  ASSERT_EQ(filter->NewList(&list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> sent = Requests("GetAuditPropertyInfo");
  ASSERT_EQ(sent.size(), 1u);
  // Listing through the filter sends the filter's condition in ENTITY_IDS and not the bare 42, so
  // the column name has to appear there.
  EXPECT_NE(ValueOf(sent[0], "ENTITY_IDS").find("HS_KEY"), std::string::npos);
}

TEST_F(HistoryTest, ClearHistorySendsTheFiltersOfItsFilter) {
  CComPtr<IHistory2> history = History();
  ASSERT_TRUE(history);
  // These are the conditions that the AUDIT_LOG filter is built from: the entity's id, the UPDATE
  // action and the entity's type, and for a filter text of the caller also a time.
  const FieldItems entity = {{"TableName", "AUDIT_LOG"}, {"ColumnName", "AU_ENTITY_ID"}, {"LogicalFilter", "=42"},
                             {"NO_CASE", ""}};
  const FieldItems update = {{"TableName", "AUDIT_LOG"}, {"ColumnName", "AU_ACTION"}, {"LogicalFilter", "=UPDATE"},
                             {"NO_CASE", ""}};
  const FieldItems type = {{"TableName", "AUDIT_LOG"}, {"ColumnName", "AU_ENTITY_TYPE"}, {"LogicalFilter", "=BUG"},
                           {"NO_CASE", ""}};
  // A filter text without a time condition still sends an AU_TIME record, but without a
  // LogicalFilter.
  const FieldItems anyTime = {{"TableName", "AUDIT_LOG"}, {"ColumnName", "AU_TIME"}, {"NO_CASE", ""}};
  const FieldItems since = {{"TableName", "AUDIT_LOG"}, {"ColumnName", "AU_TIME"}, {"LogicalFilter", ">2024-01-01"},
                            {"NO_CASE", ""}};
  struct Case {
    const char16_t* filter;
    std::vector<FieldItems> log;
    bool properties;
    std::vector<FieldItems> propertyRecords;
  };
  // A blank filter leaves AUDIT_PROPERTIES out, while "[Filter]" alone sends it with no records in
  // it. In the last case the caller's AU_TIME record goes into the AUDIT_LOG filter, between the
  // entity and the action, and the records of the other columns go into AUDIT_PROPERTIES in the
  // order given.
  const Case cases[] = {
      {u" ", {entity, update, type}, false, {}},
      {u"[FieldName]BG_STATUS",
       {entity, update, type},
       true,
       {{{"TableName", "AUDIT_PROPERTIES"}, {"ColumnName", "AP_FIELD_NAME"}, {"LogicalFilter", "BG_STATUS"},
         {"NO_CASE", ""}}}},
      // The caller's own records keep the entity's condition, first.
      {u"[Filter]", {entity, anyTime, update, type}, true, {}},
      {u"[Filter]{\r\nColumnName:AU_TIME,\r\nLogicalFilter:>2024-01-01\r\n}\r\n"
       u"{\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open,\r\nNO_CASE:\r\n}\r\n"
       u"{\r\nColumnName:BG_PRIORITY,\r\nLogicalFilter:High\r\n}\r\n",
       {entity, since, update, type},
       true,
       {{{"TableName", "AUDIT_PROPERTIES"}, {"ColumnName", "AP_FIELD_NAME"}, {"LogicalFilter", "Open"},
         {"NO_CASE", ""}},
        {{"TableName", "AUDIT_PROPERTIES"}, {"ColumnName", "AP_FIELD_NAME"}, {"LogicalFilter", "High"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.filter));
    const std::vector<FieldItems> sent = Cleared(history, c.filter);
    ASSERT_EQ(sent.size(), 1u);
    // The names are checked first, so a missing AUDIT_PROPERTIES item shows up here and not as a
    // filter text that cannot be read.
    EXPECT_EQ(Names(sent[0]), c.properties ? (std::vector<std::string>{"ENTITY_TYPE", "AUDIT_LOG", "AUDIT_PROPERTIES"})
                                           : (std::vector<std::string>{"ENTITY_TYPE", "AUDIT_LOG"}));
    EXPECT_EQ(ValueOf(sent[0], "ENTITY_TYPE"), "BUG");
    EXPECT_EQ(FilterRecords(ValueOf(sent[0], "AUDIT_LOG")), c.log);
    if (c.properties) {
      EXPECT_EQ(FilterRecords(ValueOf(sent[0], "AUDIT_PROPERTIES")), c.propertyRecords);
    }
  }
  // A text that is neither blank nor starts with a known mark is refused, and nothing is sent.
  EXPECT_TRUE(Cleared(history, u"xyz", E_NOTIMPL).empty());
}

// A factory's history names no entity: its lists ask for id -1, and its own filters keep no
// entity condition.
TEST_F(HistoryTest, AFactorysHistoryNamesNoEntity) {
  CComPtr<IDispatch> made;
  ASSERT_EQ(factory_->GetHistory(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IHistory2> history;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IHistory2>(), reinterpret_cast<void**>(&history)), S_OK);
  EXPECT_EQ(ValueOf(ListRequest(history, u"", nullptr, "GetAuditPropertyInfo"), "ENTITY_IDS"), "-1");
  const std::vector<FieldItems> sent = Cleared(history, u"[Filter]");
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<FieldItems> log = FilterRecords(ValueOf(sent[0], "AUDIT_LOG"));
  // For the defect the same filter gives four records with AU_ENTITY_ID first. Here that one is
  // missing, so three remain and AU_TIME moves to the front.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(ValueOf(log[0], "ColumnName"), "AU_TIME");
}

// A user outside the first group and not privileged needs the clear-history action.
TEST_F(HistoryTest, ClearHistoryAsksTheActionPermissionOfOtherUsers) {
  // Declared before the links that use it, so it is destroyed after them.
  PermissionConnection connection;
  // This link and the privileged one below differ only in the second argument, 0 here and 1 there;
  // the group is the same.
  CRemApiLinkXPtr other = fieldtest::SecondLink(link_, 0, u"1", &connection);
  CComPtr<IDispatch> made;
  // Made directly for BUG 42, so that the history works over this link and its user and not over
  // the fixture's link.
  ASSERT_EQ(Global::MakeHistory(other, u"BUG", u"42", &made), S_OK);
  CComPtr<IHistory> history;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IHistory>(), reinterpret_cast<void**>(&history)), S_OK);
  FakeActionPermission& permission = *connection.object->permission;

  // The refusal comes before any request: no ClearHistory reaches the server.
  EXPECT_TRUE(Cleared(history, u"", static_cast<HRESULT>(0x8004058Eu)).empty());
  EXPECT_EQ(permission.asked, std::vector<std::u16string>{u"ac_clear_history|bob"});
  permission.answer = VARIANT_TRUE;
  // The permission is asked again and not remembered from the refusal, which makes two questions
  // so far.
  EXPECT_EQ(Cleared(history, u"").size(), 1u);
  // The history and the pointer it came from are released before the session of their link ends,
  // and both variables are filled again below.
  history.Release();
  made.Release();
  other.ReleaseUserSession();

  // A privileged user of the same group clears without asking.
  CRemApiLinkXPtr privileged = fieldtest::SecondLink(link_, 1, u"1", &connection);
  ASSERT_EQ(Global::MakeHistory(privileged, u"BUG", u"42", &made), S_OK);
  ASSERT_EQ(made->QueryInterface(KxIidOf<IHistory>(), reinterpret_cast<void**>(&history)), S_OK);
  // Set back to denying, so a privileged clear that did ask would be refused and fail the test.
  permission.answer = VARIANT_FALSE;
  EXPECT_EQ(Cleared(history, u"").size(), 1u);
  // Still the two questions of the other user, one refused and one granted; the privileged clear
  // added none.
  EXPECT_EQ(permission.asked.size(), 2u);
  history.Release();
  made.Release();
  privileged.ReleaseUserSession();
}

}  // namespace
}  // namespace audittest
