// The sample server: the loopback protocol server with a small in-memory site, for the example
// client and manual use. It listens on 127.0.0.1 only and answers
//   - a GET of any path (the client's server probe) with a small page;
//   - "GetServerSettings" with the server settings record (no session needed);
//   - "Login" for its one user, "Logout" and "PingToServer";
//   - "GetVisibleDomains", "GetVisibleProjects", "GetDomainList", "GetProjectList",
//     "GetAllVisibleProjectDescriptors", "ConnectProject" (with the connected project's
//     descriptor and both settings sets), "DisconnectProject", "CheckConnectionState",
//     "GetProjectProperties", "GetProjectCustomizationData" and "GetServerTime";
//   - "GetCommonSetting", "PostCommonSetting" and "DeleteCommonSetting" on the settings kept in
//     memory (sample_settings.h);
//   - "GetProgressData" polls with the answer kept under the polled request id.
// Every call but "GetServerSettings" and "Login" needs the session id and key of a login.
//
//   kxsample::SampleServer server({.password = secret});
//   ... a client initialises with server.BaseUrl() and logs in as "demo" ...
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kxsample {

struct SampleServerOptions {
  bool tls = false;       // HTTPS with the test CA's server certificate (TestPki)
  uint16_t port = 0;      // 0: the system chooses a free port
  std::string userName = "demo";
  std::string password{};  // required; never built into the program
  // Handed to the client at login: how often it pings, how long it may stay idle.
  std::chrono::milliseconds pingInterval{60000};
  std::chrono::milliseconds inactivityLimit{30 * 60 * 1000};
  // Bounds of the server's memory.
  size_t maxSessions = 64;
  std::chrono::milliseconds sessionIdleLimit{10 * 60 * 1000};  // no request, not even a ping
  size_t maxStoredAnswers = 1024;  // answers kept for progress polls
  size_t maxRequestBytes = 1024 * 1024;
  // Clocks; empty: the system's.
  std::function<std::chrono::steady_clock::time_point()> steadyNow{};
  std::function<std::chrono::system_clock::time_point()> wallNow{};
};

class SampleServer {
 public:
  // Listens at once. Throws std::invalid_argument for an empty user name or password, and
  // std::runtime_error when it cannot listen.
  explicit SampleServer(SampleServerOptions options);
  ~SampleServer();
  SampleServer(const SampleServer&) = delete;
  SampleServer& operator=(const SampleServer&) = delete;

  uint16_t Port() const;
  // "http://127.0.0.1:<port>" (or https): the server address a client initialises with.
  std::string BaseUrl() const;
  // BaseUrl() + "/servlet/kxservlet/KxAPI_GeneralWebTreatment": where the calls go.
  std::string EntryUrl() const;
  size_t SessionCount() const;
  // Connections accepted so far (a keep-alive client opens one).
  int ConnectionCount() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The server's local time as the system writes server times: "YYYY-MM-DD hh:mm:ss".
std::string ServerTimeText(std::chrono::system_clock::time_point when);

}  // namespace kxsample
