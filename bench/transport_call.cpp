// Cost of one server call: a single thread calls "GetServerTime" through the project API against
// the in-process sample server over loopback, beside a bare libcurl POST of the same signed body
// to the same server on one kept-alive connection, in the same run. The two sides take turns, a
// block of calls each, so that both meet the same load of the machine; the bare POST runs on a
// thread of its own, so that neither calling thread carries the other's calls in its scheduling
// history (a thread that just made transport calls makes a slower bare POST). Each side reports the
// mean and the maximum per call; the summary gives the ratio and checks the target: the
// transport's call costs at most twice the bare POST, no call takes 40 ms or more, and all the
// transport's calls share one connection.
//
//   transport_call [--calls=N] [benchmark flags]     (N calls of each side; defaults to 2000)
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <mutex>
#include <functional>
#include <exception>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/jweb_rem_api_link.h"
#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "kx/com/object.h"
#include "kx/root.h"
#include "sample_server.h"
#include "support/kx_record.h"
#include "support/server/field_record.h"
#include "support/server/wire_protocol.h"
#include "transport/brief_watch.h"
#include "transport/kx_web_params_string.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kPassword[] = "bench-password";
constexpr char16_t kFunction[] = u"GetServerTime";
constexpr int kWarmupCalls = 20;
constexpr double kTargetRatio = 2.0;
constexpr double kTargetMaxMilliseconds = 40.0;

int g_calls = 2000;

// Per-call times of one side.
struct Timings {
  std::vector<double> milliseconds;
  int connections = 0;     // accepted by the server for this side up to its warm-up
  int newForCalls = 0;     // accepted while the timed calls ran (both sides)

  double Mean() const {
    double sum = 0;
    for (double m : milliseconds) sum += m;
    return milliseconds.empty() ? 0 : sum / static_cast<double>(milliseconds.size());
  }
  double Max() const { return milliseconds.empty() ? 0 : *std::max_element(milliseconds.begin(), milliseconds.end()); }
  // The time that the given share of the calls (0..1) did not exceed.
  double Percentile(double share) const {
    if (milliseconds.empty()) return 0;
    std::vector<double> sorted = milliseconds;
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(share * static_cast<double>(sorted.size())));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
    return sorted[at];
  }
};

Timings g_transport;
Timings g_bare;
size_t g_transportBodyBytes = 0;
size_t g_bareBodyBytes = 0;

class OwnedBstr {
 public:
  explicit OwnedBstr(std::u16string_view text = {})
      : value_(text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~OwnedBstr() { SysFreeString(value_); }
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  BSTR Get() const { return value_; }
  BSTR* Out() {
    SysFreeString(value_);
    value_ = nullptr;
    return &value_;
  }
  std::u16string Text() const { return value_ ? std::u16string(value_, SysStringLen(value_)) : std::u16string(); }

 private:
  BSTR value_;
};

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error(what);
}
void RequireOk(HRESULT hr, const char* step) {
  if (FAILED(hr)) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed: 0x%08X", step, static_cast<unsigned>(hr));
    throw std::runtime_error(text);
  }
}

// A fresh platform root for the run, removed at the end, so the user's own settings play no part.
class PlatformRoot {
 public:
  PlatformRoot() {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/kxbench-XXXXXX";
    Require(mkdtemp(pattern.data()) != nullptr, "cannot create a temporary platform root");
    path_ = pattern;
    setenv("KX_PLATFORM_ROOT", path_.c_str(), 1);
    KxSetPlatformRoot(path_);
  }
  ~PlatformRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::string path_;
};

// The server and one logged-in project API object, shared by both loops.
struct Session {
  PlatformRoot root;
  kxsample::SampleServer server{{.password = kPassword}};
  CComPtr<TJWebRemApiLink> api;
  int connectionsAfterInit = 0;
  int connectionsAfterLogin = 0;

  Session() {
    CComObject<TJWebRemApiLink>* object = nullptr;
    RequireOk(CComObject<TJWebRemApiLink>::CreateInstance(&object), "CreateInstance");
    api = CComPtr<TJWebRemApiLink>(object);
    OwnedBstr nonce;
    RequireOk(api->GetNonce(nonce.Out()), "GetNonce");
    RequireOk(api->Validate(nonce.Get()), "Validate");
    TKxRecord init;
    init.Add(u"SERVER", KxFromUtf8(server.BaseUrl()));
    RequireOk(api->KxapiInit(OwnedBstr(init.GetText()).Get()), "KxapiInit");
    connectionsAfterInit = server.ConnectionCount();
    // The sample server takes an unscrambled password as it is.
    TKxRecord login;
    login.Add(u"USER_NAME", u"demo");
    login.Add(u"PASSWORD", KxFromUtf8(kPassword));
    OwnedBstr answer;
    RequireOk(api->Login(OwnedBstr(login.GetText()).Get(), answer.Out()), "Login");
    connectionsAfterLogin = server.ConnectionCount();
  }
  ~Session() {
    if (api) {
      api->Logout();
      api->KxapiRelease();
    }
  }
};

std::unique_ptr<Session> g_session;

Session& TheSession() {
  if (!g_session) g_session = std::make_unique<Session>();
  return *g_session;
}

// --- The transport ----------------------------------------------------------------------------

double TransportCall(TJWebRemApiLink& api) {
  IKxServerApi4* table = &api;
  OwnedBstr time;
  const Clock::time_point start = Clock::now();
  const HRESULT hr = table->GetServerTime(time.Out());
  const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  RequireOk(hr, "GetServerTime");
  Require(time.Text().size() == 19, "GetServerTime answered no server time");
  return elapsed;
}

// --- The bare POST ----------------------------------------------------------------------------

// A request id of the form the transport sends: 36 characters, upper-case hexadecimal GUID.
std::string RequestId(std::mt19937_64& random) {
  static const char digits[] = "0123456789ABCDEF";
  std::string id;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    id += digits[random() & 15];
  }
  return id;
}

// The request record of a call without arguments and one text out value, written with the test
// server's own record writer.
std::string BareBody(const std::string& requestId, int counter, int sessionId, const std::string& sessionText) {
  using kxtest::TypedItem;
  const TypedItem items[] = {
      {0, "conststr", "GetServerTime"}, {0, "conststr", requestId},  {0, "int", std::to_string(counter)},
      {0, "int", std::to_string(sessionId)}, {0, "conststr", sessionText}, {0, "int", "-1"},
      {65536, "str", "0"},
  };
  kxtest::FieldItems record;
  for (const TypedItem& item : items) record.emplace_back(std::to_string(record.size()), item.Text());
  return kxtest::WriteFieldRecord(record);
}

// The transport's own body for the same values, to show that both sides send the same bytes.
std::string TransportBody(const std::string& requestId, int counter, int sessionId, const std::u16string& sessionText) {
  TRequestMetadata metadata;
  metadata.RequestId = KxFromUtf8(requestId);
  metadata.RequestType = kFunction;
  metadata.RequestCounter = counter;
  metadata.LoginSessionId = sessionId;
  metadata.SessionText = sessionText;
  metadata.ProjectSessionId = -1;
  const TKxValueKind outs[] = {TKxValueKind::WideString};
  return KxToUtf8(KxWebParamsString::BuildRequest(metadata, {}, outs));
}

size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Checks that an answer is one signed final packet whose record ends with the code 0.
void CheckAnswer(const std::string& answer) {
  Require(answer.rfind("<R,", 0) == 0, "the bare POST got no final packet");
  const size_t headerEnd = answer.find('>');
  Require(headerEnd != std::string::npos, "the bare POST got a packet without its header end");
  const kxtest::FieldItems items = kxtest::ReadFieldRecord(std::string_view(answer).substr(headerEnd + 1));
  Require(items.size() >= 5 && items.back().second == "0:pint:0", "the bare POST was answered with an error");
}

class BarePoster {
 public:
  BarePoster(std::string url, int sessionId, std::string sessionText)
      : url_(std::move(url)), sessionId_(sessionId), sessionText_(std::move(sessionText)), curl_(curl_easy_init()) {
    Require(curl_ != nullptr, "curl_easy_init failed");
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &answer_);
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
  }
  ~BarePoster() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(curl_);
  }
  BarePoster(const BarePoster&) = delete;
  BarePoster& operator=(const BarePoster&) = delete;

  std::string NextBody() { return BareBody(RequestId(random_), ++counter_, sessionId_, sessionText_); }

  // One POST, timed from building the body to the whole answer read.
  double Post() {
    const Clock::time_point start = Clock::now();
    const std::string body = NextBody();
    curl_slist_free_all(headers_);
    headers_ = curl_slist_append(nullptr, ("X-KX-ID: " + kxtest::BodySignature(body)).c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    answer_.clear();
    const CURLcode code = curl_easy_perform(curl_);
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    Require(code == CURLE_OK, std::string("the bare POST failed: ") + curl_easy_strerror(code));
    Require(status == 200, "the bare POST got HTTP status " + std::to_string(status));
    CheckAnswer(answer_);
    return elapsed;
  }

 private:
  std::string url_;
  int sessionId_;
  std::string sessionText_;
  CURL* curl_;
  curl_slist* headers_ = nullptr;
  std::string answer_;
  std::mt19937_64 random_{std::random_device{}()};
  int counter_ = 1000;
};

// --- Both, taking turns -----------------------------------------------------------------------

constexpr int kBlockCalls = 25;

// A thread that runs one block of work at a time for the caller, which waits for it.
class BlockRunner {
 public:
  BlockRunner() : thread_([this] { Loop(); }) {}
  ~BlockRunner() {
    {
      std::lock_guard hold(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  BlockRunner(const BlockRunner&) = delete;
  BlockRunner& operator=(const BlockRunner&) = delete;

  // Runs the work on the thread and returns when it is done, passing on what it threw.
  void Run(std::function<void()> work) {
    std::unique_lock hold(lock_);
    work_ = std::move(work);
    failure_ = nullptr;
    changed_.notify_all();
    changed_.wait(hold, [&] { return !work_; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Loop() {
    std::unique_lock hold(lock_);
    for (;;) {
      changed_.wait(hold, [&] { return stopping_ || static_cast<bool>(work_); });
      if (!work_) return;
      try {
        work_();
      } catch (...) {
        failure_ = std::current_exception();
      }
      work_ = nullptr;
      changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::function<void()> work_;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::thread thread_;
};

// Each iteration is one block of calls of each side; which side goes first alternates.
void BM_TransportAndBare(benchmark::State& state) {
  try {
    Session& session = TheSession();
    const int sessionId = session.api->LoginSessionId();
    const std::u16string sessionText = session.api->SessionText();
    {
      // Both sides send bodies of the same bytes for the same request id and counter.
      const std::string id = "01234567-89AB-CDEF-0123-456789ABCDEF";
      const std::string bare = BareBody(id, 7, sessionId, KxToUtf8(sessionText));
      const std::string transport = TransportBody(id, 7, sessionId, sessionText);
      g_bareBodyBytes = bare.size();
      g_transportBodyBytes = transport.size();
      Require(bare == transport, "the bare body differs from the transport's");
    }
    // Everything the transport did (probe, login, warm-up) comes before the bare POST connects.
    for (int i = 0; i < kWarmupCalls; ++i) TransportCall(*session.api);
    g_transport.connections = session.server.ConnectionCount();
    // The bare POST runs on a thread of its own, so that each side's calling thread has only its
    // own calls in its scheduling history.
    BlockRunner bare;
    std::unique_ptr<BarePoster> poster;
    bare.Run([&] {
      poster = std::make_unique<BarePoster>(session.server.EntryUrl(), sessionId, KxToUtf8(sessionText));
      for (int i = 0; i < kWarmupCalls; ++i) poster->Post();
    });
    g_bare.connections = session.server.ConnectionCount() - g_transport.connections;
    g_transport.milliseconds.clear();
    g_bare.milliseconds.clear();
    const int before = session.server.ConnectionCount();
    bool transportFirst = true;
    for (auto _ : state) {
      for (int side = 0; side < 2; ++side) {
        if ((side == 0) == transportFirst) {
          for (int i = 0; i < kBlockCalls; ++i) g_transport.milliseconds.push_back(TransportCall(*session.api));
        } else {
          bare.Run([&] {
            for (int i = 0; i < kBlockCalls; ++i) g_bare.milliseconds.push_back(poster->Post());
          });
        }
      }
      transportFirst = !transportFirst;
    }
    bare.Run([&] { poster.reset(); });
    // Neither side opened a connection while the calls ran.
    g_transport.newForCalls = session.server.ConnectionCount() - before;
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  state.counters["transport_mean_ms"] = g_transport.Mean();
  state.counters["bare_mean_ms"] = g_bare.Mean();
}

// Reads and removes "--calls=N" from the arguments.
void TakeCallsArgument(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--calls=", 8) == 0) {
      g_calls = std::max(1, std::atoi(argv[i] + 8));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
}

int Summary() {
  if (g_transport.milliseconds.empty() || g_bare.milliseconds.empty()) {
    std::printf("\nno summary: a loop did not run\n");
    return 1;
  }
  const double ratio = g_transport.Mean() / g_bare.Mean();
  std::printf("\n%zu calls of %s on each side, in turns of %d, bodies of %zu bytes (the transport's: %zu), on %d "
              "processor(s)\n",
              g_transport.milliseconds.size(), "GetServerTime", kBlockCalls, g_bareBodyBytes, g_transportBodyBytes,
              KxProcessorsAllowed());  // the ratio depends on it: each call hands off to a thread
  std::printf("%-16s %10s %10s %10s %10s %12s\n", "", "mean ms", "median ms", "p90 ms", "max ms", "connections");
  for (const auto& [name, side] : {std::pair<const char*, const Timings*>{"bare libcurl", &g_bare},
                                   std::pair<const char*, const Timings*>{"transport", &g_transport}}) {
    std::printf("%-16s %10.3f %10.3f %10.3f %10.3f %12d\n", name, side->Mean(), side->Percentile(0.5),
                side->Percentile(0.9), side->Max(), side->connections);
  }
  const bool ratioMet = ratio <= kTargetRatio;
  const bool maxMet = g_transport.Max() < kTargetMaxMilliseconds;
  // The keep-alive ping, started by the login, pings at once on a component and connection of
  // its own. The calls share one connection when, that one aside, none was opened after the
  // login (the warm-up included).
  const bool pinging = g_session && g_session->api->HasPingThread();
  const int ownOfCalls = g_transport.connections - (pinging ? 1 : 0);
  const bool connectionsMet =
      g_transport.newForCalls == 0 && g_session && ownOfCalls == g_session->connectionsAfterLogin;
  std::printf("ratio transport / bare: %.2f (target <= %.1f: %s)\n", ratio, kTargetRatio, ratioMet ? "met" : "MISSED");
  std::printf("slowest transport call: %.3f ms (target < %.0f ms: %s)\n", g_transport.Max(), kTargetMaxMilliseconds,
              maxMet ? "met" : "MISSED");
  std::printf("transport connections: %d after initialising, %d after login, %d after the warm-up (%s); "
              "opened during the timed calls: %d (target: the calls share one connection: %s)\n",
              g_session ? g_session->connectionsAfterInit : -1, g_session ? g_session->connectionsAfterLogin : -1,
              g_transport.connections, pinging ? "one of them the keep-alive ping's own" : "no ping thread",
              g_transport.newForCalls, connectionsMet ? "met" : "MISSED");
  return ratioMet && maxMet && connectionsMet ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  TakeCallsArgument(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CoInitialize(nullptr);
  benchmark::RegisterBenchmark("BM_TransportAndBare", BM_TransportAndBare)
      ->Iterations(std::max(1, (g_calls + kBlockCalls - 1) / kBlockCalls))
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  int status = 1;
  try {
    status = Summary();
    // The session ends before the platform is shut down.
    g_session.reset();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  CoUninitialize();
  curl_global_cleanup();
  return status;
}
