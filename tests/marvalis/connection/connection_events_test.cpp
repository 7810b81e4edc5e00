// The connection's event sources on a stand-in host: the points and their ids, the verdict rule
// of the announcing events, by-reference values, and sinks that change the list or call back.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connection_events_host.h"
#include "kx/bstr.h"
#include "kx/com/combstr.h"
#include "kx/com/comvariant.h"
#include "kx/dispatch/table_dispatch.h"
#include "kx/variant.h"
#include "support/bounded_worker.h"
#include "support/com_text.h"

namespace {

using kxtest::EventsHost;

// One call a sink received: its DISPID and its arguments in declaration order, as texts.
struct Call {
  DISPID dispid;
  std::vector<std::u16string> args;
};

using kxtest::VariantText;

// A sink of _DIZelEvents that records its calls and answers the verdict `answer` builds.
CComPtr<IDispatch> RecordingSink(std::vector<Call>& calls, std::function<void(VARIANT*)> answer = nullptr) {
  // The handler keeps `calls` by reference and `answer` by copy, so the caller's vector must
  // outlive the time the sink is advised. A test that reuses the point declares fresh vectors and
  // unadvises before they go out of scope.
  CComPtr<IDispatch> sink;
  EXPECT_EQ(KxCreateDispatchSink(
                DIID__DIZelEvents,
                [&calls, answer](DISPID dispid, DISPPARAMS* params, VARIANT* result) -> HRESULT {
                  Call call{dispid, {}};
                  // COM passes arguments in reverse, so the first declared one sits at the highest
                  // index. With two arguments, i = 2 reads rgvarg[1] and i = 1 reads rgvarg[0].
                  // Counting the unsigned i down to 1 and subtracting inside the loop also copes
                  // with an event of no arguments, where no index is read.
                  for (UINT i = params->cArgs; i > 0; --i) call.args.push_back(VariantText(params->rgvarg[i - 1]));
                  calls.push_back(call);
                  // The call is recorded before the answer is given, so a sink that refuses still
                  // counts as called. Without an `answer`, or when the firing passes no result,
                  // the handler leaves the verdict alone.
                  if (answer && result) answer(result);
                  return S_OK;
                },
                &sink),
            S_OK);
  return sink;
}

// Writes the full 32 bits whatever the type tag says. For VT_BOOL the boolean member shares the
// low 16 bits: VARIANT_TRUE is -1, so they become 0xFFFF, and VARIANT_FALSE leaves them 0. The old
// content is overwritten without being cleared, so the result must not own a string or an object
// at this point.
void Answer(VARIANT* result, VARTYPE vt, LONG bits) {
  result->vt = vt;
  result->lVal = bits;
}

// Gives each test a new host and its _DIZelEvents point. Tests advise sinks on `point_`, fire
// through `host_`, and look at what the sinks recorded. The order of the Advise calls matters in
// many tests, since it settles which sink is called first.
class ZelEvents : public testing::Test {
 protected:
  void SetUp() override {
    container_ = EventsHost::Create(&host_);
    // A fatal failure here makes gtest skip the test body, so the tests can use `host_` and
    // `point_` without checking them for null.
    ASSERT_TRUE(container_);
    ASSERT_EQ(container_->FindConnectionPoint(DIID__DIZelEvents, &point_), S_OK);
  }
  // Returns the cookie that Unadvise needs later. The check is EXPECT and not ASSERT because
  // gtest's fatal assertions work only in functions that return void.
  DWORD Advise(IDispatch* sink) {
    DWORD cookie = 0;
    EXPECT_EQ(point_->Advise(sink, &cookie), S_OK);
    return cookie;
  }

  // A plain pointer that the fixture neither counts nor releases; the references are held by the
  // two smart pointers below. Use it only while `container_` is set.
  EventsHost* host_ = nullptr;
  CComPtr<IConnectionPointContainer> container_;
  CComPtr<IConnectionPoint> point_;
};

// Compares two separate sources of each id: the dispatch table, searched by event name, and the
// constant used when firing. If they drifted apart, a client that binds by name would wait for a
// different id than the one fired.
TEST(EventInterfaces, DispatchIdsAreThoseOfTheInterfaceDescriptions) {
  struct Case {
    const KxDispTable& table;
    const char16_t* name;
    DISPID dispid;
  } cases[] = {
      {KxDispTableOf<_DIZelEvents>(), u"OnConnectingServer", ZelEventId::OnConnectingServer},
      {KxDispTableOf<_DIZelEvents>(), u"OnConnectServer", ZelEventId::OnConnectServer},
      {KxDispTableOf<_DIZelEvents>(), u"OnConnectingProject", ZelEventId::OnConnectingProject},
      {KxDispTableOf<_DIZelEvents>(), u"OnConnectProject", ZelEventId::OnConnectProject},
      {KxDispTableOf<_DIZelEvents>(), u"OnDisconnectingServer", ZelEventId::OnDisconnectingServer},
      {KxDispTableOf<_DIZelEvents>(), u"OnDisconnectServer", ZelEventId::OnDisconnectServer},
      {KxDispTableOf<_DIZelEvents>(), u"OnDisconnectingProject", ZelEventId::OnDisconnectingProject},
      {KxDispTableOf<_DIZelEvents>(), u"OnDisconnectProject", ZelEventId::OnDisconnectProject},
      {KxDispTableOf<_DIZelEvents>(), u"OnAddingItem", ZelEventId::OnAddingItem},
      {KxDispTableOf<_DIZelEvents>(), u"OnAddItem", ZelEventId::OnAddItem},
      {KxDispTableOf<_DIZelEvents>(), u"OnDeletingItem", ZelEventId::OnDeletingItem},
      {KxDispTableOf<_DIZelEvents>(), u"OnDeleteItem", ZelEventId::OnDeleteItem},
      {KxDispTableOf<_DIZelEvents>(), u"OnSettingItemValue", ZelEventId::OnSettingItemValue},
      {KxDispTableOf<_DIZelEvents>(), u"OnSetItemValue", ZelEventId::OnSetItemValue},
      {KxDispTableOf<_DIZelEvents>(), u"OnGettingItemValue", ZelEventId::OnGettingItemValue},
      {KxDispTableOf<_DIZelEvents>(), u"OnGetItemValue", ZelEventId::OnGetItemValue},
      {KxDispTableOf<_DIZelEvents>(), u"OnUpdatingItem", ZelEventId::OnUpdatingItem},
      {KxDispTableOf<_DIZelEvents>(), u"OnUpdateItem", ZelEventId::OnUpdateItem},
      {KxDispTableOf<_DIZelEvents>(), u"OnFetchingNewList", ZelEventId::OnFetchingNewList},
      {KxDispTableOf<_DIZelEvents>(), u"OnFetchNewList", ZelEventId::OnFetchNewList},
      {KxDispTableOf<_DIZelEvents>(), u"OnServerErrRecieved", ZelEventId::OnServerErrRecieved},
      {KxDispTableOf<_DIProgressEvents>(), u"OnProgress", ProgressEventId::OnProgress},
      {KxDispTableOf<_DIProgressEvents>(), u"OnDataAvailable", ProgressEventId::OnDataAvailable},
      {KxDispTableOf<_DIProgressEvents>(), u"OnServerProgress", ProgressEventId::OnServerProgress},
      {KxDispTableOf<_DIProgressEvents>(), u"OnMessage", ProgressEventId::OnMessage},
      {KxDispTableOf<_DIRequestReporterEvents>(), u"OnSendingRequestToServer",
       RequestReporterEventId::OnSendingRequestToServer},
      {KxDispTableOf<_DIRequestReporterEvents>(), u"OnReceivedResponseFromServer",
       RequestReporterEventId::OnReceivedResponseFromServer},
      {KxDispTableOf<_DIRequestReporterEvents>(), u"UpdateRequestPerformanceInfo",
       RequestReporterEventId::UpdateRequestPerformanceInfo},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The lookup takes an array of writable string pointers, as GetIDsOfNames does, hence the cast
    // and the array of one name.
    LPOLESTR names[] = {const_cast<LPOLESTR>(cases[i].name)};
    // Starts as DISPID_UNKNOWN so that a failed lookup cannot pass by leaving behind a matching
    // id.
    DISPID found = DISPID_UNKNOWN;
    EXPECT_EQ(KxGetIDsOfNamesFromTable(cases[i].table, names, 1, &found), S_OK) << "case " << i;
    EXPECT_EQ(found, cases[i].dispid) << "case " << i;
  }
}

TEST_F(ZelEvents, PointsAreFoundAndEnumeratedInTheirOrderWithTheirPublishedIds) {
  // The ids are written out here instead of taken from the DIID constants. Clients find the points
  // by these values, so a changed declaration must fail the test and not silently change the
  // expectation with it.
  const IID progress = {0xF4E85688, 0xFCD7, 0x11D4, {0x9D, 0x8A, 0x00, 0x01, 0x02, 0x9D, 0xEA, 0xF5}};
  const IID zel = {0xC79EC040, 0xA067, 0x11D5, {0x9D, 0x6E, 0x00, 0x01, 0x02, 0xE0, 0xAC, 0x0C}};
  const IID reporter = {0xE0591BA6, 0x06C2, 0x402C, {0xA9, 0x20, 0xA0, 0xD5, 0x30, 0xE9, 0xB8, 0x9F}};
  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container_->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* got[4] = {};
  ULONG fetched = 0;
  // Asks for one more than the three points. S_FALSE is the enumerator's answer for fewer items
  // than requested, which also proves that there is no fourth point.
  EXPECT_EQ(points->Next(4, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 3u);
  const IID expected[] = {progress, zel, reporter};
  for (ULONG i = 0; i < fetched; ++i) {
    IID iid{};
    EXPECT_EQ(got[i]->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, expected[i]) << i;
    CComPtr<IConnectionPoint> found;
    EXPECT_EQ(container_->FindConnectionPoint(expected[i], &found), S_OK);
    // Enumerating and finding must lead to the same object, not to two points with separate sink
    // lists; otherwise a sink advised on one would miss events fired through the other.
    EXPECT_EQ(found.get(), got[i]);
    CComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(got[i]->GetConnectionPointContainer(&back), S_OK);
    EXPECT_EQ(back.get(), container_.get());
    // Next hands out raw pointers that each carry a reference for the caller, so they are released
    // by hand. The unused fourth slot stays null and is not touched.
    got[i]->Release();
  }
  CComPtr<IConnectionPoint> none;
  EXPECT_EQ(container_->FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
}

// The verdict starts as consent and only a sink can turn it into a refusal. With nobody advised,
// the announced action must therefore go ahead.
TEST_F(ZelEvents, EveryAnnouncementProceedsWithNoSink) {
  CComVariant object(u"item");
  CComVariant value(u"v");
  CComBSTR type(u"BUG"), field(u"BG_SUMMARY");
  EXPECT_EQ(host_->Fire_OnConnectingServer(type, type), VARIANT_TRUE);
  EXPECT_EQ(host_->Fire_OnConnectingProject(type, type, type), VARIANT_TRUE);
  EXPECT_EQ(host_->Fire_OnDisconnectingServer(), VARIANT_TRUE);
  EXPECT_EQ(host_->Fire_OnDisconnectingProject(), VARIANT_TRUE);
  EXPECT_EQ(host_->Fire_OnAddingItem(type, object), VARIANT_TRUE);
  EXPECT_EQ(host_->Fire_OnDeletingItem(type, object), VARIANT_TRUE);
  EXPECT_EQ(host_->Fire_OnSettingItemValue(type, object, field, &value), VARIANT_TRUE);
  EXPECT_EQ(host_->Fire_OnGettingItemValue(type, object, field), VARIANT_TRUE);
  EXPECT_EQ(host_->Fire_OnUpdatingItem(type, object), VARIANT_TRUE);
}

TEST_F(ZelEvents, SinksGetTheEventsIdAndArgumentsInDeclarationOrder) {
  std::vector<Call> calls;
  CComPtr<IDispatch> sink = RecordingSink(calls);
  Advise(sink);
  CComVariant object(u"entity");
  CComVariant value(u"new value");
  CComBSTR type(u"BUG"), field(u"BG_SUMMARY");

  host_->Fire_OnConnectingServer(CComBSTR(u"DEFAULT"), CComBSTR(u"https://srv.example/znbin/wcomsrv.dll"));
  host_->Fire_OnConnectServer();
  host_->Fire_OnConnectingProject(CComBSTR(u"P1"), CComBSTR(u"alice"), CComBSTR(u"secret"));
  host_->Fire_OnConnectProject();
  host_->Fire_OnDisconnectingServer();
  host_->Fire_OnDisconnectServer();
  host_->Fire_OnDisconnectingProject();
  host_->Fire_OnDisconnectProject();
  host_->Fire_OnAddingItem(type, object);
  host_->Fire_OnAddItem(type, object);
  host_->Fire_OnDeletingItem(type, object);
  // The completed deletion passes just the type, while the announcement before it also passes the
  // item.
  host_->Fire_OnDeleteItem(type);
  host_->Fire_OnSettingItemValue(type, object, field, &value);
  host_->Fire_OnSetItemValue(type, object, field, value);
  host_->Fire_OnGettingItemValue(type, object, field);
  // Here the value goes by pointer, as in OnSettingItemValue, while OnSetItemValue takes it by
  // value. The recorded text is the same in each case.
  host_->Fire_OnGetItemValue(type, object, field, &value);
  host_->Fire_OnUpdatingItem(type, object);
  host_->Fire_OnUpdateItem(type, object);
  host_->Fire_OnServerErrRecieved(1600);

  const std::vector<Call> expected = {
      {ZelEventId::OnConnectingServer, {u"DEFAULT", u"https://srv.example/znbin/wcomsrv.dll"}},
      {ZelEventId::OnConnectServer, {}},
      {ZelEventId::OnConnectingProject, {u"P1", u"alice", u"secret"}},
      {ZelEventId::OnConnectProject, {}},
      {ZelEventId::OnDisconnectingServer, {}},
      {ZelEventId::OnDisconnectServer, {}},
      {ZelEventId::OnDisconnectingProject, {}},
      {ZelEventId::OnDisconnectProject, {}},
      {ZelEventId::OnAddingItem, {u"BUG", u"entity"}},
      {ZelEventId::OnAddItem, {u"BUG", u"entity"}},
      {ZelEventId::OnDeletingItem, {u"BUG", u"entity"}},
      {ZelEventId::OnDeleteItem, {u"BUG"}},
      {ZelEventId::OnSettingItemValue, {u"BUG", u"entity", u"BG_SUMMARY", u"new value"}},
      {ZelEventId::OnSetItemValue, {u"BUG", u"entity", u"BG_SUMMARY", u"new value"}},
      {ZelEventId::OnGettingItemValue, {u"BUG", u"entity", u"BG_SUMMARY"}},
      {ZelEventId::OnGetItemValue, {u"BUG", u"entity", u"BG_SUMMARY", u"new value"}},
      {ZelEventId::OnUpdatingItem, {u"BUG", u"entity"}},
      {ZelEventId::OnUpdateItem, {u"BUG", u"entity"}},
      {ZelEventId::OnServerErrRecieved, {u"1600"}},
  };
  // Fatal on purpose: with fewer calls than expected, the loop below would read past the end of
  // `calls`.
  ASSERT_EQ(calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(calls[i].dispid, expected[i].dispid) << i;
    EXPECT_EQ(calls[i].args, expected[i].args) << i;
  }
}

// Two sinks; the first answers as the case says. Whether the second is called and the verdict.
TEST_F(ZelEvents, TheFirstSinksAnswerDecidesVerdictAndWhetherLaterSinksAreCalled) {
  // The cases separate two effects of one answer. The low 16 bits decide whether later sinks are
  // called, while a refusal also needs the VT_BOOL type. So VT_I4 0x10000, whose low half is 0,
  // stops the round but the verdict stays VARIANT_TRUE.
  struct Case {
    const char* what;
    VARTYPE vt;  // VT_EMPTY: leave the result alone
    LONG bits;
    VARIANT_BOOL verdict;
    bool secondCalled;
  } cases[] = {
      {"VARIANT_FALSE refuses and stops", VT_BOOL, VARIANT_FALSE, VARIANT_FALSE, false},
      {"VARIANT_TRUE consents", VT_BOOL, VARIANT_TRUE, VARIANT_TRUE, true},
      {"VT_I4 0 stops without refusing", VT_I4, 0, VARIANT_TRUE, false},
      {"VT_I4 0x10000 has zero low bits: stops", VT_I4, 0x10000, VARIANT_TRUE, false},
      {"VT_I4 1 goes on", VT_I4, 1, VARIANT_TRUE, true},
      {"an untouched result keeps the consent", VT_EMPTY, 0, VARIANT_TRUE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Call> first, second;
    CComPtr<IDispatch> a = RecordingSink(first, [&](VARIANT* result) {
      if (c.vt != VT_EMPTY) Answer(result, c.vt, c.bits);
    });
    CComPtr<IDispatch> b = RecordingSink(second);
    // `a` is advised first, so it is the sink whose answer is tested and `b` shows whether the
    // round went on.
    DWORD ca = Advise(a), cb = Advise(b);
    EXPECT_EQ(host_->Fire_OnConnectingServer(CComBSTR(u"DEFAULT"), CComBSTR(u"http://h/x/wcomsrv.dll")), c.verdict);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), c.secondCalled ? 1u : 0u);
    // The point lives through all the cases. A sink left advised would be called in the next case
    // and write into vectors that no longer exist.
    EXPECT_EQ(point_->Unadvise(ca), S_OK);
    EXPECT_EQ(point_->Unadvise(cb), S_OK);
  }
}

// The counterpart of a first sink that stops the round: consent lets the second sink be called,
// and its later refusal replaces the earlier VARIANT_TRUE.
TEST_F(ZelEvents, ARefusalAfterAConsentDecidesTheVerdict) {
  std::vector<Call> first, second;
  CComPtr<IDispatch> a = RecordingSink(first, [](VARIANT* r) { Answer(r, VT_BOOL, VARIANT_TRUE); });
  CComPtr<IDispatch> b = RecordingSink(second, [](VARIANT* r) { Answer(r, VT_BOOL, VARIANT_FALSE); });
  Advise(a);
  Advise(b);
  EXPECT_EQ(host_->Fire_OnDisconnectingProject(), VARIANT_FALSE);
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(second.size(), 1u);
}

TEST_F(ZelEvents, ASinkThatReplacesTheFieldValueIsSeenByLaterSinksAndTheCaller) {
  std::vector<Call> first, second;
  CComPtr<IDispatch> replacing;
  ASSERT_EQ(KxCreateDispatchSink(
                DIID__DIZelEvents,
                [](DISPID, DISPPARAMS* params, VARIANT*) -> HRESULT {
                  // FieldValue is the first of the reversed arguments, by reference.
                  VARIANT& byRef = params->rgvarg[0];
                  // Changes reach the caller only through a reference to its VARIANT. If the value
                  // arrived as a copy, the sink would fail here, nothing would be replaced and the
                  // checks below would catch it.
                  if (byRef.vt != (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
                  // Frees the old string before the new one is stored. The new string then belongs
                  // to the referenced VARIANT, whose owner frees it.
                  VariantClear(byRef.pvarVal);
                  byRef.pvarVal->vt = VT_BSTR;
                  byRef.pvarVal->bstrVal = SysAllocString(u"replaced");
                  return S_OK;
                },
                &replacing),
            S_OK);
  // Advised after the replacing sink, so what it records is the value already changed within the
  // same firing.
  CComPtr<IDispatch> watching = RecordingSink(second);
  Advise(replacing);
  Advise(watching);
  CComVariant value(u"typed");
  CComVariant object(u"entity");
  EXPECT_EQ(host_->Fire_OnSettingItemValue(CComBSTR(u"BUG"), object, CComBSTR(u"BG_SUMMARY"), &value), VARIANT_TRUE);
  EXPECT_EQ(VariantText(value), u"replaced");
  ASSERT_EQ(second.size(), 1u);
  // The value is the last declared argument of both events, hence back().
  EXPECT_EQ(second[0].args.back(), u"replaced");

  CComVariant read(u"stored");
  host_->Fire_OnGetItemValue(CComBSTR(u"BUG"), object, CComBSTR(u"BG_SUMMARY"), &read);
  EXPECT_EQ(VariantText(read), u"replaced");

  // No caller value: the sinks get a reference to an empty value of the firing's own.
  second.clear();
  EXPECT_EQ(host_->Fire_OnSettingItemValue(CComBSTR(u"BUG"), object, CComBSTR(u"BG_SUMMARY"), nullptr), VARIANT_TRUE);
  host_->Fire_OnGetItemValue(CComBSTR(u"BUG"), object, CComBSTR(u"BG_SUMMARY"), nullptr);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].args.back(), u"replaced");
  EXPECT_EQ(second[1].args.back(), u"replaced");
}

TEST_F(ZelEvents, ASinkUnadvisingALaterSinkKeepsItFromThatFiring) {
  std::vector<Call> later;
  CComPtr<IDispatch> victim = RecordingSink(later);
  // The handler reads this variable when it runs, not when it is created. That lets the remover be
  // advised first, and so called first, while the victim's cookie is filled in afterwards.
  DWORD victimCookie = 0;
  CComPtr<IDispatch> remover;
  ASSERT_EQ(KxCreateDispatchSink(
                DIID__DIZelEvents,
                [&](DISPID, DISPPARAMS*, VARIANT*) -> HRESULT {
                  EXPECT_EQ(point_->Unadvise(victimCookie), S_OK);
                  return S_OK;
                },
                &remover),
            S_OK);
  Advise(remover);
  victimCookie = Advise(victim);
  // Fires once only, because the handler expects its Unadvise to succeed and the cookie is used up
  // after that. The remover leaves the result alone, so the verdict remains consent.
  EXPECT_EQ(host_->Fire_OnConnectingProject(CComBSTR(u"P"), CComBSTR(u"U"), CComBSTR(u"W")), VARIANT_TRUE);
  EXPECT_TRUE(later.empty());
}

TEST_F(ZelEvents, AFailingSinkDoesNotStopTheOthers) {
  std::vector<Call> calls;
  CComPtr<IDispatch> failing;
  ASSERT_EQ(KxCreateDispatchSink(
                DIID__DIZelEvents, [](DISPID, DISPPARAMS*, VARIANT*) -> HRESULT { return E_FAIL; }, &failing),
            S_OK);
  CComPtr<IDispatch> recording = RecordingSink(calls);
  Advise(failing);
  Advise(recording);
  // One event without a verdict and one with it. A failed call is neither a refusal nor a reason
  // to stop, so the second sink hears both, which gives the two calls.
  host_->Fire_OnAddItem(CComBSTR(u"BUG"), CComVariant(7));
  EXPECT_EQ(host_->Fire_OnUpdatingItem(CComBSTR(u"BUG"), CComVariant(7)), VARIANT_TRUE);
  EXPECT_EQ(calls.size(), 2u);
}

// The connection's lock is not held while a sink runs: a sink whose work needs that lock on
// another thread finishes. Held during the call, this would never end.
TEST_F(ZelEvents, TheOwnersLockIsFreeWhileASinkRuns) {
  CComPtr<IDispatch> sink;
  bool otherThreadGotTheLock = false;
  std::optional<kx::test::BoundedWorker> other;  // outlives the firing, so a lock held by mistake is released first
  ASSERT_EQ(KxCreateDispatchSink(
                DIID__DIZelEvents,
                [&](DISPID, DISPPARAMS*, VARIANT*) -> HRESULT {
                  // The lock is taken on another thread because a lock that its own thread may
                  // enter again would hide the mistake. The handler waits inside the firing: if
                  // the firing held the lock, the worker could not get it before the handler
                  // returned, and the wait would end after ten seconds with false.
                  other.emplace("taking the connection's lock during a firing", [&] {
                    host_->Lock();
                    host_->Unlock();
                  });
                  otherThreadGotTheLock = other->WaitFor(std::chrono::seconds(10));
                  return S_OK;
                },
                &sink),
            S_OK);
  Advise(sink);
  host_->Fire_OnConnectServer();
  EXPECT_TRUE(otherThreadGotTheLock);
}

}  // namespace
