// The request-reporter notices of both API classes against the loopback server: every answer
// (and a streamed request going out) is reported with the session ids, request id and type the
// request carried, from the worker thread, to the sinks of the notice point that answer the
// reporter interface; a sink that fails does not keep the notice from the others.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/jweb_dom_api.h"
#include "api/jweb_rem_api_link.h"
#include "api_test_support.h"
#include "kx/files.h"

namespace kxtest {
namespace {

// Proves the request notices end to end: a sink advised on an API object's notice point records
// what it is told, and the test thread compares those records with the calls the loopback server
// saw. Two case structs pair an API class with its notify interface, so the typed tests run the
// same body for both. A test logs in or validates first, advises its sinks, queues each answer
// before the call that needs it, and reads the notices after the call returns. Notices are matched
// to server calls by request id, and the sink's lock guards the list that two threads share.
struct Notice {
  bool sending = false;
  int loginSessionId = 0;
  int projectSessionId = 0;
  std::string requestId;
  std::string requestType;
  std::thread::id thread;
};

// A progress sink of Notify that also answers IRequestReporter and records its notices. A
// throwing sink records, then fails with an exception.
template <class Notify>
class ReporterSink : public Notify, public IRequestReporter, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // The second entry lets QueryInterface find IRequestReporter on a sink that was advised through
  // its Notify base. Without it the sink would look like a plain progress sink and record nothing.
  BEGIN_COM_MAP(ReporterSink)
    COM_INTERFACE_ENTRY(Notify)
    COM_INTERFACE_ENTRY(IRequestReporter)
  END_COM_MAP()

  static CComPtr<ReporterSink> Make(bool throwing = false) {
    // CreateInstance hands the object back with a reference count of zero. The CComPtr built at
    // the end takes the first reference, so releasing the last pointer destroys the sink.
    CComObject<ReporterSink>* sink = nullptr;
    CComObject<ReporterSink>::CreateInstance(&sink);
    sink->throwing_ = throwing;
    return CComPtr<ReporterSink>(sink);
  }

  // The progress members answer S_OK and record nothing, so the list holds only what the two
  // reporter members below pass to Record. Being marked override, they must exist with these
  // signatures in the bases of both instantiations.
  HRESULT OnProgress(LONG, LONG, BSTR) override { return S_OK; }
  HRESULT OnDataAvailable(ULONG) override { return S_OK; }
  HRESULT OnServerProgress(LONG, BSTR) override { return S_OK; }
  HRESULT OnMessage(BSTR) override { return S_OK; }
  HRESULT OnSendingRequestToServer(INT login, INT project, BSTR id, BSTR type) override {
    return Record(true, login, project, id, type);
  }
  HRESULT OnReceivedResponseFromServer(INT login, INT project, BSTR id, BSTR type) override {
    return Record(false, login, project, id, type);
  }
  HRESULT UpdateRequestPerformanceInfo(BSTR, BSTR) override { return S_OK; }

  // Returns a copy taken under the lock, so a caller can walk it while another thread appends. The
  // filters below work on this copy and take no lock themselves, which matters because std::mutex
  // is not recursive.
  std::vector<Notice> Notices() const {
    std::lock_guard hold(lock_);
    return notices_;
  }
  std::vector<Notice> Received() const {
    std::vector<Notice> found;
    for (const Notice& notice : Notices())
      if (!notice.sending) found.push_back(notice);
    return found;
  }
  // Filters twice, by type and then by direction, and keeps the order of arrival. A test can
  // therefore count answers exactly even when notices of requests going out are in the list.
  std::vector<Notice> ReceivedOf(const std::string& type) const {
    std::vector<Notice> found;
    for (const Notice& notice : NoticesOf(type))
      if (!notice.sending) found.push_back(notice);
    return found;
  }
  // The notices of one request type.
  std::vector<Notice> NoticesOf(const std::string& type) const {
    std::vector<Notice> found;
    for (const Notice& notice : Notices())
      if (notice.requestType == type) found.push_back(notice);
    return found;
  }

 private:
  HRESULT Record(bool sending, INT login, INT project, BSTR id, BSTR type) {
    {
      // The lock covers only the append and is released before the sink may throw.
      std::lock_guard hold(lock_);
      // The thread id is taken here, inside the callback, so it names the thread that delivered
      // the notice and not the one that later reads it.
      notices_.push_back({sending, login, project, Utf8(id), Utf8(type), std::this_thread::get_id()});
    }
    // The notice is already stored when the exception leaves, so a throwing sink can be held to
    // the same count as a working one.
    if (throwing_) throw std::runtime_error("sink failed");
    return S_OK;
  }

  bool throwing_ = false;
  mutable std::mutex lock_;
  std::vector<Notice> notices_;
};

struct ProjectApiCase {
  using Api = TJWebRemApiLink;
  using Notify = IKxProgressNotify;
  // This id selects the connection point, and Advise hands that point a Notify pointer, so the two
  // must name the same interface.
  static const IID& NotifyIid() { return IID_IKxProgressNotify; }
};
struct SiteApiCase {
  using Api = TJWebDomApi;
  using Notify = IDomApiProgressNotify;
  static const IID& NotifyIid() { return IID_IDomApiProgressNotify; }
};

template <class Case>
class RequestReporterTest : public ApiTest<typename Case::Api> {
 protected:
  using Sink = ReporterSink<typename Case::Notify>;

  // Returns the cookie that Unadvise needs, or 0 when the sink could not be attached, which the
  // callers assert against. The point is tested for null because EXPECT_EQ records a failure and
  // carries on.
  DWORD Advise(IUnknown* sink) {
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(this->api_->FindConnectionPoint(Case::NotifyIid(), &point), S_OK);
    DWORD cookie = 0;
    if (point) {
      EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    }
    return cookie;
  }
  // Queues the answer under the function's name before calling, so it is waiting when the request
  // arrives. The answer text is dropped and only the HRESULT goes back.
  HRESULT Call(const char16_t* function, const char* answer) {
    this->server_.Enqueue(KxToUtf8(function), TextAnswer(answer));
    OutBstr out;
    return this->api_->GenericFRecCall(Bstr(function), Bstr(u"q"), &out);
  }
};

using Cases = ::testing::Types<ProjectApiCase, SiteApiCase>;
TYPED_TEST_SUITE(RequestReporterTest, Cases);

TYPED_TEST(RequestReporterTest, EveryAnswerIsReportedOnTheWorkerThreadEvenAfterAFailingSink) {
  using Sink = typename TestFixture::Sink;
  this->LogIn(31, "s31");
  CComPtr<Sink> throwing = Sink::Make(true);
  CComPtr<Sink> sink = Sink::Make();
  // The throwing sink is advised ahead of the working one, so a delivery that stopped at the first
  // failure would show as missing notices in the second sink.
  ASSERT_NE(this->Advise(static_cast<typename TypeParam::Notify*>(throwing.get())), 0u);
  ASSERT_NE(this->Advise(static_cast<typename TypeParam::Notify*>(sink.get())), 0u);

  ASSERT_EQ(this->Call(u"GetBugValue", "one"), S_OK) << ErrorText();
  ASSERT_EQ(this->Call(u"GetBugValue", "two"), S_OK) << ErrorText();
  const std::vector<ServerCall> calls = this->server_.CallsOf("GetBugValue");
  ASSERT_EQ(calls.size(), 2u);

  for (Sink* each : {throwing.get(), sink.get()}) {
    const std::vector<Notice> answered = each->Received();
    ASSERT_EQ(answered.size(), 2u);
    for (size_t i = 0; i < answered.size(); ++i) {
      SCOPED_TRACE(i);
      const Notice& notice = answered[i];
      // Pairing by index also checks the order: the first notice must carry the id of the first
      // call, and the second that of the second.
      EXPECT_EQ(notice.requestId, calls[i].requestId);
      EXPECT_EQ(notice.requestType, "GetBugValue");
      EXPECT_EQ(notice.loginSessionId, 31);
      // No project is connected in this test, and -1 is the value reported for that.
      EXPECT_EQ(notice.projectSessionId, -1);
      EXPECT_NE(notice.thread, std::this_thread::get_id());
    }
  }
}

// A streamed body is sent with the component as the exchange's context, so the component also
// reports the request going out (an ordinary call's body is sent without it).
TYPED_TEST(RequestReporterTest, AnUploadIsReportedGoingOutBeforeItsAnswer) {
  using Sink = typename TestFixture::Sink;
  this->LogIn(33, "s33");
  // CreateDirectoryW returns zero for a directory that already exists, so this assertion also
  // requires a drive without C:\Files.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Files", nullptr));
  {
    // The inner block closes the stream, which flushes the bytes to disk before the upload reads
    // them.
    std::ofstream file(KxHostPath(u"C:\\Files\\up.bin"), std::ios::binary);
    file << "upload bytes";
  }
  CComPtr<Sink> sink = Sink::Make();
  ASSERT_NE(this->Advise(static_cast<typename TypeParam::Notify*>(sink.get())), 0u);
  this->server_.Enqueue("StoreFile", TextAnswer("stored"));
  OutBstr response;
  ASSERT_EQ(this->api_->GenericStreamUploadCall(Bstr(u"StoreFile"), Bstr(u"r"), Bstr(u"C:\\Files\\up.bin"),
                                                &response),
            S_OK)
      << ErrorText();
  const ServerCall call = this->server_.CallsOf("StoreFile").at(0);
  ASSERT_TRUE(call.upload);
  const std::vector<Notice> notices = sink->NoticesOf("StoreFile");
  // The number of sending notices is left open. What is fixed is that the first notice is a
  // sending one, the last is the answer, and all carry the same request id.
  ASSERT_GE(notices.size(), 2u);
  EXPECT_TRUE(notices.front().sending);
  EXPECT_FALSE(notices.back().sending);
  for (const Notice& notice : notices) {
    EXPECT_EQ(notice.requestId, call.requestId);
    EXPECT_EQ(notice.loginSessionId, 33);
    EXPECT_NE(notice.thread, std::this_thread::get_id());
  }
}

TYPED_TEST(RequestReporterTest, TheLoginIsReportedWithTheSessionItWasSentIn) {
  using Sink = typename TestFixture::Sink;
  // Validate is used in place of LogIn because this test makes the initialising and login calls
  // itself, with the sink already listening.
  this->Validate();
  CComPtr<Sink> sink = Sink::Make();
  ASSERT_NE(this->Advise(static_cast<typename TypeParam::Notify*>(sink.get())), 0u);
  this->server_.Enqueue("GetServerSettings", TextAnswer("settings"));
  OutBstr settings;
  ASSERT_EQ(this->api_->KxapiInitEx(Bstr(InitRecord(this->ServerAddress())), &settings), S_OK) << ErrorText();
  this->server_.Enqueue("Login", LoginAnswer(12, "s12"));
  OutBstr response;
  ASSERT_EQ(this->api_->Login(Bstr(u"login-record"), &response), S_OK) << ErrorText();
  ASSERT_EQ(this->Call(u"GetBugValue", "v"), S_OK) << ErrorText();

  // Session 12 becomes known only from the answer to Login. The settings request and Login itself
  // were sent before that and report -1, and the next call is the first to report 12.
  const struct {
    const char* type;
    int loginSessionId;
  } cases[] = {{"GetServerSettings", -1}, {"Login", -1}, {"GetBugValue", 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::vector<Notice> notices = sink->ReceivedOf(c.type);
    ASSERT_EQ(notices.size(), 1u);
    const std::string requestId = this->server_.CallsOf(c.type).at(0).requestId;
    for (const Notice& notice : notices) {
      EXPECT_EQ(notice.loginSessionId, c.loginSessionId);
      EXPECT_EQ(notice.requestId, requestId);
    }
  }
}

TYPED_TEST(RequestReporterTest, ASinkThatIsNoReporterAndAnUnadvisedOneGetNothing) {
  using Sink = typename TestFixture::Sink;
  this->LogIn();
  auto progressOnly = CountingSink<typename TypeParam::Notify>::Make();
  CComPtr<Sink> leaving = Sink::Make();
  CComPtr<Sink> staying = Sink::Make();
  ASSERT_NE(this->Advise(static_cast<typename TypeParam::Notify*>(progressOnly.get())), 0u);
  // Only this cookie is kept, because only this sink is detached later.
  const DWORD cookie = this->Advise(static_cast<typename TypeParam::Notify*>(leaving.get()));
  ASSERT_NE(this->Advise(static_cast<typename TypeParam::Notify*>(staying.get())), 0u);
  ASSERT_EQ(this->Call(u"GetBugValue", "a"), S_OK) << ErrorText();
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(this->api_->FindConnectionPoint(TypeParam::NotifyIid(), &point), S_OK);
  // Detaching between the two calls gives the expected counts: the leaving sink has seen answer a
  // only, the staying one a and b.
  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  ASSERT_EQ(this->Call(u"GetBugValue", "b"), S_OK) << ErrorText();

  EXPECT_EQ(progressOnly->dataAvailable.load(), 2) << "the progress sink still got its own notices";
  EXPECT_EQ(leaving->Received().size(), 1u);
  EXPECT_EQ(staying->Received().size(), 2u);
}

using ProjectReporterTest = RequestReporterTest<ProjectApiCase>;

TEST_F(ProjectReporterTest, TheProjectSessionOfEachRequestIsReported) {
  LogIn(40, "s40");
  CComPtr<Sink> sink = Sink::Make();
  ASSERT_NE(Advise(static_cast<IKxProgressNotify*>(sink.get())), 0u);
  // The 5 in this answer is the project session that later requests must report. ConnectProject
  // was sent before it arrived, so its own notice still says -1.
  server_.Enqueue("ConnectProject", {.packets = {FinalAnswer({TypedItem::Str("c"), TypedItem::Pint(5)})}});
  OutBstr connected;
  ASSERT_EQ(static_cast<IKxServerApi4*>(api_.get())->ConnectProject(Bstr(u"p"), &connected), S_OK) << ErrorText();
  ASSERT_EQ(Call(u"GetBugValue", "v"), S_OK) << ErrorText();
  const struct {
    const char* type;
    int projectSessionId;
  } cases[] = {{"ConnectProject", -1}, {"GetBugValue", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::vector<Notice> notices = sink->ReceivedOf(c.type);
    ASSERT_EQ(notices.size(), 1u);
    for (const Notice& notice : notices) {
      EXPECT_EQ(notice.projectSessionId, c.projectSessionId);
      EXPECT_EQ(notice.loginSessionId, 40);
    }
  }
}

}  // namespace
}  // namespace kxtest
