/*
 * Builds the project that the audit and history tests run in and wraps the steps they share. SetUp
 * lets the base fixture log in, installs the audit makers and then creates defect 42, the owner of
 * the factories and the history handed out here. A test queues a reply on the scripted server,
 * lists through a factory and reads the request back as pairs of name and value. TearDown removes
 * the makers and empties the audit tables' caches before the base fixture ends. The factory and
 * list helpers record a failure and return null, so their callers check the result first.
 */
#include "audit_fixture.h"

#include "connection/project_data.h"
#include "defects/audit/audit_makers.h"
#include "support/error_text.h"
#include "support/server/request_records.h"

namespace audittest {

namespace {

// Describes an active column that is neither a system nor a virtual one. A caller can add settings
// to the returned map, as Fields() does for HS_KEY.
fieldtest::Definition Column(const char16_t* table, const char16_t* name, const char16_t* type = u"char") {
  return {{u"SF_TABLE_NAME", table}, {u"SF_COLUMN_NAME", name}, {u"SF_COLUMN_TYPE", type}, {u"SF_IS_SYSTEM", u"N"},
          {u"SF_IS_ACTIVE", u"Y"},   {u"SF_IS_VIRTUAL", u"N"}};
}

}  // namespace

// AUDIT_PROPERTIES repeats seven AU_ columns of AUDIT_LOG, because a property request names them
// among its own fields.
fieldtest::Definitions AuditTest::Fields() const {
  fieldtest::Definitions fields = {fieldtest::IdColumn(u"BUG", u"BG_BUG_ID"), Column(u"BUG", u"BG_STATUS"),
                                   fieldtest::IdColumn(u"AUDIT_LOG", u"AU_ACTION_ID"),
                                   fieldtest::IdColumn(u"AUDIT_PROPERTIES", u"AP_PROPERTY_ID")};
  // The history filter's entity column.
  fieldtest::Definition key = Column(u"HISTORY", u"HS_KEY", u"number");
  key[u"SF_IS_CANFILTER"] = u"Y";
  fields.push_back(key);
  for (const char16_t* name : {u"AU_FATHER_ID", u"AU_SESSION_ID"}) fields.push_back(Column(u"AUDIT_LOG", name, u"number"));
  for (const char16_t* name : {u"AU_USER", u"AU_TIME", u"AU_ACTION", u"AU_ENTITY_TYPE", u"AU_ENTITY_ID",
                               u"AU_DESCRIPTION"})
    fields.push_back(Column(u"AUDIT_LOG", name));
  for (const char16_t* name : {u"AP_ACTION_ID", u"AP_OLD_LONG_VALUE", u"AP_NEW_LONG_VALUE", u"AU_ACTION_ID",
                               u"AU_SESSION_ID"})
    fields.push_back(Column(u"AUDIT_PROPERTIES", name, u"number"));
  for (const char16_t* name : {u"AP_TABLE_NAME", u"AP_FIELD_NAME", u"AP_PROPERTY_NAME", u"AP_OLD_VALUE",
                               u"AP_NEW_VALUE", u"AP_OLD_DATE_VALUE", u"AP_NEW_DATE_VALUE", u"AU_USER", u"AU_TIME",
                               u"AU_ACTION", u"AU_ENTITY_TYPE", u"AU_ENTITY_ID"})
    fields.push_back(Column(u"AUDIT_PROPERTIES", name));
  return fields;
}

kxtest::ServerLinkOptions AuditTest::Options() const {
  kxtest::ServerLinkOptions options;
  options.group = u"8";  // group 0: the first group
  return options;
}

void AuditTest::SetUp() {
  factorytest::FactoryTest::SetUp();
  // A fatal failure in the base SetUp returns only from that function. Without this check the
  // lines below would go on with a half-made project.
  if (HasFatalFailure()) return;
  Global::InstallAuditMakers();
  // Points at an object that Entity() returns by reference; nothing here frees it.
  defect_ = &Entity(u"BUG", 42, false, {u"BG_STATUS"});
}

void AuditTest::TearDown() {
  Global::RemoveAuditMakers();
  // Google Test runs TearDown even when SetUp failed, and the project can then be null.
  if (!project_.IsNull()) {
    for (const char16_t* table : {u"AUDIT_LOG", u"AUDIT_PROPERTIES"}) {
      project_->RemoveCachedLists(CBstr(), 0, CBstr(table), 1);
      // The table may have no object cache, in which case there is nothing to empty.
      if (CDispCache* cache = project_->FindObjectCache(table)) cache->Empty();
    }
  }
  factorytest::FactoryTest::TearDown();
}

CComPtr<IBaseFactory> AuditTest::RecordFactory() {
  CComPtr<IDispatch> made;
  EXPECT_EQ(defect_->get_AuditRecordFactory(&made, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IBaseFactory> factory;
  if (made) {
    EXPECT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  }
  return factory;
}

CComPtr<IBaseFactory> AuditTest::PropertyFactory() {
  CComPtr<IDispatch> made;
  EXPECT_EQ(defect_->get_AuditPropertyFactory(&made, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IBaseFactory> factory;
  if (made) {
    EXPECT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  }
  return factory;
}

CComPtr<IHistory2> AuditTest::History() {
  CComPtr<IDispatch> made;
  EXPECT_EQ(defect_->get_History(&made, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IHistory2> history;
  if (made) {
    EXPECT_EQ(made->QueryInterface(KxIidOf<IHistory2>(), reinterpret_cast<void**>(&history)), S_OK);
  }
  return history;
}

CComPtr<IDispatch> AuditTest::FetchFirst(IBaseFactory* factory, const char* function,
                                         const std::vector<std::pair<LONG, FieldItems>>& records,
                                         const char16_t* filter) {
  // Queued first, because the factory sends its request while NewList runs.
  Server().Enqueue(function, kxtest::TextAnswer(Reply(records)));
  CComPtr<IList> list;
  EXPECT_EQ(factory->NewList(CComBSTR(filter), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  if (!list) return nullptr;
  _variant_t item;
  // COM collections count from 1, so this is the first record of the reply.
  EXPECT_EQ(list->get_Item(1, item.GetAddress()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  if (item.vt != VT_DISPATCH) return nullptr;
  // The new pointer takes its own reference before `item` and `list` release theirs, so the object
  // outlives both.
  return CComPtr<IDispatch>(item.pdispVal);
}

std::vector<FieldItems> AuditTest::Requests(const char* function) { return kxtest::RequestRecords(Server(), function); }

std::vector<std::string> AuditTest::Names(const FieldItems& record) {
  std::vector<std::string> names;
  for (const auto& item : record) names.push_back(item.first);
  return names;
}

std::string AuditTest::ValueOf(const FieldItems& record, const std::string& name) {
  // The first item of that name wins. An item that is present but empty returns an empty text and
  // not the marker for a missing one.
  for (const auto& [item, value] : record)
    if (item == name) return value;
  return "<absent>";
}

std::vector<FieldItems> AuditTest::FilterRecords(const std::string& text) {
  const std::string mark = "[Filter]";
  // Compares the first 8 characters, the length of the mark; a shorter text is unequal as well.
  // The failure is recorded here because the empty result is also what a filter without records
  // gives.
  if (text.compare(0, mark.size(), mark) != 0) {
    ADD_FAILURE() << "not a filter text: " << text;
    return {};
  }
  return kxtest::ReadFieldRecords(text.substr(mark.size()));
}

}  // namespace audittest
