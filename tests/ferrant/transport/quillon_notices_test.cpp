/*
 * Checks how TQuillonNotices passes a transport object's notices to event sinks and how it
 * remembers a disconnect. The fixture advises three dispatch sinks on a small connection point and
 * hands that point to the notices object, which calls an invoker that records each event with its
 * sink instead of calling the sink. The tests then compare the recorded texts per sink. The last
 * result code, the disconnect code and the disconnected flag carry over from one call to the next,
 * so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>
#include <string>
#include <vector>

#include "kx/com/comptr.h"
#include "kx/com/connection_point.h"
#include "kx/com/dispatch_sink.h"
#include "kx/com/object.h"
#include "kx/guid.h"
#include "transport/cert_callbacks.h"
#include "transport/cookie_store.h"
#include "transport/quillon_notices.h"
#include "transport/quillon_object.h"
#include "support/transport_errors.h"

namespace {

// The threads hold their transport object through the internal interface as a counted reference.
static_assert(std::is_abstract_v<IQuillonObject> && std::is_base_of_v<IUnknown, IQuillonObject>);
static_assert(std::is_abstract_v<TCookieStore> && std::is_abstract_v<TCertCallbacks>);

inline constexpr IID DIID_TestProgressEvents = {0x5d0c1a31, 0x7e42, 0x4b19, {0x8c, 0x3a, 0x21, 0, 0, 0, 0, 1}};

// Fires nothing itself; it only supplies the connection point on which the sinks are advised. The
// two maps tie the inherited container and point to the one test event interface.
class CEventSource : public IConnectionPointContainerImpl<CEventSource>,
                     public IConnectionPointImpl<CEventSource, &DIID_TestProgressEvents>,
                     public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CEventSource)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CEventSource)
    CONNECTION_POINT_ENTRY(DIID_TestProgressEvents)
  END_CONNECTION_POINT_MAP()
};

// Records every event per sink; throws for the sink it is told to fail.
class RecordingInvoker : public TQuillonEventInvoker {
 public:
  struct Event {
    // Not a counted reference: it serves only as an identity to compare, which holds because the
    // tests keep their sinks alive while they read the events.
    IUnknown* sink;
    std::u16string text;
  };
  void InvokeOnProgress(IUnknown* sink, int current, std::u16string_view message, int total) override {
    Record(sink, u"progress " + Number(current) + u"/" + Number(total) + u" " + std::u16string(message));
  }
  void InvokeOnDataAvailable(IUnknown* sink, HRESULT code) override {
    Record(sink, u"data " + Number(code));
  }
  void InvokeOnServerProgress(IUnknown* sink, int time, std::u16string_view message) override {
    Record(sink, u"server " + Number(time) + u" " + std::u16string(message));
  }
  void InvokeOnMessage(IUnknown* sink, std::u16string_view message) override {
    Record(sink, u"message " + std::u16string(message));
  }

  std::vector<std::u16string> EventsOf(IUnknown* sink) const {
    std::vector<std::u16string> texts;
    for (const Event& e : events) {
      if (e.sink == sink) texts.push_back(e.text);
    }
    return texts;
  }

  // Null matches no real sink, so by default nothing fails.
  IUnknown* failing = nullptr;
  std::vector<Event> events;

 private:
  static std::u16string Number(int64_t n) {
    // The text holds only ASCII digits and perhaps a minus sign, so widening it char by char is
    // exact.
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }
  void Record(IUnknown* sink, std::u16string text) {
    // The event is stored before the throw, so a failing sink still shows that it was called.
    events.push_back({sink, std::move(text)});
    if (sink == failing) throw std::runtime_error("sink failed");
  }
};

class QuillonNoticesTest : public testing::Test {
 protected:
  void SetUp() override {
    CComObject<CEventSource>* raw = nullptr;
    ASSERT_EQ(CComObject<CEventSource>::CreateInstance(&raw), S_OK);
    source_ = raw;
    CComPtr<IConnectionPointContainer> container = source_.try_as<IConnectionPointContainer>();
    ASSERT_EQ(container->FindConnectionPoint(DIID_TestProgressEvents, &point_), S_OK);
    notices_.SetEventConnectionPoint(point_);
    for (auto& sink : sinks_) {
      ASSERT_EQ(KxCreateDispatchSink(DIID_TestProgressEvents, nullptr, &sink), S_OK);
      // The cookies are not kept, as the sinks stay advised for the whole test. The unadvising
      // test relies on 1 being one of the cookies given out here.
      DWORD cookie = 0;
      ASSERT_EQ(point_->Advise(sink, &cookie), S_OK);
    }
  }
  IUnknown* SinkAt(int i) { return sinks_[i].get(); }

  CComPtr<IUnknown> source_;
  CComPtr<IConnectionPoint> point_;
  CComPtr<IDispatch> sinks_[3];
  RecordingInvoker invoker_;
  // Built from invoker_, so it must be declared after it; members are destroyed in reverse order,
  // which keeps the invoker alive for as long as the notices object.
  TQuillonNotices notices_{invoker_};
};

TEST_F(QuillonNoticesTest, EveryNoticeReachesEverySinkOrOnlyTheGivenOne) {
  // The arguments are message, current, sink, total, while the invoker gets current, message,
  // total: 1 and 100 come out as "progress 1/100 GetList". A null sink stands for every advised
  // sink.
  notices_.DoOnProgress(u"GetList", 1, nullptr, 100);
  notices_.DoOnServerProgress(50, u"GetList", nullptr);
  notices_.DoOnMessage(u"hello");
  // Takes no code; the sinks see it as a finished call with code 0, hence "data 0".
  notices_.DoFuncSuccess(nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(invoker_.EventsOf(SinkAt(i)),
              (std::vector<std::u16string>{u"progress 1/100 GetList", u"server 50 GetList", u"message hello", u"data 0"}))
        << "sink " << i;
  }
  // Four notices to three sinks left twelve events, which would spoil the count of three below.
  invoker_.events.clear();
  IUnknown* only = SinkAt(1);
  notices_.DoOnProgress(u"Login", 100, only, 100);
  notices_.DoOnServerProgress(7, u"x", only);
  notices_.DoFuncFinished(1001, only);
  ASSERT_EQ(invoker_.events.size(), 3u);
  for (const auto& e : invoker_.events) EXPECT_EQ(e.sink, only);
  EXPECT_EQ(notices_.LastResultCode(), 1001);
  EXPECT_FALSE(notices_.Disconnected());
}

// The exception has to be caught for each sink separately: sinks 1 and 2 come after the failing
// one and must still get both broadcast notices. The third call names the failing sink itself, and
// even then nothing may reach the caller; its text is absent from the expected lists because it
// went to sink 0 alone.
TEST_F(QuillonNoticesTest, AFailingSinkDoesNotStopTheOthers) {
  invoker_.failing = SinkAt(0);
  EXPECT_NO_THROW(notices_.DoOnProgress(u"GetList", 5, nullptr, 100));
  EXPECT_NO_THROW(notices_.DoFuncFinished(0, nullptr));
  EXPECT_NO_THROW(notices_.DoOnServerProgress(1, u"alone", SinkAt(0)));
  for (int i = 1; i < 3; ++i)
    EXPECT_EQ(invoker_.EventsOf(SinkAt(i)), (std::vector<std::u16string>{u"progress 5/100 GetList", u"data 0"}));
}

TEST_F(QuillonNoticesTest, DisconnectCodesEndTheNoticesOfFinishedCalls) {
  for (const HRESULT code : {kDisconnectedByAdminCode, kProxyTimeoutCode}) {
    // The first code leaves the flag set; without this reset the second code would be dropped like
    // any other finished call.
    notices_.ResetDisconnected();
    invoker_.events.clear();
    notices_.DoFuncFinished(code, nullptr);
    EXPECT_TRUE(notices_.Disconnected());
    EXPECT_EQ(notices_.DisconnectCode(), code);
    // The call that brings the disconnect code is itself still told, once to each sink.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(invoker_.EventsOf(SinkAt(i)).size(), 1u);
    // Once disconnected no finished call reaches a sink, and the codes stay.
    notices_.DoFuncFinished(0, nullptr);
    notices_.DoFuncFinished(1001, SinkAt(2));
    // Neither the broadcast nor the call with a given sink added to the three events.
    EXPECT_EQ(invoker_.events.size(), 3u);
    EXPECT_EQ(notices_.LastResultCode(), code);
    EXPECT_EQ(notices_.DisconnectCode(), code);
    // Progress still reaches the sinks.
    notices_.DoOnProgress(u"p", 1, nullptr, 100);
    EXPECT_EQ(invoker_.events.size(), 6u);
  }
}

TEST_F(QuillonNoticesTest, OtherCodesDoNotDisconnect) {
  // E_UNEXPECTED and 0x80040434 are failures with the top bit set, so this also shows that failing
  // alone is not a disconnect. Four codes to three sinks make the twelve events counted below.
  for (const HRESULT code : {HRESULT{0}, HRESULT{1001}, E_UNEXPECTED, static_cast<HRESULT>(0x80040434u)}) {
    notices_.DoFuncFinished(code, nullptr);
    EXPECT_FALSE(notices_.Disconnected()) << code;
    EXPECT_EQ(notices_.LastResultCode(), code);
  }
  EXPECT_EQ(invoker_.events.size(), 12u);
}

TEST_F(QuillonNoticesTest, DisconnectingKeepsTheLastResultCodeAsDisconnectCode) {
  // The code has to be set first, because DoOnDisconnected takes no argument and uses the last
  // result code as the disconnect code.
  notices_.SetLastResultCode(kProxyTimeoutCode);
  notices_.DoOnDisconnected();
  EXPECT_TRUE(notices_.Disconnected());
  EXPECT_EQ(notices_.DisconnectCode(), kProxyTimeoutCode);
  notices_.ResetDisconnected();
  EXPECT_FALSE(notices_.Disconnected());
  notices_.DoFuncSuccess(nullptr);
  // One event per sink from DoFuncSuccess; setting the code, disconnecting and resetting told the
  // sinks nothing.
  EXPECT_EQ(invoker_.events.size(), 3u);
}

TEST_F(QuillonNoticesTest, ASinkMayUnadviseItselfDuringANotice) {
  class Unadvising : public RecordingInvoker {
   public:
    IConnectionPoint* point = nullptr;
    void InvokeOnMessage(IUnknown* sink, std::u16string_view message) override {
      RecordingInvoker::InvokeOnMessage(sink, message);
      // The size is 1 only during the very first event, so the sink is removed once, while the
      // notice is still going round.
      if (events.size() == 1) point->Unadvise(1);
    }
  } invoker;
  invoker.point = point_;
  TQuillonNotices notices(invoker);
  notices.SetEventConnectionPoint(point_);
  notices.DoOnMessage(u"m");
  // The notice under way still reaches all three sinks although one has left the point; the next
  // one reaches two, giving 3 + 2 = 5.
  EXPECT_EQ(invoker.events.size(), 3u);
  notices.DoOnMessage(u"m");
  EXPECT_EQ(invoker.events.size(), 5u);
}

TEST(QuillonNotices, WithoutAConnectionPointOnlyAGivenSinkIsCalled) {
  RecordingInvoker invoker;
  TQuillonNotices notices(invoker);
  notices.DoOnMessage(u"nobody");
  notices.DoFuncSuccess(nullptr);
  EXPECT_TRUE(invoker.events.empty());
  CComPtr<IDispatch> sink;
  // This sink is never advised on a point, only passed as an argument, so the interface it is made
  // for plays no part.
  ASSERT_EQ(KxCreateDispatchSink(GUID_NULL, nullptr, &sink), S_OK);
  notices.DoOnProgress(u"x", 1, sink, 2);
  ASSERT_EQ(invoker.events.size(), 1u);
  EXPECT_EQ(invoker.events[0].sink, static_cast<IUnknown*>(sink.get()));
}

}  // namespace
