// The transport's project API as a client of the object model gets it: the built transport
// module registered for the current user in the test's platform root (as tools/regsvr /user
// does), a JWebRemApiLink made by class id through CoCreateInstance, validated with the nonce
// handshake, initialised with KxapiInitEx for the loopback protocol server and logged in.
//
//   class ServerLinkTest : public kxtest::LoggedInLinkTest {};
//   TEST_F(ServerLinkTest, AsksTheTime) {
//     Server().Enqueue("GetServerTime", kxtest::TextAnswer("12:00"));
//     kxtest::OutBstr time;
//     ASSERT_EQ(Api()->GetServerTime(&time), S_OK);
//     EXPECT_EQ(Server().CallCount("GetServerTime"), 1u);
//   }
//
// The program links nothing of the transport (it meets it at run time, as clients do); its
// target defines nothing either: kxtest_logged_in_link carries the module's path.
// Keep-alive pings are off unless the options ask for them, so no ping reaches the server's
// record of calls uninvited. Not thread-safe: one test thread drives it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ferrant_api.h"
#include "kx/com/comptr.h"
#include "kx/module.h"
#include "support/com_text.h"
#include "support/link_answers.h"
#include "support/server/protocol_server.h"

namespace kxtest {

struct LoggedInLinkOptions {
  long long sessionId = 31;
  std::string sessionText = "s31";
  bool keepAlivePings = false;  // the transport's ping thread after login
};

class LoggedInLink {
 public:
  explicit LoggedInLink(ProtocolOptions serverOptions = {});
  ~LoggedInLink();  // closes what Close has not
  LoggedInLink(const LoggedInLink&) = delete;
  LoggedInLink& operator=(const LoggedInLink&) = delete;

  // Registers the module, creates the link and takes it through the handshake to logged in.
  // Each step is checked; a failed step is a fatal test failure and leaves Api() null.
  void Open(const LoggedInLinkOptions& options = {});
  // Logs out (Logout answered by the server) and releases (KxapiRelease), then lets go of the
  // object; checks every step succeeded and that the module has no object left
  // (DllCanUnloadNow answers S_OK). Nothing happens when the link is not open.
  void Close();

  IKxServerApi4* Api() const { return api_.get(); }
  ProtocolServer& Server() { return server_; }
  // The server address of the init record: the server's base URL and servlet folder.
  std::string ServerAddress() const { return server_.BaseUrl() + "/znbin"; }
  // The init record KxapiInitEx takes, naming that address.
  std::u16string InitRecord() const;
  // The transport module as this process loaded it (kept loaded until destruction).
  HMODULE Module() const { return module_; }
  // DllCanUnloadNow of the module: S_OK once no object of it is left.
  HRESULT CanUnloadNow() const;

 private:
  void Register();

  ProtocolServer server_;
  HMODULE module_ = nullptr;
  CComPtr<IKxServerApi4> api_;
};

// A test with a logged-in link: opened before each test, closed (and checked) after it.
class LoggedInLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { link_.Open(); }
  void TearDown() override { link_.Close(); }

  IKxServerApi4* Api() const { return link_.Api(); }
  ProtocolServer& Server() { return link_.Server(); }

  LoggedInLink link_;
};

}  // namespace kxtest
