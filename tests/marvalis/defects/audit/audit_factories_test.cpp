// The audit factories of a defect and of an audit record: their list requests, their items'
// getters and values, the locking that asks nothing of the server, and AddItem.
#include <string>
#include <vector>

#include "audit_fixture.h"
#include "connection/factory_getters.h"
#include "framework/entity_data_creators.h"
#include "module/built_lists.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/com_text.h"
#include "support/error_text.h"

namespace audittest {
namespace {

// The tests compare the FIELDS item with this as one string, so the order of the columns counts as
// well as their names.
const char kRecordFields[] =
    "AU_ACTION_ID,AU_FATHER_ID,AU_USER,AU_SESSION_ID,AU_TIME,AU_ACTION,AU_ENTITY_TYPE,AU_ENTITY_ID,AU_DESCRIPTION";
// From AU_ACTION_ID on, these are columns of the record the change belongs to; AU_FATHER_ID and
// AU_DESCRIPTION are not asked for here.
const char kPropertyFields[] =
    "AP_PROPERTY_ID,AP_ACTION_ID,AP_TABLE_NAME,AP_FIELD_NAME,AP_PROPERTY_NAME,AP_OLD_VALUE,AP_NEW_VALUE,"
    "AP_OLD_DATE_VALUE,AP_NEW_DATE_VALUE,AP_OLD_LONG_VALUE,AP_NEW_LONG_VALUE,AU_ACTION_ID,AU_USER,AU_SESSION_ID,"
    "AU_TIME,AU_ACTION,AU_ENTITY_TYPE,AU_ENTITY_ID";
// A filter that selects something: its records go as IDS.
const char16_t kActionFilter[] =
    u"[Filter]{\r\nTableName:AUDIT_LOG,\r\nColumnName:AU_ACTION,\r\nLogicalFilter:UPDATE,\r\nNO_CASE:\r\n}\r\n";

// One value for each column of kRecordFields, no two alike, so a getter that reads a neighbouring
// column returns a visibly wrong value. Record7() gives the same 7 again as the id of the reply
// record.
const FieldItems kRecord7 = {{"AU_ACTION_ID", "7"},   {"AU_FATHER_ID", "3"},       {"AU_USER", "alice"},
                             {"AU_SESSION_ID", "12"}, {"AU_TIME", "2024-3-5 7:8:9"}, {"AU_ACTION", "UPDATE"},
                             {"AU_ENTITY_TYPE", "BUG"}, {"AU_ENTITY_ID", "42"},    {"AU_DESCRIPTION", "moved"}};

// Record7Properties builds on Record7, which builds on the defect's record factory. A failing step
// is recorded with EXPECT and ends in a null pointer, so a test has to check the result with
// ASSERT_TRUE before it goes on.
class AuditFactoryTest : public AuditTest {
 public:
  // Audit record 7 of defect 42, as its record factory lists it.
  CComPtr<IAuditRecord> Record7() {
    CComPtr<IBaseFactory> records = RecordFactory();
    if (!records) return nullptr;
    // Each call queues its own reply, so each call has to reach the server to use it up; the
    // filter text asks for a fresh list for that reason.
    CComPtr<IDispatch> item = FetchFirst(records, "GetAuditInfo", {{7, kRecord7}}, u"[force_refresh]");
    CComPtr<IAuditRecord> record;
    if (item) {
      EXPECT_EQ(item->QueryInterface(KxIidOf<IAuditRecord>(), reinterpret_cast<void**>(&record)), S_OK);
    }
    return record;
  }
  // The property factory of audit record 7; both reads hand out one object.
  CComPtr<IBaseFactory> Record7Properties() {
    CComPtr<IAuditRecord> record = Record7();
    if (!record) return nullptr;
    CComPtr<IDispatch> first;
    CComPtr<IDispatch> second;
    // Google Test evaluates the streamed text only when the check fails, so TakeErrorDescription
    // does not run after a success.
    EXPECT_EQ(record->get_AuditPropertyFactory(&first), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(record->get_AuditPropertyFactory(&second), S_OK);
    EXPECT_EQ(first.p, second.p);
    CComPtr<IBaseFactory> factory;
    if (first) {
      EXPECT_EQ(first->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    }
    return factory;
  }
};

// The filter's items first; the owner context (and a record's action) only when the filter selects
// nothing beyond its limits.
TEST_F(AuditFactoryTest, ListRequestsCarryTheOwnerContextOnlyForAnEmptyFilter) {
  // The factory is held as a pointer to member, so it is made inside the loop under the trace of
  // its own case. RecordFactory and PropertyFactory come from AuditTest and convert to members of
  // the derived class.
  struct Case {
    const char* name;
    CComPtr<IBaseFactory> (AuditFactoryTest::*factory)();
    const char* function;
    const char16_t* filter;
    const char* fields;
    std::vector<std::string> items;
  };
  // The three expected shapes have 3, 5 and 6 names, and the loop tells them apart by size alone:
  // more than 3 means the owner context is sent, more than 5 that the record's action is sent too.
  // A new shape has to fit these limits or the checks below must change with it.
  const std::vector<std::string> filterItems = {"IDS", "FIELDS", "LIMIT"};
  const std::vector<std::string> owner = {"IDS", "FIELDS", "LIMIT", "ENTITY_TYPE", "ENTITY_IDS"};
  const std::vector<std::string> action = {"IDS", "FIELDS", "LIMIT", "ENTITY_TYPE", "ENTITY_IDS", "AP_ACTION_ID"};
  const Case cases[] = {
      {"defect's records", &AuditFactoryTest::RecordFactory, "GetAuditInfo", u"", kRecordFields, owner},
      {"defect's properties", &AuditFactoryTest::PropertyFactory, "GetAuditPropertyInfo", u"", kPropertyFields, owner},
      {"record's properties", &AuditFactoryTest::Record7Properties, "GetAuditPropertyInfo", u"", kPropertyFields,
       action},
      {"records of a condition", &AuditFactoryTest::RecordFactory, "GetAuditInfo", kActionFilter, kRecordFields,
       filterItems},
      {"record's properties of a condition", &AuditFactoryTest::Record7Properties, "GetAuditPropertyInfo",
       kActionFilter, kPropertyFields, filterItems},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IBaseFactory> factory = (this->*c.factory)();
    ASSERT_TRUE(factory);
    // The count of one request below holds only from here on. Without clearing, the fourth case
    // would also find the GetAuditInfo requests of the first case and of the Record7() call made
    // for the third.
    Server().ClearCalls();
    // The answer has to be queued before NewList, which sends its request during the call. An
    // empty text stands for a reply without records, and the list is still made.
    Server().Enqueue(c.function, kxtest::TextAnswer(""));
    CComPtr<IList> list;
    ASSERT_EQ(factory->NewList(CComBSTR(c.filter), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> sent = Requests(c.function);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Names(sent[0]), c.items);
    EXPECT_EQ(ValueOf(sent[0], "FIELDS"), c.fields);
    // With an empty filter IDS is still sent, but blank, and the selection rests on the owner:
    // type BUG and id 42, the defect that SetUp creates.
    if (c.items.size() > 3) {
      EXPECT_EQ(ValueOf(sent[0], "IDS"), "");
      EXPECT_EQ(ValueOf(sent[0], "ENTITY_TYPE"), "BUG");
      EXPECT_EQ(ValueOf(sent[0], "ENTITY_IDS"), "42");
    } else {
      // IDS carries the condition itself here. Only the column name is looked for, so the test
      // does not fix the exact text of the condition.
      EXPECT_NE(ValueOf(sent[0], "IDS").find("AU_ACTION"), std::string::npos);
    }
    // This holds for the record's properties with an empty filter, whose shape has 6 names. The 7
    // is the AU_ACTION_ID of kRecord7, which narrows the request from the defect's changes to
    // those of one record.
    if (c.items.size() > 5) {
      EXPECT_EQ(ValueOf(sent[0], "AP_ACTION_ID"), "7");
    }
  }
}

// Each getter reads its column, also by name through late binding.
TEST_F(AuditFactoryTest, RecordGettersReadTheirColumns) {
  CComPtr<IAuditRecord> record = Record7();
  ASSERT_TRUE(record);
  // Property and column names do not always match: ContextID returns the 3 that the reply holds in
  // AU_FATHER_ID. Numbers are compared as text too, since VariantText turns each result into a
  // string.
  const std::pair<const char16_t*, std::u16string> members[] = {
      {u"ActionID", u"7"},    {u"ContextID", u"3"},        {u"UserName", u"alice"},
      {u"SessionID", u"12"},  {u"Time", u"2024-3-5 7:8:9"}, {u"Action", u"UPDATE"},
      {u"EntityType", u"BUG"}, {u"EntityID", u"42"},       {u"Description", u"moved"}};
  for (const auto& [member, expected] : members) {
    SCOPED_TRACE(KxToUtf8(member));
    EXPECT_EQ(kxtest::VariantText(KxDispatchCall(record, member, DISPATCH_PROPERTYGET)), expected);
  }
  // The same id through the interface itself, where it is a LONG and not a text.
  LONG id = 0;
  EXPECT_EQ(record->get_ActionID(&id), S_OK);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(record->get_Action(nullptr), E_POINTER);
}

// A change value is its text column, else its long column, else its date column.
TEST_F(AuditFactoryTest, PropertyValuesFallBackFromTextToLongToDate) {
  // The two expected values are independent: the old and the new side of a change each pick their
  // own column.
  struct Case {
    const char* name;
    FieldItems columns;
    std::u16string oldValue;
    std::u16string newValue;
  };
  // In the first case the old side has both the text Open and the long 9, and the text must win.
  // In the second the empty old text gives way to 5. In the third both the text and the long are
  // empty on each side, so the dates are returned, as the reply spells them.
  const Case cases[] = {
      {"texts", {{"AP_OLD_VALUE", "Open"}, {"AP_NEW_VALUE", "Fixed"}, {"AP_OLD_LONG_VALUE", "9"}}, u"Open", u"Fixed"},
      {"longs", {{"AP_OLD_VALUE", ""}, {"AP_OLD_LONG_VALUE", "5"}, {"AP_NEW_LONG_VALUE", "6"}}, u"5", u"6"},
      {"dates",
       {{"AP_OLD_VALUE", ""}, {"AP_OLD_LONG_VALUE", ""}, {"AP_OLD_DATE_VALUE", "2024-03-05"},
        {"AP_NEW_DATE_VALUE", "2024-03-06"}},
       u"2024-03-05", u"2024-03-06"},
  };
  // Counts up through the cases, so their records have the ids 1, 2 and 3 and no case lists a
  // record of an earlier one.
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IBaseFactory> properties = PropertyFactory();
    ASSERT_TRUE(properties);
    // The reply carries every value column; those the case leaves out are empty.
    FieldItems columns = c.columns;
    // The same in each case; the getter check at the end of the loop expects it back.
    columns.push_back({"AP_FIELD_NAME", "BG_STATUS"});
    for (const char* column : {"AP_OLD_VALUE", "AP_NEW_VALUE", "AP_OLD_LONG_VALUE", "AP_NEW_LONG_VALUE",
                               "AP_OLD_DATE_VALUE", "AP_NEW_DATE_VALUE"}) {
      // ValueOf tells a missing column from an empty one, so a column that a case already sets to
      // an empty text is not added twice.
      if (ValueOf(columns, column) == "<absent>") columns.push_back({column, ""});
    }
    // Each case lists afresh (its own filter text), so that the property is read from its reply.
    const std::u16string filter = u"[force_refresh]";
    CComPtr<IDispatch> item = FetchFirst(properties, "GetAuditPropertyInfo", {{id++, columns}}, filter.c_str());
    CComPtr<IAuditProperty> property;
    ASSERT_TRUE(item);
    ASSERT_EQ(item->QueryInterface(KxIidOf<IAuditProperty>(), reinterpret_cast<void**>(&property)), S_OK);
    _variant_t value;
    ASSERT_EQ(property->get_OldValue(value.GetAddress()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(kxtest::VariantText(value), c.oldValue);
    // A getter overwrites its out VARIANT without freeing what it held, as COM out parameters
    // work, so the old value is cleared before the variable is used again.
    value.Clear();
    ASSERT_EQ(property->get_NewValue(value.GetAddress()), S_OK);
    EXPECT_EQ(kxtest::VariantText(value), c.newValue);
    BSTR field = nullptr;
    ASSERT_EQ(property->get_FieldName(&field), S_OK);
    EXPECT_EQ(kxtest::TakeText(field), u"BG_STATUS");
  }
}

// Audit entities are never locked: no server call, false, and unlocking does nothing.
TEST_F(AuditFactoryTest, LockingAnswersFalseWithoutAServerCall) {
  CComPtr<IAuditRecord> record = Record7();
  ASSERT_TRUE(record);
  // Taken after Record7(), which needs the server for its own list. The last check compares the
  // total over all functions, so any request made by the locking members would show.
  const size_t calls = Server().Calls().size();
  // Starts as the opposite of the expected answer, so a method that returned S_OK without writing
  // its result would fail the check.
  VARIANT_BOOL locked = VARIANT_TRUE;
  EXPECT_EQ(record->LockObject(&locked), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(locked, VARIANT_FALSE);
  // Set back to true, or the false left by LockObject would hide a get_IsLocked that writes
  // nothing.
  locked = VARIANT_TRUE;
  EXPECT_EQ(record->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_FALSE);
  EXPECT_EQ(record->UnLockObject(), S_OK);
  EXPECT_EQ(record->LockObject(nullptr), E_POINTER);
  EXPECT_EQ(Server().Calls().size(), calls);
}

// Only a null VARIANT makes an item; anything else is refused instead of a success without one.
TEST_F(AuditFactoryTest, AddItemMakesANewItemForNullOnly) {
  CComPtr<IBaseFactory> records = RecordFactory();
  ASSERT_TRUE(records);
  _variant_t number(static_cast<LONG>(5));
  _variant_t text(u"x");
  // This VARIANT only points at `number` and owns nothing, so `number` has to live until the loop
  // has ended.
  VARIANT reference;
  reference.vt = VT_BYREF | VT_VARIANT;
  reference.pvarVal = &number;
  // VT_NULL has no payload, so setting the type is enough.
  VARIANT none;
  none.vt = VT_NULL;
  // The data member is a plain VARIANT: the text case shares its BSTR with the variable `text`,
  // which stays the owner and frees it.
  struct Case {
    const char* name;
    VARIANT data;
    HRESULT expected;
  };
  // Null and empty are different types, VT_NULL and VT_EMPTY. VARIANT{} is the empty one and is
  // refused, although it too carries no value.
  const Case cases[] = {{"null", none, S_OK},
                        {"text", text, E_INVALIDARG},
                        {"number", number, E_INVALIDARG},
                        {"reference", reference, E_INVALIDARG},
                        {"empty", VARIANT{}, E_INVALIDARG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDispatch> item;
    EXPECT_EQ(records->AddItem(c.data, &item), c.expected);
    // The result code and the pointer have to agree: a refusal leaves the item null, a success
    // always hands one out.
    EXPECT_EQ(item != nullptr, c.expected == S_OK);
    if (!item) continue;
    CComPtr<IBaseField> entity;
    ASSERT_EQ(item->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity)), S_OK);
    // Starts as false, the opposite of the answer expected of an item that was just made and has
    // no stored record yet.
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    EXPECT_EQ(entity->get_Virtual(&isVirtual), S_OK);
    EXPECT_EQ(isVirtual, VARIANT_TRUE);
  }
  EXPECT_EQ(records->AddItem(none, nullptr), E_POINTER);
}

// The link's own audit factories (made from the module's lists, as the connection hands them out)
// belong to no owner: their lists send the filter's items alone.
TEST_F(AuditFactoryTest, TheLinksAuditFactoriesListWithoutOwnerContext) {
  // The creators of both audit classes and the entity data creators 32 and 33 are registered as
  // null first, so the factories made below cannot come from creators that were there before
  // InstallBuiltLists.
  seams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kAuditRecord, nullptr);
  seams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kAuditProperty, nullptr);
  seams_.Install(&Global::RegisterEntityDataCreator, static_cast<LONG>(32), nullptr);
  seams_.Install(&Global::RegisterEntityDataCreator, static_cast<LONG>(33), nullptr);
  Global::InstallBuiltLists();
  // A failing ASSERT returns from the test body at once; the destructor removes the built lists on
  // that path as well.
  struct Lists {
    ~Lists() { Global::RemoveBuiltLists(); }
  } installed;
  const std::pair<KxFactoryClass, const char*> cases[] = {{KxFactoryClass::kAuditRecord, "GetAuditInfo"},
                                                          {KxFactoryClass::kAuditProperty, "GetAuditPropertyInfo"}};
  for (const auto& [factoryClass, function] : cases) {
    SCOPED_TRACE(function);
    CComPtr<IDispatch> made;
    ASSERT_EQ(LinkFactories::GetFactory(factoryClass, ServerLink(), &made), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    // The calls are not cleared in this loop. Each round uses a function of its own, so one
    // request per function is still the exact count.
    Server().Enqueue(function, kxtest::TextAnswer(""));
    CComPtr<IList> list;
    ASSERT_EQ(factory->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> sent = Requests(function);
    ASSERT_EQ(sent.size(), 1u);
    // The filter is empty here as well, yet ENTITY_TYPE and ENTITY_IDS are missing, unlike in the
    // requests of the defect's own factories.
    EXPECT_EQ(Names(sent[0]), (std::vector<std::string>{"IDS", "FIELDS", "LIMIT"}));
  }
  // Runs before the destructor of `installed`, so the link gives up its cached factories while the
  // built lists are still in place.
  ServerLink().ReleaseFactoryCache();
}

// The maps of the audit classes: what each answers, and no entity's internal interface.
TEST_F(AuditFactoryTest, TheAuditClassesAnswerTheirInterfaces) {
  // The name is kept beside the id only for the failure message, which otherwise could not say
  // which interface was meant.
  struct NamedIid {
    const char* name;
    IID iid;
  };
// Takes name and id from one argument, so the two cannot drift apart. It is undefined again once
// the tables are built.
#define KX_IID(I) NamedIid{#I, KxIidOf<I>()}
  const std::vector<NamedIid> entity = {KX_IID(IBaseField),  KX_IID(IBaseField2), KX_IID(IBaseField3),
                                        KX_IID(IBaseField4), KX_IID(_IBaseField), KX_IID(IObjectLockingSupport),
                                        KX_IID(IObjectLockingSupport2), KX_IID(IDispatch),
                                        KX_IID(ISupportErrorInfo)};
  const std::vector<NamedIid> factory = {KX_IID(IBaseFactory), KX_IID(IBaseFactory2), KX_IID(IBaseFactory3),
                                         KX_IID(_IBaseFactory), KX_IID(IDispatch), KX_IID(ISupportErrorInfo)};
  CComPtr<IAuditRecord> record = Record7();
  CComPtr<IBaseFactory> records = RecordFactory();
  CComPtr<IBaseFactory> properties = Record7Properties();
  ASSERT_TRUE(record && records && properties);
  // The object is a bare pointer without a reference of its own; the three smart pointers above
  // keep the objects alive while the table is in use.
  struct Case {
    const char* name;
    IUnknown* object;
    std::vector<NamedIid> answered;
    std::vector<NamedIid> refused;
  };
  // The common list is copied and extended, so each class is checked for the shared interfaces as
  // well as for its own.
  std::vector<NamedIid> recordAnswers = entity;
  recordAnswers.push_back(KX_IID(IAuditRecord));
  std::vector<NamedIid> recordFactoryAnswers = factory;
  for (const NamedIid& i : {KX_IID(IAuditRecordFactory), KX_IID(IAuditRecordAdder), KX_IID(IAuditRecordUpdater)})
    recordFactoryAnswers.push_back(i);
  std::vector<NamedIid> propertyFactoryAnswers = factory;
  propertyFactoryAnswers.push_back(KX_IID(IAuditPropertyFactory));
  // The refused lists matter as much as the others: IAuditRecordAdder is answered by the record
  // factory but must be refused by the property factory.
  const Case cases[] = {
      {"record", record, recordAnswers, {KX_IID(_IBaseFieldInternal), KX_IID(_IBaseFieldInternal2), KX_IID(IAuditProperty)}},
      {"record factory", records, recordFactoryAnswers, {KX_IID(IBaseFactoryEx)}},
      {"property factory", properties, propertyFactoryAnswers, {KX_IID(IAuditRecordAdder), KX_IID(IBaseFactoryEx)}},
  };
#undef KX_IID
  for (const Case& c : cases) {
    for (const NamedIid& i : c.answered) {
      // A new pointer for each query releases the reference that QueryInterface handed out before
      // the next one is asked for.
      CComPtr<IUnknown> part;
      EXPECT_EQ(c.object->QueryInterface(i.iid, reinterpret_cast<void**>(&part)), S_OK) << c.name << " " << i.name;
    }
    for (const NamedIid& i : c.refused) {
      CComPtr<IUnknown> part;
      // The exact code is checked, so a query that fails for some other reason does not pass as a
      // refusal.
      EXPECT_EQ(c.object->QueryInterface(i.iid, reinterpret_cast<void**>(&part)), E_NOINTERFACE)
          << c.name << " " << i.name;
    }
  }
  // The record factory's event faces are reached by name through its IDispatch.
  DISPID id = DISPID_UNKNOWN;
  // GetIDsOfNames takes non-const strings but only reads them, hence the cast. The name is looked
  // up and the member is not called.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"UpdateAuditRecord")};
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(records->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
}

}  // namespace
}  // namespace audittest
