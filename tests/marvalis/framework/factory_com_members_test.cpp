// The shared COM members of a composed factory bound to the logged-in project: copy and paste as
// late-bound clients see them, grouping, the factory's history, the refused InitializeFactoryEx,
// the method boundary around a failing fetch, the plain-list copy and the grouped list entry.
#include <gtest/gtest.h>

#include <cctype>
#include <future>
#include <new>
#include <thread>

#include "composed_factory_fixture.h"
#include "connection/user_session.h"
#include "entity_services_doubles.h"
#include "kx/comerror.h"
#include "runtime/log/log_mq.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/marvalis/framework_fakes.h"
#include "support/marvalis/grouping_manager_double.h"

namespace factorytest {
namespace {

// Drives one factory, bound to the logged-in project, through three handles the fixture supplies:
// hold_ for QueryInterface, factory_ for direct calls and composed_ for the object behind them.
// Server answers are set up before the member that needs them is called, and the results are then
// compared with the recorded calls or the fetch count. The two tests that set composed_->onFetch
// capture locals by reference, so they clear it on their last line. Where a list or manager must
// be the same object, or a different one, pointers or COM identities are compared rather than
// contents.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c < 128) c = static_cast<char16_t>(std::toupper(static_cast<int>(c)));
  return text;
}

// A list whose reads fail after the first item.
class FailingList : public fakes::List {
 public:
  // Item 1 comes from the base list; index 2 and up fail without writing the VARIANT, so a reader
  // going in order already holds one item when the failure arrives.
  HRESULT get_Item(LONG index, VARIANT* item) override {
    return index > 1 ? E_ACCESSDENIED : fakes::List::get_Item(index, item);
  }
};

class FactoryComMembersTest : public ComposedFactoryTest {
 protected:
  // A failed QueryInterface is recorded as a test failure, but the null pointer is still returned
  // and the calling test goes on with it.
  CComPtr<IDispatch> Dispatch() {
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(hold_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
    return dispatch;
  }
  // A clipboard record of this session's server, domain and database, one of them replaced.
  std::u16string Clipboard(const std::u16string& server, const std::u16string& domain, const std::u16string& db) {
    // TYPE and IDS are fixed, so two records built here differ only in the server, domain and
    // database passed in.
    CFRec record;
    record.AddItem(u"TYPE", u"BUG");
    record.AddItem(u"IDS", u"5");
    record.AddItem(u"SERV", server.c_str());
    record.AddItem(u"DOM1", domain.c_str());
    record.AddItem(u"DB", db.c_str());
    return Text(record.GetRecordString());
  }
  // Server and database are read from the live session, so the expected texts follow whatever the
  // fixture logged in to; the tests pass the domain as the literal "default".
  std::u16string Server_() { return Text(CBstr(ServerLink().UserSession()->ServerHost())); }
  std::u16string Database() { return Text(CBstr(ServerLink().UserSession()->DBName())); }
};

TEST_F(FactoryComMembersTest, PasteToCurrentProjectComparesServerDomainAndDatabaseWithoutCase) {
  // Upper-casing gives the first case its difference in letter case: the domain "default" goes
  // into the record as "DEFAULT" and must still match. The three refused cases each replace one
  // part and keep the other two.
  const std::u16string server = Upper(Server_()), domain = Upper(u"default"), db = Upper(Database());
  struct Case {
    const char* name;
    std::u16string clipboard;
    bool same;
  } cases[] = {
      {"all three in other letter case", Clipboard(server, domain, db), true},
      {"another server", Clipboard(u"ELSEWHERE", domain, db), false},
      {"another domain", Clipboard(server, u"OTHER", db), false},
      {"another database", Clipboard(server, domain, u"OTHER_DB"), false},
  };
  CComPtr<IDispatch> dispatch = Dispatch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KxDispatchCall(dispatch, u"PasteToCurrentProject", DISPATCH_PROPERTYGET, {_variant_t(c.clipboard.c_str())}),
              _variant_t(c.same));
  }
  CComPtr<ISupportCopyPaste4> paste;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<ISupportCopyPaste4>(), reinterpret_cast<void**>(&paste)), S_OK);
  // Starts as the opposite of the expected answer, so a member that left the out value alone would
  // be caught.
  VARIANT_BOOL answer = VARIANT_TRUE;
  // A null clipboard text is answered S_FALSE, which is a success code: a caller testing with
  // SUCCEEDED must look at the answer, which is set to VARIANT_FALSE.
  EXPECT_EQ(paste->get_PasteToCurrentProject(nullptr, &answer), S_FALSE);
  EXPECT_EQ(answer, VARIANT_FALSE);
  CComBSTR same(cases[0].clipboard.c_str());
  EXPECT_EQ(paste->get_PasteToCurrentProject(same, nullptr), E_POINTER);
  // The older interface's method is the same member.
  CComPtr<ISupportCopyPaste2> older;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<ISupportCopyPaste2>(), reinterpret_cast<void**>(&older)), S_OK);
  // Reset, so that the VARIANT_TRUE expected below can only come from the older interface's call.
  answer = VARIANT_FALSE;
  EXPECT_EQ(older->PasteToCurrentProject(same, &answer), S_OK);
  EXPECT_EQ(answer, VARIANT_TRUE);
  // The old name is gone.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"IsPasteToCurrentProject")};
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(FactoryComMembersTest, ThePathOfACopyAndTheOrderOfAPasteAreNotUsed) {
  CComPtr<IDispatch> dispatch = Dispatch();
  // The first two calls differ only in the last argument, "x" against "y". The third leaves out
  // both trailing arguments, so it also shows that the default of the second one gives the same
  // text as 0.
  const _variant_t first =
      KxDispatchCall(dispatch, u"CopyToClipBoard", DISPATCH_METHOD, {_variant_t(u"5"), _variant_t(0L), _variant_t(u"x")});
  const _variant_t second =
      KxDispatchCall(dispatch, u"CopyToClipBoard", DISPATCH_METHOD, {_variant_t(u"5"), _variant_t(0L), _variant_t(u"y")});
  const _variant_t noPath = KxDispatchCall(dispatch, u"CopyToClipBoard", DISPATCH_METHOD, {_variant_t(u"5")});
  // Checked before the comparisons, because three empty VARIANTs would also be equal to each
  // other.
  ASSERT_EQ(first.vt, VT_BSTR);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, noPath);

  const std::u16string clipboard = Clipboard(Server_(), u"default", Database());
  std::vector<_variant_t> answers;
  for (LONG order : {-1L, 0L, 42L}) {
    SCOPED_TRACE(order);
    // One answer is queued for each paste, with the same text each time.
    Server().Enqueue("PasteData", kxtest::TextAnswer("pasted"));
    answers.push_back(KxDispatchCall(dispatch, u"PasteFromClipBoardEx", DISPATCH_METHOD,
                                     {_variant_t(clipboard.c_str()), _variant_t(u"12"), _variant_t(0L), _variant_t(order)}));
  }
  EXPECT_EQ(answers[0], _variant_t(u"pasted"));
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_EQ(answers[2], answers[0]);
  // Equal answers prove little, since the same text was queued each time. Comparing the first
  // argument of the recorded requests shows that -1, 0 and 42 lead to the same request.
  const auto calls = Server().CallsOf("PasteData");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].arguments[0].value, calls[0].arguments[0].value);
  EXPECT_EQ(calls[2].arguments[0].value, calls[0].arguments[0].value);
  // The late-bound paste without a result text, with its defaults.
  Server().Enqueue("PasteData", kxtest::TextAnswer("pasted"));
  EXPECT_EQ(KxDispatchCall(dispatch, u"PasteFromClipBoard", DISPATCH_METHOD, {_variant_t(clipboard.c_str())}).vt,
            VT_EMPTY);
  // Three pastes in the loop and this one make four: the server is called even though the caller
  // gets no text back.
  EXPECT_EQ(Server().CallCount("PasteData"), 4u);
}

TEST_F(FactoryComMembersTest, GroupingIsOfferedByTableAndTheManagerIsNewOnEachCallOrRefusedFirst) {
  CComObject<kxtest::CTestRootFactory>* made = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestRootFactory>::CreateInstance(&made), S_OK);
  // CreateInstance hands out an object with a reference count of zero, so this pointer takes the
  // first reference before anything else uses the object.
  CComPtr<IUnknown> dashboards(made->GetUnknown());
  // This factory gets a table but is not bound to a project, so its answers about grouping must
  // come without a link.
  ASSERT_EQ(made->Init(0, u"DASHBOARD_FOLDERS"), S_OK);
  struct Case {
    const char* name;
    IUnknown* factory;
    bool supported;
  } cases[] = {{"a table without grouping", dashboards.p, false}, {"BUG", hold_.p, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IBaseFactory2> grouping;
    ASSERT_EQ(c.factory->QueryInterface(KxIidOf<IBaseFactory2>(), reinterpret_cast<void**>(&grouping)), S_OK);
    VARIANT_BOOL supported = c.supported ? VARIANT_FALSE : VARIANT_TRUE;
    EXPECT_EQ(grouping->get_GroupingSupported(&supported), S_OK);
    EXPECT_EQ(supported, c.supported ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(grouping->get_GroupingSupported(nullptr), E_POINTER);
    // The order of the checks shows here: a table without grouping answers E_NOTIMPL even for a
    // null pointer, and only a supported table gets as far as E_POINTER.
    EXPECT_EQ(grouping->get_GroupingManager(nullptr), c.supported ? E_POINTER : E_NOTIMPL);
    CComPtr<IDispatch> manager;
    EXPECT_EQ(grouping->get_GroupingManager(&manager), c.supported ? S_OK : E_NOTIMPL);
    EXPECT_EQ(manager != nullptr, c.supported);
    if (!c.supported) continue;
    CComPtr<IDispatch> another;
    ASSERT_EQ(grouping->get_GroupingManager(&another), S_OK);
    // Both managers are still held at this point, so different addresses do mean two objects; a
    // released one could have had its address used again.
    EXPECT_NE(another.p, manager.p);
    CComPtr<IGroupingManager> face;
    EXPECT_EQ(manager->QueryInterface(KxIidOf<IGroupingManager>(), reinterpret_cast<void**>(&face)), S_OK);
  }
  EXPECT_EQ(KxDispatchCall(Dispatch(), u"GroupingSupported", DISPATCH_PROPERTYGET), _variant_t(true));
}

TEST_F(FactoryComMembersTest, TheHistoryIsTheTablesMadeByTheInstalledMaker) {
  CComPtr<IDispatch> none;
  // With no maker installed the member fails with a description and leaves the out pointer null.
  EXPECT_EQ(factory_->get_History(&none), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The history is not available.");
  EXPECT_EQ(none, nullptr);
  {
    auxtest::InstalledMakers makers;
    // Clears the record, so the single entry expected below comes from this call alone.
    auxtest::g_makers = {};
    CComPtr<IDispatch> history;
    ASSERT_EQ(factory_->get_History(&history), S_OK);
    ASSERT_TRUE(history);
    EXPECT_EQ(auxtest::g_makers.calls, (std::vector<std::u16string>{u"history BUG "}));
  }
  // A null pointer is answered E_POINTER, not the E_NOTIMPL that the first call of this test got.
  EXPECT_EQ(factory_->get_History(nullptr), E_POINTER);
}

TEST_F(FactoryComMembersTest, InitializeFactoryExIsRefusedUnderTheNameInitializeFactory) {
  CLogMQ queue(CLogMQ::kEverything);
  CLogMQ* saved = g_pLogMQ;
  g_pLogMQ = &queue;
  CComPtr<IBaseFactory3> factory;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<IBaseFactory3>(), reinterpret_cast<void**>(&factory)), S_OK);
  _variant_t number(4096L);
  const HRESULT hr = factory->InitializeFactoryEx(number);
  // The saved queue goes back before the log is read, so the batch holds only what was logged
  // between the two assignments.
  g_pLogMQ = saved;
  EXPECT_EQ(hr, E_INVALIDARG);
  CBstr logged;
  queue.TakeBatch(queue.Capacity(), logged);
  // The comma matters: "\InitializeFactory" alone is also the start of "\InitializeFactoryEx", so
  // without it this search would match either name.
  EXPECT_NE(Text(logged).find(u"\\InitializeFactory,"), std::u16string::npos) << KxToUtf8(Text(logged));
  EXPECT_EQ(Text(logged).find(u"\\InitializeFactoryEx,"), std::u16string::npos);
}

// A callee's exception leaves no member: NewList answers it with error information, the
// factory's lock is free, and another thread's Item goes through.
TEST_F(FactoryComMembersTest, AnExceptionOfTheFetchIsAnsweredAndTheLockIsReleased) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    HRESULT expected;
    std::u16string description;
  } cases[] = {
      {"an allocation failure", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, u"Out of memory."},
      {"a COM error", [] { _com_issue_error(E_ACCESSDENIED); }, E_ACCESSDENIED, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    composed_->onFetch = [&](const CFactoryFetchContext&) { c.raise(); };
    CComPtr<IList> list;
    // Both cases use the same filter text, so the second one also shows that the first failure
    // left no stored list: a stored list would answer without reaching the fetch.
    EXPECT_EQ(factory_->NewList(CComBSTR(u"[Filter]E"), &list), c.expected);
    EXPECT_EQ(list, nullptr);
    CComPtr<IErrorInfo> info;
    // GetErrorInfo takes the error object off the current thread and clears it, so it is called on
    // the thread that made the failing call, and the next case starts without a leftover.
    EXPECT_EQ(GetErrorInfo(0, &info), S_OK);
    ASSERT_TRUE(info);
    CComBSTR description;
    EXPECT_EQ(info->GetDescription(&description), S_OK);
    // A null BSTR counts as empty text, which is what the COM error case expects.
    const BSTR text = description;
    EXPECT_EQ(std::u16string(text ? text : u""), c.description);
    EXPECT_EQ(composed_->lockDepth, 0);
    // Item is called from another thread because a lock that lets its owner in again would not
    // show itself on this one. The async policy forces a real thread; a deferred call would run
    // only inside get().
    auto other = std::async(std::launch::async, [this] {
      CComPtr<IDispatch> item;
      return factory_->get_Item(_variant_t(5L), &item);
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the lock was kept";
    EXPECT_EQ(other.get(), S_OK);
  }
  composed_->onFetch = nullptr;
}

TEST_F(FactoryComMembersTest, ACopyToAPlainListHoldsTheSameObjectsInOrder) {
  // The ids are in neither rising nor falling order, so a copy that sorted them would not pass as
  // 5, 3, 9.
  AnswerEveryFetch(IdRecord(5) + IdRecord(3) + IdRecord(9));
  CComPtr<IList> source = NewList(u"[Filter]P");
  ASSERT_TRUE(source);
  CFactoryComPart& part = composed_->KxImpl();
  CComPtr<IList> copy;
  ASSERT_EQ(part.CopyToPlainList(source, &copy), S_OK);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.p, source.p);
  EXPECT_EQ(IdsOf(copy), (std::vector<LONG>{5, 3, 9}));
  for (LONG i = 1; i <= 3; ++i) {
    _variant_t a, b;
    ASSERT_EQ(source->get_Item(i, &a), S_OK);
    ASSERT_EQ(copy->get_Item(i, &b), S_OK);
    // IsEqualObject compares IUnknown identities, so equal ids on separate objects would not be
    // enough.
    EXPECT_TRUE(CComPtr<IUnknown>(a.pdispVal).IsEqualObject(b.pdispVal)) << i;
  }
  EXPECT_EQ(part.CopyToPlainList(source, nullptr), E_POINTER);
  // A source whose second item read fails: that failure, nothing handed out.
  CComPtr<FailingList> failing = kxtest::MakeFake<FailingList>();
  // The first read succeeds and the second is denied, so the copy fails midway and the partly
  // filled list must not reach the caller.
  failing->items = {_variant_t(1L), _variant_t(2L)};
  CComPtr<IList> none;
  EXPECT_EQ(part.CopyToPlainList(failing, &none), E_ACCESSDENIED);
  EXPECT_EQ(none, nullptr);
}

TEST_F(FactoryComMembersTest, TheGroupedListEntryIsNewListWithTheManagerHandedToTheFetch) {
  AnswerEveryFetch(IdRecord(5) + IdRecord(7));
  CComPtr<IBaseFactoryInternal2> grouped;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<IBaseFactoryInternal2>(), reinterpret_cast<void**>(&grouped)), S_OK);
  // A marker that is neither null nor a real object: finding nullptr afterwards proves that the
  // fetch ran and was handed no manager. It is only compared, not dereferenced.
  IUnknown* seen = reinterpret_cast<IUnknown*>(1);
  composed_->onFetch = [&](const CFactoryFetchContext& fetch) { seen = fetch.grouping; };

  // No manager, and an object that is none, list as NewList does.
  CComPtr<IDispatch> plain;
  ASSERT_EQ(grouped->NewListForGrouping(CComBSTR(u"[Filter]G1"), nullptr, &plain), S_OK);
  EXPECT_EQ(seen, nullptr);
  EXPECT_TRUE(CComPtr<IUnknown>(plain).IsEqualObject(NewList(u"[Filter]G1")));
  CComPtr<IDispatch> notManager;
  // The factory itself serves as the object that is no grouping manager. It is accepted without an
  // error, and since the text was listed just above, the same list comes back.
  ASSERT_EQ(grouped->NewListForGrouping(CComBSTR(u"[Filter]G1"), hold_, &notManager), S_OK);
  EXPECT_EQ(notManager.p, plain.p);

  // The manager reaches the fetch; a cached text answers its stored list whatever the manager.
  CComPtr<kxtest::GroupingManagerDouble> manager = kxtest::MakeFake<kxtest::GroupingManagerDouble>();
  CComPtr<IDispatch> withManager;
  ASSERT_EQ(grouped->NewListForGrouping(CComBSTR(u"[Filter]G2"), manager->GetUnknown(), &withManager), S_OK);
  CComPtr<IUnknown> managerIdentity;
  // The caller passes the object's IUnknown, but the fetch receives its IGroupingManager pointer.
  // Raw pointers are compared, so the expected one has to be queried for that interface.
  ASSERT_EQ(manager->QueryInterface(KxIidOf<IGroupingManager>(), reinterpret_cast<void**>(&managerIdentity)), S_OK);
  EXPECT_EQ(seen, managerIdentity.p);
  // Counted after the first listing of G2, so the repeat must leave the number unchanged.
  const size_t fetches = Fetches();
  CComPtr<IDispatch> again;
  ASSERT_EQ(grouped->NewListForGrouping(CComBSTR(u"[Filter]G2"), nullptr, &again), S_OK);
  EXPECT_EQ(again.p, withManager.p);
  EXPECT_EQ(Fetches(), fetches);

  // A null out pointer: the list is built and released.
  EXPECT_EQ(grouped->NewListForGrouping(CComBSTR(u"[Filter]G3"), nullptr, nullptr), E_POINTER);
  // The missing out pointer does not stop the work early: the call still costs one fetch before
  // E_POINTER is returned.
  EXPECT_EQ(Fetches(), fetches + 1);
  composed_->onFetch = nullptr;
}

}  // namespace
}  // namespace factorytest
