// The factory's id query over the loopback server: the list reply read into ids, in-filter flags,
// the total count and records cached ahead; the listed entities and the other tables' factories
// are told only after the factory's lock was left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base_factory_fixture.h"
#include "connection/user_session.h"
#include "kx/safearray.h"
#include "runtime/ids/versioned_id.h"
#include "support/error_text.h"
#include "framework/list.h"
#include "metadata_grouping.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/seam_guard.h"
#include "support/link_answers.h"
#include "support/server/field_record.h"

namespace factorytest {
namespace {

using kxtest::WriteFieldRecord;

// Builds one row of a list reply. The items go out as ID, FIELDS, then `extra`, whatever the order
// of the parameters, and FIELDS holds a whole record as its text. With no fields the item is left
// out, so IdRecord(9) is a row with an ID alone.
std::string IdRecord(LONG id, FieldItems extra = {}, FieldItems fields = {}) {
  FieldItems items = {{"ID", std::to_string(id)}};
  if (!fields.empty()) items.push_back({"FIELDS", WriteFieldRecord(fields)});
  for (auto& item : extra) items.push_back(item);
  return WriteFieldRecord(items);
}

// Unpacks the answer's array of variants. Anything else, VT_EMPTY included, gives an empty vector,
// so tests that care about the difference look at `ids.vt` themselves.
std::vector<LONG> IdsOf(const VARIANT& ids) {
  std::vector<LONG> result;
  if (ids.vt != (VT_ARRAY | VT_VARIANT)) return result;
  // With these starting bounds the loop does not run if the bounds cannot be read.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(ids.parray, 1, &lower);
  SafeArrayGetUBound(ids.parray, 1, &upper);
  for (LONG index = lower; index <= upper; ++index) {
    // A fresh variant for each element: SafeArrayGetElement puts a copy into it, and the
    // destructor releases that copy.
    _variant_t element;
    SafeArrayGetElement(ids.parray, &index, &element);
    // An element that is not VT_I4 becomes a number no test expects, so a wrong type shows up as a
    // failed comparison.
    result.push_back(element.vt == VT_I4 ? element.lVal : -999999);
  }
  return result;
}

class FactoryQueryTest : public FactoryTest {
 protected:
  // `flags` and `count` may be null when a test does not look at them.
  HRESULT Query(const char16_t* filter, _variant_t& ids, std::vector<bool>* flags = nullptr, LONG* count = nullptr) {
    return factory_->QueryIds(CBstr(filter), &ids, flags, count, nullptr);
  }
};

// Three rows go through one query. Row 3 carries NOT_IN_FILTER, so its flag is false though its id
// stays in the list, and the count is the 120 the first row states, not the 3 rows received.
TEST_F(FactoryQueryTest, ReplyGivesIdsInOrderFlagsTheCountAndCachedRecords) {
  const FieldItems three = {{"BG_BUG_ID", "3"}, {"BG_STATUS", "Open"}, {"BG_SUMMARY", "three"}};
  Server().Enqueue("GetSimpleKeyEntity",
                   kxtest::TextAnswer(IdRecord(5, {{"TOTAL_RESULTS_COUNT", "120"}}) +
                                      IdRecord(3, {{"NOT_IN_FILTER", "Y"}}, three) + IdRecord(9)));
  _variant_t ids;
  std::vector<bool> flags;
  LONG count = -1;
  ASSERT_EQ(Query(u"BG_STATUS=Open", ids, &flags, &count), S_OK);
  EXPECT_EQ(IdsOf(ids), (std::vector<LONG>{5, 3, 9}));
  EXPECT_EQ(flags, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(count, 120);
  // The field list holds the system field and the active user fields; the inactive BG_ESTIMATE and
  // the virtual BG_VIRTUAL of the fixture are not asked for.
  EXPECT_EQ(ListRequest(), (FieldItems{{"IDS", "BG_STATUS=Open"},
                                      {"FIELDS", "BG_BUG_ID,BG_STATUS,BG_SUMMARY"},
                                      {"LIMIT", "30"},
                                      {"TABLE_NAME", "BUG"}}));

  // The record of id 3 came with the list: reading it asks the server nothing.
  RefPtr<CKxBaseField> entity;
  ASSERT_EQ(factory_->GetItem(_variant_t(static_cast<LONG>(3)), &entity), S_OK);
  EXPECT_EQ(Read(*entity, ServerLink(), u"BG_SUMMARY"), u"three");
  // The one fetch is the list's own.
  EXPECT_EQ(Fetches(), 1u);
}

TEST_F(FactoryQueryTest, OnlyTheFirstIdRecordGivesTheTotalCount) {
  Server().Enqueue("GetSimpleKeyEntity",
                   kxtest::TextAnswer(IdRecord(5) + IdRecord(6, {{"TOTAL_RESULTS_COUNT", "50"}})));
  _variant_t ids;
  // Starts at -1, a value no server count gives, so that the 50 in the second record would be
  // noticed if it were taken.
  LONG count = -1;
  ASSERT_EQ(Query(u"", ids, nullptr, &count), S_OK);
  EXPECT_EQ(IdsOf(ids), (std::vector<LONG>{5, 6}));
  EXPECT_EQ(count, -1);
}

TEST_F(FactoryQueryTest, EmptyFilterAnswersOneAndSendsNothing) {
  _variant_t ids;
  // The answer 1 is S_FALSE: the query succeeded but fetched nothing, and `ids` is left empty.
  // Callers have to tell it from S_OK.
  EXPECT_EQ(Query(u"[empty]", ids), 1);
  EXPECT_EQ(Fetches(), 0u);
  EXPECT_EQ(ids.vt, VT_EMPTY);
  EXPECT_EQ(factory_->QueryIds(CBstr(u"x"), nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

TEST_F(FactoryQueryTest, FilterMarkerAloneSendsAnEmptyFilterAndNoIdsLeaveTheAnswerEmpty) {
  Server().Enqueue("GetSimpleKeyEntity", kxtest::TextAnswer(""));
  _variant_t ids;
  ASSERT_EQ(Query(u"[FILTER]", ids), S_OK);
  // No ids means VT_EMPTY and not an array of length zero. IdsOf gives an empty vector for both,
  // so the type is checked directly.
  EXPECT_EQ(ids.vt, VT_EMPTY);
  ASSERT_EQ(Fetches(), 1u);
  EXPECT_EQ(ListRequest()[0], (std::pair<std::string, std::string>{"IDS", ""}));
}

// The REQ row and the grouping row both lack an ID. They stand before and between the id rows, so
// skipping one must not end the reading: 4 and 7 both arrive.
TEST_F(FactoryQueryTest, RecordsWithoutIdOfOtherTablesAndGroupingRowsAreSkipped) {
  Server().Enqueue("GetSimpleKeyEntity",
                   kxtest::TextAnswer(WriteFieldRecord({{"TABLE_NAME", "REQ"}, {"NAME", "x"}}) + IdRecord(4) +
                                      WriteFieldRecord({{"FIELD", "BG_STATUS"}, {"VALUE", "Open"}}) + IdRecord(7)));
  _variant_t ids;
  ASSERT_EQ(Query(u"", ids), S_OK);
  EXPECT_EQ(IdsOf(ids), (std::vector<LONG>{4, 7}));
}

TEST_F(FactoryQueryTest, AFailedFetchIsAnsweredAndLeavesTheAnswerEmpty) {
  Server().Enqueue("GetSimpleKeyEntity", {.packets = {kxtest::ErrorAnswer(1420, "No such list")}});
  _variant_t ids;
  // Only failure is asked for, not a certain code; the caller's variant must stay untouched by the
  // half-made answer.
  const HRESULT hr = Query(u"", ids);
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  EXPECT_EQ(ids.vt, VT_EMPTY);
  // The lock was released: another thread can take it.
  EXPECT_TRUE(factory_->LockIsFree());
}

// A subscriber under an entity's key: what it heard, whether the factory's lock was free then,
// and a call back into the factory from another thread, as an entity refreshing itself makes.
class EntityListener : public CBase {
 public:
  // Keeps a reference, so the factory has to outlive the listener.
  explicit EntityListener(kxtest::TestFactoryData& factory) : factory_(factory) {}
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) override {
    events.push_back(payload.event);
    texts.push_back(std::u16string(payload.text.GetString()));
    // Recorded during the notification, because once the query has returned the lock is free in
    // either case.
    lockFree = factory_.LockIsFree();
    // The call back has to come from another thread: on the notifying thread a re-entrant lock
    // would let it through and hide that the lock is still held.
    callback = std::async(std::launch::async, [this] {
      SHORT level = -1;
      return factory_.GetFetchLevel(CBstr(u"BG_SUMMARY"), &level);
    });
    // An entity that waited for its own call would hang here if the factory still held its lock.
    calledBack = callback.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    return 0;
  }

  // Filled side by side, one entry in each per notification, while the flags below keep only the
  // last one's result.
  std::vector<LONG> events;
  std::vector<std::u16string> texts;
  bool lockFree = false;
  bool calledBack = false;
  // A member and not a local of OnNotify: the destructor of a future from std::async waits for its
  // task. As a local it would block inside the notification, past the five-second limit, if the
  // factory's lock were held.
  std::future<HRESULT> callback;

 private:
  kxtest::TestFactoryData& factory_;
};

// Rows 20 and 21 are listed and only 21 has a listener, which hears a single event, 13 with the
// text "0".
TEST_F(FactoryQueryTest, ListedEntitiesHearTheRefreshAfterTheFactoryLeftItsLock) {
  CBstr key;
  ASSERT_EQ(factory_->IdToKey(_variant_t(static_cast<LONG>(21)), key), S_OK);
  EntityListener listener(*factory_);
  // Subscribed before the query, under the key the factory itself makes for id 21; another key
  // would hear nothing.
  ASSERT_EQ(project_->Subscribe(CEntityKey(2, key), &listener, CEntityKey()), S_OK);
  Server().Enqueue("GetSimpleKeyEntity", kxtest::TextAnswer(IdRecord(20) + IdRecord(21)));

  _variant_t ids;
  ASSERT_EQ(Query(u"", ids), S_OK);
  project_->Unsubscribe(CEntityKey(2, key), &listener);

  EXPECT_EQ(listener.events, std::vector<LONG>{13});
  EXPECT_EQ(listener.texts, std::vector<std::u16string>{u"0"});
  EXPECT_TRUE(listener.lockFree) << "the entity was told while the factory held its lock";
  EXPECT_TRUE(listener.calledBack) << "the entity's call back into the factory waited for the factory's lock";
  // When no notification came the future has no state, and calling get() on it would be an error
  // of its own.
  if (listener.callback.valid()) { EXPECT_EQ(listener.callback.get(), S_OK); }
}

// Row 44 names REQ, so it is forwarded whole and left out of the ids. Row 2 names "bug" in small
// letters and still counts as the factory's own: table names are compared without regard to case.
TEST_F(FactoryQueryTest, RecordsOfAnotherTableReachItsFactoryAfterTheLockWasLeft) {
  std::vector<std::string> forwarded;
  std::vector<bool> lockFree;
  factory_->onRelatedChange = [&](const CBstr& record, bool free) {
    forwarded.push_back(Utf8(record));
    lockFree.push_back(free);
  };
  Server().Enqueue("GetSimpleKeyEntity",
                   kxtest::TextAnswer(IdRecord(1) + WriteFieldRecord({{"ID", "44"}, {"TABLE_NAME", "REQ"}}) +
                                      IdRecord(2, {{"TABLE_NAME", "bug"}})));
  _variant_t ids;
  // The record reaches no factory here (none is registered); the list itself is answered.
  ASSERT_EQ(Query(u"", ids), S_OK);
  EXPECT_EQ(IdsOf(ids), (std::vector<LONG>{1, 2}));
  // An ASSERT, because the first elements are read next.
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_EQ(kxtest::ReadFieldRecord(forwarded[0]), (FieldItems{{"ID", "44"}, {"TABLE_NAME", "REQ"}}));
  EXPECT_TRUE(lockFree[0]) << "the record was forwarded under the factory's lock";
}

// A related record whose table's factory cannot be had (no getter installed here) is dropped
// quietly: the caller's list never fails because of it.
TEST_F(FactoryQueryTest, ARelatedRecordWithoutAFactoryIsDroppedQuietly) {
  // Called directly and without a query, so the result and the error information are those of the
  // dropped record alone.
  const HRESULT hr =
      factory_->NotifyRelatedChange(ServerLink(), CBstr(u"{\r\nID:1\r\nTABLE_NAME:REQ\r\n}\r\n"));
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"<none>") << "no error information is left behind";
}

// Without a grouping manager of its own the fetch still reads the groups and caches them under
// "GROUPING" + its text; their items are not available.
TEST_F(FactoryQueryTest, AGroupedQueryReadsItsGroupsIntoTheListCache) {
  kxtest::SeamGuard<Global::PlainListMaker> lists(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  Server().Enqueue("GetSimpleKeyEntity", kxtest::TextAnswer(WriteFieldRecord({{"BG_STATUS", "Open"}, {"COUNT", "2"}}) +
                                                            IdRecord(1) + IdRecord(2)));
  // The filter is the word GROUPING followed by a record, which holds an empty FILTER and, nested,
  // the field to group by.
  const std::u16string filter =
      u"GROUPING" + KxFromUtf8(WriteFieldRecord({{"FILTER", ""}, {"GROUPING", WriteFieldRecord({{"FIELD", "BG_STATUS"}})}}));
  _variant_t ids;
  ASSERT_EQ(Query(filter.c_str(), ids), S_OK);
  EXPECT_EQ(IdsOf(ids), (std::vector<LONG>{1, 2}));
  CComPtr<IList> groups;
  // The filter already begins with GROUPING, so the cache key begins with it twice.
  ASSERT_EQ(factory_->GetCachedList(CBstr((u"GROUPING" + filter).c_str()), &groups), S_OK);
  LONG count = 0;
  ASSERT_EQ(groups->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  _variant_t entry;
  ASSERT_EQ(groups->get_Item(1, &entry), S_OK);
  CComPtr<IGroupingItem> group;
  ASSERT_EQ(entry.pdispVal->QueryInterface(KxIidOf<IGroupingItem>(), reinterpret_cast<void**>(&group)), S_OK);
  // `count` still holds 1, the number of groups. The 2 checked next can only come from the group's
  // COUNT item.
  EXPECT_EQ(group->get_ItemCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  CComPtr<IList> items;
  EXPECT_EQ(group->ItemList(&items), E_UNEXPECTED);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The items of the group's fetch are not available.");
}

}  // namespace
}  // namespace factorytest

namespace factorytest {
namespace {

// Record 3 states version 4, so its fields are stored twice, under the plain key and under the
// versioned one. Record 6 has an empty FIELDS and is stored under neither key checked here.
// GetCachedData answers 0 when it finds a record and 1 when it does not.
TEST_F(FactoryQueryTest, CheckedRecordsAreCachedUnderTheirVersionedAndTheirPlainKey) {
  // Written out by hand because IdRecord leaves out an empty FIELDS, which record 6 needs.
  const std::string fields = WriteFieldRecord({{"BG_SUMMARY", "kept"}, {"VC_VERSION_NUMBER", "4"}});
  const CBstr reply(KxFromUtf8(WriteFieldRecord({{"ID", "3"}, {"FIELDS", fields}}) +
                               WriteFieldRecord({{"ID", "6"}, {"FIELDS", ""}}))
                        .c_str());
  ASSERT_EQ(factory_->UpdateCachedEntities(reply), S_OK);

  CBstr key;
  ASSERT_EQ(factory_->IdToKey(_variant_t(static_cast<LONG>(3)), key), S_OK);
  CBstr plain;
  ASSERT_EQ(project_->GetCachedData(CBstr(u"BUG"), key, plain), 0);
  EXPECT_EQ(kxtest::ReadFieldRecord(Utf8(plain)), (FieldItems{{"BG_SUMMARY", "kept"}, {"VC_VERSION_NUMBER", "4"}}));

  CKxUserSession* session = ServerLink().UserSession();
  ASSERT_NE(session, nullptr);
  // The version in the key is the 4 from VC_VERSION_NUMBER; domain and project come from the
  // session.
  const CBstr versioned =
      CVersionedID(session->DomainName(), session->ProjectName(), 3, CBstr(u"BUG"), 4).ToString();
  CBstr stored;
  ASSERT_EQ(project_->GetCachedData(CBstr(u"BUG"), versioned, stored), 0) << Utf8(versioned);
  EXPECT_EQ(Text(stored), Text(plain));

  ASSERT_EQ(factory_->IdToKey(_variant_t(static_cast<LONG>(6)), key), S_OK);
  // Only the answer is checked: `stored` was used for record 3 and may still hold its text.
  EXPECT_EQ(project_->GetCachedData(CBstr(u"BUG"), key, stored), 1) << "a record without FIELDS is not cached";
}

}  // namespace
}  // namespace factorytest
