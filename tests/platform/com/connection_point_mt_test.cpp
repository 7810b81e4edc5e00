// The connection point whose sinks live in the Global Interface Table: cookies, refusals,
// enumeration, firing from another thread, revocation with the source, and advising from two
// threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kx/com/comptr.h"
#include "kx/com/connection_point.h"
#include "idlgen/not_implemented.h"
#include "kx/com/event_firing.h"
#include "kx/com/object.h"
#include "kx/variant.h"
#include "support/bounded_worker.h"
#include "support/thread_waiting.h"
#include "test_interfaces.h"

namespace {

// Exercises a connection point that keeps its sinks as registrations in a process-wide table and
// fetches them again when an event is fired, which lets any thread fire. The fixture creates a
// source, finds its point through the container and owns the sinks. Tests advise sinks through the
// point, fire through the source's core and then read what each sink recorded. Reference counts on
// the sinks show what the table still holds, so a count of zero is the sign that a registration
// was really revoked.
inline constexpr IID DIID_KxTestAsyncProgress = {0x6a1f2003, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x40, 0, 0, 0, 0, 3}};

// The event source. It uses the multi-threaded object base because its references and its point
// are used from several threads in these tests.
class CProgressSource : public IKxTestA,
                        public IConnectionPointContainerImpl<CProgressSource>,
                        public IConnectionPointImplMT<CProgressSource, &DIID_KxTestAsyncProgress>,
                        public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // The connection point interface is not listed, so clients reach the point through the
  // container's FindConnectionPoint and not by querying the source.
  BEGIN_COM_MAP(CProgressSource)
    COM_INTERFACE_ENTRY(IKxTestA)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CProgressSource)
    CONNECTION_POINT_ENTRY(DIID_KxTestAsyncProgress)
  END_CONNECTION_POINT_MAP()

  HRESULT GetA(LONG* v) override {
    *v = 1;
    return S_OK;
  }
  // Opens the point's core to the fixture, which passes it to KxFireEvent.
  KxGitConnectionPointCore& Progress() { return *GetConnectionPoint(); }
};

// A sink of the test event interface (or, with answers = false, of nothing but IDispatch) that
// counts its references, the queries for the event interface and the calls it gets, with the
// thread of each call.
class ProgressSink final : public KxNotImplemented<IDispatch> {
 public:
  explicit ProgressSink(bool answers = true) : answers_(answers) {}

  // Counts a query for the event interface before deciding on it, so refused queries are counted
  // too. The out pointer is cleared first, which leaves it null on a refusal, and the event
  // interface is answered with the same pointer as IDispatch.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == DIID_KxTestAsyncProgress) {
      ++eventQueries;
      if (!answers_) return E_NOINTERFACE;
    } else if (iid != IID_IUnknown && iid != IID_IDispatch) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }  // lives on the test's stack
  // Runs on whichever thread delivers the event, so the records are written under the lock. The
  // value is kept only when there is exactly one argument and it is a VT_I4; other calls leave
  // just their id and thread.
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls.push_back(dispid);
    threads.push_back(std::this_thread::get_id());
    if (params && params->cArgs == 1 && params->rgvarg[0].vt == VT_I4) values.push_back(params->rgvarg[0].lVal);
    return S_OK;
  }

  // The references others hold (the test's own is not counted: the sink starts at 0).
  ULONG Held() const { return refs_.load(); }
  size_t CallCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls.size();
  }

  // Atomic because QueryInterface changes it without taking the lock.
  std::atomic<int> eventQueries{0};
  std::vector<DISPID> calls;
  std::vector<std::thread::id> threads;
  std::vector<LONG> values;

 private:
  bool answers_;
  std::atomic<ULONG> refs_{0};
  std::mutex lock_;
};

class ConnectionPointMT : public testing::Test {
 protected:
  // CreateInstance hands out an object with no references yet; assigning it to source_ takes the
  // first one and from then on keeps it alive.
  void SetUp() override {
    ASSERT_EQ(CComObject<CProgressSource>::CreateInstance(&raw_), S_OK);
    source_ = raw_;
    CComPtr<IConnectionPointContainer> container = source_.try_as<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    ASSERT_EQ(container->FindConnectionPoint(DIID_KxTestAsyncProgress, &point_), S_OK);
  }
  // A test may have released both pointers already. Release on an empty CComPtr does nothing.
  void TearDown() override {
    point_.Release();
    source_.Release();
  }
  // Fires event 7 with a single integer argument. FireProgress(40) should leave 7 in a sink's
  // calls and 40 in its values.
  HRESULT FireProgress(LONG value) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = value;
    return KxFireEvent(raw_->Progress(), 7, &arg, 1);
  }

  // Sinks outlive the source, whose destruction may release them.
  ProgressSink& NewSink(bool answers = true) { return sinks_.emplace_back(answers); }
  // A list, because adding a sink must not move the earlier ones: their addresses are registered
  // with the point, and their mutex and atomics cannot be moved anyway. Declared before the
  // source, it is destroyed after it.
  std::list<ProgressSink> sinks_;

  // Not an owning pointer: it is valid only as long as a reference such as source_ keeps the
  // object alive.
  CComObject<CProgressSource>* raw_ = nullptr;
  CComPtr<IKxTestA> source_;
  CComPtr<IConnectionPoint> point_;
};

TEST_F(ConnectionPointMT, ThePointIsFoundInTheContainerAndNamesItsInterfaceAndContainer) {
  IID iid{};
  EXPECT_EQ(point_->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(iid == DIID_KxTestAsyncProgress);
  EXPECT_EQ(point_->GetConnectionInterface(nullptr), E_POINTER);
  CComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(point_->GetConnectionPointContainer(&container), S_OK);
  // Compared by COM identity, since the two pointers are of different interfaces and need not be
  // equal as addresses.
  EXPECT_TRUE(container.IsEqualObject(source_));
  CComPtr<IUnknown> same;
  EXPECT_EQ(point_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&same)), S_OK);
  EXPECT_EQ(same.get(), static_cast<IUnknown*>(point_.get()));
}

TEST_F(ConnectionPointMT, AdviseRefusesMissingArgumentsAndSinksWithoutTheEventInterface) {
  ProgressSink& sink = NewSink(/*answers=*/false);
  // Starts at a value other than zero, so the check shows that a failed Advise clears the cookie.
  DWORD cookie = 9;
  EXPECT_EQ(point_->Advise(&sink, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(static_cast<HRESULT>(0x80040202), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(sink.Held(), 0u);  // nothing kept, nothing in the table

  ProgressSink& good = NewSink();
  cookie = 9;
  EXPECT_EQ(point_->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(cookie, 0u);
  // Without a place for the cookie the caller could never revoke the connection, so the sink must
  // not be kept.
  EXPECT_EQ(point_->Advise(&good, nullptr), E_POINTER);
  EXPECT_EQ(good.Held(), 0u);
}

TEST_F(ConnectionPointMT, CookiesArePositionsOfAGrowingArrayAndFreedEntriesAreReused) {
  std::vector<ProgressSink*> sinks;
  for (int i = 0; i < 6; ++i) sinks.push_back(&NewSink());
  std::vector<DWORD> cookies;
  for (int i = 0; i < 5; ++i) {
    DWORD cookie = 0;
    ASSERT_EQ(point_->Advise(sinks[i], &cookie), S_OK);
    cookies.push_back(cookie);
    EXPECT_EQ(sinks[i]->Held(), 1u) << "the table's reference only";
  }
  // A cookie is the entry's position plus one, which keeps zero free to mean no connection.
  EXPECT_EQ(cookies, (std::vector<DWORD>{1, 2, 3, 4, 5}));  // the fifth grew the array of 4

  // Cookie 3 is the third entry, held by sinks[2]. Once it is free the next Advise takes it and
  // returns 3 again instead of 6, so an old cookie can come to name a different sink.
  ASSERT_EQ(point_->Unadvise(3), S_OK);
  EXPECT_EQ(sinks[2]->Held(), 0u);
  DWORD reused = 0;
  ASSERT_EQ(point_->Advise(sinks[5], &reused), S_OK);
  EXPECT_EQ(reused, 3u);
}

TEST_F(ConnectionPointMT, UnadviseOfAFreeZeroOrUnknownCookieAnswersNoConnection) {
  ProgressSink& sink = NewSink();
  DWORD cookie = 0;
  ASSERT_EQ(point_->Advise(&sink, &cookie), S_OK);
  EXPECT_EQ(point_->Unadvise(0), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point_->Unadvise(5), CONNECT_E_NOCONNECTION);  // past the array of 4
  EXPECT_EQ(point_->Unadvise(2), CONNECT_E_NOCONNECTION);  // inside it, free
  EXPECT_EQ(point_->Unadvise(cookie), S_OK);
  // Revoking twice is refused as long as the entry has not been taken by another sink in between.
  EXPECT_EQ(point_->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(static_cast<HRESULT>(0x80040200), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(sink.Held(), 0u);
}

TEST_F(ConnectionPointMT, EnumConnectionsListsTheAdvisedSinksWithTheirCookies) {
  ProgressSink &a = NewSink(), &b = NewSink(), &c = NewSink();
  DWORD ca = 0, cb = 0, cc = 0;
  ASSERT_EQ(point_->Advise(&a, &ca), S_OK);
  ASSERT_EQ(point_->Advise(&b, &cb), S_OK);
  ASSERT_EQ(point_->Advise(&c, &cc), S_OK);
  // Leaves a gap between the first and third entry, which the enumeration must skip while keeping
  // the order and the original cookies.
  ASSERT_EQ(point_->Unadvise(cb), S_OK);

  EXPECT_EQ(point_->EnumConnections(nullptr), E_POINTER);
  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(point_->EnumConnections(&connections), S_OK);
  CONNECTDATA data[4] = {};
  ULONG fetched = 0;
  // Four were asked for and two exist, so the answer is S_FALSE with the count in fetched; only
  // that many rows are valid.
  EXPECT_EQ(connections->Next(4, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].pUnk, static_cast<IUnknown*>(&a));
  EXPECT_EQ(data[0].dwCookie, ca);
  EXPECT_EQ(data[1].pUnk, static_cast<IUnknown*>(&c));
  EXPECT_EQ(data[1].dwCookie, cc);
  // Each row carries a reference for the caller.
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
}

TEST_F(ConnectionPointMT, AnEventFiredOnAnotherThreadReachesEverySinkThroughTheTable) {
  ProgressSink &a = NewSink(), &b = NewSink();
  DWORD ca = 0, cb = 0;
  ASSERT_EQ(point_->Advise(&a, &ca), S_OK);
  ASSERT_EQ(point_->Advise(&b, &cb), S_OK);
  // Advising has already queried the sink, so the count is taken afterwards and only the firing's
  // own query is measured.
  const int queriesBefore = a.eventQueries.load();

  std::thread::id firing;
  {
    kx::test::BoundedWorker worker("firing progress", [&] {
      firing = std::this_thread::get_id();
      EXPECT_EQ(FireProgress(40), S_OK);
    });
    ASSERT_TRUE(worker.WaitFor(std::chrono::seconds(10)));
  }
  for (ProgressSink* sink : {&a, &b}) {
    ASSERT_EQ(sink->calls, (std::vector<DISPID>{7}));
    EXPECT_EQ(sink->values, (std::vector<LONG>{40}));
    // The sink is called on the thread that fired, not on the one that advised it.
    EXPECT_EQ(sink->threads[0], firing);
  }
  // The sink was fetched from the table for the firing: one more query of the event interface.
  EXPECT_EQ(a.eventQueries.load(), queriesBefore + 1);

  // Only the first sink leaves. The second firing must therefore add 41 to b and nothing to a.
  ASSERT_EQ(point_->Unadvise(ca), S_OK);
  {
    kx::test::BoundedWorker worker("firing progress again", [&] { EXPECT_EQ(FireProgress(41), S_OK); });
    ASSERT_TRUE(worker.WaitFor(std::chrono::seconds(10)));
  }
  EXPECT_EQ(a.calls.size(), 1u) << "no event after its Unadvise";
  EXPECT_EQ(b.values, (std::vector<LONG>{40, 41}));
  EXPECT_EQ(a.Held(), 0u);
  EXPECT_EQ(b.Held(), 1u);
}

TEST_F(ConnectionPointMT, DestroyingTheSourceRevokesEveryCookie) {
  // Five sinks are advised and never unadvised, so their references can only be given back by the
  // source itself.
  for (int i = 0; i < 5; ++i) {
    DWORD cookie = 0;
    ASSERT_EQ(point_->Advise(&NewSink(), &cookie), S_OK);
  }
  for (ProgressSink& sink : sinks_) EXPECT_EQ(sink.Held(), 1u);
  // Both pointers go, so that nothing in the test keeps the source alive. The sinks are still
  // there to be checked because the fixture owns them.
  point_.Release();
  source_.Release();
  for (ProgressSink& sink : sinks_) EXPECT_EQ(sink.Held(), 0u) << "the table holds none";
}

TEST_F(ConnectionPointMT, PastTheLastEntryAdviseRevokesTheRegistrationAndAnswersTheLimit) {
  ProgressSink& sink = NewSink();
  // One sink fills every entry. Advising the same sink again is no duplicate: each call gets its
  // own cookie and its own reference.
  for (size_t i = 0; i < KxGitConnectionPointCore::kMaxEntries; ++i) {
    DWORD cookie = 0;
    ASSERT_EQ(point_->Advise(&sink, &cookie), S_OK);
    ASSERT_EQ(cookie, i + 1);
  }
  DWORD cookie = 7;
  EXPECT_EQ(point_->Advise(&sink, &cookie), CONNECT_E_ADVISELIMIT);
  EXPECT_EQ(cookie, 0u);
  // The refused call would have left one reference too many if its table registration had stayed
  // behind.
  EXPECT_EQ(sink.Held(), KxGitConnectionPointCore::kMaxEntries) << "the refused registration was revoked";
  // The limit concerns occupied entries, so freeing one makes room again and its cookie is given
  // out anew.
  ASSERT_EQ(point_->Unadvise(10), S_OK);
  EXPECT_EQ(point_->Advise(&sink, &cookie), S_OK);
  EXPECT_EQ(cookie, 10u);
}

TEST_F(ConnectionPointMT, TwoThreadsAdvisingAndUnadvisingWhileEventsAreFiredEndCleanly) {
  ProgressSink* sinks[2] = {&NewSink(), &NewSink()};
  std::atomic<int> finished{0};
  std::atomic<bool> failed{false};
  std::vector<std::unique_ptr<kx::test::BoundedWorker>> workers;
  for (ProgressSink* sink : sinks) {
    // The sink pointer is captured by value because the loop variable ends with each pass, while
    // the thread runs on. The counters and flag are shared by reference.
    workers.push_back(std::make_unique<kx::test::BoundedWorker>("advise and unadvise", [&, s = sink] {
      for (int i = 0; i < 500; ++i) {
        DWORD cookie = 0;
        // Each cookie is used by the thread that received it, so every Unadvise must succeed even
        // though both threads share one array of entries.
        if (point_->Advise(s, &cookie) != S_OK || cookie == 0 || point_->Unadvise(cookie) != S_OK)
          failed = true;
      }
      ++finished;
    }));
  }
  workers.push_back(std::make_unique<kx::test::BoundedWorker>("firing", [&] {
    // Keeps firing until both advising threads are done, so events meet sinks that are just being
    // added or removed. A firing with no sinks at all must also answer S_OK.
    while (finished.load() < 2)
      if (FireProgress(1) != S_OK) failed = true;
  }));
  EXPECT_TRUE(kx::test::WaitUntil([&] { return finished.load() == 2; }));
  // The workers are destroyed before the final checks, so the counts are read after the threads'
  // work.
  workers.clear();
  EXPECT_FALSE(failed.load());
  for (ProgressSink* sink : sinks) EXPECT_EQ(sink->Held(), 0u);
  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(point_->EnumConnections(&connections), S_OK);
  CONNECTDATA data{};
  ULONG fetched = 0;
  // No entry may be left behind: 1000 connections were made and each was revoked.
  EXPECT_EQ(connections->Next(1, &data, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

}  // namespace
