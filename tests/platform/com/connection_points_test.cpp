// Connection points: advise and unadvise, cookies and slots, enumeration, and firing with sinks
// that change the list, replace by-reference values or refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "kx/com/comptr.h"
#include "kx/com/connection_point.h"
#include "kx/com/dispatch_sink.h"
#include "kx/com/enumerator.h"
#include "kx/com/event_firing.h"
#include "kx/com/object.h"
#include "kx/bstr.h"
#include "kx/variant.h"
#include "support/bounded_worker.h"
#include "test_interfaces.h"

namespace {

// Exercises connection points end to end: sinks are advised on a point of a small COM source,
// events are fired into them, and what the sinks recorded is compared with what was expected. The
// fixture keeps three views of one source: a raw pointer for firing, an interface pointer that
// owns it, and its events point found through the container. Sinks wrap lambdas, so a test can
// change the sink list from inside a running round. A second source, whose progress point has its
// own list lock, is used from another thread while its owner is locked. The closing test covers
// the variant enumerator alone.
inline constexpr IID DIID_KxTestEvents = {0x6a1f2001, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x40, 0, 0, 0, 0, 1}};
inline constexpr IID DIID_KxTestProgress = {0x6a1f2002, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x40, 0, 0, 0, 0, 2}};

class CSource : public IKxTestA,
                public IConnectionPointContainerImpl<CSource>,
                public IConnectionPointImpl<CSource, &DIID_KxTestProgress>,
                public IConnectionPointImpl<CSource, &DIID_KxTestEvents>,
                public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // IConnectionPoint is not in this map: the class has two bases of that kind, so a caller reaches
  // a point through the container, which picks one by its IID.
  BEGIN_COM_MAP(CSource)
    COM_INTERFACE_ENTRY(IKxTestA)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CSource)
    CONNECTION_POINT_ENTRY(DIID_KxTestProgress)
    CONNECTION_POINT_ENTRY(DIID_KxTestEvents)
  END_CONNECTION_POINT_MAP()

  HRESULT GetA(LONG* v) override {
    *v = 1;
    return S_OK;
  }
  // Both point bases offer GetConnectionPoint, so the cast has to name the one that answers.
  KxConnectionPointCore& Events() {
    return *static_cast<IConnectionPointImpl<CSource, &DIID_KxTestEvents>*>(this)->GetConnectionPoint();
  }
  KxConnectionPointCore& Progress() {
    return *static_cast<IConnectionPointImpl<CSource, &DIID_KxTestProgress>*>(this)->GetConnectionPoint();
  }
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value, so after a failed
// creation the caller still gets the pointer back. Tests that never fire an event pass a null
// handler. The IID decides which point will accept the sink.
CComPtr<IDispatch> Sink(KxSinkHandler handler, REFIID iid = DIID_KxTestEvents) {
  CComPtr<IDispatch> sink;
  EXPECT_EQ(KxCreateDispatchSink(iid, std::move(handler), &sink), S_OK);
  return sink;
}

class ConnectionPoints : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CComObject<CSource>::CreateInstance(&raw_), S_OK);
    // From here the object is kept alive by the fixture's references. The raw pointer adds none,
    // so it is good only until source_ and point_ are released.
    source_ = raw_;
    CComPtr<IConnectionPointContainer> container = source_.try_as<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    ASSERT_EQ(container->FindConnectionPoint(DIID_KxTestEvents, &point_), S_OK);
  }
  // Needed for Events(), which no interface exposes and firing requires.
  CComObject<CSource>* raw_ = nullptr;
  CComPtr<IKxTestA> source_;
  CComPtr<IConnectionPoint> point_;
};

TEST_F(ConnectionPoints, ContainerFindsAndEnumeratesInDeclaredOrder) {
  CComPtr<IConnectionPointContainer> container = source_.try_as<IConnectionPointContainer>();
  CComPtr<IConnectionPoint> missing;
  EXPECT_EQ(container->FindConnectionPoint(IID_IKxTestMissing, &missing), CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(missing);

  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* got[3] = {};
  ULONG fetched = 0;
  // Asking for three when the map declares two is a short read: S_FALSE, with fetched at 2 and
  // only got[0] and got[1] to be used.
  EXPECT_EQ(points->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  IID first, second;
  got[0]->GetConnectionInterface(&first);
  got[1]->GetConnectionInterface(&second);
  EXPECT_EQ(first, DIID_KxTestProgress);
  EXPECT_EQ(second, DIID_KxTestEvents);
  // Enumerating and finding must lead to the same point object, not to one made for each request.
  EXPECT_EQ(got[1], point_.get());
  // Next hands out a reference with each pointer, and a plain array does not release them.
  got[0]->Release();
  got[1]->Release();

  // The point answers for itself and leads back to its container.
  CComPtr<IConnectionPoint> again = point_.try_as<IConnectionPoint>();
  EXPECT_EQ(again.get(), point_.get());
  CComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(point_->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back.get(), container.get());
}

TEST_F(ConnectionPoints, CookiesAreSlotsAndFreedSlotsAreReused) {
  // The handlers are null because nothing is fired here; only the bookkeeping of the list is
  // tested.
  CComPtr<IDispatch> a = Sink(nullptr), b = Sink(nullptr), c = Sink(nullptr);
  DWORD ca = 0, cb = 0, cc = 0;
  ASSERT_EQ(point_->Advise(a, &ca), S_OK);
  ASSERT_EQ(point_->Advise(b, &cb), S_OK);
  EXPECT_EQ(ca, 1u);
  EXPECT_EQ(cb, 2u);
  ASSERT_EQ(point_->Unadvise(ca), S_OK);
  ASSERT_EQ(point_->Advise(c, &cc), S_OK);
  EXPECT_EQ(cc, 1u);  // the freed first slot

  // The cases run in order against one list that holds b in slot 2 and c in slot 1. Cookies start
  // at 1, so 0 matches nothing, and 3 is one past the last slot. Cookie 2 works once and is
  // refused the second time, which leaves only c for the enumeration below.
  struct Case {
    DWORD cookie;
    HRESULT expected;
  } cases[] = {{0, CONNECT_E_NOCONNECTION}, {3, CONNECT_E_NOCONNECTION}, {0xFFFFFFFF, CONNECT_E_NOCONNECTION},
               {2, S_OK}, {2, CONNECT_E_NOCONNECTION}};
  for (const Case& k : cases) EXPECT_EQ(point_->Unadvise(k.cookie), k.expected) << k.cookie;

  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(point_->EnumConnections(&connections), S_OK);
  CONNECTDATA data[2] = {};
  ULONG fetched = 0;
  // Room for two but one sink left: S_FALSE with a count of 1. The entry carries cookie 1, the
  // reused slot.
  EXPECT_EQ(connections->Next(2, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(data[0].dwCookie, 1u);
  EXPECT_EQ(data[0].pUnk, static_cast<IUnknown*>(c.get()));
  // The enumerator gave this pointer with a reference that the caller must drop.
  data[0].pUnk->Release();
}

TEST_F(ConnectionPoints, EnumerationWithNoSinkIsEmptyAndALaterSinkIsSeenAtOnce) {
  // Advising and unadvising up front gives the events point a list that was used and is empty
  // again, while the progress point has never had a sink.
  CComPtr<IDispatch> sink = Sink(nullptr);
  DWORD cookie = 0;
  ASSERT_EQ(point_->Advise(sink, &cookie), S_OK);
  ASSERT_EQ(point_->Unadvise(cookie), S_OK);
  // Never advised, and advised then unadvised: both enumerate nothing, with the calls' usual answers.
  for (int round = 0; round < 2; ++round) {
    // Round 0 starts with a null pointer for FindConnectionPoint to fill with the progress point;
    // round 1 takes the fixture's events point.
    CComPtr<IConnectionPoint> point = round == 0 ? CComPtr<IConnectionPoint>() : point_;
    if (round == 0) {
      CComPtr<IConnectionPointContainer> container = source_.try_as<IConnectionPointContainer>();
      ASSERT_EQ(container->FindConnectionPoint(DIID_KxTestProgress, &point), S_OK);
    }
    CComPtr<IEnumConnections> empty;
    ASSERT_EQ(point->EnumConnections(&empty), S_OK);
    ASSERT_TRUE(empty);
    CComPtr<IEnumConnections> clone;
    ASSERT_EQ(empty->Clone(&clone), S_OK);
    ASSERT_TRUE(clone);
    CComPtr<IEnumConnections> asked = empty.try_as<IEnumConnections>();
    EXPECT_TRUE(asked);
    // The enumerator answers for its own interface but must refuse an unrelated one.
    EXPECT_FALSE(empty.try_as<IConnectionPoint>());
    // The clone has to give the same answers as the enumerator it came from, so both go through
    // all the checks.
    for (IEnumConnections* e : {empty.get(), clone.get()}) {
      // The first entry holds a made-up pointer, not an object. A Next that delivers nothing must
      // not call through it, or the test would crash.
      CONNECTDATA data[2] = {{reinterpret_cast<IUnknown*>(8), 5}, {}};
      // The count pointer may be null only when a single item is asked for: one item without it is
      // a plain S_FALSE, two items are E_POINTER. Asking for zero items is fully met by delivering
      // zero, hence S_OK.
      struct Case {
        ULONG count;
        bool withFetched;
        HRESULT expected;
      } cases[] = {{1, true, S_FALSE}, {2, true, S_FALSE}, {1, false, S_FALSE}, {2, false, E_POINTER},
                   {0, true, S_OK}};
      for (const Case& c : cases) {
        // Starts at 99 so that the 0 checked below must have been written by Next.
        ULONG fetched = 99;
        EXPECT_EQ(e->Next(c.count, data, c.withFetched ? &fetched : nullptr), c.expected) << c.count;
        if (c.withFetched) {
          EXPECT_EQ(fetched, 0u);
        }
      }
      ULONG fetched = 99;
      // A null array is refused even though there is nothing to write into it.
      EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);
      // Skip follows the same rule as Next: S_FALSE when fewer items remain than asked for, S_OK
      // when the request is met, as with zero.
      EXPECT_EQ(e->Skip(1), S_FALSE);
      EXPECT_EQ(e->Skip(0), S_OK);
      EXPECT_EQ(e->Reset(), S_OK);
      EXPECT_EQ(e->Clone(nullptr), E_POINTER);
    }
    EXPECT_EQ(point->EnumConnections(nullptr), E_POINTER);
  }
  // A sink advised after an empty enumeration is in the next enumeration.
  ASSERT_EQ(point_->Advise(sink, &cookie), S_OK);
  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(point_->EnumConnections(&connections), S_OK);
  CONNECTDATA data{};
  ULONG fetched = 0;
  ASSERT_EQ(connections->Next(1, &data, &fetched), S_OK);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(data.pUnk, static_cast<IUnknown*>(sink.get()));
  EXPECT_EQ(data.dwCookie, cookie);
  // Drops the reference that came with the entry.
  data.pUnk->Release();
  EXPECT_EQ(point_->Unadvise(cookie), S_OK);
}

TEST_F(ConnectionPoints, AdviseRefusesSinksWithoutTheEventInterface) {
  CComPtr<IDispatch> other = Sink(nullptr, DIID_KxTestProgress);
  // A nonzero start shows that a refused Advise resets the cookie to 0, so a caller cannot
  // unadvise with a stale value.
  DWORD cookie = 77;
  EXPECT_EQ(point_->Advise(other, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(point_->Advise(nullptr, &cookie), E_POINTER);
  // This sink would be refused for its interface anyway, so getting E_POINTER shows that the
  // missing cookie pointer is reported first.
  EXPECT_EQ(point_->Advise(other, nullptr), E_POINTER);
}

TEST_F(ConnectionPoints, SinksReceiveAnEventInOrderWithTheirOwnCopies) {
  std::vector<std::string> calls;
  // Makes a handler that logs one line per call in the form name:id:number:text, for example
  // "first:9:42:BUG". The name is captured by value because it is a parameter of this lambda; the
  // log is shared by reference, so its order is the order of the calls.
  auto recorder = [&](const char* name) {
    return [&calls, name](DISPID id, DISPPARAMS* p, VARIANT*) {
      EXPECT_EQ(p->cArgs, 2u);
      // Reverse order: the last argument first.
      EXPECT_EQ(p->rgvarg[0].vt, VT_I4);
      EXPECT_EQ(p->rgvarg[1].vt, VT_BSTR);
      std::u16string text(p->rgvarg[1].bstrVal);
      // Narrowing the text character by character works because the test uses only ASCII.
      calls.push_back(std::string(name) + ":" + std::to_string(id) + ":" + std::to_string(p->rgvarg[0].lVal) +
                      ":" + std::string(text.begin(), text.end()));
      SysFreeString(p->rgvarg[1].bstrVal);  // a sink's own copy: the next sink must still get the text
      p->rgvarg[1].bstrVal = SysAllocString(u"changed");
      return S_OK;
    };
  };
  CComPtr<IDispatch> first = Sink(recorder("first")), second = Sink(recorder("second"));
  DWORD c1, c2;
  ASSERT_EQ(point_->Advise(first, &c1), S_OK);
  ASSERT_EQ(point_->Advise(second, &c2), S_OK);

  // The firer fills the arguments in declared order, text then number. The sinks see them
  // reversed, with 42 in rgvarg[0] and the text in rgvarg[1].
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_BSTR;
  args[0].bstrVal = SysAllocString(u"BUG");
  args[1].vt = VT_I4;
  args[1].lVal = 42;
  EXPECT_EQ(KxFireEvent(raw_->Events(), 9, args, 2), S_OK);
  // The second round reuses the same arguments, so it also fails if a sink's change in the first
  // round reached them.
  EXPECT_EQ(KxFireEvent(raw_->Events(), 9, args, 2, KxFiring::UnderLock), S_OK);
  std::vector<std::string> expected = {"first:9:42:BUG", "second:9:42:BUG", "first:9:42:BUG", "second:9:42:BUG"};
  EXPECT_EQ(calls, expected);
  // The arguments still belong to the firer after both rounds: the text is unchanged and is freed
  // here. The integer needs no clearing.
  EXPECT_EQ(std::u16string(args[0].bstrVal), u"BUG");
  VariantClear(&args[0]);
}

TEST_F(ConnectionPoints, ASinkThatUnadvisesItselfDoesNotBreakTheRound) {
  int first_calls = 0, second_calls = 0;
  DWORD first_cookie = 0;
  // The cookie is captured by reference because it is known only after Advise, which needs this
  // sink first.
  CComPtr<IDispatch> first = Sink([&](DISPID, DISPPARAMS*, VARIANT*) {
    ++first_calls;
    EXPECT_EQ(point_->Unadvise(first_cookie), S_OK);
    return S_OK;
  });
  CComPtr<IDispatch> second = Sink([&](DISPID, DISPPARAMS*, VARIANT*) {
    ++second_calls;
    return S_OK;
  });
  ASSERT_EQ(point_->Advise(first, &first_cookie), S_OK);
  DWORD second_cookie;
  ASSERT_EQ(point_->Advise(second, &second_cookie), S_OK);
  first.Release();  // the point holds the only reference: unadvising releases the running sink

  for (KxFiring mode : {KxFiring::SlotBySlot, KxFiring::UnderLock}) {
    first_calls = second_calls = 0;
    // The sink of the first pass has removed itself, so this pass needs a new one. The second sink
    // stays advised across both passes. Here the Unadvise runs on the firing thread in the middle
    // of an under-lock round and must still get through.
    if (mode == KxFiring::UnderLock) {
      first = Sink([&](DISPID, DISPPARAMS*, VARIANT*) {
        ++first_calls;
        EXPECT_EQ(point_->Unadvise(first_cookie), S_OK);
        return S_OK;
      });
      ASSERT_EQ(point_->Advise(first, &first_cookie), S_OK);
      first.Release();
    }
    EXPECT_EQ(KxFireEvent(raw_->Events(), 1, nullptr, 0, mode), S_OK);
    EXPECT_EQ(first_calls, 1);
    EXPECT_EQ(second_calls, 1);
    // Another round shows that the removal lasted: the first count stays at 1 while the second
    // goes from 1 to 2.
    EXPECT_EQ(KxFireEvent(raw_->Events(), 1, nullptr, 0, mode), S_OK);
    EXPECT_EQ(first_calls, 1);  // gone
    EXPECT_EQ(second_calls, 2);
  }
}

TEST_F(ConnectionPoints, ByReferenceValueReplacedByASinkIsSeenByLaterSinksAndTheFirer) {
  std::vector<LONG> seen;
  CComPtr<IDispatch> replacer = Sink([&](DISPID, DISPPARAMS* p, VARIANT*) {
    // By reference, the sink gets the address of the firer's own variant, not a copy, which is why
    // a change made here is seen outside.
    VARIANT* value = p->rgvarg[0].pvarVal;
    seen.push_back(value->lVal);
    // Whoever replaces the value must first free what it held. An integer holds nothing, but a
    // string would leak.
    VariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(u"replaced");
    return S_OK;
  });
  CComPtr<IDispatch> observer = Sink([&](DISPID, DISPPARAMS* p, VARIANT*) {
    VARIANT* value = p->rgvarg[0].pvarVal;
    EXPECT_EQ(value->vt, VT_BSTR);
    // The marker -1 stands for the observer, so the expected list of 5 and -1 also proves the
    // order of the calls.
    seen.push_back(-1);
    return S_OK;
  });
  DWORD c1, c2;
  ASSERT_EQ(point_->Advise(replacer, &c1), S_OK);
  ASSERT_EQ(point_->Advise(observer, &c2), S_OK);

  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = 5;
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BYREF | VT_VARIANT;
  arg.pvarVal = &value;
  // Neither sink writes a result, so replacing the argument does not affect the verdict, which
  // stays VARIANT_TRUE.
  EXPECT_EQ(KxFireVerdictEvent(raw_->Events(), 13, &arg, 1), VARIANT_TRUE);
  EXPECT_EQ(seen, (std::vector<LONG>{5, -1}));
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(value.bstrVal), u"replaced");
  // The string was allocated by a sink but now belongs to the firer, which frees it. The argument
  // only refers to this variant, so it is not cleared as well.
  VariantClear(&value);
}

TEST_F(ConnectionPoints, VerdictOfTheSinks) {
  // Each sink's answer: vt and value written to the result, or "leave alone".
  struct Answer {
    bool touch;
    VARTYPE vt;
    LONG bits;
  };
  // Builds a handler that counts its call and then gives the fixed answer. The count shows where a
  // round stopped.
  auto answering = [](Answer a, int* calls) {
    return [a, calls](DISPID, DISPPARAMS*, VARIANT* result) {
      ++*calls;
      // The result is written only when the answer asks for it and the caller supplied a place for
      // it.
      if (a.touch && result) {
        result->vt = a.vt;
        result->lVal = a.bits;
      }
      return S_OK;
    };
  };
  // VARIANT_TRUE is -1, or 0xFFFF in 16 bits. Going through uint16_t stores 0x0000FFFF in lVal,
  // whose low half is what boolVal reads.
  const Answer yes{true, VT_BOOL, (LONG)(uint16_t)VARIANT_TRUE};
  const Answer no{true, VT_BOOL, 0};
  const Answer leave{false, VT_EMPTY, 0};
  const Answer zero_int{true, VT_I4, 0x10000};  // low 16 bits 0, not a boolean
  // With no sinks, or sinks that leave the result alone, the verdict is VARIANT_TRUE. A refusal
  // needs a boolean false, and the sinks after it are not called, so no before yes gives one call,
  // while yes before no gives two.
  struct Case {
    std::vector<Answer> sinks;
    VARIANT_BOOL verdict;
    int calls;
  } cases[] = {
      {{}, VARIANT_TRUE, 0},
      {{yes, yes}, VARIANT_TRUE, 2},
      {{no, yes}, VARIANT_FALSE, 1},  // the refusal stops the round
      {{yes, no}, VARIANT_FALSE, 2},
      {{leave, leave}, VARIANT_TRUE, 2},
      {{zero_int, yes}, VARIANT_TRUE, 1},  // stops without refusing
  };
  // Each case gets its own source, because sinks left advised by one case would answer in the
  // next.
  for (const Case& c : cases) {
    CComObject<CSource>* raw = nullptr;
    ASSERT_EQ(CComObject<CSource>::CreateInstance(&raw), S_OK);
    CComPtr<IKxTestA> keep(raw);
    int calls = 0;
    std::vector<CComPtr<IDispatch>> sinks;
    for (const Answer& a : c.sinks) {
      sinks.push_back(Sink(answering(a, &calls)));
      DWORD cookie;
      ASSERT_EQ(raw->Events().Advise(sinks.back(), &cookie), S_OK);
    }
    // Starting from E_FAIL shows that the firing call sets it. A refusal is a verdict and not an
    // error, so S_OK is expected in the refused cases too.
    HRESULT hr = E_FAIL;
    EXPECT_EQ(KxFireVerdictEvent(raw->Events(), 3, nullptr, 0, KxFiring::SlotBySlot, &hr), c.verdict);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(ConnectionPoints, SinksAreReleasedWithTheSource) {
  bool released = false;
  // Reports the end of the handler that holds it: the destructor runs when the last shared owner
  // goes, and thus when the sink has let go of its lambda.
  struct Flag {
    explicit Flag(bool* p) : p(p) {}
    bool* p;
    ~Flag() { *p = true; }
  };
  auto flag = std::make_shared<Flag>(&released);
  {
    CComPtr<IDispatch> sink = Sink([flag](DISPID, DISPPARAMS*, VARIANT*) { return S_OK; });
    DWORD cookie;
    ASSERT_EQ(point_->Advise(sink, &cookie), S_OK);
  }
  // Gives up the test's own share, so that only the handler's copy keeps the flag alive.
  flag.reset();
  EXPECT_FALSE(released);  // the point holds the sink
  // Both of the fixture's references must go before the source is destroyed and drops its sinks.
  // After that raw_ dangles and must not be used.
  point_.Release();
  source_.Release();
  EXPECT_TRUE(released);
}

// Unadvising a later sink during a round: slot by slot it is not called any more; a snapshot
// round still calls it, and a sink advised during a snapshot round waits for the next one.
TEST_F(ConnectionPoints, ASnapshotRoundCallsTheSinksAdvisedWhenItStarted) {
  for (KxFiring mode : {KxFiring::SlotBySlot, KxFiring::Snapshot}) {
    SCOPED_TRACE(mode == KxFiring::Snapshot ? "snapshot" : "slot by slot");
    int later_calls = 0, added_calls = 0;
    DWORD later_cookie = 0, added_cookie = 0;
    // Only created here; the first sink advises it in the middle of the round.
    CComPtr<IDispatch> added = Sink([&](DISPID, DISPPARAMS*, VARIANT*) {
      ++added_calls;
      return S_OK;
    });
    CComPtr<IDispatch> first = Sink([&](DISPID, DISPPARAMS*, VARIANT*) {
      // The cookies double as flags: a nonzero later_cookie means that sink is still advised, and
      // a zero added_cookie means the other is not yet. So the swap happens once, however often
      // this handler runs.
      if (later_cookie != 0) {
        EXPECT_EQ(point_->Unadvise(later_cookie), S_OK);
      }
      later_cookie = 0;
      if (added_cookie == 0) {
        EXPECT_EQ(point_->Advise(added, &added_cookie), S_OK);
      }
      return S_OK;
    });
    CComPtr<IDispatch> later = Sink([&](DISPID, DISPPARAMS*, VARIANT*) {
      ++later_calls;
      return S_OK;
    });
    // The order of the two Advise calls matters: the first sink takes slot 1 and the later one
    // slot 2, so the swap is done before the round reaches slot 2.
    DWORD first_cookie = 0;
    ASSERT_EQ(point_->Advise(first, &first_cookie), S_OK);
    ASSERT_EQ(point_->Advise(later, &later_cookie), S_OK);
    EXPECT_EQ(KxFireEvent(raw_->Events(), 1, nullptr, 0, mode), S_OK);
    // The added sink took the freed slot 2 slot by slot, so it was reached in the same round.
    EXPECT_EQ(later_calls, mode == KxFiring::Snapshot ? 1 : 0);
    EXPECT_EQ(added_calls, mode == KxFiring::Snapshot ? 0 : 1);
    // Both passes share the fixture's point, and the handlers refer to locals of this pass, so the
    // sinks still advised have to come off before it ends. The later sink was already removed by
    // the first.
    EXPECT_EQ(point_->Unadvise(first_cookie), S_OK);
    EXPECT_EQ(point_->Unadvise(added_cookie), S_OK);
  }
}

// A point with its own list lock: found through the container's map beside an owner-locked one,
// and usable while another thread holds the owner's lock.
class COwnListSource : public IKxTestA,
                       public IConnectionPointContainerImpl<COwnListSource>,
                       public IConnectionPointImpl<COwnListSource, &DIID_KxTestProgress, KxPointListLock>,
                       public IConnectionPointImpl<COwnListSource, &DIID_KxTestEvents>,
                       public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(COwnListSource)
    COM_INTERFACE_ENTRY(IKxTestA)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(COwnListSource)
    CONNECTION_POINT_ENTRY(DIID_KxTestProgress)
    CONNECTION_POINT_ENTRY(DIID_KxTestEvents)
  END_CONNECTION_POINT_MAP()

  HRESULT GetA(LONG* v) override {
    *v = 2;
    return S_OK;
  }
  // The lock type is part of the base's type, so the cast must name it; without it the type would
  // not be a base of this class.
  KxConnectionPointCore& Progress() {
    return *static_cast<IConnectionPointImpl<COwnListSource, &DIID_KxTestProgress, KxPointListLock>*>(this)
                ->GetConnectionPoint();
  }
};

TEST(OwnListLock, APointWithItsOwnListLockWorksWhileTheOwnersLockIsHeldElsewhere) {
  CComObject<COwnListSource>* raw = nullptr;
  ASSERT_EQ(CComObject<COwnListSource>::CreateInstance(&raw), S_OK);
  CComPtr<IKxTestA> source(raw);
  CComPtr<IConnectionPointContainer> container = source.try_as<IConnectionPointContainer>();
  CComPtr<IConnectionPoint> progress, events;
  ASSERT_EQ(container->FindConnectionPoint(DIID_KxTestProgress, &progress), S_OK);
  ASSERT_EQ(container->FindConnectionPoint(DIID_KxTestEvents, &events), S_OK);
  // The map must give out the very point that Progress() returns, although its base has another
  // lock type than the events base.
  EXPECT_EQ(progress.get(), static_cast<IConnectionPoint*>(&raw->Progress()));
  EXPECT_NE(progress.get(), events.get());

  int calls = 0;
  // The sink has to be made for the progress IID, or the point would refuse it.
  CComPtr<IDispatch> sink = Sink(
      [&](DISPID, DISPPARAMS*, VARIANT*) {
        ++calls;
        return S_OK;
      },
      DIID_KxTestProgress);
  raw->Lock();  // held by this thread while another uses the point
  HRESULT hr = E_FAIL;
  {
    // The worker stores the first failing code in hr and skips the steps after it, so the checks
    // that follow the block can report it from the test's thread.
    kx::test::BoundedWorker other("using a point while its owner is locked", [&] {
      DWORD cookie = 0;
      hr = progress->Advise(sink, &cookie);
      CComPtr<IEnumConnections> connections;
      if (SUCCEEDED(hr)) hr = progress->EnumConnections(&connections);
      // One event in each mode gives the three calls checked at the end, provided no step failed.
      for (KxFiring mode : {KxFiring::SlotBySlot, KxFiring::Snapshot, KxFiring::UnderLock})
        if (SUCCEEDED(hr)) hr = KxFireEvent(raw->Progress(), 1, nullptr, 0, mode);
      if (SUCCEEDED(hr)) hr = progress->Unadvise(cookie);
    });
    // The limit turns a deadlock into a test failure. The unlock comes before the ASSERT because a
    // failing ASSERT leaves the function at once, and a worker waiting for the owner's lock could
    // then never finish.
    const bool finished = other.WaitFor(std::chrono::seconds(20));
    raw->Unlock();
    ASSERT_TRUE(finished) << "the point waited for the owner's lock";
  }
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(calls, 3);
}

// The items are 10, 11 and 12, so each value read tells the position it came from. They are
// integers, so the copies received need no clearing.
TEST(EnumVariant, NextSkipResetClone) {
  std::vector<VARIANT> items(3);
  for (int i = 0; i < 3; ++i) {
    VariantInit(&items[i]);
    items[i].vt = VT_I4;
    items[i].lVal = 10 + i;
  }
  CComPtr<IEnumVARIANT> e;
  ASSERT_EQ(KxCreateEnumVariant(items, &e), S_OK);
  VARIANT got[2];
  ULONG fetched = 0;
  ASSERT_EQ(e->Next(2, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[1].lVal, 11);
  CComPtr<IEnumVARIANT> clone;
  // Cloned after two items were read, so the clone also stands before 12.
  ASSERT_EQ(e->Clone(&clone), S_OK);
  // One item is left of the two asked for: S_FALSE with a count of 1.
  EXPECT_EQ(e->Next(2, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].lVal, 12);
  EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);  // the clone continues where the original was
  EXPECT_EQ(got[0].lVal, 12);
  EXPECT_EQ(e->Next(2, got, nullptr), E_POINTER);  // more than one item needs the count
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(2), S_OK);
  // After the reset and a skip of two, only one item remains. The short skip returns S_FALSE but
  // still moves to the end, as the empty Next shows.
  EXPECT_EQ(e->Skip(2), S_FALSE);
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

}  // namespace
