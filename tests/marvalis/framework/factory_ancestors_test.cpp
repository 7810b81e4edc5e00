// GetAncestors of a composed factory bound to the logged-in project: the request it sends, the
// plain list of the reply's entities, its failures, and the factory's lock left free while the
// server answers.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "composed_factory_fixture.h"
#include "connection/login_info.h"

namespace factorytest {
namespace {

using kxtest::WriteFieldRecord;

// Gives the tests a scripted server reply and a parsed view of the request, so they can compare
// what was sent item by item.
class FactoryAncestorsTest : public ComposedFactoryTest {
 protected:
  CComPtr<_ISupportGetAncestors> Ancestors() {
    CComPtr<_ISupportGetAncestors> ancestors;
    EXPECT_EQ(hold_->QueryInterface(KxIidOf<_ISupportGetAncestors>(), reinterpret_cast<void**>(&ancestors)), S_OK);
    return ancestors;
  }
  // The request record of the n-th "GetAncestors" call, items in the order sent.
  FieldItems AncestorsRequest(size_t n = 0) {
    const auto calls = Server().CallsOf("GetAncestors");
    // Too few calls give an empty record, so the comparison in the test fails plainly instead of
    // reading past the end.
    if (calls.size() <= n) return {};
    // The record is recognised by its opening brace, not by its position among the arguments.
    for (const auto& argument : calls[n].arguments)
      if (!argument.value.empty() && argument.value[0] == '{') return kxtest::ReadFieldRecord(argument.value);
    return {};
  }
  static std::vector<std::string> Names(const FieldItems& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.first);
    return names;
  }
  void AnswerAncestors(const std::string& reply) {
    // The reply is captured by value because the handler runs later, when the string passed in may
    // be gone.
    Server().SetCallHandler("GetAncestors", [reply](const kxtest::ServerCall&) { return kxtest::TextAnswer(reply); });
  }
};

// The reply is empty since only the request matters. Comparing the complete item list, order
// included, also proves that no limit item is sent.
TEST_F(FactoryAncestorsTest, TheRequestCarriesTheIdAndTheTableWithoutALimit) {
  AnswerAncestors("");
  CComPtr<_ISupportGetAncestors> ancestors = Ancestors();
  CComPtr<IList> list;
  ASSERT_EQ(ancestors->GetAncestors(CComBSTR(u"42"), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const FieldItems sent = AncestorsRequest(0);
  EXPECT_EQ(Names(sent), (std::vector<std::string>{"IDS", "FIELDS", "ID", "TABLE_NAME"}));
  EXPECT_EQ(sent, (FieldItems{{"IDS", ""}, {"FIELDS", "BG_BUG_ID,BG_STATUS,BG_SUMMARY"}, {"ID", "42"},
                              {"TABLE_NAME", "BUG"}}));

  // Without field names: IDS, TABLE_NAME, ID; a null id is sent empty.
  for (const char16_t* name : {u"BG_BUG_ID", u"BG_STATUS", u"BG_SUMMARY"})
    ASSERT_EQ(factory_->put_FetchLevel(CComBSTR(name), 1), S_OK);
  // The pointer is emptied before its address is passed again, as an out parameter would overwrite
  // the first list without releasing it.
  list = nullptr;
  ASSERT_EQ(ancestors->GetAncestors(nullptr, &list), S_OK);
  // With the three fields' fetch level changed, FIELDS disappears and TABLE_NAME now comes before
  // ID, the reverse of the first request.
  EXPECT_EQ(AncestorsRequest(1), (FieldItems{{"IDS", ""}, {"TABLE_NAME", "BUG"}, {"ID", ""}}));
  EXPECT_EQ(Fetches(), 0u) << "no list fetch besides the one request";
}

TEST_F(FactoryAncestorsTest, TheReplysEntitiesComeAsAPlainListInReplyOrderWithTheirFieldsCached) {
  // The ids 12, 7, 42 are in neither rising nor falling order, so finding them unchanged shows
  // that the list keeps the reply's order and does not sort.
  AnswerAncestors(IdRecord(12, {{"FIELDS", WriteFieldRecord({{"BG_SUMMARY", "root"}})}}) +
                  IdRecord(7, {{"FIELDS", WriteFieldRecord({{"BG_SUMMARY", "middle"}})}}) +
                  IdRecord(42, {{"FIELDS", WriteFieldRecord({{"BG_SUMMARY", "leaf"}})}}));
  CComPtr<IList> list;
  ASSERT_EQ(Ancestors()->GetAncestors(CComBSTR(u"42"), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(list);
  EXPECT_EQ(IdsOf(list), (std::vector<LONG>{12, 7, 42}));
  // A plain list: none of a factory list's own interfaces.
  CComPtr<IFactoryList> factoryList;
  EXPECT_EQ(list->QueryInterface(KxIidOf<IFactoryList>(), reinterpret_cast<void**>(&factoryList)), E_NOINTERFACE);

  // The fields came with the reply: reading them sends nothing.
  const size_t calls = Server().Calls().size();
  std::vector<std::u16string> summaries;
  // List positions start at 1, so three entities are items 1 to 3.
  for (LONG i = 1; i <= 3; ++i) {
    _variant_t item;
    ASSERT_EQ(list->get_Item(i, &item), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    const _variant_t summary =
        KxDispatchCall(item.pdispVal, u"Field", DISPATCH_PROPERTYGET, {_variant_t(u"BG_SUMMARY")});
    // A value that is not text becomes a marker, so the comparison below shows which entity lacked
    // its summary.
    summaries.push_back(summary.vt == VT_BSTR ? Text(summary.bstrVal) : u"<not a text>");
  }
  EXPECT_EQ(summaries, (std::vector<std::u16string>{u"root", u"middle", u"leaf"}));
  // Compared with the count taken before the loop, so a single fetch for any of the three
  // summaries would show.
  EXPECT_EQ(Server().Calls().size(), calls);
}

TEST_F(FactoryAncestorsTest, AnotherTablesRecordIsHandedOnAfterTheFactorysLockWasLeft) {
  // The foreign record sits between two BUG records, so the result 12, 7 also shows that reading
  // continues after it.
  AnswerAncestors(IdRecord(12) + WriteFieldRecord({{"ID", "8"}, {"TABLE_NAME", "TEST"}}) + IdRecord(7));
  CComPtr<IList> list;
  ASSERT_EQ(Ancestors()->GetAncestors(CComBSTR(u"7"), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(IdsOf(list), (std::vector<LONG>{12, 7})) << "no ancestor of the other table";
  ASSERT_EQ(composed_->related.size(), 1u);
  EXPECT_NE(composed_->related[0].record.find(u"TEST"), std::u16string::npos);
  // Recorded at the moment the foreign record was handed on; the depth of 0 below then shows that
  // the lock is also balanced after the call.
  EXPECT_FALSE(composed_->related[0].lockHeld);
  EXPECT_EQ(composed_->lockDepth, 0);
}

TEST_F(FactoryAncestorsTest, AnEmptyReplyIsAnEmptyListAndANullOutSendsNothing) {
  AnswerAncestors("");
  CComPtr<_ISupportGetAncestors> ancestors = Ancestors();
  // The null out pointer is refused before any request, which the call count of 0 confirms.
  EXPECT_EQ(ancestors->GetAncestors(CComBSTR(u"42"), nullptr), E_POINTER);
  EXPECT_EQ(Server().CallCount("GetAncestors"), 0u);

  CComPtr<IList> list;
  ASSERT_EQ(ancestors->GetAncestors(CComBSTR(u"42"), &list), S_OK);
  ASSERT_TRUE(list);
  // Starts at -1 so that a 0 can only have been written by get_Count.
  LONG count = -1;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(FactoryAncestorsTest, ALostSessionIsNotConnectedWithErrorInformationAndTheLockFree) {
  AnswerAncestors(IdRecord(1));
  // A reference to the live login data, so emptying it makes the session look lost to the factory.
  CBstr& user = ServerLink().LoginInfo()->UserName();
  const CBstr kept = user;
  user.Empty();
  CComPtr<IList> list;
  const HRESULT hr = Ancestors()->GetAncestors(CComBSTR(u"42"), &list);
  // Restored before the checks, so the rest of the test and the teardown have the user name again
  // whatever the checks find.
  user = kept;
  EXPECT_EQ(hr, static_cast<HRESULT>(0x800403FDu));  // 1021
  EXPECT_EQ(list, nullptr);
  EXPECT_FALSE(kxtest::TakeErrorDescription().empty()) << "the failure comes with error information";
  EXPECT_EQ(Server().CallCount("GetAncestors"), 0u);
  EXPECT_EQ(composed_->lockDepth, 0);
}

// The request runs without the factory's lock: while the server holds the answer, another thread's
// Item on the same factory completes.
TEST_F(FactoryAncestorsTest, AnotherThreadsItemCompletesWhileTheServerHoldsTheAnswer) {
  std::promise<void> release;
  // A shared future can be copied, so the handler can hold it by value; a plain future could only
  // be moved.
  std::shared_future<void> released = release.get_future().share();
  Server().SetCallHandler("GetAncestors", [released](const kxtest::ServerCall&) {
    // The limit lets the server answer in the end even if the test never releases it, so a failure
    // cannot hang the run.
    released.wait_for(std::chrono::seconds(20));
    return kxtest::TextAnswer(IdRecord(3) + IdRecord(4));
  });
  AnswerEveryFetch(IdRecord(5));
  CComPtr<_ISupportGetAncestors> ancestors = Ancestors();
  auto asked = std::async(std::launch::async, [&ancestors] {
    CComPtr<IList> list;
    const HRESULT hr = ancestors->GetAncestors(CComBSTR(u"4"), &list);
    // An id of -1 stands for a failed call or a missing list, so it cannot be mistaken for an
    // empty list.
    return SUCCEEDED(hr) && list ? IdsOf(list) : std::vector<LONG>{-1};
  });
  // Item may start only once the request has reached the server; otherwise it could finish before
  // GetAncestors began and prove nothing.
  ASSERT_TRUE(Server().WaitForCalls("GetAncestors", 1, std::chrono::seconds(20)));
  auto item = std::async(std::launch::async, [this] {
    CComPtr<IDispatch> entity;
    return factory_->get_Item(_variant_t(5L), &entity);
  });
  const bool itemDone = item.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Released before the assertion: a future from std::async waits for its task when destroyed, so
  // leaving early without this would block until the handler's own limit ran out.
  release.set_value();
  ASSERT_TRUE(itemDone) << "Item waited for the ancestors' answer";
  EXPECT_EQ(item.get(), S_OK);
  ASSERT_EQ(asked.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(asked.get(), (std::vector<LONG>{3, 4}));
}

}  // namespace
}  // namespace factorytest
